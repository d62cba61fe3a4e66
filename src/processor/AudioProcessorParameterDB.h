#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace VxLib
{
/** A parameter that can round a normalised value to a grid of its own unit. */
class AudioProcessorParameterValueSnapper
{
public:
    virtual ~AudioProcessorParameterValueSnapper() = default;
    virtual float snapValue (float normalisedValue, double step) = 0;
};

/** "-oo dB" for silence, otherwise the level with two decimals followed by "dB". */
juce::String decibelsToText (bool minusInfinity, double decibels);

/** A host-visible level in decibels with a separate silence state.

    The normalised value maps linearly onto [minimum, maximum] dB; 0 means silence.
    Every change of the level or of the silence flag is broadcast (asynchronously,
    on the message thread) for the GUI; the host is not notified from here.

    Threads: the level (decibels and the silence flag) is one atomic value, so a reader
    on any thread sees either the level before a change or the level after it, never a
    mix (a mute never reads as 0 dB). The decibels are kept to within one unit in the
    last place of a double (its lowest bit carries the flag). getValue, getLevel and
    setValue are real-time safe apart from the change broadcast, which posts a message.
*/
class AudioProcessorParameterDB : public juce::AudioProcessorParameterWithID,
                                  public juce::ChangeBroadcaster,
                                  public AudioProcessorParameterValueSnapper
{
public:
    AudioProcessorParameterDB (const juce::String& idAndName, double minimumDecibels, double maximumDecibels, double defaultDecibels);

    float getValue() const override;

    /** A value of 0 or below is silence, above 1 the maximum. Not-a-number is
        ignored: a damaged host value must never turn into full gain. */
    void setValue (float newValue) override;

    float getDefaultValue() const override { return defaultValue; }
    juce::String getName (int maximumStringLength) const override { return name; }
    juce::String getLabel() const override { return "dB"; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** Reads the leading number as decibels; the silence text ("-oo", also with its
        unit) gives 0. */
    float getValueForText (const juce::String& text) const override;

    float snapValue (float normalisedValue, double stepInDecibels) override;

    /** Stores both values as given (no clamping) and broadcasts when either changed. */
    void setDecibels (bool minusInfinity, double newDecibels);

    /** Both halves of the level from one read. */
    struct Level
    {
        bool minusInfinity = false;
        double decibels = 0.0;
    };

    Level getLevel() const noexcept { return unpack (level.load()); }
    bool isMinusInfinity() const noexcept { return getLevel().minusInfinity; }
    double getDecibels() const noexcept { return getLevel().decibels; }
    double getMinimumDecibels() const noexcept { return minimum; }
    double getMaximumDecibels() const noexcept { return maximum; }

private:
    static juce::uint64 pack (Level level) noexcept;
    static Level unpack (juce::uint64 bits) noexcept;

    /** Stores the level; true when it changed. */
    bool store (Level newLevel) noexcept;

    Level levelForValue (float normalisedValue) const;
    float valueForLevel (Level level) const;

    std::atomic<juce::uint64> level { 0 };
    const double minimum, maximum, range;
    const juce::String name;
    float defaultValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorParameterDB)
};
} // namespace VxLib
