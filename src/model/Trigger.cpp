/*
 * Builds type-and-code pairs, range-checked in the factories but not in the plain constructor,
 * packs them into a 64-bit id and back, and stores and restores both numbers.
 */
#include "model/Trigger.h"

#include "model/ModelKeys.h"
#include "model/StoredValue.h"
#include "model/TriggerAction.h"

namespace VxLib
{
Trigger::Trigger (int type, int code) noexcept
    : ttype (type), codeNum (code)
{
}

Trigger::Trigger (const juce::String& xmlText)
{
    restoreFromXmlText (xmlText);
}

Trigger::Trigger (const TriggerAction& entry)
    : Trigger (entry.trigger)
{
}

Trigger Trigger::forKey (int keyIndex) noexcept
{
    if (keyIndex < 0 || keyIndex >= numKeys)
        return {};
    return { KeyTrigger, firstKeyCode + keyIndex };
}

Trigger Trigger::forQueueItem (int queueId, int position) noexcept
{
    if (queueId < 0 || queueId > maxQueueId || position < 0 || position > maxQueuePosition)
        return {};
    // Queue 12 at position 34 gives 120034; the largest pair gives 99999999, which still fits an
    // int.
    return { QueueItemTrigger, queueId * queueIdFactor + position };
}

juce::int64 Trigger::getTriggerId() const noexcept
{
    const auto high = (juce::uint64) (juce::uint32) codeNum << 32;
    // Widening the type through uint32 keeps a negative one from filling the high half with ones
    // and wiping out the code. (KeyTrigger, 105) gives 105 * 2^32 + 1 = 450971566081.
    return (juce::int64) (high | (juce::uint32) ttype);
}

Trigger Trigger::fromTriggerId (juce::int64 id) noexcept
{
    const auto bits = (juce::uint64) id;
    return { (int) (juce::int32) (juce::uint32) (bits & 0xffffffffu), (int) (juce::int32) (juce::uint32) (bits >> 32) };
}

juce::Identifier Trigger::getName() const
{
    return ModelKeys::Trigger;
}

void Trigger::store()
{
    storeProperty (ModelKeys::codeNum, codeNum);
    storeProperty (ModelKeys::ttype, ttype);
}

void Trigger::restore()
{
    // Any number is a valid code: unknown types simply match no entry.
    codeNum = StoredValue::getInt (*state, ModelKeys::codeNum, -1);
    // A missing number does not keep its current value: with neither stored, the result is the
    // default trigger.
    ttype = StoredValue::getInt (*state, ModelKeys::ttype, NoTrigger);
}
} // namespace VxLib
