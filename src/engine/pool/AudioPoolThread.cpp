#include "engine/pool/AudioPool.h"

#include "engine/pool/PoolReaderThreads.h"
#include "foundation/ThreadPriority.h"

#include <utility>
#include <vector>

namespace VxLib
{
/*  The pool thread: every 150 ms it scans the items for parts that must be loaded, runs
    cache steps, loads the parts of one item after the other and adapts the keep level.
    Between and inside its passes it serves, at once, the parts that playback found
    missing where it had to play them (serveNeededNowParts).
    The item list does not change while it runs (every change stops it first), so the
    items, buffers and parts it points to stay valid.
*/
void AudioPool::run()
{
    // Loading yields to the audio thread when the audio server has no realtime scheduling;
    // the reader threads and file workers this thread starts inherit the level.
    lowerCallingThreadPriority (PoolReaderThreads::loadingNiceness);
    memoryStatus.loadState.store (1);

    // Parts flagged while the thread was stopped posted nothing that is still pending.
    neededNowUnserved = true;

    // Running out of memory costs the work at hand, never the thread.
    const auto guarded = [this] (auto&& work)
    {
        try
        {
            return work();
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

        return true;
    };

    // A short settling time, but none while a permanent or wanted part is missing: right
    // after a project load or a file drop a key may be pressed at once.
    for (int i = 0; i < 100 && ! threadShouldExit() && ! isAudioNeeded(); ++i)
        guarded ([this] { pauseServingRequests (10); return true; });

    passLoadedParts = true;

    while (! threadShouldExit())
    {
        // No pause while parts are missing and the last pass could load some; a file that
        // cannot be read does not keep the thread busy.
        if (! (passLoadedParts && isAudioNeeded()))
            guarded ([this] { pauseServingRequests (passInterval.load()); return true; });

        passLoadedParts = false;

        if (threadShouldExit())
            return;

        if (! guarded ([this] { return runPass(); }))
            return;

        memoryStatus.poolPasses.fetch_add (1);
    }
}

void AudioPool::pauseServingRequests (int milliseconds)
{
    const auto until = CachedAudioBuffer::currentTimeMs() + milliseconds;

    for (;;)
    {
        serveNeededNowParts();

        if (threadShouldExit())
            return;

        const auto left = until - CachedAudioBuffer::currentTimeMs();

        if (left <= 0)
            return;

        wakeSignal.wait ((int) left);
    }
}

void AudioPool::serveNeededNowParts()
{
    // Repeated while parts are flagged during the loads: a jump seldom comes alone.
    while (wakeSignal.consume() || std::exchange (neededNowUnserved, false))
    {
        if (threadShouldExit())
        {
            neededNowUnserved = true;
            return;
        }

        std::vector<AudioPoolItem*> batch;
        juce::int64 incomingBytes = 0;

        for (int i = 0; i < items.size(); ++i)
        {
            auto* item = items[i];

            if (item == nullptr)
                continue;

            auto& buffer = item->getBuffer();
            bool listed = false;

            for (int p = 0, n = buffer.getNumParts(); p < n; ++p)
            {
                auto* part = buffer.getPart (p);

                if (part == nullptr || ! part->isNeededNow())
                    continue;

                if (part->isLoaded())
                {
                    part->clearNeededNow();
                    continue;
                }

                // Wanted from now on: should this load fail or be cut short, the passes
                // load it like any requested part.
                buffer.requestPart (*part);

                if (part->isWanted())
                    incomingBytes += part->getBytes();

                if (! listed)
                {
                    batch.push_back (item);
                    listed = true;
                }
            }
        }

        if (batch.empty())
            return;

        // Room first, as a cache step makes it: the least recently used parts go.
        juce::int64 evictedStamp = -1;

        while (cacheRegulation && memoryStatus.loadedBytes.load() + incomingBytes > (juce::int64) cacheBudget
               && evictLeastRecentlyUsed (evictedStamp))
        {
        }

        loadItemsTogether (batch, audioNeeded, CachedAudioBuffer::PartSelection::neededNowOnly, false);
    }
}

AudioPool::BatchResult AudioPool::loadItemsTogether (const std::vector<AudioPoolItem*>& batch, int minPriority,
                                                     CachedAudioBuffer::PartSelection selection, bool yieldToRequests)
{
    struct Outcome
    {
        CachedAudioBuffer::LoadResult result;
        bool tried = false;
    };

    if (batch.empty())
        return {};

    std::vector<Outcome> outcomes (batch.size());
    std::atomic<bool> yielded { false };

    const CachedAudioBuffer::ExitCheck exitCheck = [this] { return threadShouldExit(); };
    CachedAudioBuffer::ExitCheck yieldCheck;

    if (yieldToRequests)
        yieldCheck = [this] { return wakeSignal.isPending(); };

    const auto shouldStop = [&]
    {
        if (threadShouldExit())
            return true;

        if (yieldCheck != nullptr && yieldCheck())
        {
            yielded.store (true);
            return true;
        }

        return false;
    };

    const auto loadFile = [&] (size_t index)
    {
        auto& outcome = outcomes[index];
        outcome.tried = true;

        try
        {
            outcome.result = batch[index]->getBuffer().loadParts (exitCheck, maxPartsPerPass, minPriority, selection, yieldCheck);
        }
        catch (const std::bad_alloc&)
        {
            outcome.result.allocationFailed = true;
        }
        catch (const MemoryException&)
        {
            outcome.result.allocationFailed = true;
        }

        if (outcome.result.yielded)
            yielded.store (true);
    };

    PoolReaderThreads::run (batch.size(), maxReaderThreads, shouldStop, loadFile);

    // One failed allocation lowers the keep level once, however many readers met it.
    bool allocationFailed = false;

    for (size_t i = 0; i < batch.size(); ++i)
    {
        if (! outcomes[i].tried)
            continue;

        auto result = outcomes[i].result;
        allocationFailed = allocationFailed || result.allocationFailed;
        result.allocationFailed = false;
        takeLoadResult (result, batch[i]->getBuffer().getFilePath());
    }

    if (allocationFailed)
        handleAllocationFailure();

    BatchResult result;
    result.yielded = yielded.load();
    return result;
}

void AudioPool::takeLoadResult (const CachedAudioBuffer::LoadResult& result, const juce::String& path)
{
    if (result.partsLoaded > 0)
        passLoadedParts = true;

    if (result.allocationFailed)
        handleAllocationFailure();

    if (result.accessAbandoned)
        noteAbandonedFileAccess (path);

    if (result.becameUnreadable)
        unreadableFilesNotice.triggerAsyncUpdate();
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
    const CachedAudioBuffer::ExitCheck yieldCheck = [this] { return wakeSignal.isPending(); };

    for (;;)
    {
        const auto result = item.getBuffer().loadParts (exitCheck, maxParts, minPriority, selection, yieldCheck);
        takeLoadResult (result, item.getBuffer().getFilePath());

        if (! result.yielded || threadShouldExit())
            break;

        // Playback's missing parts first, then the rest of this item's.
        serveNeededNowParts();
    }

    return ! threadShouldExit();
}

bool AudioPool::loadCueStarts()
{
    // The parts at the cues first, of every item: they are what a key press plays first.
    // Many files (a project just opened) are read side by side.
    for (;;)
    {
        std::vector<AudioPoolItem*> batch;

        for (int k = 0; k < items.size(); ++k)
            if (auto* item = items[k]; item != nullptr
                && item->getBuffer().getHighestLoadPriority (CachedAudioBuffer::PartSelection::cueStartsOnly) == audioNeeded)
                batch.push_back (item);

        if (batch.empty())
            return ! threadShouldExit();

        if (! loadItemsTogether (batch, audioNeeded, CachedAudioBuffer::PartSelection::cueStartsOnly, true).yielded)
            return ! threadShouldExit();

        serveNeededNowParts();
    }
}

bool AudioPool::runPass()
{
    serveNeededNowParts();

    if (items.size() == 0)
    {
        regulateCache();
        return true;
    }

    if (! loadCueStarts())
    {
        regulateCache();
        return false;
    }

    for (int k = 0; k < items.size(); ++k)
    {
        serveNeededNowParts();
        scanItems();

        if (memoryStatus.loadState.load() == 0)
            pauseServingRequests (passInterval.load());

        bool cacheChanged = false;

        for (int step = 0; step < maxCacheStepsPerItem; ++step)
        {
            if (regulateCache() == 0)
                break;

            cacheChanged = true;

            if (memoryStatus.loadState.load() == 0)
                pauseServingRequests (10);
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
namespace
{
struct PartChoice
{
    CachedAudioBuffer* buffer = nullptr;
    CachedAudioPart* part = nullptr;
    juce::int64 stamp = 0;
};

// The searches read only the parts' atomics; the chosen part is checked again under its
// buffer's and its own lock before anything is done to it.
template <typename Items, typename IsCandidate, typename IsBetter>
PartChoice searchParts (Items& items, IsCandidate&& isCandidate, IsBetter&& isBetter)
{
    PartChoice best;
    const int numItems = items.size();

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
}
} // namespace

bool AudioPool::evictLeastRecentlyUsed (juce::int64& evictedStamp)
{
    const auto victim = searchParts (items, &CachedAudioBuffer::mayEvict,
                                     [] (juce::int64 stamp, juce::int64 best) { return stamp < best; });

    if (victim.part == nullptr || ! victim.buffer->evictPart (*victim.part))
        return false;

    evictedStamp = victim.stamp;
    return true;
}

int AudioPool::regulateCache()
{
    if (! cacheRegulation || items.size() == 0)
        return 0;

    int actions = 0;
    juce::int64 evictedStamp = -1;

    if (memoryStatus.loadedBytes.load() > (juce::int64) cacheBudget && evictLeastRecentlyUsed (evictedStamp))
        ++actions;

    const auto wanted = searchParts (items,
                                     [] (const CachedAudioPart& part) { return ! part.isLoaded() && ! part.isWanted(); },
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
