/*
 * Moves a decibel level with its silence flag between three forms: one packed 64-bit word, the
 * host's normalised value and display text. Both setters go through store, which reports whether
 * the word changed, and broadcast only then. levelForValue and valueForLevel undo each other
 * inside the range apart from rounding, except at the bottom: a level at the minimum gives 0,
 * which reads back as silence.
 */
#include "processor/AudioProcessorParameterDB.h"

#include <cmath>
#include <cstring>

namespace VxLib
{
namespace
{
const juce::String silenceText { "-oo" };
}

juce::String decibelsToText (bool minusInfinity, double decibels)
{
    if (minusInfinity)
        return silenceText + " dB";

    auto text = juce::String (decibels, 2);

    // A small negative level such as -0.004 rounds to "-0.00"; the sign is dropped so that it
    // reads as zero.
    if (text == "-0.00")
        text = "0.00";

    return text + "dB";
}

AudioProcessorParameterDB::AudioProcessorParameterDB (const juce::String& idAndName, double minimumDecibels,
                                                      double maximumDecibels, double defaultDecibels)
    : juce::AudioProcessorParameterWithID (idAndName, idAndName),
      level (pack ({ false, (double) (float) defaultDecibels })),
      minimum (minimumDecibels),
      maximum (maximumDecibels),
      range (maximumDecibels - minimumDecibels),
      name (idAndName)
{
    // Needs level, minimum and range set first. A default of -20 in a range of -60 to 0 gives 40 /
    // 60, about 0.667.
    defaultValue = getValue();
}

juce::uint64 AudioProcessorParameterDB::pack (Level l) noexcept
{
    juce::uint64 bits = 0;
    std::memcpy (&bits, &l.decibels, sizeof (bits));
    // The lowest bit is cleared before the flag goes in; otherwise a double with that bit set
    // would read back as silence.
    return (bits & ~(juce::uint64) 1) | (l.minusInfinity ? 1u : 0u);
}

AudioProcessorParameterDB::Level AudioProcessorParameterDB::unpack (juce::uint64 bits) noexcept
{
    Level l;
    l.minusInfinity = (bits & 1u) != 0;
    bits &= ~(juce::uint64) 1;
    std::memcpy (&l.decibels, &bits, sizeof (bits));
    return l;
}

bool AudioProcessorParameterDB::store (Level newLevel) noexcept
{
    const auto bits = pack (newLevel);
    // The exchange returns the previous word in the same atomic step, so two threads storing the
    // same new level cannot both report the change.
    return level.exchange (bits) != bits;
}

AudioProcessorParameterDB::Level AudioProcessorParameterDB::levelForValue (float v) const
{
    if (v <= 0.0f)
        return { true, 0.0 };

    if (v <= 1.0f)
        return { false, (double) ((float) minimum + (float) range * v) };

    return { false, (double) (float) maximum };
}

float AudioProcessorParameterDB::valueForLevel (Level level) const
{
    if (level.minusInfinity)
        return 0.0f;

    const auto v = (float) ((level.decibels - minimum) / range);
    return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
}

float AudioProcessorParameterDB::getValue() const
{
    return valueForLevel (getLevel());
}

void AudioProcessorParameterDB::setValue (float newValue)
{
    if (std::isnan (newValue))
        return;

    if (store (levelForValue (newValue)))
        sendChangeMessage();
}

juce::String AudioProcessorParameterDB::getText (float normalisedValue, int) const
{
    if (std::isnan (normalisedValue))
        return decibelsToText (true, 0.0);

    const auto level = levelForValue (normalisedValue);
    return decibelsToText (level.minusInfinity, level.decibels);
}

float AudioProcessorParameterDB::getValueForText (const juce::String& text) const
{
    const auto trimmed = text.trim();
    const auto unit = trimmed.substring (silenceText.length()).trim();

    if (trimmed.startsWith (silenceText) && (unit.isEmpty() || unit.equalsIgnoreCase ("dB")))
        return 0.0f;

    auto typed = trimmed.getDoubleValue();

    if (std::isnan (typed))
        typed = 0.0;

    // The limits keep the number inside the range of a float, so the narrowing cast stays finite.
    return valueForLevel ({ false, (double) (float) juce::jlimit (-1.0e30, 1.0e30, typed) });
}

float AudioProcessorParameterDB::snapValue (float normalisedValue, double step)
{
    if (step < 0.0 || std::isnan (step) || std::isnan (normalisedValue))
        return normalisedValue;

    const auto level = levelForValue (normalisedValue);

    if (level.minusInfinity || step == 0.0)
        return normalisedValue;

    // Rounds to multiples of the step counted from 0 dB, ties upwards: with step 0.5, -6.3 becomes
    // -6.5 and -6.25 becomes -6.0.
    const auto snapped = std::floor (level.decibels / step + 0.5) * step;
    return valueForLevel ({ false, snapped });
}

void AudioProcessorParameterDB::setDecibels (bool newMinusInfinity, double newDecibels)
{
    if (store ({ newMinusInfinity, newDecibels }))
        sendChangeMessage();
}
} // namespace VxLib
