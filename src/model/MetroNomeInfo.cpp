/*
 * Derives the click period and gain from a click track's fields and copies those fields to and
 * from a state tree, with restore() supplying a default or a limit wherever a value is missing or
 * out of range.
 */
#include "model/MetroNomeInfo.h"

#include "model/ModelKeys.h"
#include "model/StoredValue.h"

namespace VxLib
{
double MetroNomeInfo::getClickPeriodSeconds() const noexcept
{
    // The factor beat x 0.25 turns the quarter-note tempo into the click's note value: 120 bpm is
    // 0.5 s per quarter, and beat 8 halves that to 0.25 s. Code that sets bpm or beat directly
    // must keep both above 0.
    return 60.0 / bpm / (beat * 0.25);
}

double MetroNomeInfo::getGain() const noexcept
{
    return StoredVolume { volume, volumeIsMinusInfinity }.toGain();
}

juce::Identifier MetroNomeInfo::getName() const
{
    return ModelKeys::MetronomeInfo;
}

void MetroNomeInfo::store()
{
    storeProperty (ModelKeys::on, on);
    storeProperty (ModelKeys::bpm, bpm);
    storeProperty (ModelKeys::offset, offset);
    storeProperty (ModelKeys::beat, beat);
    storeProperty (ModelKeys::bar, bar);
    storeProperty (ModelKeys::volume, StoredVolume { volume, volumeIsMinusInfinity }.toText());
    storeProperty (ModelKeys::lowPassFrequency, lowPassFrequency);
    addChildState (ModelKeys::mixConfig, mixConfig);
}

void MetroNomeInfo::restore()
{
    using namespace StoredValue;
    const auto& tree = *state;

    on = getBool (tree, ModelKeys::on, false);
    // A tempo or note value of 0 would make the click period infinite, a bar of 0 a
    // division by zero in the click counter.
    bpm = juce::jlimit (minBpm, maxBpm, getDouble (tree, ModelKeys::bpm, 120.0));
    offset = juce::jlimit (0.0, maxOffsetSeconds, getDouble (tree, ModelKeys::offset, 0.0));
    beat = juce::jlimit (1, maxClicksPerBar, getInt (tree, ModelKeys::beat, 4));
    bar = juce::jlimit (1, maxClicksPerBar, getInt (tree, ModelKeys::bar, 4));
    lowPassFrequency = juce::jlimit (0.0, 1.0, getDouble (tree, ModelKeys::lowPassFrequency, 1.0));

    // Number and silence flag share one property, so both come from a single parse.
    const auto level = StoredVolume::fromText (getText (tree, ModelKeys::volume, "0"));
    volume = level.decibels;
    volumeIsMinusInfinity = level.minusInfinity;

    if (! restoreChild (ModelKeys::mixConfig, mixConfig))
        mixConfig = ChannelMixerArray<float>();
}
} // namespace VxLib
