#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace VxLib
{
/** A built-in click sound: one channel of 8820 samples at 22050 Hz, synthesised once when
    the sound is first asked for and never written again.

    The two claves are short, bright strikes: a sine partial that starts at full level on
    the first sample and decays within a few tens of milliseconds, silent after 90 ms.

    Threads: the instances are made under a process-wide lock by the first caller (the
    pool creates them on the message thread before any click can sound) and live until the
    program ends; after that any thread may read them without a lock.
*/
class MetroNomeClick
{
public:
    static constexpr int numSamples = 8820;
    static constexpr double soundSampleRate = 22050.0;

    /** Samples after which every click is silent (90 ms): a click voice is done there. */
    static constexpr int soundingSamples = 1984;

    virtual ~MetroNomeClick() = default;

    /** One channel referring to the stored samples. */
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }
    virtual double getSampleRate() const noexcept { return soundSampleRate; }

    /** The partial's frequency, its decay time constant and its peak level. */
    struct Shape
    {
        double frequency;
        double decaySeconds;
        float level;
    };

    static std::vector<float> synthesise (const Shape& shape);

protected:
    explicit MetroNomeClick (const Shape& shape);

private:
    std::vector<float> samples;
    juce::AudioBuffer<float> buffer;

    JUCE_DECLARE_NON_COPYABLE (MetroNomeClick)
};

/** The first click of every bar. */
class ClaveHighClick : public MetroNomeClick
{
public:
    static const ClaveHighClick& getInstance();

private:
    ClaveHighClick();
};

/** Every other click. */
class ClaveLowClick : public MetroNomeClick
{
public:
    static const ClaveLowClick& getInstance();

private:
    ClaveLowClick();
};
} // namespace VxLib
