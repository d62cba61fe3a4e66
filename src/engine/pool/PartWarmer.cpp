#include "engine/pool/PartWarmer.h"

#include "engine/pool/AudioSampleBufferVx.h"
#include "engine/pool/CachedAudioPart.h"
#include "engine/pool/PoolReaderThreads.h"
#include "foundation/AudioMemoryLock.h"
#include "foundation/ThreadPriority.h"
#include "foundation/ThreadStop.h"

#include <unistd.h>

namespace VxLib
{
namespace
{
std::atomic<bool> warmingEnabled { true };

size_t floatsPerPage() noexcept
{
    static const size_t floats = (size_t) juce::jmax (4096L, sysconf (_SC_PAGESIZE)) / sizeof (float);
    return floats;
}
} // namespace

PartWarmer::PartWarmer (PartWalk walkParts)
    : juce::Thread ("AudioPoolPartWarmer"), walk (std::move (walkParts))
{
}

PartWarmer::~PartWarmer()
{
    stop();
}

void PartWarmer::setEnabled (bool shouldWarm) noexcept
{
    warmingEnabled.store (shouldWarm);
}

bool PartWarmer::isEnabled() noexcept
{
    return warmingEnabled.load();
}

bool PartWarmer::runsWhenStarted() noexcept
{
    // Where no limit applies every mapped part is locked as it is made: nothing to warm.
    const bool everyPartLocked = PartMemory::isMappedFromSystem() && AudioMemoryLock::isEnabled() && AudioMemoryLock::mayLockWithoutLimit();
    return warmingEnabled.load() && ! everyPartLocked;
}

void PartWarmer::start()
{
    if (runsWhenStarted() && ! isThreadRunning())
        startThread();
}

void PartWarmer::stop()
{
    // A pass leaves between two slices; a slice is a few hundred page reads. It holds a
    // reading of a part's audio meanwhile, so it is waited for, never killed.
    stopThreadPromptly (*this, stopBoundMs, IfStillRunning::waitOn);
}

bool PartWarmer::isDue (const CachedAudioPart& part, juce::int64 now, bool withCueParts) noexcept
{
    if (! part.isLoaded())
        return false;

    const auto stamp = part.getLastUseStamp();
    return (stamp != 0 && now - stamp <= recentUseMs) || (withCueParts && part.isCueStart());
}

bool PartWarmer::warmPart (const CachedAudioPart& part, const std::function<bool()>& shouldStop) noexcept
{
    const size_t step = floatsPerPage();
    const size_t sliceFloats = juce::jmax (step, sliceBytes / sizeof (float));
    float sum = 0.0f;

    for (int channel = 0; channel < part.numChannels; ++channel)
    {
        for (size_t first = 0; first < (size_t) part.numSamples; first += sliceFloats)
        {
            if (shouldStop != nullptr && shouldStop())
                return false;

            // A writer swapping the audio waits for this slice only; the audio it replaces
            // stays readable until then.
            const PublishedPartAudio::Reading reading (part.getPlaybackAudio());
            const auto* audio = reading.get();

            // Locked memory is never paged out: reading it only costs.
            if (audio == nullptr || channel >= audio->getNumChannels() || audio->isLocked())
                return false;

            const float* samples = audio->getReadPointer (channel);
            const size_t end = juce::jmin ((size_t) audio->getNumSamples(), first + sliceFloats);

            for (size_t i = first; i < end; i += step)
                sum += samples[i];
        }
    }

    // The reads must happen: their result goes somewhere the compiler cannot drop.
    static std::atomic<float> sink { 0.0f };
    sink.store (sum, std::memory_order_relaxed);
    return true;
}

void PartWarmer::run()
{
    lowerCallingThreadPriority (PoolReaderThreads::loadingNiceness);

    for (juce::int64 pass = 0; ! threadShouldExit(); ++pass)
    {
        runPass (pass % cuePassEvery == 0);
        passes.fetch_add (1);
        wait (passIntervalMs);
    }
}

void PartWarmer::runPass (bool withCueParts)
{
    const auto shouldStop = [this] { return threadShouldExit(); };

    walk ([&] (CachedAudioPart& part, juce::int64 now) {
        if (! threadShouldExit() && isDue (part, now, withCueParts) && warmPart (part, shouldStop))
            partsWarmed.fetch_add (1);
    });
}
} // namespace VxLib
