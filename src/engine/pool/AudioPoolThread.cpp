#include "engine/pool/AudioPool.h"

namespace VxLib
{
/*  The pool thread: every 150 ms it scans the items for parts that must be loaded, runs
    cache steps, loads the parts of one item after the other and adapts the keep level.
    The item list does not change while it runs (every change stops it first), so the
    items, buffers and parts it points to stay valid.
*/
void AudioPool::run()
{
    memoryStatus.loadState.store (1);

    // A short settling time, but none while a permanent or wanted part is missing: right
    // after a project load or a file drop a key may be pressed at once.
    for (int i = 0; i < 100 && ! threadShouldExit() && ! isAudioNeeded(); ++i)
        wait (10);

    passLoadedParts = true;

    while (! threadShouldExit())
    {
        // No pause while parts are missing and the last pass could load some; a file that
        // cannot be read does not keep the thread busy.
        if (! (passLoadedParts && isAudioNeeded()))
            wait (150);

        passLoadedParts = false;

        if (threadShouldExit())
            return;

        // Running out of memory costs this pass, never the thread.
        try
        {
            if (! runPass())
                return;
        }
        catch (const std::bad_alloc&)
        {
            memoryStatus.allocationFailureCount.fetch_add (1);
            handleAllocationFailure();
        }
        catch (const MemoryException&)
        {
            memoryStatus.allocationFailureCount.fetch_add (1);
            handleAllocationFailure();
        }
    }
}

bool AudioPool::isAudioNeeded() const
{
    for (int i = 0; i < items.size(); ++i)
        if (auto* item = items[i]; item != nullptr && item->getBuffer().getHighestLoadPriority() == audioNeeded)
            return true;

    return false;
}

bool AudioPool::loadOneItem (AudioPoolItem& item, int maxParts, int minPriority, CachedAudioBuffer::PartSelection selection)
{
    const CachedAudioBuffer::ExitCheck exitCheck = [this] { return threadShouldExit(); };
    const auto result = item.getBuffer().loadParts (exitCheck, maxParts, minPriority, selection);

    if (result.partsLoaded > 0)
        passLoadedParts = true;

    if (result.allocationFailed)
        handleAllocationFailure();

    if (result.accessAbandoned)
        noteAbandonedFileAccess (item.getBuffer().getFilePath());

    return ! threadShouldExit();
}

bool AudioPool::runPass()
{
    if (items.size() == 0)
    {
        regulateCache();
        return true;
    }

    // The parts at the cues first, of every item: they are what a key press plays first.
    for (int k = 0; k < items.size(); ++k)
    {
        if (auto* item = items[k]; item != nullptr && ! loadOneItem (*item, maxPartsPerPass, audioNeeded,
                                                                      CachedAudioBuffer::PartSelection::cueStartsOnly))
        {
            regulateCache();
            return false;
        }
    }

    for (int k = 0; k < items.size(); ++k)
    {
        scanItems();

        if (memoryStatus.loadState.load() == 0)
            wait (150);

        bool cacheChanged = false;

        for (int step = 0; step < maxCacheStepsPerItem; ++step)
        {
            if (regulateCache() == 0)
                break;

            cacheChanged = true;

            if (memoryStatus.loadState.load() == 0)
                wait (10);
        }

        // A part the steps just requested is loaded in this pass, not one pass later: with
        // only the next part read ahead, a pass of delay can be all the time there is.
        if (cacheChanged)
            scanItems();

        const int state = memoryStatus.loadState.load();

        if (state == 1 || state == 2)
        {
            if (auto* item = items[k]; item != nullptr && ! loadOneItem (*item, maxPartsPerPass, state, CachedAudioBuffer::PartSelection::all))
            {
                regulateCache();
                return false;
            }
        }

        if (threadShouldExit())
        {
            regulateCache();
            return false;
        }

        adaptKeepLevel();
    }

    regulateCache();
    return true;
}

void AudioPool::scanItems()
{
    const int numItems = items.size();
    int needingAudio = 0, wantingPeaks = 0;

    for (int i = 0; i < numItems; ++i)
    {
        if (auto* item = items[i])
        {
            const int priority = item->getBuffer().getHighestLoadPriority();

            if (priority == audioNeeded)
                ++needingAudio;
            else if (priority == peaksWanted)
                ++wantingPeaks;
        }
    }

    memoryStatus.numItems.store (numItems);
    memoryStatus.numItemsLoading.store (wantingPeaks + (needingAudio > 2 ? needingAudio : 0));
    memoryStatus.loadState.store (needingAudio > 0 ? 2 : (wantingPeaks > 0 ? 1 : 0));
}

//==============================================================================
int AudioPool::regulateCache()
{
    if (! cacheRegulation)
        return 0;

    const int numItems = items.size();

    if (numItems == 0)
        return 0;

    int actions = 0;
    juce::int64 evictedStamp = -1;

    struct Choice
    {
        CachedAudioBuffer* buffer = nullptr;
        CachedAudioPart* part = nullptr;
        juce::int64 stamp = 0;
    };

    // The searches read only the parts' atomics; the chosen part is checked again under
    // its buffer's and its own lock before anything is done to it.
    const auto search = [this, numItems] (auto isCandidate, auto isBetter)
    {
        Choice best;

        for (int i = 0; i < numItems; ++i)
        {
            auto* item = items[i];

            if (item == nullptr)
                continue;

            auto& buffer = item->getBuffer();
            const int numParts = buffer.getNumParts();

            for (int p = 0; p < numParts; ++p)
            {
                auto* part = buffer.getPart (p);

                if (part == nullptr || ! isCandidate (*part))
                    continue;

                const auto stamp = part->getLastUseStamp();

                if (best.part == nullptr || isBetter (stamp, best.stamp))
                    best = { &buffer, part, stamp };
            }
        }

        return best;
    };

    if (memoryStatus.loadedBytes.load() > (juce::int64) cacheBudget)
    {
        const auto victim = search ([] (const CachedAudioPart& part) { return part.isLoaded() && ! part.isPermanent() && ! part.isWanted(); },
                                    [] (juce::int64 stamp, juce::int64 best) { return stamp < best; });

        if (victim.part != nullptr && victim.buffer->evictPart (*victim.part))
        {
            ++actions;
            evictedStamp = victim.stamp;
        }
    }

    const auto wanted = search ([] (const CachedAudioPart& part) { return ! part.isLoaded() && ! part.isWanted(); },
                                [] (juce::int64 stamp, juce::int64 best) { return stamp > best; });

    if (wanted.part != nullptr && wanted.stamp != 0 && wanted.stamp > evictedStamp
        && wanted.buffer->requestPart (*wanted.part))
        ++actions;

    return actions;
}

//==============================================================================
int AudioPool::adaptKeepLevel()
{
    const int level = memoryStatus.keepLevel.load();
    const float ratio = (float) memoryStatus.permanentBytes.load() / (float) juce::jmax ((juce::uint32) 1, cacheBudget);
    int newLevel = level;

    if (ratio > 0.75f)
        newLevel = juce::jmax (0, level - 1);
    else if (ratio < 0.25f && ! allocationFailedRecently())
        newLevel = juce::jmin (maximumKeepLevel, level + 1);

    if (newLevel != level)
    {
        setKeepLevel (newLevel);

        if (newLevel < level)
            regulateCache();
    }

    return newLevel;
}

void AudioPool::setKeepLevel (int newLevel)
{
    memoryStatus.keepLevel.store (newLevel);

    for (int i = 0; i < items.size(); ++i)
        if (auto* item = items[i])
            item->getBuffer().markPermanentParts (item->getCuePositions(), newLevel);
}

bool AudioPool::allocationFailedRecently() const
{
    const auto last = lastAllocationFailureTime.load();
    return last != 0 && CachedAudioBuffer::currentTimeMs() - last < keepLevelHoldAfterAllocationFailureMs;
}

void AudioPool::handleAllocationFailure()
{
    // Fewer parts kept per cue leaves more room for what playback needs now; the level
    // stays down for a while, or the next adaptation would undo this at once.
    lastAllocationFailureTime.store (CachedAudioBuffer::currentTimeMs());
    const int level = memoryStatus.keepLevel.load();

    if (level > 0)
        setKeepLevel (level - 1);

    regulateCache();
    sendChangeMessage();
}
} // namespace VxLib
