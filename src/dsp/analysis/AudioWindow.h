#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace VxLib
{
/** An analysis window: weights a block of N samples before a spectrum is taken, with a
    display name and the amplitude correction (the reciprocal of the window's mean gain)
    that brings a windowed sine back to its level.

    Windows hold no state; one shared instance of each exists (getAudioWindow) and may be
    used from any thread, the audio thread included (nothing here allocates or locks).
    Values are computed in single precision over w(n), n = 0 .. N-1, with r = 1 / (N - 1);
    a window of one sample is 1.
*/
class AudioWindow
{
public:
    virtual ~AudioWindow() = default;

    virtual float getAmplitudeCorrection() const = 0;
    /** Multiplies every channel by the window. */
    virtual void applyTo (juce::AudioBuffer<float>& buffer) const = 0;
    /** Writes 1 - window into every channel. */
    virtual void fillComplement (juce::AudioBuffer<float>& buffer) const = 0;
    /** Writes the window into every channel. */
    virtual void fill (juce::AudioBuffer<float>& buffer) const = 0;
    virtual juce::String getName() const = 0;
};

class RectangularWindow : public AudioWindow
{
public:
    float getAmplitudeCorrection() const override { return 1.0f; }
    void applyTo (juce::AudioBuffer<float>&) const override {}
    /** Ones: the window every sample passes unchanged. */
    void fill (juce::AudioBuffer<float>& buffer) const override;
    /** Zeros. */
    void fillComplement (juce::AudioBuffer<float>& buffer) const override;
    juce::String getName() const override { return "Rectangular"; }
};

/** A window defined by its value at each position: the three buffer operations in terms of getValue. */
class AbstractWindow : public AudioWindow
{
public:
    void applyTo (juce::AudioBuffer<float>& buffer) const override;
    void fillComplement (juce::AudioBuffer<float>& buffer) const override;
    void fill (juce::AudioBuffer<float>& buffer) const override;

    /** x times the window's value at position n, where r = 1 / (N - 1). */
    virtual float getValue (float x, float n, float r) const = 0;
};

class HannWindow : public AbstractWindow
{
public:
    float getAmplitudeCorrection() const override { return 2.0f; }
    juce::String getName() const override { return "Hann"; }
    float getValue (float x, float n, float r) const override;
};

class HammingWindow : public AbstractWindow
{
public:
    float getAmplitudeCorrection() const override { return 1.8518518f; }
    juce::String getName() const override { return "Hamming"; }
    float getValue (float x, float n, float r) const override;
};

class BlackmanWindow2 : public AbstractWindow
{
public:
    float getAmplitudeCorrection() const override { return 2.3809524f; }
    juce::String getName() const override { return "Blackman"; }
    float getValue (float x, float n, float r) const override;
};

/** The symmetric four-term Blackman-Harris window: 1.0 at the centre, 0.00006 at both ends. */
class BlackmanHarrisWindow : public AbstractWindow
{
public:
    float getAmplitudeCorrection() const override { return 2.7874565f; }
    juce::String getName() const override { return "Blackman Harris"; }
    float getValue (float x, float n, float r) const override;
};

/** The window choice numbers: 1 Blackman, 11 Blackman-Harris, 12 Hann, 13 Hamming,
    20 Rectangular; any other number Blackman. */
namespace WindowChoice
{
constexpr int blackman = 1;
constexpr int blackmanHarris = 11;
constexpr int hann = 12;
constexpr int hamming = 13;
constexpr int rectangular = 20;
} // namespace WindowChoice

/** The shared instance of the window with this choice number. Any thread. */
const AudioWindow& getAudioWindow (int choiceNumber);
} // namespace VxLib
