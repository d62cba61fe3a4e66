// Parts that playback has to play and finds missing (a start or a jump to a position not in
// memory, a voice held at its start for its first part) wake the pool thread at once and
// are loaded before its look-ahead and peak work; the cue parts of many files are read
// side by side.

#include <gtest/gtest.h>

#include "EngineTestFiles.h"
#include "engine/pool/AudioPool.h"
#include "engine/pool/DetachedFileReader.h"
#include "engine/pool/PoolReaderThreads.h"
#include "engine/pool/PoolWakeSignal.h"
#include "foundation/ThreadPriority.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using VxLib::AudioPool;
using VxLib::CachedAudioBuffer;
using VxLib::CachedAudioPart;

namespace
{
constexpr int partSize = CachedAudioBuffer::defaultPartSize;
constexpr int generousBoundMs = plakoris::test::hangBoundMs;

// Longer than any bound a test waits with: only a wake gets the pool thread going in time.
constexpr int pauseLongerThanAnyTest = 10 * 60 * 1000;

struct Pool
{
    explicit Pool (bool peakData, int files, int partsPerFile)
        : pool (status, peakData, 200, true, AudioPool::projectCacheBudget, AudioPool::projectKeepSize)
    {
        for (int i = 0; i < files; ++i)
        {
            const auto file = folder.getChildFile ("f" + juce::String (i) + ".wav");
            plakoris::test::writeIntegerTestFile (file, 1, partsPerFile * partSize);
            int openStatus = 0;
            ids.push_back (pool.registerFile (file.getFullPathName(), openStatus));
            EXPECT_EQ (openStatus, VxLib::AudioPoolItem::fileOpened);
            paths.push_back (file.getFullPathName());
        }
    }

    ~Pool() { pool.stopPoolThread(); }

    void start()
    {
        pool.setThreadEnabled (true);
        pool.startPoolThread();
    }

    CachedAudioBuffer& buffer (int file) { return pool.getItem (ids[(size_t) file])->getBuffer(); }
    CachedAudioPart& part (int file, int index) { return *buffer (file).getPart (index); }

    /** Empty when the part holds the file's samples. */
    std::string checkSamples (int file, int index)
    {
        auto& p = part (file, index);
        const VxLib::ScopedPartReadLock lock (p.getLock());
        const auto* data = p.getData();

        if (data == nullptr)
            return "not loaded";

        for (int i = 0; i < p.numSamples; i += 97)
            if (data->getSample (0, i) != plakoris::test::expectedFloat (16, 0, p.startSample + i))
                return "sample " + std::to_string (p.startSample + i) + " differs from the file";

        return {};
    }

    plakoris::test::TemporaryFolder folder;
    PoolMemoryStatus status;
    AudioPool pool;
    std::vector<int> ids;
    std::vector<juce::String> paths;
};

bool waitFor (const std::function<bool()>& condition)
{
    return plakoris::test::runMessageLoopUntil (condition, generousBoundMs);
}

//==============================================================================
// The file accesses of the loaders, in order, and a place to hold one of them.
struct AccessLog
{
    std::mutex lock;
    std::vector<juce::String> paths;
    juce::String pathToHold;
    std::atomic<bool> holding { false }, release { false };
    std::atomic<int> otherPathsWhileHolding { 0 };
    std::atomic<int> accessesAboveLoadingPriority { 0 };

    void record (const juce::String& path)
    {
        bool hold = false;

        if (VxLib::getCallingThreadNiceness() < VxLib::PoolReaderThreads::loadingNiceness)
            accessesAboveLoadingPriority.fetch_add (1);

        {
            const std::lock_guard<std::mutex> l (lock);
            paths.push_back (path);

            if (holding.load() && path != pathToHold)
                otherPathsWhileHolding.fetch_add (1);

            if (path == pathToHold && ! holding.load() && ! release.load())
                hold = holding = true;
        }

        // Bounded, so that a failing test cannot hang the program.
        for (int i = 0; hold && i < generousBoundMs / 2 && ! release.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    std::vector<juce::String> copy()
    {
        const std::lock_guard<std::mutex> l (lock);
        return paths;
    }
};

// A reader's worker may still be inside the gate when a test ends (the pool abandons a
// worker it stops waiting for), so the log is handed out under a count of calls in flight,
// and goes only once none is left.
std::atomic<AccessLog*> accessLog { nullptr };
std::atomic<int> accessesInFlight { 0 };

void recordAccess (const juce::String& path, int)
{
    accessesInFlight.fetch_add (1);

    if (auto* log = accessLog.load())
        log->record (path);

    accessesInFlight.fetch_sub (1);
}

struct ScopedAccessLog
{
    ScopedAccessLog()
    {
        accessLog.store (&log);
        VxLib::DetachedFileReader::setAccessGateForTesting (recordAccess);
    }

    ~ScopedAccessLog()
    {
        log.release.store (true);
        VxLib::DetachedFileReader::setAccessGateForTesting (nullptr);
        accessLog.store (nullptr);

        // Once the pointer is gone, a call that starts finds none; wait for those under way.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds (generousBoundMs);

        while (accessesInFlight.load() != 0 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        EXPECT_EQ (accessesInFlight.load(), 0) << "a file access was still held in the log";
    }

    AccessLog log;
};
} // namespace

//==============================================================================
TEST (PoolWakeSignal, APostEndsAWaitAndPostsWhilePendingCountOnce)
{
    VxLib::PoolWakeSignal signal;
    EXPECT_FALSE (signal.wait (0));

    std::thread poster ([&signal] { signal.post(); });
    EXPECT_TRUE (signal.wait (pauseLongerThanAnyTest));
    poster.join();

    // Pending until consumed: every wait meanwhile returns at once.
    signal.post();
    EXPECT_TRUE (signal.wait (pauseLongerThanAnyTest));
    EXPECT_TRUE (signal.consume());
    EXPECT_FALSE (signal.consume());
    EXPECT_FALSE (signal.wait (1));

    // After a consume, the next post wakes the next wait again.
    std::thread second ([&signal] { signal.post(); });
    EXPECT_TRUE (signal.wait (pauseLongerThanAnyTest));
    second.join();
    EXPECT_TRUE (signal.consume());
}

// A jump (a read that misses) and a voice held at its start for its first part both get the
// part loaded while the pool thread pauses far longer than the test waits.
TEST (NeededNowLoading, AMissingPartPlaybackNeedsWakesThePausingPoolThread)
{
    for (const bool heldVoice : { false, true })
    {
        SCOPED_TRACE (heldVoice ? "voice held at its start" : "read at a position not in memory");
        Pool p (false, 1, 8);
        p.pool.setPassIntervalForTesting (pauseLongerThanAnyTest);

        // A first pass loads the parts kept at the cue; then the thread pauses.
        p.pool.setItemCuePositions (p.ids[0], { 0.0 });
        const int kept = p.pool.getMaximumKeepLevel();
        p.start();
        ASSERT_TRUE (waitFor ([&] { return p.status.numItems.load() == 1 && p.part (0, kept - 1).isLoaded(); }));

        const int missing = kept + 2;
        EXPECT_FALSE (p.part (0, missing).isLoaded());
        const int position = missing * partSize + 1000;

        if (heldVoice)
        {
            p.buffer (0).noteWaitingRead (position);
        }
        else
        {
            juce::AudioBuffer<float> out (1, 512);
            p.buffer (0).readSamples (0, position, 512, out, 0, 0, true, 0);
            EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
        }

        ASSERT_TRUE (waitFor ([&] { return p.part (0, missing).isLoaded(); }));
        EXPECT_EQ (p.checkSamples (0, missing), "");
        EXPECT_FALSE (p.part (0, missing).isNeededNow());

        // Only what playback asked for: the other parts wait for their passes.
        EXPECT_FALSE (p.part (0, missing - 1).isLoaded());
        EXPECT_FALSE (p.part (0, missing + 1).isLoaded());

        juce::AudioBuffer<float> out (1, 512);
        p.buffer (0).readSamples (0, position, 512, out, 0, 0, true, 0);
        EXPECT_EQ (out.getSample (0, 0), plakoris::test::expectedFloat (16, 0, position));
        EXPECT_EQ (out.getSample (0, 511), plakoris::test::expectedFloat (16, 0, position + 511));
    }
}

// While the pool thread builds the peak data of a long file, a part another file's voice
// misses is loaded after at most the part in progress, not after the whole file.
TEST (NeededNowLoading, AMissingPartComesBeforePeakWork)
{
    constexpr int longFileParts = 12;
    Pool p (true, 2, longFileParts);
    ScopedAccessLog access;
    access.log.pathToHold = p.paths[0];
    p.start();

    // The loader is inside the long file's peak work.
    ASSERT_TRUE (waitFor ([&] { return access.log.holding.load(); }));
    const auto heldAt = access.log.copy().size();

    juce::AudioBuffer<float> out (1, 256);
    p.buffer (1).readSamples (0, 5 * partSize, 256, out, 0, 0, true, 0);
    access.log.release.store (true);

    ASSERT_TRUE (waitFor ([&] { return p.part (1, 5).isLoaded(); }));
    EXPECT_EQ (p.checkSamples (1, 5), "");

    const auto paths = access.log.copy();
    size_t longFileAccesses = 0;
    bool otherFileReached = false;

    for (auto i = heldAt; i < paths.size() && ! otherFileReached; ++i)
    {
        if (paths[i] == p.paths[1])
            otherFileReached = true;
        else
            ++longFileAccesses;
    }

    // The part being read when the miss came (its blocks) may finish; then the missing part.
    constexpr size_t blocksPerPart = partSize / CachedAudioBuffer::loadBlockSize;
    EXPECT_TRUE (otherFileReached);
    EXPECT_LE (longFileAccesses, blocksPerPart);

    // The peak work goes on afterwards.
    ASSERT_TRUE (waitFor ([&] { return p.buffer (0).getNumPartsWithPeakData() == longFileParts; }));
}

// The cue parts of a project's files are read side by side: while the reading of one file
// is held, the others are read.
TEST (NeededNowLoading, CuePartsOfSeveralFilesAreReadSideBySide)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the files are read one after the other";

    constexpr int files = 4;
    Pool p (false, files, 2);
    ScopedAccessLog access;
    access.log.pathToHold = p.paths[0];

    for (const int id : p.ids)
        p.pool.setItemCuePositions (id, { 0.0 });

    p.start();

    ASSERT_TRUE (waitFor ([&] { return access.log.holding.load(); }));
    EXPECT_TRUE (waitFor ([&] { return p.part (1, 0).isLoaded() && p.part (2, 0).isLoaded() && p.part (3, 0).isLoaded(); }));
    EXPECT_GT (access.log.otherPathsWhileHolding.load(), 0);

    access.log.release.store (true);
    ASSERT_TRUE (waitFor ([&] { return p.part (0, 0).isLoaded(); }));

    for (int f = 0; f < files; ++f)
        EXPECT_EQ (p.checkSamples (f, 0), "") << "file " << f;
}

//==============================================================================
// Loading yields to the audio thread when the audio server has no realtime scheduling: the
// file accesses of the pool thread's loading (on the file workers it starts, which take its
// priority) run at the loading priority.
TEST (NeededNowLoading, LoadingRunsBelowTheAudioThreadsPriority)
{
    if (VxLib::getCallingThreadNiceness() >= VxLib::PoolReaderThreads::loadingNiceness)
        GTEST_SKIP() << "the test runs at the loading priority already";

    Pool p (false, 1, 2);
    ScopedAccessLog access;
    p.pool.setItemCuePositions (p.ids[0], { 0.0 });
    p.start();

    ASSERT_TRUE (waitFor ([&] { return p.part (0, 0).isLoaded(); }));
    EXPECT_FALSE (access.log.copy().empty());
    EXPECT_EQ (access.log.accessesAboveLoadingPriority.load(), 0);
}
