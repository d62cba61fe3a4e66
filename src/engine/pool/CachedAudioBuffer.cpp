/*
 * Caches one audio file as a list of parts: open reads the header and creates the parts empty,
 * loadParts fills those whose priority is high enough, readSamples plays what is there, and
 * evictPart takes audio out again. Playback does no loading; it leaves stamps and flags on the
 * parts and posts the wake signal. The loading pass picks its parts under the buffer lock and
 * reads the file after releasing it. The part list stays the same from a successful open until
 * destruction, which is why part pointers may be used after the lock is gone.
 */
#include "engine/pool/CachedAudioBuffer.h"

#include "engine/pool/AudioFileReaderHolder.h"
#include "engine/pool/AudioSliceLoaderThread.h"
#include "foundation/StoredFileReader.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace VxLib
{
// A peak size below 1 is raised to 1, so the parts never get zero or a negative number of samples
// per peak.
CachedAudioBuffer::CachedAudioBuffer (PoolMemoryStatus& status, juce::int64 referenceTimeMs, int id,
                                      bool peakFlag, int peakSize, bool everyPartPermanent)
    : memoryStatus (status), referenceTime (referenceTimeMs), uniqueId (id),
      peakDataFlag (peakFlag), samplesPerPeak (juce::jmax (1, peakSize)), allPermanent (everyPartPermanent)
{
}

CachedAudioBuffer::~CachedAudioBuffer()
{
    // Listeners hear of the deletion first, while the parts still exist and can be let go of
    // properly.
    notifyDeletionListeners();

    // A synchronous change message may only be sent on the message thread. The manager is looked
    // up without creating it, so a buffer that dies late in shutdown does not bring a new one to
    // life.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        sendSynchronousChangeMessage();

    // Each part takes its bytes off the shared totals as it is deleted, so the memory status has
    // to outlive the buffer.
    const juce::ScopedLock sl (bufferLock);
    parts.clear (true);
}

juce::int64 CachedAudioBuffer::currentTimeMs() noexcept
{
    using namespace std::chrono;
    return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

juce::int64 CachedAudioBuffer::getNow() const noexcept
{
    // With a reference of 5000, a clock of 5007 gives 7 and a clock of 5000 gives 1 instead of 0.
    return juce::jmax ((juce::int64) 1, currentTimeMs() - referenceTime);
}

//==============================================================================
int CachedAudioBuffer::open (const juce::String& path)
{
    {
        const juce::ScopedLock sl (bufferLock);

        // Tested before any value is reset, so a second open leaves a buffer that has parts
        // untouched.
        if (! parts.isEmpty())
            return alreadyOpen;

        // If a later step fails, these values stay: the getters then report no samples, no
        // channels and 44100 Hz.
        length = 0;
        numChannels = 0;
        sampleRate = 44100.0;
        numPartsWithPeakData = 0;
    }

    // The kind of file is tested before opening it, because merely opening a FIFO can block until
    // a writer appears.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! StoredFileReader::isRegularFile (path))
        return fileNotFound;

    // The header is read without the buffer lock: readers of the buffer never wait for a disk.
    const auto file = HeldAudioFile::open (path);

    if (file == nullptr)
        return fileNotFound;

    int fileLength = 0, fileChannels = 0;
    double fileRate = 0.0;

    {
        // The reader lives only in this block. The held file stays, and the loading passes read
        // from it later.
        const AudioFileReaderHolder holder (*file, openBlockSize);

        if (! holder.opened)
            return formatNotSupported;

        fileLength = holder.length;
        fileChannels = holder.numChannels;
        fileRate = holder.sampleRate;
    }

    // A length of 600000 gives 2 full parts and a rest of 75712, so 3 parts; 524288 gives exactly
    // 2 parts and no rest. A length of 0 gives no parts, and isOpen then answers false.
    const int fullParts = fileLength / partSize;
    const int rest = fileLength % partSize;
    const int numParts = fullParts + (rest != 0 ? 1 : 0);

    // The parts are built in a local list so that the lock is not held meanwhile. If the list is
    // not swapped in, it deletes them on return and their bytes leave the totals again.
    juce::OwnedArray<CachedAudioPart> newParts;
    newParts.ensureStorageAllocated (numParts);

    for (int i = 0; i < numParts; ++i)
        newParts.add (new CachedAudioPart (memoryStatus, i * partSize, fileChannels,
                                           i < fullParts ? partSize : rest, fileRate,
                                           peakDataFlag, samplesPerPeak));

    {
        const juce::ScopedLock sl (bufferLock);

        // Asked again, because the lock was free while the header was read.
        if (! parts.isEmpty())
            return alreadyOpen;

        length = fileLength;
        numChannels = fileChannels;
        sampleRate = fileRate;
        numFullParts = fullParts;
        remainder = rest;
        filePath = path;
        heldFile = file;
        // Only the two lists' pointers change hands, which keeps the locked stretch short.
        parts.swapWith (newParts);

        if (allPermanent)
            for (auto* part : parts)
                part->setPermanent (true);
    }

    // Sent after the lock is released, and delivered asynchronously on the message thread.
    sendChangeMessage();
    return opened;
}

//==============================================================================
bool CachedAudioBuffer::isSelected (const CachedAudioPart& part, PartSelection selection) noexcept
{
    switch (selection)
    {
        case PartSelection::cueStartsOnly: return part.isCueStart();
        case PartSelection::neededNowOnly: return part.isNeededNow();
        case PartSelection::all: break;
    }

    return true;
}

CachedAudioBuffer::LoadResult CachedAudioBuffer::loadParts (const ExitCheck& shouldExit, int maxParts, int minPriority,
                                                            PartSelection selection, const ExitCheck& shouldYield)
{
    LoadResult result;
    // Both scans below use this one time, so a retry delay cannot run out between them.
    const auto now = getNow();
    juce::String path;
    std::shared_ptr<const HeldAudioFile> file;
    int expectedLength = -1, expectedChannels = -1;
    juce::Array<CachedAudioPart*> partsToLoad;

    {
        const juce::ScopedLock sl (bufferLock);
        // The first scan only finds out whether a pass is worthwhile. If not, the default result
        // goes back with fileOpened false, and the file is not touched.
        int highest = nothingNeeded;

        const auto selected = [selection] (const CachedAudioPart& part) { return isSelected (part, selection); };

        for (auto* part : parts)
        {
            // The priority depends on the part's audio and peak pointers, which are replaced under
            // its write lock; the read lock keeps them still.
            const ScopedPartReadLock rl (part->getLock());

            if (selected (*part))
                highest = juce::jmax (highest, (int) part->getLoadPriority (now));
        }

        if (parts.isEmpty() || highest < minPriority)
            return result;

        path = filePath;
        // This second reference keeps the file open for the pass, independently of the buffer's
        // own.
        file = heldFile;
        expectedLength = length;
        expectedChannels = numChannels;

        for (auto* part : parts)
        {
            const ScopedPartReadLock rl (part->getLock());

            if (selected (*part) && part->getLoadPriority (now) >= minPriority)
                partsToLoad.add (part);
        }
    }

    // From here on no lock is held. The loader gets this buffer's clock because retry times are
    // compared with getNow when priorities are worked out.
    AudioSliceLoaderThread loader (memoryStatus, shouldExit, [this] { return getNow(); }, loadRetryDelay.load());
    loader.path = path;
    loader.file = std::move (file);
    loader.expectedLength = expectedLength;
    loader.expectedChannels = expectedChannels;
    loader.blockSize = loadBlockSize;
    loader.parts = partsToLoad;
    loader.partLimit = maxParts;
    loader.recycler = recycler;
    loader.shouldYield = shouldYield;
    loader.run();

    result.fileOpened = loader.opened;
    result.partsLoaded = loader.partsLoaded;
    result.readFailures = loader.readFailures;
    result.allocationFailed = loader.allocationFailed;
    result.interrupted = loader.interrupted;
    result.accessAbandoned = loader.accessAbandoned;
    result.yielded = loader.yielded;

    // One failure outweighs any number of loaded parts: 3 loaded and 1 failed still marks the file
    // unreadable. The exchange makes becameUnreadable true only for the pass that turns the flag
    // on. A pass that neither loaded nor failed a part leaves the flag as it was.
    if (loader.readFailures > 0)
        result.becameUnreadable = ! unreadable.exchange (true);
    else if (loader.partsLoaded > 0)
        unreadable.store (false);

    if (loader.opened)
        countPartsWithPeakData();

    return result;
}

void CachedAudioBuffer::countPartsWithPeakData()
{
    // Counted afresh instead of added up, so parts whose peak data is replaced are not counted
    // twice.
    const juce::ScopedLock sl (bufferLock);
    int count = 0;

    for (auto* part : parts)
        if (part->hasPeakData())
            ++count;

    numPartsWithPeakData = count;
}

//==============================================================================
void CachedAudioBuffer::markPermanentParts (const juce::Array<double>& cuePositions, int keepLevel)
{
    // Room for every cue is reserved before locking, so that filling the list does not allocate
    // under the lock.
    std::vector<juce::int64> cueSamples;
    cueSamples.reserve ((size_t) cuePositions.size());

    const juce::ScopedLock sl (bufferLock);

    for (auto position : cuePositions)
    {
        // In a file of 1000000 samples, 0.25 gives sample 250000. A position of 1.0 gives 1000000,
        // one past the last sample, and is dropped, as are NaN and infinity.
        const double sample = std::trunc ((double) length * position);

        // Positions come from stored items: anything outside the file keeps nothing.
        if (std::isfinite (sample) && sample >= 0.0 && sample < (double) length)
            cueSamples.push_back ((juce::int64) sample);
    }

    // Counts how many following parts the last cue still keeps. With a keep level of 3, a cue at
    // sample 300000 lies in part 1 and sets this to 2, so parts 2 and 3 stay as well. A further
    // cue in part 2 sets it to 2 again and extends the run to part 4.
    int remaining = 0;

    for (auto* part : parts)
    {
        bool keep = remaining > 0;
        bool cueStart = false;

        if (remaining > 0)
            --remaining;

        for (auto cue : cueSamples)
        {
            // The end is exclusive: a cue at sample 262144 belongs to part 1, not to part 0.
            if (cue >= part->startSample && cue < (juce::int64) part->startSample + part->numSamples)
            {
                keep = true;
                cueStart = true;
                remaining = keepLevel - 1;
            }
        }

        // Set on every part, true or false, so marks from an earlier call do not linger.
        part->setPermanent (keep);
        part->setCueStart (cueStart);
    }
}

//==============================================================================
void CachedAudioBuffer::readSamples (int sourceChannel, int sourceStart, int numSamples,
                                     juce::AudioBuffer<float>& destination, int destChannel, int destStart,
                                     bool replace, int keepAhead) noexcept
{
    // No buffer lock: the parts, the length and the channels do not change while a voice
    // can read the buffer (from open until the buffer goes), and stamps are atomics.
    const auto now = getNow();

    // The player never asks beyond the file or the block; if it does, nothing is read.
    if (numSamples <= 0 || sourceStart < 0 || sourceStart > length - numSamples
        || ! juce::isPositiveAndBelow (destChannel, destination.getNumChannels())
        || destStart < 0 || destStart > destination.getNumSamples() - numSamples
        || parts.isEmpty())
        return;

    // A channel the file lacks becomes the nearest one it has: channel 1 of a mono file reads
    // channel 0.
    const int channel = juce::jlimit (0, numChannels - 1, sourceChannel);
    // Reading 100 samples from 262100 ends at 262199 and touches parts 0 and 1: 44 samples from
    // offset 262100 of the first, then 56 from offset 0 of the second.
    const int lastSample = sourceStart + numSamples - 1;
    const int firstPart = sourceStart / partSize;
    const int lastPart = juce::jmin (lastSample / partSize, parts.size() - 1);
    int destPosition = destStart;

    for (int i = firstPart; i <= lastPart; ++i)
    {
        auto* part = parts.getUnchecked (i);
        const int offset = i == firstPart ? sourceStart % partSize : 0;
        const int lastIndex = i == lastPart ? lastSample % partSize : partSize - 1;
        const int n = lastIndex - offset + 1;

        bool missed = false;

        {
            // No lock: a writer busy with this part leaves the audio it replaces readable.
            const PublishedPartAudio::Reading reading (part->getPlaybackAudio());

            if (const auto* data = reading.get())
            {
                // copyFrom and addFrom keep the all-zero marks as the mixing expects.
                if (replace)
                    destination.copyFrom (destChannel, destPosition, *data, channel, offset, n);
                else
                    destination.addFrom (destChannel, destPosition, *data, channel, offset, n);
            }
            else
            {
                // When adding, silence means leaving the destination alone, since other voices may
                // already be mixed into it.
                if (replace)
                    destination.clear (destChannel, destPosition, n);

                memoryStatus.cacheMissCount.fetch_add (1, std::memory_order_relaxed);
                missed = true;
            }
        }

        // Parts that were missing are stamped too, and this must come before askForMissingPart,
        // whose flag publishes the stamp.
        part->setLastUseStamp (now);

        if (missed)
            askForMissingPart (*part);

        destPosition += n;
    }

    // A negative keepAhead counts as 0, and the range ends at the last part: with 5 parts, a read
    // ending in part 3 and a keepAhead of 4 stamps part 4 only. These parts are not counted as
    // misses, even when they are not loaded.
    const int lastAhead = juce::jmin (parts.size() - 1, lastPart + juce::jmax (0, keepAhead));

    for (int i = lastPart + 1; i <= lastAhead; ++i)
        parts.getUnchecked (i)->setLastUseStamp (now);
}

// Takes no lock, on the same grounds as readSamples. The answer holds for the moment of the call
// only, as the pool thread may load or evict the part right after.
bool CachedAudioBuffer::isSampleLoaded (int sample) const noexcept
{
    if (sample < 0 || sample >= length)
        return false;

    const int index = sample / partSize;
    return index < parts.size() && parts.getUnchecked (index)->isLoaded();
}

// Does the stamping and asking of readSamples without copying audio. Every call that finds the
// part missing raises the miss count, so a voice that waits over several blocks is counted several
// times, while the wake signal is posted once.
void CachedAudioBuffer::noteWaitingRead (int sample) noexcept
{
    if (sample < 0 || sample >= length)
        return;

    const int index = sample / partSize;

    if (index >= parts.size())
        return;

    auto* part = parts.getUnchecked (index);
    part->setLastUseStamp (getNow());

    if (! part->isLoaded())
    {
        memoryStatus.cacheMissCount.fetch_add (1, std::memory_order_relaxed);
        askForMissingPart (*part);
    }
}

void CachedAudioBuffer::askForMissingPart (CachedAudioPart& part) noexcept
{
    // Stamped first: the flag's release publishes the stamp to the pool thread. Only the
    // first miss of a part posts; the part stays flagged until its audio is installed.
    if (part.markNeededNow() && wakeSignal != nullptr)
        wakeSignal->post();
}

void CachedAudioBuffer::releaseLoadedAudio()
{
    // Declared outside the locked block so that the buffers are freed after the locks are
    // released. They are deleted, not handed to the recycler.
    juce::OwnedArray<AudioSampleBufferVx> freed;

    {
        const juce::ScopedLock sl (bufferLock);

        for (int i = parts.size(); --i >= 0;)
        {
            auto* part = parts.getUnchecked (i);
            const ScopedPartWriteLock wl (part->getLock());

            if (auto data = part->takeData())
                freed.add (data.release());
        }
    }
}

// Without the locks the answer can be out of date at once, so evictPart asks a second time while
// holding them.
bool CachedAudioBuffer::mayEvict (const CachedAudioPart& part) noexcept
{
    return part.isLoaded() && ! part.isPermanent() && ! part.isWanted();
}

bool CachedAudioBuffer::evictPart (CachedAudioPart& part)
{
    // A part that may not go costs no lock: the views and scans holding it go on.
    if (! mayEvict (part))
        return false;

    // Outlives the locked block, so neither recycling nor freeing the memory happens under a lock.
    std::unique_ptr<AudioSampleBufferVx> freed;

    {
        // requestPart and markPermanentParts set their flags under the buffer lock, so no request
        // or marking of theirs can slip in between the second check and taking the audio.
        const juce::ScopedLock sl (bufferLock);
        const ScopedPartWriteLock wl (part.getLock());

        // Checked again: a request or a marking may have come in meanwhile.
        if (! mayEvict (part))
            return false;

        freed = part.takeData();
        // A stamp of 0 means never used, so the old use does not count for audio loaded later.
        part.setLastUseStamp (0);
    }

    // Sent once both locks are released, so listeners that lock the part are not held up by this
    // thread.
    part.sendChangeMessage();

    // Without a recycler the buffer is freed on return.
    if (recycler != nullptr)
        recycler->give (std::move (freed));

    return true;
}

bool CachedAudioBuffer::requestPart (CachedAudioPart& part)
{
    // Check and flag change form one step under the lock, so of two simultaneous requests only one
    // returns true. The flag stays set until audio is installed.
    const juce::ScopedLock sl (bufferLock);

    if (part.isLoaded() || part.isWanted())
        return false;

    part.setWanted (true);
    return true;
}

//==============================================================================
int CachedAudioBuffer::getLengthInSamples() const
{
    // This getter and the following ones lock so as not to see values half-way through open. The
    // lock is re-entrant, so a thread that already holds it through getLock may call them.
    const juce::ScopedLock sl (bufferLock);
    return length;
}

int CachedAudioBuffer::getNumChannels() const
{
    const juce::ScopedLock sl (bufferLock);
    return numChannels;
}

double CachedAudioBuffer::getSampleRate() const
{
    const juce::ScopedLock sl (bufferLock);
    return sampleRate;
}

juce::String CachedAudioBuffer::getFilePath() const
{
    const juce::ScopedLock sl (bufferLock);
    return filePath;
}

bool CachedAudioBuffer::isOpen() const
{
    const juce::ScopedLock sl (bufferLock);
    return filePath.isNotEmpty() && ! parts.isEmpty();
}

int CachedAudioBuffer::getNumParts() const
{
    const juce::ScopedLock sl (bufferLock);
    return parts.size();
}

int CachedAudioBuffer::getNumFullParts() const
{
    const juce::ScopedLock sl (bufferLock);
    return numFullParts;
}

int CachedAudioBuffer::getRemainder() const
{
    const juce::ScopedLock sl (bufferLock);
    return remainder;
}

int CachedAudioBuffer::getNumPartsWithPeakData() const
{
    const juce::ScopedLock sl (bufferLock);
    return numPartsWithPeakData;
}

CachedAudioPart* CachedAudioBuffer::getPart (int index) const
{
    const juce::ScopedLock sl (bufferLock);
    // An index outside the list gives null. The pointer stays valid after unlocking, until the
    // buffer is destroyed.
    return parts[index];
}

int CachedAudioBuffer::getHighestLoadPriority (PartSelection selection) const
{
    const juce::ScopedLock sl (bufferLock);
    const auto now = getNow();
    // Also the result when no part is selected.
    int highest = nothingNeeded;

    for (auto* part : parts)
    {
        // Tested first, so parts outside the selection cost no part lock.
        if (! isSelected (*part, selection))
            continue;

        const ScopedPartReadLock rl (part->getLock());
        highest = juce::jmax (highest, (int) part->getLoadPriority (now));
    }

    return highest;
}
} // namespace VxLib
