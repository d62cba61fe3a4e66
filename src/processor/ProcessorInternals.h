#pragma once

// Helper classes of VXAudioProcessor shared by its source files; not for other users.

#include "foundation/ThreadStop.h"
#include "processor/VXAudioProcessor.h"

#include <juce_events/juce_events.h>

namespace VxLib
{
/** A timer that calls its function once after each start. Message thread. */
class VXAudioProcessor::OneShotTimer : private juce::Timer
{
public:
    explicit OneShotTimer (std::function<void()> functionToCall) : function (std::move (functionToCall)) {}
    ~OneShotTimer() override { stopTimer(); }

    void start (int milliseconds) { startTimer (milliseconds); }
    void stop() { stopTimer(); }
    bool isRunning() const { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        stopTimer();

        if (function)
            function();
    }

    std::function<void()> function;
};

/** Writes the notices the audio path recorded, on the message thread. Triggered from the
    audio path (no allocation there). */
class VXAudioProcessor::AudioPathNotices : public juce::AsyncUpdater
{
public:
    explicit AudioPathNotices (VXAudioProcessor& p) : processor (p) {}
    ~AudioPathNotices() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override { processor.postAudioPathNotices(); }

private:
    VXAudioProcessor& processor;
};

/** Announces, on the message thread, the modified-flag changes that parameter listeners
    recorded on other threads. */
class VXAudioProcessor::PresetStatePoll : private juce::Timer
{
public:
    static constexpr int intervalMilliseconds = 40;

    explicit PresetStatePoll (VXAudioProcessor& p) : processor (p) { startTimer (intervalMilliseconds); }
    ~PresetStatePoll() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (processor.presetStateChangePending.exchange (false))
            processor.presetStateBroadcaster.sendChangeMessage();
    }

    VXAudioProcessor& processor;
};

/** Ends parameter gestures a while after their last change. Message thread. */
class VXAudioProcessor::ParameterGestureTimer : public juce::Timer
{
public:
    explicit ParameterGestureTimer (VXAudioProcessor& p) : processor (p) {}
    ~ParameterGestureTimer() override { stopTimer(); }

    void timerCallback() override;

private:
    VXAudioProcessor& processor;
};

/** Executes queued jobs while no audio reaches the processor, and deletes the jobs
    the audio thread has executed. */
class VXAudioProcessor::QueueControlThread : public juce::Thread
{
public:
    static constexpr int pollMilliseconds = 100;
    static constexpr int pollsWithoutAudioBeforeRunning = 11;

    explicit QueueControlThread (VXAudioProcessor& p) : juce::Thread ("QueueControlThread"), processor (p) {}
    ~QueueControlThread() override { stopThreadPromptly (*this, 3000); }

    void run() override;

private:
    VXAudioProcessor& processor;
    int pollCounter = 0;
};

/** Marks the active preset as modified whenever a parameter changes, except when the
    processor itself announces the values a state load restored. */
class VXAudioProcessor::InternalCallbacks : public juce::AudioProcessorListener
{
public:
    explicit InternalCallbacks (VXAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~InternalCallbacks() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (processor.parameterRefreshThread.load() != juce::Thread::getCurrentThreadId())
            processor.markActivePresetModifiedFromAnyThread();
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    VXAudioProcessor& processor;
};
} // namespace VxLib
