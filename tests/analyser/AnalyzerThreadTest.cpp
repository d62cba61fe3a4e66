#include "AnalyserTestSupport.h"

#include "analyser/SpectrumAnalyzerThread.h"
#include "foundation/ThreadPriority.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#if JUCE_LINUX
 #include <sched.h>
#endif

using namespace VxLib;
using namespace plakoris::test;
namespace Keys = VxLib::Keys;

namespace
{
/** A receiver that counts its notices and, unless told to hold them, takes every Output. */
struct FakeReceiver : SpectrumReciever
{
    void dataArrived() override
    {
        ++notices;

        if (thread != nullptr && ! thread->isDataFlowing())
            ++silenceNotices;
    }

    int drain()
    {
        int n = 0;

        while (auto* output = results.pop())
        {
            lastWidth = output->width;
            lastMinDb = output->minDb;
            channelCounts.push_back (output->numChannels);
            delete output;
            ++n;
        }

        taken += n;
        return n;
    }

    std::atomic<int> notices { 0 }, silenceNotices { 0 };
    SpectrumAnalyzerThread* thread = nullptr;
    int taken = 0;
    int lastWidth = 0;
    float lastMinDb = 0.0f;
    std::vector<int> channelCounts;  // of every Output taken, in order
};

void writeBlock (SpectrumAnalyzerThread& thread, int length, float value = 0.25f)
{
    auto block = constantBlock (2, length, value);
    thread.writeFromAudioThread (juce::dsp::AudioBlock<const float> (block));
}

struct ThreadFixture : ::testing::Test
{
    ThreadFixture()
    {
        config.setProperty (Keys::FFTSizePowerOfTwo, 10);
        config.setProperty (Keys::TimeBufferInMS, 10.0);  // 441 samples
    }

    ~ThreadFixture() override
    {
        thread.stopAnalysis();
        thread.removeReceiver (&first);
        thread.removeReceiver (&second);
    }

    void start()
    {
        thread.setSampleRate (44100.0);
        thread.rebuildAnalyzer();
        ASSERT_TRUE (thread.isAnalysing());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return thread.isLatestBuildInUse(); }));
        // Settings written before the start reach the thread once; count from here.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return thread.getNumSettingsCalls() > 0; }));
        settingsCallsAtStart = thread.getNumSettingsCalls();
    }

    bool settingsHandled (int calls)
    {
        return runMessageLoopUntil ([&] { return thread.getNumSettingsCalls() == settingsCallsAtStart + calls; });
    }

    /** Runs the message loop until a build replacing `before` has reached the thread's mailbox. */
    bool rebuiltFrom (const SpectrumAnalyzerAbstract* before)
    {
        return runMessageLoopUntil ([&] { return thread.getAnalyzer() != before; });
    }

    int settingsCallsAtStart = 0;

    SpectrumAnalyzerConfiguration config;
    SpectrumAnalyzerThread thread { config, 8, 49152 };
    FakeReceiver first, second;
};
} // namespace

TEST (AnalyserThreadPlan, BlockLengthFromTimeOrDivisorAndItsLimits)
{
    struct Case
    {
        const char* name;
        bool inMs;
        double ms;
        int order;
        int divisor;
        int expected;
    };

    for (const auto& c : { Case { "defaults", true, 40.0, 14, 3, 1764 }, Case { "divisor", false, 40.0, 14, 3, 5461 },
                           Case { "shortest", true, 0.1, 14, 3, 16 }, Case { "longer than the ring allows", true, 5000.0, 14, 3, 24575 },
                           Case { "divisor beyond the transform", false, 40.0, 5, 1024, 16 } })
    {
        SCOPED_TRACE (c.name);
        SpectrumAnalyzerConfiguration config;
        config.setProperty (Keys::IsTimeBufferDefinedInMS, c.inMs);
        config.setProperty (Keys::TimeBufferInMS, c.ms);
        config.setProperty (Keys::FFTSizePowerOfTwo, c.order);
        config.setProperty (Keys::TimeBufferDivisor, c.divisor);
        const auto plan = SpectrumAnalyzerThread::planBuild (config, 44100.0, 8, 49152);
        ASSERT_TRUE (plan.valid);
        EXPECT_EQ (plan.minBlockSize, c.expected);
        EXPECT_EQ (plan.maxBlockSize, 24575);
        EXPECT_EQ (plan.inputChannels.elements, (juce::Array<int> { 0, 1 }));
    }

    // Nothing to build without a rate, channels, room in the ring or a divisor.
    SpectrumAnalyzerConfiguration config;
    EXPECT_FALSE (SpectrumAnalyzerThread::planBuild (config, -1.0, 8, 49152).valid);
    config.setProperty (Keys::NumInputChannels, 9);
    EXPECT_FALSE (SpectrumAnalyzerThread::planBuild (config, 48000.0, 8, 49152).valid);
    config.setProperty (Keys::NumInputChannels, 0);
    EXPECT_FALSE (SpectrumAnalyzerThread::planBuild (config, 48000.0, 8, 49152).valid);
    config.setProperty (Keys::NumInputChannels, 3);
    config.setProperty (Keys::TimeBufferDivisor, 0);
    EXPECT_FALSE (SpectrumAnalyzerThread::planBuild (config, 48000.0, 8, 49152).valid);
    config.setProperty (Keys::TimeBufferDivisor, 2);
    const auto plan = SpectrumAnalyzerThread::planBuild (config, 48000.0, 8, 49152);
    ASSERT_TRUE (plan.valid);
    EXPECT_EQ (plan.inputChannels.elements, (juce::Array<int> { 0, 1 })) << "cut to three entries, the third reads its default";
    EXPECT_EQ (plan.inputChannels.get (2), -1);
}

TEST_F (ThreadFixture, EachReceiverGetsItsOwnOutputAndAFullOneIsSkipped)
{
    thread.addReceiver (&first);
    thread.addReceiver (&second);
    thread.adaptBlockSize = false;
    start();
    EXPECT_EQ (thread.getCurrentBlockSize(), 441);

    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return first.results.getNumUsed() == 1 && second.results.getNumUsed() == 1; }));
    auto* a = first.results.pop();
    auto* b = second.results.pop();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a, b);
    EXPECT_EQ (a->width, b->width);
    EXPECT_EQ (a->peaks, b->peaks);
    delete a;
    delete b;

    // The second receiver never takes its Outputs: it holds two, then misses the rest.
    for (int i = 0; i < 4; ++i)
    {
        writeBlock (thread, 441);
        ASSERT_TRUE (waitUntil ([&] { return first.results.getNumUsed() == 1; }));
        first.drain();
    }

    EXPECT_EQ (first.taken, 4);
    EXPECT_EQ (second.results.getNumUsed(), 2);
    // The last pass's notices: five blocks, each told to both receivers.
    ASSERT_TRUE (waitUntil ([&] { return second.notices >= 5; }));

    // Stopping deletes what is queued and tells every receiver.
    const int noticesBefore = second.notices;
    thread.stopAnalysis();
    EXPECT_FALSE (thread.isAnalysing());
    EXPECT_TRUE (second.results.isEmpty());
    EXPECT_EQ (second.notices, noticesBefore + 1);
}

TEST_F (ThreadFixture, BlockLengthGrowsWithABacklogAndShrinksBack)
{
    thread.addReceiver (&first);
    start();
    const int minimum = thread.getMinBlockSize();
    ASSERT_EQ (minimum, 441);

    // Twenty blocks at once: the thread takes longer blocks while more than two wait.
    std::atomic<int> longest { 0 };
    writeBlock (thread, 20 * 441);
    ASSERT_TRUE (waitUntil ([&] {
        longest = std::max (longest.load(), thread.getCurrentBlockSize());
        first.drain();
        return longest > minimum;
    }));
    EXPECT_LE (longest.load(), thread.getMaxBlockSize());

    // Then block by block at the audio's own pace: the thread mostly waits, its share of
    // the time falls, and the length comes back to the configured one. A faster feed keeps
    // a backlog (or a busy share on a loaded machine) and rightly keeps the longer blocks.
    EXPECT_TRUE (waitUntil (
        [&] {
            writeBlock (thread, 441);
            juce::Thread::sleep (10);
            first.drain();
            return thread.getCurrentBlockSize() == minimum;
        },
        30000));
    EXPECT_EQ (thread.getDroppedInputBlocks(), 0);
}

TEST_F (ThreadFixture, SilenceIsNoticedOnceAndDroppedBlocksAreCounted)
{
    first.thread = &thread;
    thread.addReceiver (&first);
    start();

    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0 || first.taken > 0; }));
    EXPECT_TRUE (thread.isDataFlowing());

    // About two seconds without a block: one notice with the flow marked stopped.
    ASSERT_TRUE (waitUntil ([&] { return ! thread.isDataFlowing(); }));
    ASSERT_TRUE (waitUntil ([&] { return first.silenceNotices > 0; }));
    juce::Thread::sleep (300);  // a fixed window: a repeated notice is no event to wait for
    EXPECT_EQ (first.silenceNotices, 1);

    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return thread.isDataFlowing(); }));

    // A block larger than the ring's free room is dropped and counted.
    writeBlock (thread, 49152);
    EXPECT_EQ (thread.getDroppedInputBlocks(), 1);
}

TEST_F (ThreadFixture, DisplaySettingsReloadStructuralSettingsRebuild)
{
    start();
    auto* before = thread.getAnalyzer();

    config.setProperty (Keys::DisplayMinDb, -90.0);
    ASSERT_TRUE (settingsHandled (1));
    EXPECT_EQ (thread.getAnalyzer(), before);
    EXPECT_TRUE (thread.isAnalysing());

    config.setProperty (Keys::FFTSizePowerOfTwo, 11);
    ASSERT_TRUE (settingsHandled (2));
    ASSERT_TRUE (rebuiltFrom (before));
    ASSERT_NE (thread.getAnalyzer(), nullptr);
    EXPECT_EQ (thread.getAnalyzer()->getBlockSize(), 2048);
    EXPECT_TRUE (thread.isAnalysing());

    // The display's mapping reaches the analyser; an equal one changes nothing.
    const DisplayTransformer display { 300, 200, std::log (20.0f), std::log (20000.0f) };
    thread.setDisplayTransformer (display);
    EXPECT_EQ (thread.getAnalyzer()->getDisplayTransformer(), display);
    EXPECT_FALSE (thread.getAnalyzer()->setDisplayTransformer (display));
}

TEST_F (ThreadFixture, ASettingsChangeWaitsForNoBlockAndReachesTheNextOne)
{
    thread.addReceiver (&first);
    start();

    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0; }));
    EXPECT_NE (first.lastMinDb, -90.0f);

    // A block in progress: another thread holds the analyser.
    LockHeldElsewhere blockInProgress (thread.getAnalyzer()->lock);

    ASSERT_TRUE (waitUntil ([&] { return blockInProgress.held.load(); }));
    config.setProperty (Keys::DisplayMinDb, -90.0);
    const bool handled = settingsHandled (1);
    thread.setDisplayTransformer ({ 321, 100, std::log (20.0f), std::log (20000.0f) });
    blockInProgress.release();
    ASSERT_TRUE (handled);
    EXPECT_FALSE (blockInProgress.heldToTheBound) << "the message thread waited for the block in progress";

    // The next block shows the change.
    first.drain();
    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0; }));
    EXPECT_EQ (first.lastMinDb, -90.0f);
    EXPECT_EQ (first.lastWidth, 321);
}

TEST_F (ThreadFixture, ARebuildWaitsForNoBlockAndTheNextBlockUsesTheNewAnalyser)
{
    thread.addReceiver (&first);
    thread.adaptBlockSize = false;
    start();

    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0; }));
    auto* before = thread.getAnalyzer();
    ASSERT_NE (before, nullptr);

    // A block in progress: another thread holds the analyser.
    LockHeldElsewhere blockInProgress (before->lock);

    ASSERT_TRUE (waitUntil ([&] { return blockInProgress.held.load(); }));

    // More written than the ring holds: the analyser thread has taken a block, and now
    // waits inside it for the analyser.
    int written = 0;
    ASSERT_TRUE (waitUntil ([&] {
        auto block = constantBlock (2, 441, 0.25f);

        if (thread.writeFromAudioThread (juce::dsp::AudioBlock<const float> (block)))
            written += 441;

        return written >= 49152;
    }));

    first.drain();
    first.channelCounts.clear();
    // The change is handled and the new analyser built and handed over meanwhile.
    config.setProperty (Keys::NumInputChannels, 1);
    const bool handled = settingsHandled (1) && rebuiltFrom (before);
    blockInProgress.release();
    ASSERT_TRUE (handled);
    EXPECT_FALSE (blockInProgress.heldToTheBound) << "the message thread waited for the block in progress";
    EXPECT_TRUE (thread.isAnalysing());

    // The block in progress ends with the old analyser; the next one is the new one's.
    ASSERT_TRUE (waitUntil ([&] { return thread.getNumInputChannels() == 1; }));
    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] {
        first.drain();
        return first.channelCounts.size() >= 2;
    }));
    EXPECT_EQ (first.channelCounts[0], 2);
    EXPECT_EQ (first.channelCounts[1], 1);
    EXPECT_EQ (thread.getNumInputChannels(), 1);
}

TEST_F (ThreadFixture, AFrozenTraceSurvivesARebuild)
{
    thread.addReceiver (&first);
    config.setProperty (Keys::NumInputChannels, 1);
    config.setProperty (Keys::FFTWindow, 20);
    start();

    // A sine on bin 24 (1076.66 Hz at N = 1024) until the fade-in is over.
    juce::AudioBuffer<float> block (1, 441);
    long long position = 0;

    for (int i = 0; i < 40; ++i)
    {
        fillSine (block, 0, 25 * 44100.0 / 1024.0, 44100.0, 0.5f, position);
        position += 441;
        thread.writeFromAudioThread (juce::dsp::AudioBlock<const float> (block));
        ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0; }));
    }

    config.setProperty (Keys::Frozen, true);
    ASSERT_TRUE (settingsHandled (1));

    // The analyser thread takes the freeze at its next pass and stores the trace then.
    ASSERT_TRUE (waitUntil ([&] {
        const juce::ScopedLock cl (config.lock);
        return config.getFrozenMagnitudeBuffer() != nullptr;
    }));
    {
        const juce::ScopedLock cl (config.lock);
        EXPECT_NEAR (toDb (config.getFrozenMagnitudeBuffer()->getSample (0, 24)), -6.02f, 0.05f);
        ASSERT_NE (config.getSnapshot(), nullptr);
        EXPECT_TRUE (config.getSnapshot()->isFrozen());
    }

    // A rebuild with the same structure: the new analyser starts from the frozen trace.
    auto* beforeRebuild = thread.getAnalyzer();
    thread.rebuildAnalyzer();
    ASSERT_TRUE (rebuiltFrom (beforeRebuild));
    ASSERT_NE (thread.getAnalyzer(), nullptr);
    EXPECT_TRUE (thread.getAnalyzer()->hasData());
    EXPECT_TRUE (thread.getAnalyzer()->isFrozen());
    EXPECT_EQ (thread.getAnalyzer()->getMagnitudes().getSample (0, 24), config.getFrozenMagnitudeBuffer()->getSample (0, 24));

    // Frozen, the thread redraws on request without input.
    first.drain();
    thread.setDisplayTransformer ({ 123, 100, std::log (20.0f), std::log (20000.0f) });
    ASSERT_TRUE (waitUntil ([&] { first.drain(); return first.lastWidth == 123; }));

    // A changed structure has nothing to match: no frozen data in the new analyser.
    auto* sameStructure = thread.getAnalyzer();
    config.setProperty (Keys::FFTSizePowerOfTwo, 11);
    ASSERT_TRUE (settingsHandled (2));
    ASSERT_TRUE (rebuiltFrom (sameStructure));
    EXPECT_FALSE (thread.getAnalyzer()->hasData());
}

TEST_F (ThreadFixture, TheRingTakesTheConfiguredChannelsAndTheAudioSideAllocatesNothing)
{
    // One analysed channel: the side of inputs 0 and 1.
    config.setProperty (Keys::NumInputChannels, 1);
    config.setProperty (Keys::FFTWindow, 20);
    config.setIsMidOrSideProcessing ({ 3 });
    config.setCorrespondingMidOrSideChannelID ({ 1 });
    thread.addReceiver (&first);
    start();
    EXPECT_EQ (thread.getNumInputChannels(), 1);
    EXPECT_EQ (thread.getMidSideModes().elements, (juce::Array<int> { 3 }));

    // Left carries a sine on bin 24, right the same sine at half the level: side = a quarter.
    juce::AudioBuffer<float> block (2, 441);
    long long position = 0;

    for (int i = 0; i < 40; ++i)
    {
        fillSine (block, 0, 25 * 44100.0 / 1024.0, 44100.0, 1.0f, position);
        fillSine (block, 1, 25 * 44100.0 / 1024.0, 44100.0, 0.5f, position);
        position += 441;
        bool written = false;

        {
            plakoris::test::ScopedAllocationCounter counter;
            written = thread.writeFromAudioThread (juce::dsp::AudioBlock<const float> (block));
            EXPECT_EQ (counter.getCount(), 0);
        }

        ASSERT_TRUE (written);
        ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0; }));
    }

    thread.stopAnalysis();
    ASSERT_TRUE (waitUntil ([&] { return thread.isIdle(); }));
    EXPECT_NEAR (toDb (thread.getAnalyzer()->getMagnitudes().getSample (0, 24)), toDb (0.25f), 0.05f);
}

TEST_F (ThreadFixture, StoppingAndRestartingWaitForNoBlockAndTheThreadFreesItsBlockItself)
{
    first.thread = &thread;
    thread.addReceiver (&first);
    thread.adaptBlockSize = false;
    start();

    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0; }));
    auto* analyser = thread.getAnalyzer();

    // A block in progress: another thread holds the analyser.
    LockHeldElsewhere blockInProgress (analyser->lock);

    ASSERT_TRUE (waitUntil ([&] { return blockInProgress.held.load(); }));
    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return thread.isInsideBlock(); }));

    // Stopped (as hiding the display stops it), started again (as showing it does) and
    // stopped again while the analyser thread stays inside that block.
    const int noticesBefore = first.notices;
    thread.stopAnalysis();
    const bool stoppedInsideTheBlock = thread.isInsideBlock() && ! blockInProgress.released;
    EXPECT_FALSE (thread.isAnalysing());
    EXPECT_FALSE (thread.isIdle()) << "the block in progress still holds its buffer";
    EXPECT_EQ (first.notices, noticesBefore + 1);

    thread.rebuildAnalyzer();
    EXPECT_TRUE (thread.isAnalysing());
    thread.stopAnalysis();
    const bool restartedInsideTheBlock = thread.isInsideBlock() && ! blockInProgress.released;

    blockInProgress.release();
    EXPECT_TRUE (stoppedInsideTheBlock) << "the stop waited for the block in progress";
    EXPECT_TRUE (restartedInsideTheBlock) << "the restart waited for the block in progress";
    EXPECT_FALSE (blockInProgress.heldToTheBound) << "the message thread waited for the block in progress";

    // The analyser thread ends the block on its own, delivers nothing of it and frees what
    // it held; the analyser stays.
    ASSERT_TRUE (waitUntil ([&] { return thread.isIdle(); }));
    EXPECT_FALSE (thread.isInsideBlock());
    EXPECT_EQ (first.drain(), 0) << "an Output of the stopped block arrived";
    EXPECT_EQ (thread.getAnalyzer(), analyser);

    // A start afterwards analyses again, with a new analyser.
    thread.rebuildAnalyzer();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return thread.isLatestBuildInUse(); }));
    EXPECT_NE (thread.getAnalyzer(), analyser);
    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0; }));
}

TEST_F (ThreadFixture, ARestartWaitsForNoDeliveryInProgress)
{
    thread.addReceiver (&first);
    start();
    thread.stopAnalysis();

    // Another thread holds the receivers' lock, as the analyser thread does while it
    // delivers the Output of a block that ended after the stop.
    LockHeldElsewhere deliveryInProgress (thread.receiversLock);
    ASSERT_TRUE (waitUntil ([&] { return deliveryInProgress.held.load(); }));
    thread.rebuildAnalyzer();
    deliveryInProgress.release();
    EXPECT_TRUE (thread.isAnalysing());
    EXPECT_FALSE (deliveryInProgress.heldToTheBound) << "the restart waited for the delivery in progress";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return thread.isLatestBuildInUse(); }));
    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0; })) << "the restarted analysis delivers";
}

// An Output is made on the analyser thread, in that thread's own memory: freeing it on
// another thread takes the lock the analyser thread holds while it allocates, and the
// analyser thread, below normal priority, may hold it for long on a loaded machine. What a
// receiver is done with goes back to the analyser thread instead: giving back, removing a
// receiver with Outputs queued and stopping with Outputs queued free nothing on the caller.
TEST_F (ThreadFixture, OutputsAReceiverIsDoneWithAreFreedByTheAnalyserThreadNotByTheCaller)
{
    thread.addReceiver (&first);
    thread.addReceiver (&second);
    thread.adaptBlockSize = false;
    start();

    for (int queued = 1; queued <= 2; ++queued)
    {
        writeBlock (thread, 441);
        ASSERT_TRUE (waitUntil ([&] { return first.results.getNumUsed() == queued && second.results.getNumUsed() == queued; }));
    }

    const auto freesByThisThread = [] (const std::function<void()>& work)
    {
        const ScopedAllocationCounter counter;
        work();
        return counter.getFreeCount();
    };

    EXPECT_EQ (freesByThisThread ([&] { thread.giveBack (std::unique_ptr<SpectrumAnalyzerOutput> (first.results.pop())); }), 0)
        << "given back";
    EXPECT_EQ (freesByThisThread ([&] { thread.removeReceiver (&second); }), 0) << "removed with two Outputs queued";
    EXPECT_TRUE (second.results.isEmpty());
    EXPECT_EQ (freesByThisThread ([&] { thread.stopAnalysis(); }), 0) << "stopped with an Output queued";
    EXPECT_TRUE (first.results.isEmpty());

    // The analyser thread goes on as before: a start delivers again.
    ASSERT_TRUE (waitUntil ([&] { return thread.isIdle(); }));
    start();
    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return first.drain() > 0; }));
}

TEST_F (ThreadFixture, TheAnalyserThreadRunsBelowNormalPriority)
{
    // The receiver hears of the first Output on the analyser thread (and of the stop on
    // this one).
    struct PriorityReceiver : SpectrumReciever
    {
        void dataArrived() override
        {
            int unset = -100;

            if (niceness.compare_exchange_strong (unset, getCallingThreadNiceness()))
                policy = sched_getscheduler (0);
        }

        std::atomic<int> niceness { -100 }, policy { -1 };
    } receiver;

    const int callerNiceness = getCallingThreadNiceness();
    thread.addReceiver (&receiver);
    start();
    writeBlock (thread, 441);
    ASSERT_TRUE (waitUntil ([&] { return receiver.niceness.load() != -100; }));
    thread.stopAnalysis();
    thread.removeReceiver (&receiver);

#if JUCE_LINUX
    EXPECT_GE (receiver.niceness.load(), backgroundNiceness);
    EXPECT_EQ (receiver.policy.load(), SCHED_BATCH) << "waking it lets the waker go on first";
#endif
    EXPECT_EQ (getCallingThreadNiceness(), callerNiceness) << "the caller's own priority is left alone";
}
