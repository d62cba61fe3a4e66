#include "engine/pool/AudioPool.h"

#include "engine/pool/PoolKeys.h"
#include "foundation/FileNameText.h"
#include "foundation/RelativePath.h"
#include "foundation/ThreadStop.h"
#include "model/StoredValue.h"
#include "model/TriggerActionMapping.h"

namespace VxLib
{
namespace
{
std::atomic<double> expectedOutputRate { 0.0 };
}

void AudioPool::setExpectedOutputRate (double outputSampleRate) noexcept
{
    expectedOutputRate.store (outputSampleRate);
}

AudioPool::AudioPool (PoolMemoryStatus& status, bool peakData, int peakSize,
                      bool regulateTheCache, juce::uint32 budgetBytes, juce::uint32 keepSizeBytes)
    : juce::Thread ("AudioPoolBackgroundThread"),
      memoryStatus (status),
      peakDataFlag (peakData),
      samplesPerPeak (peakSize),
      cacheRegulation (regulateTheCache),
      cacheBudget (budgetBytes),
      maximumKeepLevel ((int) (keepSizeBytes / 1048576u) + 1),
      referenceTime (CachedAudioBuffer::currentTimeMs())
{
    memoryStatus.keepLevel.store (maximumKeepLevel);

    // Parts freed here (evicted, or of files closed) leave their memory written for the
    // next loads, as far as the budget goes.
    PartMemory::reserveUpTo (cacheBudget);

    // Clicks start on the audio thread: their voices, and the room to list them, exist
    // from the start.
    for (int i = 0; i < clickVoicesPerSound; ++i)
    {
        idleHighClicks.push_back (std::make_unique<PlayingVoice> (PlayingVoice::ClickSound::high, ChannelMixerArray<float>::maxChannels));
        idleLowClicks.push_back (std::make_unique<PlayingVoice> (PlayingVoice::ClickSound::low, ChannelMixerArray<float>::maxChannels));
    }

    keptStarts.reserve ((size_t) maxKeptStarts);
    lastOutputRate.store (expectedOutputRate.load());

    constexpr size_t initialVoiceRoom = 64;
    voices.reserve (initialVoiceRoom + 2 * (size_t) clickVoicesPerSound);
    retiredVoices.reserve (initialVoiceRoom);
    voiceScratch.setSize (2, renderChunkSamples);
}

AudioPool::~AudioPool()
{
    notifyDeletionListeners();
    refillTimer.stopTimer();
    stopPoolThread();

    // Voices (playing, retired and ready ones) read the buffers of the items: they go first.
    {
        const MessageThreadLock sl (*this);
        retireAllVoices();
        retireReadyVoicesLocked();
    }

    voices.clear();
    retiredVoices.clear();
    readyVoices.clear();
    keptStarts.clear();

    {
        const juce::ScopedLock sl (items.getLock());

        for (int i = items.size(); --i >= 0;)
            items.remove (i, true);
    }
}

juce::Identifier AudioPool::getName() const
{
    return PoolKeys::AudioPool;
}

//==============================================================================
void AudioPool::startPoolThread()
{
    if (threadEnabled.load())
    {
        startThread();
        partWarmer.start();
    }
}

void AudioPool::stopPoolThread()
{
    if (juce::Thread::getCurrentThreadId() == getThreadId())
        return;

    partWarmer.stop();
    signalThreadShouldExit();
    wakeSignal.post();

    // The thread leaves at once even while a read hangs (the read is abandoned); the bound
    // only guards against the unforeseen, and the thread is never killed.
    stopThreadPromptly (*this, stopWaitBoundMs, IfStillRunning::waitOn);

    if (isMessageThread())
        tellAbandonedFileAccess();
}

void AudioPool::visitLoadedParts (const PartWarmer::PartVisitor& visit)
{
    // The item list lock for single accesses only, as the pool thread takes it.
    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items[i];

        if (item == nullptr)
            continue;

        auto& buffer = item->getBuffer();
        const auto now = buffer.getNow();

        for (int p = 0, n = buffer.getNumParts(); p < n; ++p)
            if (auto* part = buffer.getPart (p); part != nullptr && part->isLoaded())
                visit (*part, now);
    }
}

void AudioPool::noteAbandonedFileAccess (const juce::String& path)
{
    {
        const juce::SpinLock::ScopedLockType sl (abandonedPathLock);
        abandonedPath = path;
    }

    abandonedFileAccesses.fetch_add (1);
}

void AudioPool::tellAbandonedFileAccess()
{
    if (abandonedAccessTold || abandonedFileAccesses.load() == 0)
        return;

    abandonedAccessTold = true;
    juce::String path;

    {
        const juce::SpinLock::ScopedLockType sl (abandonedPathLock);
        path = abandonedPath;
    }

    if (onFileAccessAbandoned != nullptr)
        onFileAccessAbandoned ("The audio file \"" + path + "\" did not answer when it was read; "
                               "its parts that were being loaded stay silent until it answers again.");

    sendChangeMessage();
}

AudioPoolItem* AudioPool::createItem (int uniqueId)
{
    auto* item = new AudioPoolItem (*this, uniqueId, memoryStatus, peakDataFlag, samplesPerPeak, referenceTime);
    item->getBuffer().setRecycler (&recycler);
    item->getBuffer().setWakeSignal (&wakeSignal);
    return item;
}

//==============================================================================
int AudioPool::registerFile (const juce::String& path, int& status)
{
    // The file would play now, but the project file stores the name as UTF-8 text: saved
    // changed, it would name no file at the next load.
    if (! FileNameText::isValidUtf8 (path))
    {
        status = AudioPoolItem::nameNotUtf8;
        return -1;
    }

    stopPoolThread();
    status = AudioPoolItem::notTried;
    int existingId = -1;

    // Only this thread changes the item list and the paths, so the search needs no pool lock.
    {
        const juce::ScopedLock listLock (items.getLock());

        for (auto* item : items)
        {
            if (item->fileNameAbsolute == path)
            {
                existingId = item->uniqueID;
                break;
            }
        }
    }

    // The header is read with no pool lock held; only the finished item is swapped in.
    std::unique_ptr<AudioPoolItem> item;
    int openResult = AudioPoolItem::alreadyRegistered;

    if (existingId == -1)
    {
        item.reset (createItem (-1));
        openResult = item->getBuffer().open (path);
    }

    int result = -1;

    // The list's room is made before the pool lock is taken.
    items.ensureStorageAllocated (items.size() + 1);

    {
        const MessageThreadLock sl (*this);
        const juce::ScopedLock listLock (items.getLock());
        const int newId = ++uniqueIdCounter;
        status = openResult;

        if (existingId != -1)
        {
            result = existingId;
        }
        else if (openResult == AudioPoolItem::fileOpened)
        {
            item->uniqueID = newId;
            item->getBuffer().setUniqueId (newId);
            item->fileNameAbsolute = path;
            item->openStatus = openResult;
            items.add (item.release());
            result = newId;
        }
    }

    if (existingId == -1 && result != -1)
        sendChangeMessage();

    item.reset();
    startPoolThread();
    return result;
}

void AudioPool::relocateMissingFiles (const juce::String& folder)
{
    stopPoolThread();

    struct Candidate
    {
        AudioPoolItem* item;
        juce::String absolute, relative;
    };

    std::vector<Candidate> candidates;
    std::vector<AudioPoolItem*> allItems;

    // Only this thread changes the item list and the paths, so the pool lock is not needed
    // to collect them; the files of items that are not open play nowhere, so they can be
    // opened with no lock held, and only the results are swapped in under the pool lock.
    {
        const juce::ScopedLock listLock (items.getLock());

        for (auto* item : items)
        {
            allItems.push_back (item);

            if (! item->getBuffer().isOpen())
                candidates.push_back ({ item, item->fileNameAbsolute, item->fileNameRelative });
        }
    }

    const auto fullPath = [] (const juce::String& p)
    {
        return juce::File::isAbsolutePath (p) ? juce::File (p).getFullPathName() : juce::String();
    };

    for (auto& candidate : candidates)
    {
        auto& buffer = candidate.item->getBuffer();
        juce::String openedPath;

        const auto absolutePath = fullPath (candidate.absolute);
        int result = buffer.open (absolutePath);

        if (result == AudioPoolItem::fileOpened)
            openedPath = absolutePath;

        if (result == AudioPoolItem::fileNotFound && folder.isNotEmpty() && candidate.relative.isNotEmpty())
        {
            const auto relativePath = fullPath (folder + "/" + candidate.relative);
            result = buffer.open (relativePath);

            if (result == AudioPoolItem::fileOpened)
                openedPath = relativePath;
        }

        // The replaced path is freed after the lock, with `previous`.
        juce::String previous = candidate.item->fileNameAbsolute;

        {
            const MessageThreadLock sl (*this);

            if (openedPath.isNotEmpty())
                candidate.item->fileNameAbsolute = openedPath;

            candidate.item->openStatus = result;
        }
    }

    if (! cacheRegulation)
        for (auto* item : allItems)
            item->getBuffer().loadParts (nullptr, -1, 0);

    // Ready voices built while a file was not open have no material: build them anew.
    if (! candidates.empty())
    {
        {
            const MessageThreadLock sl (*this);
            retireReadyVoicesLocked();
        }

        refillReadyVoices();
    }

    startPoolThread();
}

void AudioPool::updateRelativePaths (const juce::String& folder)
{
    // Only this thread changes the items and their paths: the new texts are made with no
    // lock held and swapped in under it; the old ones are freed afterwards.
    std::vector<juce::String> paths ((size_t) items.size());
    const auto useFolder = folder.isNotEmpty() && juce::File::isAbsolutePath (folder);
    const RelativePathMaker relativePaths { useFolder ? juce::File (folder) : juce::File() };

    for (int i = 0; i < (int) paths.size(); ++i)
    {
        auto* item = items[i];
        paths[(size_t) i] = item->fileNameRelative;

        if (useFolder && juce::File::isAbsolutePath (item->fileNameAbsolute))
            paths[(size_t) i] = relativePaths.relativePathOf (item->fileNameAbsolute);
    }

    {
        const MessageThreadLock sl (*this);

        for (int i = 0; i < items.size() && i < (int) paths.size(); ++i)
            std::swap (items[i]->fileNameRelative, paths[(size_t) i]);
    }

    paths.clear();
    sendChangeMessage();
}

juce::Array<int> AudioPool::collectSoundingItemIds()
{
    // Room first: nothing is allocated while the audio thread may wait for the lock.
    juce::Array<int> ids;
    ids.ensureStorageAllocated (items.size() + 1);
    const MessageThreadLock sl (*this);

    for (const auto& voice : voices)
        if (voice->itemId >= 0 && ids.size() < items.size() + 1)
            ids.addIfNotAlreadyThere (voice->itemId);

    return ids;
}

void AudioPool::removeItemsWhoseVoicesEnded()
{
    if (itemsKeptForVoices.isEmpty() || keyMapping == nullptr)
        return;

    const auto sounding = collectSoundingItemIds();

    for (const int id : itemsKeptForVoices)
    {
        if (! sounding.contains (id))
        {
            // Items still sounding are kept again.
            itemsKeptForVoices.clearQuick();
            removeUnusedItems (keyMapping->collectUsedPoolItemIds (true));
            return;
        }
    }
}

void AudioPool::removeUnusedItems (const juce::Array<int>& idsInUse)
{
    stopPoolThread();

    // A file whose voice still sounds stays until the voice has ended.
    const auto sounding = collectSoundingItemIds();

    // Only this thread changes the item list: the list without the unused items is made
    // with no lock held and swapped in under it (removing from the list in place could
    // shrink its storage under the lock).
    juce::OwnedArray<AudioPoolItem, juce::CriticalSection> keptItems;
    std::vector<AudioPoolItem*> removed;
    keptItems.ensureStorageAllocated (items.size());

    for (auto* item : items)
    {
        if (idsInUse.contains (item->uniqueID))
        {
            keptItems.add (item);
        }
        else if (sounding.contains (item->uniqueID))
        {
            keptItems.add (item);
            itemsKeptForVoices.addIfNotAlreadyThere (item->uniqueID);
        }
        else
        {
            removed.push_back (item);
        }
    }

    if (removed.empty())
    {
        keptItems.clear (false);
        startPoolThread();
        return;
    }

    {
        const MessageThreadLock sl (*this);

        for (auto* item : removed)
            retireVoicesOfItem (item->uniqueID);

        // Ready voices may play the removed files: they are built anew below.
        retireReadyVoicesLocked();
        items.swapWith (keptItems);
    }

    // keptItems now lists every former item: it lets go of them without deleting.
    keptItems.clear (false);
    readyVoicesValid = false;

    // Freeing voices and the parts' memory is slow; the audio thread need not wait for it.
    // The retired voices go first: they point into the buffers of the removed items.
    freeRetiredVoices();

    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        delete *it;

    refillReadyVoices();
    sendChangeMessage();
    startPoolThread();
}

std::vector<AudioPool::FileIssue> AudioPool::getFileIssues()
{
    // Only this thread changes the item list: its size is the room the list needs.
    std::vector<FileIssue> issues;
    issues.reserve ((size_t) items.size());
    const MessageThreadLock sl (*this);

    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items[i];
        issues.push_back ({ item->uniqueID, item->fileNameAbsolute, item->fileNameRelative, item->openStatus });
    }

    return issues;
}

std::vector<AudioPool::FileIssue> AudioPool::getUnreadableFiles()
{
    std::vector<FileIssue> unreadable;
    const MessageThreadLock sl (*this);

    for (int i = 0; i < items.size(); ++i)
        if (auto* item = items[i]; item->getBuffer().isUnreadable())
            unreadable.push_back ({ item->uniqueID, item->fileNameAbsolute, item->fileNameRelative, AudioPoolItem::fileUnreadable });

    return unreadable;
}

void AudioPool::tellUnreadableFiles()
{
    const auto unreadable = getUnreadableFiles();

    if (unreadable.empty())
        return;

    for (const auto& file : unreadable)
        if (auto* item = getItem (file.uniqueId); item != nullptr && item->getBuffer().takeFirstUnreadableNotice())
            juce::Logger::writeToLog ("The audio file \"" + file.fileNameAbsolute + "\" cannot be read: its parts that "
                                      "are not in memory play as silence until it can be read again.");

    if (onFilesUnreadable != nullptr)
        onFilesUnreadable (unreadable);

    sendChangeMessage();
}

//==============================================================================
AudioPoolItem* AudioPool::getItem (int uniqueId)
{
    // The list's lock once for the whole search, not once per element.
    const MessageThreadLock sl (*this);
    const juce::ScopedLock listLock (items.getLock());

    for (auto* item : items)
        if (item->uniqueID == uniqueId)
            return item;

    return nullptr;
}

bool AudioPool::containsItem (int uniqueId)
{
    return getItem (uniqueId) != nullptr;
}

juce::String AudioPool::getItemFileName (int uniqueId)
{
    juce::String path;

    {
        const MessageThreadLock sl (*this);
        auto* item = getItem (uniqueId);

        if (item == nullptr)
            return "not_found";

        path = item->fileNameAbsolute.isNotEmpty() ? item->fileNameAbsolute : item->fileNameRelative;
    }

    if (path.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (path))
        return juce::File (path).getFileNameWithoutExtension();

    // A relative path is not resolved against whatever the working folder is: the name only.
    return path.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
}

juce::String AudioPool::getItemAbsolutePath (int uniqueId)
{
    // Copying the text only counts a reference.
    const MessageThreadLock sl (*this);
    auto* item = getItem (uniqueId);
    return item != nullptr ? item->fileNameAbsolute : juce::String();
}

bool AudioPool::redirectItem (int uniqueId, const juce::String& absolutePath)
{
    // The new texts are swapped in; the old ones are freed after the lock.
    juce::String absolute (absolutePath), relative;

    {
        const MessageThreadLock sl (*this);
        auto* item = getItem (uniqueId);

        if (item == nullptr)
            return false;

        std::swap (item->fileNameAbsolute, absolute);
        std::swap (item->fileNameRelative, relative);
    }

    return true;
}

int AudioPool::getItemNumChannels (int uniqueId)
{
    const MessageThreadLock sl (*this);
    auto* item = getItem (uniqueId);
    return item != nullptr ? item->getBuffer().getNumChannels() : -1;
}

double AudioPool::getItemSampleRate (int uniqueId)
{
    const MessageThreadLock sl (*this);
    auto* item = getItem (uniqueId);
    return item != nullptr ? item->getBuffer().getSampleRate() : 44100.0;
}

int AudioPool::getItemLengthInSamples (int uniqueId)
{
    const MessageThreadLock sl (*this);
    auto* item = getItem (uniqueId);
    return item != nullptr ? item->getBuffer().getLengthInSamples() : 0;
}

int AudioPool::getNumItems()
{
    return items.size();
}

AudioPoolItem* AudioPool::getItemAt (int index)
{
    return items[index];
}

int AudioPool::getUniqueIdCounter()
{
    const MessageThreadLock sl (*this);
    return uniqueIdCounter;
}

std::vector<AudioPool::ItemLoadingProgress> AudioPool::getLoadingProgress()
{
    std::vector<ItemLoadingProgress> progress;
    progress.reserve ((size_t) items.size());

    // Only this thread changes the item list, and the audio thread reads none of this: the
    // pool lock is not taken. Held here, it would make the audio thread wait whenever a
    // buffer's lock below is held by the pool thread, which runs at the loading priority.
    const juce::ScopedLock listLock (items.getLock());

    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items[i];
        const int numParts = item->getBuffer().getNumParts();
        const int withPeaks = item->getBuffer().getNumPartsWithPeakData();
        const float fraction = numParts == 0 ? 0.0f : (float) withPeaks / (float) numParts;

        if (numParts == 0 || fraction != 1.0f)
            progress.push_back ({ item->uniqueID, fraction });
    }

    return progress;
}

void AudioPool::setItemCuePositions (int uniqueId, const juce::Array<double>& positions)
{
    // Nothing here is read by the audio thread: the cue positions have their own lock and
    // the marking is serialised by the buffer's lock, so the pool lock is not taken (the
    // copies below allocate). Only this thread changes the item list.
    std::vector<AudioPoolItem*> matching;

    {
        const juce::ScopedLock listLock (items.getLock());

        for (auto* item : items)
            if (item->uniqueID == uniqueId)
                matching.push_back (item);
    }

    for (auto it = matching.rbegin(); it != matching.rend(); ++it)
    {
        (*it)->setCuePositions (positions);
        (*it)->getBuffer().markPermanentParts (positions, memoryStatus.keepLevel.load());
    }
}

//==============================================================================
void AudioPool::retireVoicesOfItem (int uniqueId)
{
    const MessageThreadLock sl (*this);

    for (size_t i = voices.size(); i-- > 0;)
        if (voices[i]->itemId == uniqueId)
            retireVoiceAt (i);
}

void AudioPool::releaseAllVoicesAndBuffers()
{
    deleteAllVoices();

    // Voices read a part's audio only through its published pointer, whose swap waits for
    // every read in progress, and only this thread changes the item list: no pool lock is
    // needed to free the audio.
    for (int i = items.size(); --i >= 0;)
        items[i]->getBuffer().releaseLoadedAudio();
}

//==============================================================================
void AudioPool::store()
{
    // Only this thread changes the item list and the fields stored, so the pool lock,
    // which the audio thread needs every block, is not held while the tree is written.
    storeProperty (PoolKeys::uniqueIdCounter, uniqueIdCounter);

    for (int i = 0; i < items.size(); ++i)
        addChildToList (PoolKeys::AudioPoolItemList, *items[i]);
}

void AudioPool::restore()
{
    stopPoolThread();

    // The new items are built from the tree with no pool lock held; only the lists are
    // swapped under it.
    juce::OwnedArray<AudioPoolItem, juce::CriticalSection> restoredItems;
    const int numEntries = state->getChildWithName (PoolKeys::AudioPoolItemList).getNumChildren();

    for (int i = 0; i < numEntries; ++i)
    {
        auto* item = createItem (-1);
        restoreChildFromList (*state, PoolKeys::AudioPoolItemList, i, *item);
        restoredItems.add (item);
    }

    const int restoredCounter = StoredValue::getInt (*state, PoolKeys::uniqueIdCounter, 0);

    {
        const MessageThreadLock sl (*this);
        retireAllVoices();
        retireReadyVoicesLocked();
        readyVoicesNeedRefill.store (true);
        uniqueIdCounter = restoredCounter;
        items.swapWith (restoredItems);
    }

    readyVoicesValid = false;

    // The voices first: they point into the buffers of the items they played.
    freeRetiredVoices();
    restoredItems.clear (true); // the items before the restore
    refillReadyVoices();

    sendChangeMessage();
    startPoolThread();
}
} // namespace VxLib
