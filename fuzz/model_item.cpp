/*
 * Turns each input into text once and puts that text through two independent checks, aborting at
 * the first condition that fails. An item restored from the text must have its checked fields in
 * range; its written form then goes into a second item, which must pass the same checks and write
 * identical text. The trigger is built from the input text itself, not from what the item wrote.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/XmlText.h"
#include "model/PlayPlanAction.h"
#include "model/StoredValue.h"
#include "model/Trigger.h"

// Restores an item (and a trigger) from arbitrary bytes taken as an outside XML text,
// the way a project file, an undo snapshot or a clipboard text reaches them.
namespace
{
void require (bool condition)
{
    // Unlike assert, this still stops the run when NDEBUG is defined.
    if (! condition)
        std::abort();
}

// Both ends count as inside: for 0 to 1, 1.0 passes, while 1.001, NaN and infinity fail.
bool within (double value, double low, double high)
{
    return std::isfinite (value) && value >= low && value <= high;
}

void checkRouting (const VxLib::ChannelMixerArray<float>& matrix)
{
    require (matrix.getNumInputs() <= VxLib::ChannelMixerArray<float>::maxChannels);
    require (matrix.getNumOutputs() <= VxLib::ChannelMixerArray<float>::maxChannels);
    for (const auto& row : matrix.rows)
        for (auto gain : row)
            require (std::isfinite (gain));
}

void checkItem (const VxLib::PlayPlanAction& item)
{
    using Item = VxLib::PlayPlanAction;
    require (within (item.volume, VxLib::StoredVolume::minDecibels, VxLib::StoredVolume::maxDecibels));
    require (within (item.attackTime, 0.0, Item::maxTimeSeconds));
    require (within (item.releaseTime, 0.0, Item::maxTimeSeconds));
    require (within (item.preDelay, 0.0, Item::maxTimeSeconds));
    require (within (item.xFadeTime, 0.0, Item::maxTimeSeconds));
    require (std::isfinite (item.pitch));
    require (within (item.pan, -1.0, 1.0));
    require (within (item.startPosition, 0.0, 1.0));
    require (within (item.endPosition, 0.0, 1.0));
    require (within (item.highPassFrequency, 0.0, 1.0));
    require (within (item.lowPassFrequency, 0.0, 1.0));
    checkRouting (item.routing);

    const auto& click = item.metronome;
    require (within (click.bpm, VxLib::MetroNomeInfo::minBpm, VxLib::MetroNomeInfo::maxBpm));
    require (click.bar >= 1 && click.beat >= 1);
    // Holds the computed period to between a microsecond and a million seconds, so it can be
    // neither zero nor infinite.
    require (within (click.getClickPeriodSeconds(), 1.0e-6, 1.0e6));
    require (within (click.volume, VxLib::StoredVolume::minDecibels, VxLib::StoredVolume::maxDecibels));
    require (within (click.offset, 0.0, VxLib::MetroNomeInfo::maxOffsetSeconds));
    require (within (click.lowPassFrequency, 0.0, 1.0));
    checkRouting (click.mixConfig);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = VxLib::XmlText::fromBytes (data, size);

    VxLib::PlayPlanAction item (VxLib::PlayPlanAction::PlaySampleAction);
    item.restoreFromXmlText (text);
    checkItem (item);

    // Whatever was read is written and read back to the same text.
    const auto written = item.createXmlStream (false)->toString();
    // Starts from a different action than the first item, so the two do not begin alike before the
    // restore.
    VxLib::PlayPlanAction second (VxLib::PlayPlanAction::UndefinedAction);
    second.restoreFromXmlText (written);
    checkItem (second);
    // Compares the texts, so a difference between the items that is not written goes unnoticed
    // here.
    require (second.createXmlStream (false)->toString() == written);

    VxLib::Trigger trigger (text);
    require (VxLib::Trigger::fromTriggerId (trigger.getTriggerId()) == trigger);
    return 0;
}
