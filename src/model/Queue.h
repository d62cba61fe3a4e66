#pragma once

#include "foundation/RestoreableObject.h"
#include "model/IntelligentVar.h"

#include <juce_events/juce_events.h>

namespace VxLib
{
class TriggerActionMapping;
}

/** One cue list of the project. Its entries are not held here: entry p of the queue
    with id q is the key-mapping entry on the queue-item trigger q x 10000 + p. The
    queue keeps its identity, the position of the entry that plays next and its
    playback settings (solo play, repeat all, auto reset).

    Threads: everything runs on the message thread, under the project's mutex where the
    queue belongs to a project. The position is an IntelligentVar: its listeners (the
    panel's marker) hear about changes on the message thread at most 100 ms later.
    The queue's own change messages are asynchronous as well.
*/
class Queue : public VxLib::RestoreableObject,
              public juce::ChangeBroadcaster
{
public:
    static constexpr int defaultSize = 10;

    /** Slots a panel shows beyond the highest entry. */
    static constexpr int sizeMargin = 10;

    /** A restored size is kept within this: more slots than positions exist are no use. */
    static constexpr int maxSize = 9999 + 1 + sizeMargin;

    /** Auto-reset times the panels offer, in seconds; -1 never resets. */
    static constexpr int noAutoReset = -1;

    Queue();
    ~Queue() override = default;

    /** Identity and name as given; every setting back to its default, the position to 0.
        Sends a change message. */
    void initialise (int listId, const juce::String& listName);

    juce::Identifier getName() const override;

    int getListId() const noexcept { return listID; }
    const juce::String& getListName() const noexcept { return listName; }
    void setListName (const juce::String& name) { listName = name; }

    VxLib::IntelligentVar<int>& getPosition() noexcept { return currentPosition; }
    int getCurrentPosition() const noexcept { return currentPosition.get(); }

    bool isMinimized() const noexcept { return minimized; }
    void setMinimized (bool shouldBeMinimized) noexcept { minimized = shouldBeMinimized; }

    int getSize() const noexcept { return size; }
    void setSize (int newSize) noexcept { size = juce::jlimit (0, maxSize, newSize); }

    bool isSoloPlay() const noexcept { return soloPlay; }
    void setSoloPlay (bool shouldSolo) noexcept { soloPlay = shouldSolo; }

    bool isRepeatAll() const noexcept { return repeatAll; }
    void setRepeatAll (bool shouldRepeat) noexcept { repeatAll = shouldRepeat; }

    int getAutoReset() const noexcept { return autoReset; }
    void setAutoReset (int seconds) noexcept { autoReset = seconds; }

    /** Moves the position past the entry just played: with repeat-all to the next entry
        and back to 0 after the highest one; without, one further each time (it stops at
        the largest int rather than wrapping). */
    void advance (const VxLib::TriggerActionMapping& mapping);

    /** Highest entry position + sizeMargin; sends a change message when that differs
        from the size. */
    void updateSize (const VxLib::TriggerActionMapping& mapping);

    /** Returns the position to 0 once it has rested for more than the auto-reset time.
        Flushes a pending position broadcast first, so the rest time is up to date. Every
        100 ms on the message thread; does nothing while auto reset is off. */
    void applyAutoReset (juce::int64 nowMs);

protected:
    /** The eight properties, in the order of the file format. */
    void store() override;

    /** A missing "listID", "listName" or "isMinimized" takes its default; any other
        missing property keeps the current value. Sends a change message. */
    void restore() override;

private:
    int listID = -1;
    juce::String listName;
    VxLib::IntelligentVar<int> currentPosition;
    bool minimized = false;
    int size = defaultSize;
    bool soloPlay = true;
    bool repeatAll = true;
    int autoReset = noAutoReset;

    JUCE_DECLARE_NON_COPYABLE (Queue)
};
