#pragma once

#include "equalizer/EqualizerPlugin.h"

namespace VxLib
{
/** Host parameter 0 .. 800 of the equalizer: the placeholder (0) or one band slot.

    getValue reads the band's plain value under the band lock and gives its 0..1 value;
    setValue converts back and runs the band update (type and bypass changes also make the
    audio thread recount its bands). Every setValue ends with a change message request.
    Any thread. */
class EqualizerPlugin::OldStylePluginParameterWrapper : public juce::AudioProcessorParameter
{
public:
    OldStylePluginParameterWrapper (EqualizerPlugin& processor, int index);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    int getIndex() const noexcept { return index; }

private:
    EqualizerPlugin& processor;
    const int index;
};

/** Couples a band's gain and Q host values (modes 2 proportional, 3 inverse): when only one
    of the two moved since the last update, the other follows by the same step. Owned by an
    editor component; call update after every change the editor makes to either. */
class EqualizerPlugin::GainQLink
{
public:
    GainQLink (EqualizerPlugin& processor, int band);
    virtual ~GainQLink() = default;

    void update();

    /** Reads the mode and the gain and Q values afresh, as the start of a gesture. */
    void refresh();

    int getCachedMode() const noexcept { return cachedMode; }

private:
    float readValue (int parameterIndex) const;

    EqualizerPlugin& processor;
    const int band;
    int cachedMode = noLink;
    float cachedGain = 0.0f;
    float cachedQ = 0.0f;
};

/** The equalizer's reset as a job: the Default bands (flag set) or every band cleared.
    Executing it (on the audio thread, under the callback lock) hands the reset to the
    message thread (runReachedResetsOnMessageThread), which builds the new bands' objects,
    frees the old ones and only then, given a fade-in time, queues a
    FadeInWithNewKernelsJob: the output stays faded out until the new bands are in place,
    however late the message thread comes. A job deleted without having run (dropped from
    a full queue or with the processor) no longer counts as waiting, so the message
    thread's polling for reached resets stops. */
class EqualizerPlugin::ResetJob : public VXAudioProcessor::Job
{
public:
    ResetJob (EqualizerPlugin& processor, bool setDefaultBands, int countdownSamples, float fadeInSeconds = 0.0f);
    ~ResetJob() override;
    void execute() override;

private:
    EqualizerPlugin& processor;
    const bool toDefaults;
    const float fadeIn;
    // Shared rather than the processor's member: the processor's base may delete a job
    // that never ran after the equalizer's own members are gone.
    const std::shared_ptr<std::atomic<int>> jobsWaiting;
    bool executed = false;
};

/** Fades the output back in once the bands' new kernels have taken over. The old kernels
    keep running while the new ones pre-roll and cross-fade to them: a fade-in started
    before that would bring back what a reset has just faded out (a +12 dB bell rises to
    2.5 times the new level for a fifth of a second). Executing the job (under the callback
    lock) only arms the fade; the audio path starts it at the first block in which no band
    pre-rolls, cross-fades or has a kernel waiting (or, should the bands never settle,
    after longestWaitSeconds of audio). A fade that something else started meanwhile wins:
    the armed one is dropped. */
class EqualizerPlugin::FadeInWithNewKernelsJob : public VXAudioProcessor::Job
{
public:
    FadeInWithNewKernelsJob (EqualizerPlugin& processor, float fadeInSeconds);
    void execute() override;

    /** Longer than a kernel waiting behind a pending one takes to take over. */
    static constexpr double longestWaitSeconds = 0.5;

    EqualizerPlugin& processor;
    const float seconds;
};

/** Sets a parameter from a plain value in its slot's unit, notifying the host. */
class EqualizerPlugin::SetParameterAsOriginalValueNotifyingHostJob : public VXAudioProcessor::Job
{
public:
    SetParameterAsOriginalValueNotifyingHostJob (EqualizerPlugin& processor, int parameterIndex, float plainValue,
                                                 int countdownSamples);
    void execute() override;

private:
    EqualizerPlugin& processor;
    const int parameterIndex;
    const float plainValue;
};
} // namespace VxLib
