#include "processor/AudioProcessorParameterDB.h"

#include <cmath>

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

    if (text == "-0.00")
        text = "0.00";

    return text + "dB";
}

AudioProcessorParameterDB::AudioProcessorParameterDB (const juce::String& idAndName, double minimumDecibels,
                                                      double maximumDecibels, double defaultDecibels)
    : juce::AudioProcessorParameterWithID (idAndName, idAndName),
      decibels ((double) (float) defaultDecibels),
      minimum (minimumDecibels),
      maximum (maximumDecibels),
      range (maximumDecibels - minimumDecibels),
      name (idAndName)
{
    defaultValue = getValue();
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
    return valueForLevel ({ minusInfinity, decibels });
}

void AudioProcessorParameterDB::setValue (float newValue)
{
    if (std::isnan (newValue))
        return;

    const auto level = levelForValue (newValue);

    if (level.decibels != decibels || level.minusInfinity != minusInfinity)
    {
        decibels = level.decibels;
        minusInfinity = level.minusInfinity;
        sendChangeMessage();
    }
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

    return valueForLevel ({ false, (double) (float) juce::jlimit (-1.0e30, 1.0e30, typed) });
}

float AudioProcessorParameterDB::snapValue (float normalisedValue, double step)
{
    if (step < 0.0 || std::isnan (step) || std::isnan (normalisedValue))
        return normalisedValue;

    const auto level = levelForValue (normalisedValue);

    if (level.minusInfinity || step == 0.0)
        return normalisedValue;

    const auto snapped = std::floor (level.decibels / step + 0.5) * step;
    return valueForLevel ({ false, snapped });
}

void AudioProcessorParameterDB::setDecibels (bool newMinusInfinity, double newDecibels)
{
    if (newMinusInfinity != minusInfinity || newDecibels != decibels)
    {
        minusInfinity = newMinusInfinity;
        decibels = newDecibels;
        sendChangeMessage();
    }
}
} // namespace VxLib
