/*
 * Queues jobs and runs them while audio is idle, and builds level fades, suspension and parameter
 * gestures on top. addJob passes ownership to jobFifo; runPendingJobs drains it under the callback
 * lock, called by the control thread or by addJob when space runs short. Jobs handed to retireJob
 * wait in a second queue and are deleted by the control thread or the next addJob. Fades are jobs
 * too, and nested suspend sections share one counter, so the outermost one does the work.
 */
#include "processor/ProcessorInternals.h"

namespace VxLib
{
//==============================================================================
VXAudioProcessor::FadeLevelJob::FadeLevelJob (VXAudioProcessor& processorToFade, float targetLevel, float durationSeconds)
    : processor (processorToFade), target (targetLevel), seconds (durationSeconds)
{
}

void VXAudioProcessor::FadeLevelJob::execute()
{
    // The rate is read when the job runs, not when it is queued: 0.5 s at 48000 Hz gives 24000
    // samples.
    const auto samples = (int) (processor.getSampleRate() * (double) seconds);
    processor.levelFade.start (target, samples);
}

//==============================================================================
bool VXAudioProcessor::addJob (std::unique_ptr<Job> job)
{
    if (job == nullptr)
        return false;

    deleteRetiredJobs();

    // With one free slot or none, the caller's thread runs the waiting jobs itself to make room.
    if (jobFifo.getFreeSpace() <= 1)
        runPendingJobs();

    // If the push fails, the unique_ptr still owns the job and deletes it unexecuted.
    if (! jobFifo.push (job.get()))
        return false;

    // The queue owns the job now. release() does not touch the object, which another thread may
    // already have run.
    job.release();
    return true;
}

void VXAudioProcessor::runPendingJobs()
{
    if (jobFifo.isEmpty())
        return;

    const juce::ScopedLock sl (getCallbackLock());

    while (auto* job = jobFifo.pop())
    {
        std::unique_ptr<Job> owned (job);
        owned->execute();
    }
}

void VXAudioProcessor::retireJob (Job* job) noexcept
{
    // Deleting may free memory or take the fade-job pool's lock: not on the audio thread.
    if (! retiredJobs.push (job))
        delete job;
}

void VXAudioProcessor::deleteRetiredJobs()
{
    while (auto* job = retiredJobs.pop())
        delete job;
}

int VXAudioProcessor::getFadeWaitMilliseconds (float seconds, int blocks, int blockSize, double sampleRate)
{
    // Two blocks of 512 at 48000 Hz last 21.3 ms, so a 0.1 s fade waits 121 ms; the block part
    // stops at 50 ms.
    const auto blockMilliseconds = sampleRate > 0.0 ? (float) blocks * (float) blockSize / (float) sampleRate * 1000.0f : 0.0f;
    return (int) (seconds * 1000.0f) + (int) juce::jmin (blockMilliseconds, 50.0f);
}

void VXAudioProcessor::fadeOut (float seconds)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    addJob (std::make_unique<FadeLevelJob> (*this, 0.0f, seconds));
    juce::Thread::sleep (getFadeWaitMilliseconds (seconds, 2, getBlockSize(), getSampleRate()));
}

void VXAudioProcessor::fadeIn (float seconds)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    addJob (std::make_unique<FadeLevelJob> (*this, 1.0f, seconds));
    juce::Thread::sleep (getFadeWaitMilliseconds (seconds, 1, getBlockSize(), getSampleRate()));
}

//==============================================================================
VXAudioProcessor::ScopedSuspendSection::ScopedSuspendSection (VXAudioProcessor& p, bool fade)
    : processor (p), withFade (fade)
{
    processor.suspendEnter (withFade);
}

VXAudioProcessor::ScopedSuspendSection::~ScopedSuspendSection()
{
    processor.suspendLeave (withFade);
}

void VXAudioProcessor::suspendEnter (bool withFade)
{
    const juce::ScopedLock sl (suspendLock);

    // Only the outermost section fades and suspends. The fade comes first, while audio still runs.
    if (suspendCounter == 0)
    {
        if (withFade)
            fadeOut (suspendFadeSeconds);

        suspendProcessing (true);
    }

    ++suspendCounter;
}

void VXAudioProcessor::suspendLeave (bool withFade)
{
    const juce::ScopedLock sl (suspendLock);

    if (--suspendCounter == 0)
    {
        // Processing resumes before the fade-in is queued, the reverse of suspendEnter.
        suspendProcessing (false);

        if (withFade)
            fadeIn (suspendFadeSeconds);
    }
}

//==============================================================================
void VXAudioProcessor::QueueControlThread::run()
{
    while (! threadShouldExit())
    {
        if (processor.audioAlive.exchange (false))
        {
            // One sign of audio restarts the count, so jobs run here only after 11 silent polls,
            // about 1.1 s.
            pollCounter = 0;
        }
        else if (++pollCounter >= pollsWithoutAudioBeforeRunning)
        {
            pollCounter = 0;
            processor.runPendingJobs();
        }

        processor.deleteRetiredJobs();
        wait (pollMilliseconds);
    }
}

//==============================================================================
void VXAudioProcessor::beginParameterGesture (int parameterIndex)
{
    const auto& parameters = getParameters();

    if (! juce::isPositiveAndBelow (parameterIndex, parameters.size()))
        return;

    constexpr int ticksToKeepOpen = 10;
    const juce::ScopedLock sl (gestureLock);

    if (! openGestures.contains (parameterIndex))
        parameters.getUnchecked (parameterIndex)->beginChangeGesture();

    auto count = 0;

    for (auto index : openGestures)
        if (index == parameterIndex)
            ++count;

    // Each entry is worth one 100 ms tick. A parameter with 4 entries left gets 6 more, so a new
    // change extends its gesture instead of opening a second one.
    for (; count < ticksToKeepOpen; ++count)
        openGestures.add (parameterIndex);

    if (! gestureTimer->isTimerRunning())
        gestureTimer->startTimer (100);
}

void VXAudioProcessor::ParameterGestureTimer::timerCallback()
{
    const juce::ScopedLock sl (processor.gestureLock);
    auto& open = processor.openGestures;

    if (open.isEmpty())
        return;

    const auto index = open.removeAndReturn (0);

    // The gesture ends when the parameter's last entry leaves the list, which pairs each begin
    // with one end.
    if (! open.contains (index))
        if (auto* parameter = processor.getParameters()[index])
            parameter->endChangeGesture();

    if (open.isEmpty())
        stopTimer();
}
} // namespace VxLib
