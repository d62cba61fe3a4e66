/*
 * Loads the parts of one audio file that are due, in a single pass. run opens the reader, walks
 * the part list and hands each due part to loadPart, which fills a buffer block by block and swaps
 * it into the part under the part's write lock. Parts that cannot be loaded are marked with a
 * retry time instead. The counters and flags set along the way record how the pass ended, and the
 * shared memoryStatus collects failures.
 */
#include "engine/pool/AudioSliceLoaderThread.h"

namespace VxLib
{
namespace
{
// Takes the part's read lock itself, so the caller must not hold its write lock. The answer can be
// outdated once the lock is released.
bool partNeedsLoading (const CachedAudioPart& part, juce::int64 now)
{
    const ScopedPartReadLock lock (part.getLock());
    return part.getLoadPriority (now) != nothingNeeded;
}
} // namespace

AudioSliceLoaderThread::AudioSliceLoaderThread (PoolMemoryStatus& status, ExitCheck shouldExit,
                                                std::function<juce::int64()> clock, int retryDelayMs)
    : memoryStatus (status), exitCheck (std::move (shouldExit)), now (std::move (clock)), retryDelay (retryDelayMs)
{
}

AudioSliceLoaderThread::~AudioSliceLoaderThread() = default;

void AudioSliceLoaderThread::recycle (std::unique_ptr<AudioSampleBufferVx> buffer)
{
    // Without a recycler the buffer is freed when the parameter goes out of scope.
    if (recycler != nullptr)
        recycler->give (std::move (buffer));
}

bool AudioSliceLoaderThread::stopRequested()
{
    // Latched: once the check has answered true, the pass stays interrupted even if a later check
    // would answer false.
    if (exitCheck != nullptr && exitCheck())
        interrupted = true;

    return interrupted;
}

bool AudioSliceLoaderThread::openReader()
{
    if (stopRequested())
        return false;

    reader = std::make_unique<DetachedFileReader> ([this] { return exitCheck != nullptr && exitCheck(); });

    const auto outcome = file != nullptr ? reader->open (file, blockSize) : reader->open (path, blockSize);

    if (outcome == DetachedFileReader::Outcome::abandoned)
    {
        interrupted = accessAbandoned = true;
        return false;
    }

    // A negative expected value leaves that property unchecked. A file that opens but differs in
    // length or channel count is treated like one that did not open.
    const bool matches = reader->isOpen()
                         && (expectedLength < 0 || reader->getLength() == expectedLength)
                         && (expectedChannels < 0 || reader->getNumChannels() == expectedChannels);

    if (! matches)
        failNeededParts();

    return matches;
}

void AudioSliceLoaderThread::failNeededParts()
{
    openFailed = true;
    // One retry time for the whole file, so its parts come due again together.
    const auto retryTime = now() + retryDelay;

    for (auto* part : parts)
    {
        if (! partNeedsLoading (*part, now()))
            continue;

        const ScopedPartWriteLock lock (part->getLock());
        part->markLoadFailed (retryTime);
        ++readFailures;
    }

    // Counts the unusable file once in the shared status, however many parts it held back;
    // readFailures has the number of parts.
    if (readFailures > 0)
        memoryStatus.failedReadCount.fetch_add (1);
}

void AudioSliceLoaderThread::run()
{
    if (openReader())
    {
        opened = true;
        length = reader->getLength();
        numChannels = reader->getNumChannels();
        sampleRate = reader->getSampleRate();

        for (auto* part : parts)
        {
            if (stopRequested() || (partLimit != -1 && partsHandled >= partLimit))
                break;

            if (! partNeedsLoading (*part, now()))
                continue;

            // Asked only after one part has been handled, so a pass that keeps being told to yield
            // still makes progress.
            if (partsHandled > 0 && shouldYield != nullptr && shouldYield())
            {
                yielded = true;
                break;
            }

            // Another pass may have loaded it since the list was made.
            if (! partNeedsLoading (*part, now()))
            {
                ++partsHandled;
                continue;
            }

            auto outcome = PartOutcome::readFailed;

            try
            {
                outcome = loadPart (*part);
            }
            catch (const std::bad_alloc&)
            {
                allocationFailed = true;
            }
            catch (const MemoryException&)
            {
                allocationFailed = true;
            }

            // Ends the pass: the parts after this one are left unmarked.
            if (allocationFailed)
            {
                {
                    const ScopedPartWriteLock lock (part->getLock());
                    part->markLoadFailed (now() + retryDelay);
                }

                memoryStatus.allocationFailureCount.fetch_add (1);
                break;
            }

            // The part is not marked failed, so no retry delay holds it back.
            if (outcome == PartOutcome::interrupted)
                break;

            if (outcome == PartOutcome::readFailed)
            {
                ++readFailures;
                memoryStatus.failedReadCount.fetch_add (1);
            }
            else
            {
                ++partsLoaded;
            }

            ++partsHandled;
        }
    }

    reader.reset();
}

AudioSliceLoaderThread::PartOutcome AudioSliceLoaderThread::loadPart (CachedAudioPart& part)
{
    std::unique_ptr<AudioSampleBufferVx> buffer;

    if (recycler != nullptr)
        buffer = recycler->take (part.numChannels, part.numSamples, sampleRate);

    if (buffer == nullptr)
        buffer = std::make_unique<AudioSampleBufferVx> (part.numChannels, part.numSamples, sampleRate);

    // The buffer constructor clamps negative counts to 0, so a part with numSamples of -1 is
    // caught here as an allocation failure.
    if (buffer->getNumChannels() != part.numChannels || buffer->getNumSamples() != part.numSamples)
        throw MemoryException();

    // The part's samples that the file really has: a header may promise more than a part holds.
    const int toRead = juce::jmin (part.numSamples, juce::jmax (0, length - part.startSample));
    // A part reaching past the end of the file fails without a read: with length 100000,
    // startSample 98304 and numSamples 4096, toRead is 1696, ok is false and the loop is skipped.
    bool ok = toRead == part.numSamples;

    // Scanned block by block on the reading thread; counted once installed.
    std::unique_ptr<PartPeakData> peaks;

    if (part.peakDataFlag)
        peaks = std::make_unique<PartPeakData> (part.numChannels, part.numSamples, part.samplesPerPeak);

    for (int done = 0; ok && done < toRead;)
    {
        if (stopRequested())
        {
            recycle (std::move (buffer));
            return PartOutcome::interrupted;
        }

        // The last block may be shorter: with a blockSize of 4096, 10000 samples are read as 4096,
        // 4096 and 1808.
        const int count = juce::jmin (blockSize, toRead - done);

        // The buffer is the worker's while it reads; an abandoned read keeps it.
        if (reader->read (buffer, peaks, done, count, part.startSample + done, ok) == DetachedFileReader::Outcome::abandoned)
        {
            // The buffer must not be recycled here, as the worker may still be writing to it.
            interrupted = accessAbandoned = true;
            return PartOutcome::interrupted;
        }

        done += count;
    }

    if (! ok)
    {
        // Never install what a failed read left behind; try again later.
        recycle (std::move (buffer));
        const ScopedPartWriteLock lock (part.getLock());
        part.markLoadFailed (now() + retryDelay);
        return PartOutcome::readFailed;
    }

    if (peaks != nullptr)
        peaks->countIn (&memoryStatus);

    CachedAudioPart::Replaced replaced;

    {
        const ScopedPartWriteLock lock (part.getLock());
        // Only pointers change hands under the write lock; reading and peak scanning are done by
        // now, so the audio thread is kept out briefly.
        replaced = part.install (std::move (buffer), std::move (peaks));
    }

    // Freed here, outside the lock the audio thread reads under.
    recycle (std::move (replaced.data));
    replaced = {};
    part.sendChangeMessage();
    return PartOutcome::installed;
}
} // namespace VxLib
