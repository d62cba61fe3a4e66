/*
 * Holds the audio and peak data of one part, tells how urgently it needs loading, and keeps the
 * shared memory totals in step with each change. Audio comes in through install and leaves through
 * takeData; both also switch the pointer that playback reads without a lock, so their callers must
 * hold the part's write lock.
 */
#include "engine/pool/CachedAudioPart.h"

namespace VxLib
{
namespace
{
// The last change message reaches the views at once when the part dies on the message thread;
// from any other thread it could only arrive after the part is gone.
void sendLastChangeMessage (juce::ChangeBroadcaster& broadcaster)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        broadcaster.sendSynchronousChangeMessage();
}
} // namespace

CachedAudioPart::CachedAudioPart (PoolMemoryStatus& status, int start, int channels, int samples,
                                  double rate, bool peakFlag, int peakSize)
    : startSample (start), numChannels (channels), numSamples (samples), sampleRate (rate),
      peakDataFlag (peakFlag), samplesPerPeak (juce::jmax (1, peakSize)), memoryStatus (status)
{
    // The total counts a part from its creation, loaded or not; loadedBytes follows the audio
    // itself.
    memoryStatus.totalBytes.fetch_add (getBytes());
}

CachedAudioPart::~CachedAudioPart()
{
    notifyDeletionListeners();
    sendLastChangeMessage (*this);

    // Whatever this part still contributes to the totals is taken back before its memory goes.
    if (data != nullptr)
        memoryStatus.loadedBytes.fetch_sub (getBytes());

    if (isPermanent())
    {
        memoryStatus.permanentParts.fetch_sub (1);
        memoryStatus.permanentBytes.fetch_sub (getBytes());
    }

    memoryStatus.totalBytes.fetch_sub (getBytes());
    peakData.reset();
    data.reset();
}

LoadPriority CachedAudioPart::getLoadPriority (juce::int64 now) const noexcept
{
    // The retry delay outranks everything: even a permanent part reports no need until it is over.
    // Loaded audio also ends the need when peak data is missing.
    if (data != nullptr || now < retryNotBefore.load (std::memory_order_relaxed))
        return nothingNeeded;

    if (isPermanent() || isWanted())
        return audioNeeded;

    if (peakData == nullptr && peakDataFlag)
        return peaksWanted;

    return nothingNeeded;
}

void CachedAudioPart::setPermanent (bool shouldBePermanent) noexcept
{
    // Marking a part twice changes nothing, so it is counted once in the permanent totals.
    if (permanent.exchange (shouldBePermanent) == shouldBePermanent)
        return;

    const int sign = shouldBePermanent ? 1 : -1;
    memoryStatus.permanentParts.fetch_add (sign);
    memoryStatus.permanentBytes.fetch_add (sign * getBytes());
}

CachedAudioPart::Replaced CachedAudioPart::install (std::unique_ptr<AudioSampleBufferVx> newData,
                                                    std::unique_ptr<PartPeakData> newPeakData) noexcept
{
    // Carries the old buffers out, so the caller can free them after releasing the write lock.
    Replaced replaced;

    if (newData != nullptr)
    {
        // Replacing audio that is already loaded leaves the byte count as it is.
        if (data == nullptr)
            memoryStatus.loadedBytes.fetch_add (getBytes());

        // The old buffer is moved, not deleted, so it is still alive while the published pointer
        // switches to the new one.
        replaced.data = std::move (data);
        data = std::move (newData);
        playbackAudio.publish (data.get());
        loaded.store (true, std::memory_order_release);
        wanted.store (false, std::memory_order_release);
        neededNow.store (false, std::memory_order_release);
        retryNotBefore.store (0, std::memory_order_relaxed);
    }

    // Audio and peak data are independent: a null argument leaves what the part has.
    if (newPeakData != nullptr)
    {
        replaced.peakData = std::move (peakData);
        peakData = std::move (newPeakData);
        peaksPresent.store (true, std::memory_order_release);
    }

    return replaced;
}

std::unique_ptr<AudioSampleBufferVx> CachedAudioPart::takeData() noexcept
{
    if (data != nullptr)
        memoryStatus.loadedBytes.fetch_sub (getBytes());

    auto taken = std::move (data);
    // Playback is cut off from the buffer before the caller receives it and may free it.
    playbackAudio.publish (nullptr);
    loaded.store (false, std::memory_order_release);
    neededNow.store (false, std::memory_order_release);
    return taken;
}

void CachedAudioPart::markLoadFailed (juce::int64 retryTime) noexcept
{
    failedLoads.fetch_add (1, std::memory_order_relaxed);
    // Kept at 1 or more, because 0 is the value install sets for no delay.
    retryNotBefore.store (juce::jmax ((juce::int64) 1, retryTime), std::memory_order_relaxed);
}
} // namespace VxLib
