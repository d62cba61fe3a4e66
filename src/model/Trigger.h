#pragma once

#include "foundation/RestoreableObject.h"

namespace VxLib
{
class TriggerAction;

/** What fires an action: a key of the on-screen keyboard, a slot of a queue, or one
    of the parking places that editing uses while it moves entries around.

    A small value: copied freely between all layers and equal to another trigger when
    both numbers are equal. A copy never shares or takes over the persistence state.
    Owned by one thread at a time; nothing here locks beyond the base's own save and
    restore. Comparison and the id conversions allocate nothing (audio-thread safe).
*/
class Trigger : public RestoreableObject
{
public:
    enum TriggerType
    {
        NoTrigger = 0,
        KeyTrigger = 1,         ///< code = firstKeyCode + key index
        QueueItemTrigger = 3,   ///< code = queue id x queueIdFactor + position
        ClipboardTrigger = 50,  ///< code = index in the clipboard content
        ParkedTrigger = 51,     ///< code = index in the set being dragged
        QueueShiftTrigger = 52  ///< code = old position while a queue's entries shift
    };

    static constexpr int firstKeyCode = 100;
    static constexpr int numKeys = 78;
    static constexpr int queueIdFactor = 10000;
    static constexpr int maxQueueId = 9999;
    static constexpr int maxQueuePosition = 9999;

    /** The default trigger (NoTrigger, -1). */
    Trigger() = default;
    Trigger (int type, int code) noexcept;
    Trigger (const Trigger&) = default;

    /** Starts as the default trigger, then restores from the text; text that is no
        "Trigger" document leaves it at the default. */
    explicit Trigger (const juce::String& xmlText);

    /** The trigger that a key-mapping entry sits on. */
    explicit Trigger (const TriggerAction& entry);

    Trigger& operator= (const Trigger&) = default;
    ~Trigger() override = default;

    /** (KeyTrigger, 100 + index) for the 78 keys; the default trigger for any other index. */
    static Trigger forKey (int keyIndex) noexcept;

    /** (QueueItemTrigger, queue id x 10000 + position) when both lie in 0..9999;
        otherwise the default trigger, so the code always splits back into the same pair. */
    static Trigger forQueueItem (int queueId, int position) noexcept;

    int getType() const noexcept { return ttype; }
    int getCode() const noexcept { return codeNum; }

    /** For queue-item triggers: code / 10000 and code % 10000 (truncating). */
    int getQueueId() const noexcept { return codeNum / queueIdFactor; }
    int getQueuePosition() const noexcept { return codeNum % queueIdFactor; }

    /** For key triggers: the index of the on-screen key. */
    int getKeyIndex() const noexcept { return codeNum - firstKeyCode; }

    /** The code in the high 32 bits and the type's bit pattern in the low 32 bits, so
        ordering ids orders triggers by code first, then by type. */
    juce::int64 getTriggerId() const noexcept;
    static Trigger fromTriggerId (juce::int64 id) noexcept;

    bool operator== (const Trigger& other) const noexcept { return ttype == other.ttype && codeNum == other.codeNum; }
    bool operator!= (const Trigger& other) const noexcept { return ! operator== (other); }

    juce::Identifier getName() const override;

protected:
    void store() override;
    void restore() override;

private:
    int ttype = NoTrigger;
    int codeNum = -1;
};
} // namespace VxLib
