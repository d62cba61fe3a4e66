/*
 * Checks that audio through the oversampler comes out as the input delayed by the reported
 * latency, and that changed settings reach the running processor. A configuration object holds the
 * requested settings, while the oversampling manager holds what is running; prepareToPlay carries
 * one into the other, and reprepareIfNeeded does so again only when something has changed. The
 * settings also travel in the stored state, where values out of range are limited on the way in.
 * The last tests look at transform pools that processors and tests hold jointly and that vanish
 * with their last holder.
 */
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"
#include "TestProcessor.h"
#include "foundation/ValueTreeStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using plakoris::test::TestProcessor;
using Configuration = VxLib::OverSamplingConfiguration;

/** A sine of amplitude 0.5 at the given frequency in cycles per sample. */
float sineAt (double cyclesPerSample, double phase, int n)
{
    return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * n + phase));
}

//==============================================================================
struct OversampledCase
{
    Configuration::Algorithm algorithm;
    int factor;
    double sampleRate;
    int blockSize;
};

class OversampledAudioPath : public testing::TestWithParam<OversampledCase>
{
};

// Sines well inside the pass band come back unchanged, delayed by exactly what the host
// was told, whatever block sizes the host sends; and the audio thread allocates nothing.
TEST_P (OversampledAudioPath, ProcessingIsTheInputDelayedByTheReportedLatencyAndAllocatesNothing)
{
    const auto& c = GetParam();
    TestProcessor processor;
    processor.runsThroughOversampler = true;
    // The configuration has to be complete before prepareToPlay, which sets the oversampler up
    // from it.
    processor.getOversamplingConfiguration().setAlgorithm (c.algorithm);
    processor.getOversamplingConfiguration().factor = c.factor;
    processor.prepareToPlay (c.sampleRate, c.blockSize);

    // Makes sure the requested factor and family really run; after a fallback to another setup the
    // comparison below could pass without having tested this case.
    ASSERT_EQ (processor.getOversamplingManager<float>().factor, c.factor);
    ASSERT_EQ (processor.getOversamplingManager<float>().getAlgorithm(), (int) c.algorithm);
    const auto latency = processor.getLatencySamples();
    ASSERT_GT (latency, 0);

    constexpr int length = 4000;
    // The periods are 50 and about 33 samples, and the channel number is used as the phase in
    // radians, so exchanged or mixed channels would not match their reference.
    const double frequencies[] = { 0.02, 0.03 };
    std::vector<float> output[2];
    output[0].reserve (length);
    output[1].reserve (length);

    juce::AudioBuffer<float> buffer (2, c.blockSize);
    juce::MidiBuffer midi;
    // The seed depends on the case, for example 2512 for factor 2 and blocks of 512, so a case
    // gets the same block sizes in each run.
    juce::Random random (c.factor * 1000 + c.blockSize);
    long long allocations = 0;

    for (int t = 0; t < length;)
    {
        const auto size = juce::jmin (length - t, 1 + random.nextInt (c.blockSize));
        // The last argument keeps the memory already allocated, so the buffer shrinks and grows
        // within its first size of c.blockSize samples.
        buffer.setSize (2, size, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                buffer.setSample (ch, i, sineAt (frequencies[ch], ch, t + i));

        {
            // processBlock is called directly to keep the count to it alone, so the test takes the
            // callback lock itself, before counting starts. The count is read before the counter's
            // scope closes.
            const juce::ScopedLock sl (processor.getCallbackLock());
            const plakoris::test::ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);
            allocations += counter.getCount();
        }

        for (int ch = 0; ch < 2; ++ch)
            output[ch].insert (output[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + size);

        t += size;
    }

    EXPECT_EQ (allocations, 0);

    for (int ch = 0; ch < 2; ++ch)
    {
        double worst = 0.0;

        // The first output samples hold the filters' start from silence and are skipped. With a
        // latency of 40, say, the comparison begins at output sample 240, which must match input
        // sample 200.
        for (int n = latency + 200; n < length; ++n)
            worst = std::max (worst, (double) std::abs (output[ch][(size_t) n] - sineAt (frequencies[ch], ch, n - latency)));

        EXPECT_LT (worst, 2.0e-3) << "channel " << ch << ", latency " << latency;
    }
}

INSTANTIATE_TEST_SUITE_P (Families, OversampledAudioPath,
                          testing::Values (OversampledCase { Configuration::GenerationV1, 2, 44100.0, 512 },
                                           OversampledCase { Configuration::GenerationV1, 4, 96000.0, 64 },
                                           OversampledCase { Configuration::Juce, 2, 48000.0, 256 },
                                           OversampledCase { Configuration::Juce, 4, 44100.0, 512 },
                                           OversampledCase { Configuration::GenerationV2FIR, 2, 96000.0, 512 },
                                           OversampledCase { Configuration::GenerationV2FIR, 4, 48000.0, 64 }));

TEST (OversampledAudioPath, ResetClearsTheOversamplersHistory)
{
    // The run without a reset is the control: it shows that there is history left to hear, so
    // silence after a reset means that it was cleared.
    for (const auto resetInBetween : { false, true })
    {
        TestProcessor processor;
        processor.runsThroughOversampler = true;
        processor.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, sineAt (0.02, 0.0, i));

        processor.processLocked (buffer);

        if (resetInBetween)
            processor.reset();

        buffer.clear();
        processor.processLocked (buffer);

        // The filter still holds the end of the sine unless the reset cleared it.
        if (resetInBetween)
            EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
        else
            EXPECT_GT (buffer.getMagnitude (0, 256), 0.01f);
    }
}

//==============================================================================
TEST (OversamplingSwitch, ANewFactorIsPreparedBetweenTheFadeOutAndTheFadeIn)
{
    constexpr int blockSize = 256;
    TestProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    const auto preparesBefore = processor.prepares;

    // A steady signal of level 1 runs through the processor, a little faster than real time.
    std::atomic<bool> stop { false };
    std::atomic<float> lastPeak { -1.0f };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, blockSize);

            processor.processLocked (buffer);
            lastPeak = buffer.getMagnitude (0, blockSize);
            juce::Thread::sleep (1);
        }
    });

    // The fade advances with the processed blocks, so the switch is made once the audio thread is
    // known to deliver full level. Without that thread the level could not have run down to 0 when
    // the prepare takes place.
    ASSERT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return lastPeak.load() == 1.0f; }));

    bool suspendedWhilePreparing = false;
    float levelWhilePreparing = -1.0f;
    // The hook runs inside the re-prepare and notes the conditions of that moment; they cannot be
    // read later, because the suspension has ended by the time reprepareIfNeeded returns.
    processor.onPrepare = [&]
    {
        suspendedWhilePreparing = processor.isSuspended();
        levelWhilePreparing = processor.getLevelFade().getCurrentLevel();
    };

    // What the setup menu does: change the configuration, then ask for a faded re-prepare.
    processor.getOversamplingConfiguration().factor = 4;
    EXPECT_TRUE (processor.reprepareIfNeeded<float> (true));

    EXPECT_EQ (processor.prepares, preparesBefore + 1);
    EXPECT_TRUE (suspendedWhilePreparing);
    EXPECT_EQ (levelWhilePreparing, 0.0f) << "the output had faded out completely before the oversampler changed";
    EXPECT_EQ (processor.getOversamplingManager<float>().factor, 4);
    EXPECT_FALSE (processor.isSuspended());
    EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return lastPeak.load() == 1.0f; })) << "faded back in";

    processor.onPrepare = nullptr;
    EXPECT_FALSE (processor.reprepareIfNeeded<float> (true)) << "nothing changed since";
    EXPECT_EQ (processor.prepares, preparesBefore + 1);

    // The thread refers to locals of this test, so it is stopped and joined before they are
    // destroyed.
    stop = true;
    audio.join();
}

// A factor restored from a state that the family makes differently (the JUCE family runs
// the power of two below a factor of 3, 5 .. 7, 9 .. 15, and 16 above) is prepared once:
// the processor's check finds it up to date afterwards.
TEST (OversamplingSwitch, ARestoredFactorTheFamilyCannotMakeIsPreparedOnce)
{
    // factor is the requested value and running what the family makes of it: 6 becomes 4 and 64
    // becomes 16 in the JUCE family, 3 stays 3 in the first generation, and the unusable 512 and 0
    // of the last two rows end as 1.
    const struct
    {
        Configuration::Algorithm algorithm;
        int factor, running;
    } rows[] = { { Configuration::Juce, 3, 2 },   { Configuration::Juce, 6, 4 },  { Configuration::Juce, 12, 8 },
                 { Configuration::Juce, 15, 8 },  { Configuration::Juce, 64, 16 }, { Configuration::GenerationV1, 3, 3 },
                 { Configuration::GenerationV1, 512, 1 }, { Configuration::GenerationV2FIR, 0, 1 } };

    for (const auto& row : rows)
    {
        TestProcessor processor;
        processor.runsThroughOversampler = true;
        processor.getOversamplingConfiguration().setAlgorithm (row.algorithm);
        processor.getOversamplingConfiguration().factor = row.factor; // as a restored state may hold it
        processor.prepareToPlay (48000.0, 256);
        const auto prepares = processor.prepares;

        EXPECT_EQ (processor.getOversamplingManager<float>().factor, row.running) << row.factor;
        // A check that simply compared the requested 3 with the running 2 would find a difference
        // on each call and prepare again and again; the second call shows that the answer is
        // stable.
        EXPECT_FALSE (processor.reprepareIfNeeded<float> (false)) << row.factor;
        EXPECT_FALSE (processor.reprepareIfNeeded<float> (false)) << row.factor;
        EXPECT_EQ (processor.prepares, prepares) << row.factor;
    }
}

//==============================================================================
juce::ValueTree processorDataOf (const juce::MemoryBlock& state)
{
    return VxLib::ValueTreeStream::read (state.getData(), state.getSize()).getChildWithName ("VXAudioProcessorData");
}

// The property names as they stand in a stored state; a renamed one would no longer be found in
// states already saved.
const char* const oversamplingKeys[] = { "Algorithm", "OverSamplingFactor", "OverSamplingFactorOffline", "OverSamplingCutOffNyquist",
                                         "OverSamplingBandlimitFilterSize", "OverSamplingUseMinimumPhase", "OverSamplingMinimumPhaseOrder" };

TEST (OversamplingState, TheSevenKeysTravelToAnotherProcessorAndPrepareIt)
{
    // The second pass leaves the settings out of the state, so the target must end with the
    // defaults of an untouched processor and not with the source's values.
    for (const auto inState : { true, false })
    {
        TestProcessor source;
        source.oversamplingInState = inState;
        auto& settings = source.getOversamplingConfiguration();
        settings.setAlgorithm (Configuration::GenerationV2FIR);
        settings.factor = 8;
        settings.offlineFactor = 16;
        settings.cutOff = 0.9;
        settings.kernelSize = 64;
        settings.minimumPhase = true;
        settings.minimumPhaseOrder = 6;
        source.prepareToPlay (48000.0, 256);

        juce::MemoryBlock state;
        source.getStateInformation (state);
        const auto processorData = processorDataOf (state);

        for (const auto* key : oversamplingKeys)
            EXPECT_EQ (processorData.hasProperty (key), inState) << key;

        TestProcessor target;
        target.oversamplingInState = inState;
        // The target is prepared before the state arrives, so it runs its own settings at first
        // and the restore itself must bring the oversampler up to date.
        target.prepareToPlay (48000.0, 256);
        target.setStateInformation (state.getData(), (int) state.getSize());

        const auto& restored = target.getOversamplingConfiguration();
        const TestProcessor untouched;
        const auto& expected = inState ? settings : untouched.getOversamplingConfiguration();
        EXPECT_EQ (restored.algorithm, expected.algorithm);
        EXPECT_EQ (restored.factor, expected.factor);
        EXPECT_EQ (restored.offlineFactor, expected.offlineFactor);
        EXPECT_EQ (restored.cutOff, expected.cutOff);
        EXPECT_EQ (restored.kernelSize, expected.kernelSize);
        EXPECT_EQ (restored.minimumPhase, expected.minimumPhase);
        EXPECT_EQ (restored.minimumPhaseOrder, expected.minimumPhaseOrder);

        if (inState)
        {
            // The restore re-prepared the target like the source.
            EXPECT_EQ (target.getOversamplingManager<float>().getAlgorithm(), (int) Configuration::GenerationV2FIR);
            EXPECT_EQ (target.getOversamplingManager<float>().factor, 8);
            EXPECT_EQ (target.getLatencySamples(), source.getLatencySamples());
        }
    }
}

struct StoredValue
{
    const char* key;
    juce::var value;
};

struct ClampCase
{
    std::vector<StoredValue> stored; // over a default state; a key given a void var is removed
    int algorithm, factor, offlineFactor, kernelSize, minimumPhaseOrder;
    double cutOff;
};

juce::MemoryBlock stateWith (const std::vector<StoredValue>& stored)
{
    juce::MemoryBlock bytes;
    TestProcessor().writeState (bytes);
    auto root = VxLib::ValueTreeStream::read (bytes.getData(), bytes.getSize());
    // processorData shares its node with root, so the edits below are part of what is written at
    // the end.
    auto processorData = root.getChildWithName ("VXAudioProcessorData");

    for (const auto& [key, value] : stored)
    {
        // Removing the key lets a case test the fallback for a state that lacks it, which a stored
        // value could not show.
        if (value.isVoid())
            processorData.removeProperty (key, nullptr);
        else
            processorData.setProperty (key, value, nullptr);
    }

    return VxLib::ValueTreeStream::write (root);
}

TEST (OversamplingState, AbsurdStoredValuesAreClampedAndThePreparedProcessorStillRuns)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // The rows show the limits: 256 as the highest factor, 16 in the JUCE family, 0 as the lowest
    // offline factor, 4 to 128 for the kernel size, 1 to 50 for the minimum-phase order and 0.01
    // to 1.0 for the cut-off. NaN ends as 1.0 and the text "abc" as factor 1. An unknown algorithm
    // number stays in the configuration as 99, and the removed keys give 32 and 4.
    const ClampCase cases[] = {
        { { { "OverSamplingFactor", 1 << 30 }, { "OverSamplingFactorOffline", -7 }, { "OverSamplingBandlimitFilterSize", 0 },
            { "OverSamplingCutOffNyquist", nan }, { "OverSamplingMinimumPhaseOrder", 1000 } },
          1, 256, 0, 4, 50, 1.0 },
        // The JUCE-based family makes at most 16.
        { { { "Algorithm", 2 }, { "OverSamplingFactor", 64 }, { "OverSamplingFactorOffline", 1 << 20 },
            { "OverSamplingBandlimitFilterSize", 1 << 30 }, { "OverSamplingCutOffNyquist", -5.0 }, { "OverSamplingMinimumPhaseOrder", -1 } },
          2, 16, 16, 128, 1, 0.01 },
        // No such family: the first generation runs it; text where a number belongs; missing keys.
        { { { "Algorithm", 99 }, { "OverSamplingFactor", "abc" }, { "OverSamplingFactorOffline", 1.0e300 },
            { "OverSamplingCutOffNyquist", 50.0 }, { "OverSamplingBandlimitFilterSize", {} }, { "OverSamplingMinimumPhaseOrder", {} } },
          99, 1, 256, 32, 4, 1.0 },
    };

    for (const auto& c : cases)
    {
        TestProcessor processor;
        processor.runsThroughOversampler = true;
        processor.prepareToPlay (48000.0, 64);

        const auto state = stateWith (c.stored);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        const auto& settings = processor.getOversamplingConfiguration();
        EXPECT_EQ ((int) settings.algorithm, c.algorithm);
        EXPECT_EQ (settings.factor, c.factor);
        EXPECT_EQ (settings.offlineFactor, c.offlineFactor);
        EXPECT_EQ (settings.kernelSize, c.kernelSize);
        EXPECT_EQ (settings.minimumPhaseOrder, c.minimumPhaseOrder);
        EXPECT_EQ (settings.cutOff, c.cutOff);

        const auto& oversampler = processor.getOversamplingManager<float>();
        // The limited factor is also the running one, so limiting has to take the family into
        // account: 64 is below 256, yet the configuration holds 16 for the JUCE family.
        EXPECT_EQ (oversampler.factor, c.factor);
        EXPECT_EQ (processor.getLatencySamples(), oversampler.latency);
        EXPECT_FALSE (processor.reprepareIfNeeded<float> (false)) << "the restore left the processor up to date";

        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
            buffer.setSample (0, i, sineAt (0.02, 0.0, i));

        processor.processLocked (buffer);
        EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 64)));
    }
}

//==============================================================================
TEST (ProcessorLifecycle, EveryProcessorHoldsTheThreeFftPools)
{
    using RealFft = VxLib::IPP::FFT_R_32;
    juce::SharedResourcePointer<VxLib::Recycler<RealFft>> realPool;
    juce::SharedResourcePointer<VxLib::Recycler<VxLib::IPP::FFT_C_32fc>> complexPool;
    juce::SharedResourcePointer<VxLib::Recycler<VxLib::HalfBandFilterFrequencyDomainPerm>> halfBandPool;

    {
        TestProcessor first, second;

        // Each count is made up of the pointer held by this test and one for each of the two
        // processors.
        for (const auto count : { realPool.getReferenceCount(), complexPool.getReferenceCount(), halfBandPool.getReferenceCount() })
            EXPECT_EQ (count, 3);
    }

    EXPECT_EQ (realPool.getReferenceCount(), 1);
    EXPECT_EQ (complexPool.getReferenceCount(), 1);
    EXPECT_EQ (halfBandPool.getReferenceCount(), 1);
}

TEST (ProcessorLifecycle, TheLastProcessorTakesThePooledFftsWithIt)
{
    using RealFft = VxLib::IPP::FFT_R_32;

    {
        TestProcessor processor;
        const RealFft* lent = nullptr;

        {
            const VxLib::RecycleStore<RealFft> store (10);
            // Only the address is kept. The transform goes back to the pool when store leaves its
            // scope, so lent serves for comparison and is not dereferenced.
            lent = &store.get();
        }

        // again is declared after the processor and destroyed before it, so the transform is back
        // in the pool when the processor lets go of the pool.
        const VxLib::RecycleStore<RealFft> again (10);
        EXPECT_EQ (&again.get(), lent) << "the processor kept the pool, and the pool the transform";
    }

    // With no holder left, this pointer creates an empty pool; a count above 0 would mean that the
    // old one had survived.
    const juce::SharedResourcePointer<VxLib::Recycler<RealFft>> pool;
    EXPECT_EQ (pool->count (10), 0);
}
} // namespace
