/*
 * Checks how a processor runs queued jobs against the stream of samples, how level fades shape its
 * output, and how suspend sections and parameter gestures behave. Jobs enter through addJob and
 * wait in a FIFO; processing a block counts down the current job's samples and executes it at its
 * position, and without audio the message loop gets them run. A fade is itself such a job, so the
 * fade tests queue one and feed constant 1.0, which makes each output sample the gain applied to
 * it. Block lengths come from a numbered kind, so one expectation is checked for fixed and random
 * blocks.
 */
#include "TestProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
using plakoris::test::RecordingJob;
using plakoris::test::TestProcessor;
using Processor = VxLib::VXAudioProcessor;

constexpr double sampleRate = 48000.0;

/** Block-size sequences: fixed sizes and a random sequence. */
std::vector<int> blockSizes (int kind, int total)
{
    std::vector<int> sizes;
    // The kind is also the seed, so kinds 3, 4 and 5 give different random sequences that repeat
    // from run to run.
    juce::Random random (kind);

    // The last block is not shortened, so the sum may pass the total: 4000 samples in blocks of
    // 512 give 8 blocks, 4096 samples. Callers may rely on at least total samples, not on exactly
    // that many.
    for (int sum = 0; sum < total;)
    {
        const auto size = kind == 0 ? 512 : kind == 1 ? 64 : kind == 2 ? 1 : 1 + random.nextInt (700);
        sizes.push_back (size);
        sum += size;
    }

    return sizes;
}

/** Feeds constant 1.0 through the processor in blocks of the given sizes and returns
    the output of channel 0; before each block, beforeBlock (sample position) may queue jobs. */
std::vector<float> runConstant (TestProcessor& processor, const std::vector<int>& sizes,
                                const std::function<void (int)>& beforeBlock = {})
{
    std::vector<float> output;

    for (const auto size : sizes)
    {
        if (beforeBlock)
            beforeBlock ((int) output.size());

        juce::AudioBuffer<float> buffer (2, size);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, size);

        processor.processLocked (buffer);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + size);
    }

    return output;
}

class JobSchedule : public testing::TestWithParam<int>
{
};

TEST_P (JobSchedule, JobsExecuteAtTheirSamplePositionsAcrossBlocks)
{
    // A job takes effect countdown samples after the one before it executed, whatever
    // the block sizes: the execution positions are the running sums of the countdowns.
    const std::vector<int> countdowns { 300, 0, 0, 700, 1, 1000, 512, 3 };
    std::vector<juce::int64> expected;
    // The running sums are 300, 300, 300, 1000, 1001, 2001, 2513 and 2516, so jobs fall on equal
    // positions, on neighbouring ones and in later blocks, and the 4000 samples fed below reach
    // the last one.
    std::partial_sum (countdowns.begin(), countdowns.end(), std::back_inserter (expected));

    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 700);
    std::vector<juce::int64> executions;

    for (const auto countdown : countdowns)
        ASSERT_TRUE (processor.addJob (std::make_unique<RecordingJob> (processor, countdown, executions)));

    runConstant (processor, blockSizes (GetParam(), 4000));

    EXPECT_EQ (executions, expected);
    EXPECT_GE (processor.samplesProcessed, 4000);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, JobSchedule, testing::Values (0, 1, 2, 3, 4, 5));

TEST (JobQueue, TwoJobsWithoutCountdownRunBeforeTheNextBlockInQueueOrder)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 512);
    runConstant (processor, { 100 });

    std::vector<juce::int64> executions;
    std::vector<int> order;

    struct OrderJob : Processor::Job
    {
        OrderJob (std::vector<int>& o, int i) : order (o), id (i) {}
        void execute() override { order.push_back (id); }
        std::vector<int>& order;
        int id;
    };

    processor.addJob (std::make_unique<OrderJob> (order, 1));
    processor.addJob (std::make_unique<RecordingJob> (processor, 0, executions));
    processor.addJob (std::make_unique<OrderJob> (order, 2));
    runConstant (processor, { 512 });

    EXPECT_EQ (order, std::vector<int> ({ 1, 2 }));
    EXPECT_EQ (executions, std::vector<juce::int64> ({ 100 }));
}

TEST (JobQueue, AProducerDrainsAFullQueueInsteadOfLosingItsJob)
{
    TestProcessor processor;
    std::vector<juce::int64> executions;

    // 99 entries fill the queue of 100 slots.
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE (processor.getJobFifo().push (new RecordingJob (processor, 5, executions)));

    ASSERT_FALSE (processor.getJobFifo().push (nullptr)) << "a plain push onto the full queue is dropped";

    // addJob finds no free slot, gets the 99 waiting jobs executed before it returns and then
    // queues its own, so one entry remains.
    EXPECT_TRUE (processor.addJob (std::make_unique<RecordingJob> (processor, 5, executions)));
    EXPECT_EQ (executions.size(), 99u) << "the queued jobs ran at once, countdowns ignored";
    EXPECT_EQ (processor.getJobFifo().getNumUsed(), 1);
}

TEST (JobQueue, WithoutAudioTheControlThreadRunsTheJobs)
{
    TestProcessor processor;
    std::atomic<bool> done { false };

    struct FlagJob : Processor::Job
    {
        // No samples are processed here, so a countdown of 100000 would never run out; the job
        // executes only because the countdown is not waited for when audio is missing.
        explicit FlagJob (std::atomic<bool>& f) : flag (f) { countdown = 100000; }
        void execute() override { flag = true; }
        std::atomic<bool>& flag;
    };

    processor.addJob (std::make_unique<FlagJob> (done));
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return done.load(); }));
}

//==============================================================================
class LevelFades : public testing::TestWithParam<int>
{
};

TEST_P (LevelFades, FadeOutIsLinearOverItsLengthThenSilent)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 700);
    constexpr int length = 9600; // 0.2 s at 48 kHz

    processor.addJob (std::make_unique<Processor::FadeLevelJob> (processor, 0.0f, 0.2f));
    const auto output = runConstant (processor, blockSizes (GetParam(), length + 2000));

    // Sample 0 still has full level, sample 4800 has 0.5 and sample 9599 about 0.0001; exact zero
    // begins at sample 9600, which is why the next loop compares without tolerance.
    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (output[(size_t) i], 1.0f - (float) i / length, 1.0e-6f) << i;

    for (size_t i = length; i < output.size(); ++i)
        ASSERT_EQ (output[i], 0.0f) << i;
}

TEST_P (LevelFades, FadeInStartsFromTheLevelReached)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 700);
    constexpr int length = 9600;

    processor.addJob (std::make_unique<Processor::FadeLevelJob> (processor, 0.0f, 0.2f));

    // Queue the fade-in once a third of the fade-out has passed; it executes at the
    // start of the following block.
    int fadeInStart = -1;
    const auto output = runConstant (processor, blockSizes (GetParam(), 3 * length), [&] (int position)
    {
        // A negative fadeInStart marks the fade-in as not yet queued, so it is queued once. With
        // blocks of 512 the first position at or past 3200 is 3584, where the level reached is 1 -
        // 3584 / 9600, about 0.627.
        if (fadeInStart < 0 && position >= length / 3)
        {
            fadeInStart = position;
            processor.addJob (std::make_unique<Processor::FadeLevelJob> (processor, 1.0f, 0.2f));
        }
    });

    ASSERT_GT (fadeInStart, 0);
    const auto reached = 1.0f - (float) fadeInStart / length;

    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (output[(size_t) (fadeInStart + i)], reached + (1.0f - reached) * (float) i / length, 1.0e-5f) << i;

    EXPECT_EQ (output.back(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, LevelFades, testing::Values (0, 1, 3, 4));

TEST (LevelFades, AFadeTowardsTheSameTargetIsNotRestarted)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 512);
    processor.addJob (std::make_unique<Processor::FadeLevelJob> (processor, 0.0f, 0.2f));
    runConstant (processor, { 512 });
    const auto remaining = processor.getLevelFade().getRemainingSamples();

    processor.addJob (std::make_unique<Processor::FadeLevelJob> (processor, 0.0f, 1.0f));
    runConstant (processor, { 1 });
    // A restart would have left close to 48000 samples, the length of the 1 s fade; instead the
    // single sample processed shortens the first fade by one.
    EXPECT_EQ (processor.getLevelFade().getRemainingSamples(), remaining - 1);
}

TEST (LevelFades, WaitTimes)
{
    struct Case
    {
        float seconds;
        int blocks, blockSize;
        double sampleRate;
        int milliseconds;
    };

    // The result is the fade time plus the duration of the blocks, cut to whole milliseconds: 200
    // ms and 2 * 512 samples at 48 kHz make 221.33, which gives 221. In the third row two blocks
    // of 4096 last 185.8 ms, so the limit applies and 100 + 50 gives 150. A rate of 0 must not
    // reach the division.
    const Case cases[] = {
        { 0.2f, 2, 512, 48000.0, 221 }, // fade-out: two blocks
        { 0.2f, 1, 512, 48000.0, 210 }, // fade-in: one block
        { 0.1f, 2, 4096, 44100.0, 150 }, // the block margin is at most 50 ms
        { 0.3f, 1, 512, 0.0, 300 },      // not prepared: no margin
    };

    for (const auto& c : cases)
        EXPECT_EQ (Processor::getFadeWaitMilliseconds (c.seconds, c.blocks, c.blockSize, c.sampleRate), c.milliseconds);
}

TEST (SuspendSections, NestedSectionsFadeAndSuspendOnlyAtTheOutermostLevel)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 512);

    {
        const Processor::ScopedSuspendSection outer (processor, true);
        EXPECT_TRUE (processor.isSuspended());
        EXPECT_EQ (processor.getJobFifo().getNumUsed(), 1) << "one fade-out queued";

        {
            const Processor::ScopedSuspendSection inner (processor, true);
            EXPECT_EQ (processor.getJobFifo().getNumUsed(), 1);
        }

        EXPECT_TRUE (processor.isSuspended());

        // While suspended the output is silent, and the queued fade still runs.
        const auto output = runConstant (processor, { 256 });
        // The silence comes from the suspension: a fade-out begins at full level, so by itself it
        // would leave this first sample at 1.0.
        EXPECT_EQ (output[0], 0.0f);
        EXPECT_EQ (processor.getLevelFade().getTarget(), 0.0f);
    }

    EXPECT_FALSE (processor.isSuspended());
    // The block processed above took the fade-out from the queue, so this one entry was added by
    // the end of the outer section.
    EXPECT_EQ (processor.getJobFifo().getNumUsed(), 1) << "one fade-in queued";
}

TEST (SuspendSections, FadesOnlyOnTheMessageThread)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 512);

    std::thread other ([&] { processor.fadeOut (0.2f); });
    other.join();
    EXPECT_TRUE (processor.getJobFifo().isEmpty());
}

TEST (JobQueue, JobsQueuedWhileAudioRunsExecuteAndAreDeletedExactlyOnce)
{
    struct CountingJob : Processor::Job
    {
        CountingJob (std::atomic<int>& e, std::atomic<int>& d, int wait) : executed (e), deleted (d) { countdown = wait; }
        ~CountingJob() override { ++deleted; }
        void execute() override { ++executed; }
        std::atomic<int>& executed;
        std::atomic<int>& deleted;
    };

    constexpr int numJobs = 3000;
    std::atomic<int> executed { 0 }, deleted { 0 };
    std::atomic<bool> stop { false };

    {
        // The processor lives in an inner scope because its destructor may still delete jobs; the
        // deletions are compared after it has gone.
        TestProcessor processor;
        processor.prepareToPlay (sampleRate, 64);

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 64);

            while (! stop)
                processor.processLocked (buffer);
        });

        juce::Random random (3);

        // 3000 jobs are far more than the 99 the FIFO takes, so addJob may find it full while the
        // audio thread is also taking jobs; a job executed by either side must count once.
        for (int i = 0; i < numJobs; ++i)
            ASSERT_TRUE (processor.addJob (std::make_unique<CountingJob> (executed, deleted, random.nextInt (40))));

        ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return executed.load() == numJobs; }));
        stop = true;
        audio.join();
    }

    EXPECT_EQ (executed.load(), numJobs);
    EXPECT_EQ (deleted.load(), numJobs);
}

//==============================================================================
TEST (ParameterGestures, AGestureEndsTenTicksAfterItsLastChange)
{
    struct GestureLog : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0;
    };

    TestProcessor processor;
    GestureLog log;
    processor.gain->addListener (&log);

    processor.beginParameterGesture (0);
    processor.beginParameterGesture (0);
    processor.beginParameterGesture (0);
    processor.beginParameterGesture (99); // no such parameter: ignored

    EXPECT_EQ (log.begins, 1);
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return log.ends == 1; }));
    EXPECT_EQ (log.begins, 1);

    // log was declared after processor and is destroyed before it, and JUCE keeps plain pointers
    // to listeners, so it must be removed here.
    processor.gain->removeListener (&log);
}
} // namespace
