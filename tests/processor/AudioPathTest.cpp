/*
 * Runs a TestProcessor block by block and checks what its audio path gives back: delayed input
 * while bypassed, gain ramps, delayed MIDI, cleared channels, notices and re-preparation. Most
 * tests set the conditions in the processor's fields, call prepareToPlay so that they take effect,
 * and then pass blocks through processLocked or take the callback lock themselves. Counters and
 * lists in the processor, such as prepares, subBlocks and midiPositions, show what happened
 * inside. Two tests go further and count allocations, or hold a lock on another thread while a
 * block is processed.
 */
#include "support/AllocationCounter.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using plakoris::test::TestProcessor;
using Processor = VxLib::VXAudioProcessor;

constexpr double sampleRate = 48000.0;
// Also the upper limit for the random block sizes, so no block is larger than what was prepared.
constexpr int preparedBlockSize = 256;

/** Sample t of channel c is c * 100000 + t + 1: every sample is distinct and non-zero. */
float inputSample (int channel, int t) { return (float) (channel * 100000 + t + 1); }

// Selects the entry point that receives the bypassed blocks; both have to delay the input by the
// same amount.
enum class Call
{
    processBlock,
    processBlockBypassed
};

struct LatencyCase
{
    int latency; // the subclass's additional latency
    // When set, blocks have 1 to 256 samples, so that the delay is met at ever different block
    // boundaries.
    bool randomBlocks;
    Call call;
    VxLib::OverSamplingConfiguration::Algorithm algorithm = VxLib::OverSamplingConfiguration::GenerationV1;
    int factor = 1;
};

/** The delay each oversampler family adds with the processor's default filter settings:
    the FIR families centre a linear-phase kernel of 32 taps per unit of factor, 16 samples
    at the source rate; the JUCE-based one reports what JUCE's own oversampler reports. */
int familyLatency (VxLib::OverSamplingConfiguration::Algorithm algorithm, int factor, int blockSize)
{
    if (factor < 2)
        return 0;

    // At factor 4 the kernel has 128 taps and its centre lies 64 samples in at the raised rate,
    // which is 16 at the source rate. The factor cancels out.
    if (algorithm != VxLib::OverSamplingConfiguration::Juce)
        return 16;

    // JUCE takes the number of doubling stages, not the factor, so 4 becomes 2. The last argument
    // asks for a whole-number latency, which makes the cast to int below exact.
    juce::dsp::Oversampling<float> reference (2, (size_t) std::log2 (factor),
                                              juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    reference.initProcessing ((size_t) blockSize);
    return (int) reference.getLatencyInSamples();
}

class BypassLatency : public testing::TestWithParam<LatencyCase>
{
};

TEST_P (BypassLatency, BypassedOutputIsTheInputDelayedByExactlyTheLatency)
{
    const auto& c = GetParam();
    TestProcessor processor;
    processor.additionalLatency = c.latency;
    processor.getOversamplingConfiguration().setAlgorithm (c.algorithm);
    processor.getOversamplingConfiguration().factor = c.factor;
    processor.prepareToPlay (sampleRate, preparedBlockSize);

    // What the host is told is the oversampler's delay plus the subclass's own.
    const auto latency = c.latency + familyLatency (c.algorithm, c.factor, preparedBlockSize);
    // Fatal on purpose: each expected sample below is worked out from this number.
    ASSERT_EQ (processor.getLatencySamples(), latency);

    // A fixed seed gives the same block sizes on each run, so a failure can be repeated.
    juce::Random random (c.latency);
    int t = 0;

    // Unbypassed first (the line keeps the latency), bypassed from sample 3000 on.
    while (t < 6000)
    {
        // nextInt excludes its limit, so the sum lies between 1 and 256 and a block is never
        // empty.
        const auto size = c.randomBlocks ? 1 + random.nextInt (preparedBlockSize) : preparedBlockSize;
        // Bypass changes only between blocks: with fixed blocks of 256 the first bypassed one
        // starts at sample 3072.
        const auto bypassed = t >= 3000;
        processor.setBypassed (bypassed);

        // The block is filled from the running position t, so the blocks join into one continuous
        // signal whatever their sizes.
        juce::AudioBuffer<float> buffer (2, size);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                buffer.setSample (ch, i, inputSample (ch, t + i));

        juce::MidiBuffer midi;
        // Taken by hand because the process methods are called directly here and not through
        // processLocked.
        const juce::ScopedLock sl (processor.getCallbackLock());

        if (c.call == Call::processBlockBypassed && bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        // Only bypassed blocks are compared. With a latency of 500, sample 3072 of channel 1 must
        // be input sample 2572, the value 102573. Such whole numbers are exact in a float, so
        // ASSERT_EQ needs no tolerance.
        if (bypassed)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), t + i >= latency ? inputSample (ch, t + i - latency) : 0.0f)
                        << "channel " << ch << " sample " << t + i;

        t += size;
    }
}

// The oversampled cases add both delays: 10 of the subclass and 16 of the FIR family give 26
// samples.
INSTANTIATE_TEST_SUITE_P (Latencies, BypassLatency,
                          testing::Values (LatencyCase { 0, false, Call::processBlock },
                                           LatencyCase { 1, true, Call::processBlock },
                                           LatencyCase { 64, false, Call::processBlock },
                                           LatencyCase { 64, true, Call::processBlock },
                                           LatencyCase { 500, true, Call::processBlock },
                                           LatencyCase { 64, true, Call::processBlockBypassed },
                                           LatencyCase { 500, false, Call::processBlockBypassed },
                                           LatencyCase { 0, false, Call::processBlock, VxLib::OverSamplingConfiguration::GenerationV1, 2 },
                                           LatencyCase { 10, true, Call::processBlock, VxLib::OverSamplingConfiguration::GenerationV1, 4 },
                                           LatencyCase { 0, true, Call::processBlockBypassed, VxLib::OverSamplingConfiguration::Juce, 4 },
                                           LatencyCase { 3, true, Call::processBlock, VxLib::OverSamplingConfiguration::GenerationV2FIR, 2 }));

TEST (AudioPath, TheFirstBypassedBlockAfterPrepareIsTheDelayedInput)
{
    TestProcessor processor;
    processor.getOversamplingConfiguration().factor = 1; // no oversampler delay
    processor.additionalLatency = 10;
    processor.prepareToPlay (sampleRate, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, inputSample (0, i));

    juce::MidiBuffer midi;
    // No unbypassed block has run before, so the delay has to be ready straight from
    // prepareToPlay.
    processor.processBlockBypassed (buffer, midi);

    // With a latency of 10, samples 0 to 9 are the silence the line starts with and sample 10 is
    // the first input sample.
    EXPECT_EQ (buffer.getSample (0, 9), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 10), inputSample (0, 0));
}

TEST (AudioPath, BypassRampReachesTheProcessingGainGeometrically)
{
    TestProcessor processor;
    processor.getOversamplingConfiguration().factor = 1; // no oversampler delay
    processor.prepareToPlay (sampleRate, 512);
    processor.setBypassed (true);

    juce::AudioBuffer<float> buffer (2, 512);
    processor.processLocked (buffer); // the toggle sets the ramp length to 4800 samples

    // Changed only after the toggle block has passed, so the ramp from 1 to 0.5 begins with the
    // first sample that is collected.
    processor.processingGain = 0.5f;
    std::vector<float> output;

    // Twelve blocks of 512 give 6144 samples, enough to cover the ramp and the later sample
    // checked at its end.
    while (output.size() < 6000)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 512);

        processor.processLocked (buffer);
        output.insert (output.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 512);
    }

    constexpr int rampLength = 4800;

    // Each sample multiplies the gain by the same factor, and sample i has taken i + 1 of the 4800
    // steps: at i = 2399 the gain is the square root of 0.5, about 0.707. The final sample is left
    // out and checked for equality below.
    for (int i = 0; i < rampLength - 1; ++i)
        ASSERT_NEAR (output[(size_t) i], std::pow (0.5, (i + 1) / (double) rampLength), 1.0e-5) << i;

    EXPECT_EQ (output[rampLength - 1], 0.5f) << "the last step lands exactly on the target";
    EXPECT_EQ (output[rampLength + 500], 0.5f);
}

TEST (AudioPath, AChannelChangeIsNoticedOnceAndPreparesOnce)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 128);
    juce::AudioBuffer<float> stereo (2, 128);
    processor.processLocked (stereo);
    // Read after the first stereo block, so that only preparation caused by the new layout is
    // counted.
    const auto preparesBefore = processor.prepares;

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));

    juce::AudioBuffer<float> buffer (1, 128);

    // Several blocks meet the new layout, yet together they may lead to just one notice and one
    // further prepare.
    for (int block = 0; block < 4; ++block)
        processor.processLocked (buffer);

    EXPECT_EQ (processor.takeOldestNotice(), "The channel configuration has changed.");
    // Taking a notice removes it, so an empty answer shows that no second one was posted.
    EXPECT_EQ (processor.takeOldestNotice(), "");
    EXPECT_EQ (processor.prepares, preparesBefore + 1);
    EXPECT_EQ (processor.getInputChannelDisplayName (0, false), "Center") << "a mono bus carries the centre channel";
}

TEST (AudioPath, LatencyChangesAreNoticedOnlyAfterAudioHasRun)
{
    TestProcessor processor;
    processor.getOversamplingConfiguration().factor = 1; // no oversampler delay
    processor.additionalLatency = 64;
    processor.prepareToPlay (sampleRate, 512);
    EXPECT_EQ (processor.takeOldestNotice(), "") << "no audio yet";

    juce::AudioBuffer<float> buffer (2, 512);
    processor.processLocked (buffer);

    processor.additionalLatency = 0;
    processor.prepareToPlay (sampleRate, 512);
    // Discards what the change from 64 to 0 may have posted, so that the next notice read belongs
    // to the change back to 64.
    processor.takeOldestNotice();
    processor.additionalLatency = 64;
    processor.prepareToPlay (sampleRate, 512);

    // 64 samples at 48000 Hz last 1.333 ms, shown with two decimals. The literal holds bytes
    // beyond ASCII and so has to go through fromUTF8.
    EXPECT_EQ (processor.takeOldestNotice(),
               juce::String::fromUTF8 ("Plugin latency has changed to 1.33ms \xe2\x89\x88 64 samples"));
    processor.prepareToPlay (sampleRate, 512);
    EXPECT_EQ (processor.takeOldestNotice(), "") << "an unchanged latency posts nothing";
}

struct MidiDelayCase
{
    int position;
    // Counted from the start of the first block, not within the block in which the event comes
    // out.
    juce::int64 expected;
};

TEST (AudioPath, MidiEventsAreDelayedAcrossBlocksAndNotPassedOn)
{
    constexpr int delay = 100, blockSize = 256;
    const MidiDelayCase cases[] = {
        { 10, 110 },   // same block
        { 155, 255 },  // last sample of the same block
        { 156, 256 },  // first sample of the next block
        { 200, 300 },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so that positions count from zero and no held event
        // carries over.
        TestProcessor processor;
        processor.midiDelay = delay;
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), c.position);
        processor.processLocked (buffer, midi);
        EXPECT_TRUE (midi.isEmpty()) << "MIDI output is dropped while a delay is active";

        juce::MidiBuffer none;
        // An empty second block lets held events come out: the one at 200 is due at 300, which is
        // sample 44 of this block.
        processor.processLocked (buffer, none);

        // Comparing the whole list also shows that the event came out once, neither lost nor
        // repeated.
        EXPECT_EQ (processor.midiPositions, std::vector<juce::int64> ({ c.expected })) << c.position;
    }
}

TEST (AudioPath, OutputChannelsBeyondTheInputsAreClearedOrCompleted)
{
    for (const auto monoToStereo : { false, true })
    {
        TestProcessor processor (TestProcessor::BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::mono())
                                     .withOutput ("Output", juce::AudioChannelSet::stereo()));
        processor.monoToStereo = monoToStereo;
        processor.prepareToPlay (sampleRate, 64);

        juce::AudioBuffer<float> buffer (2, 64);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 64);
        // Stands for old content in a channel that has no input. Without monoToStereo it must be
        // gone; with it the channel reads 0.25 + 7.0 = 7.25, which shows that it was not cleared.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 7.0f, 64);
        processor.processLocked (buffer);

        EXPECT_EQ (buffer.getSample (1, 10), monoToStereo ? 7.25f : 0.0f) << monoToStereo;
    }
}

TEST (AudioPath, ProcessingAllocatesNothingAfterPrepare)
{
    TestProcessor processor;
    processor.additionalLatency = 32;
    processor.midiDelay = 16;
    processor.prepareToPlay (sampleRate, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Room is set aside here and in the two reserve calls below, so that the containers the test
    // itself fills do not allocate while the counter runs.
    midi.ensureSize (256);
    std::vector<juce::int64> executions;
    executions.reserve (16);

    // Jobs of every kind are queued before the counting starts; they run inside it.
    processor.addJob (std::make_unique<Processor::FadeLevelJob> (processor, 0.0f, 0.01f));
    processor.addJob (std::make_unique<plakoris::test::RecordingJob> (processor, 700, executions));
    processor.addJob (std::make_unique<Processor::FadeLevelJob> (processor, 1.0f, 0.01f));
    processor.midiPositions.reserve (64);

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        // Counts within this block only; preparing the processor and creating the jobs above may
        // allocate.
        const plakoris::test::ScopedAllocationCounter allocations;

        for (int block = 0; block < 8; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 100);
            // Four blocks run normally and four bypassed, so both paths and the change between
            // them are counted.
            processor.setBypassed (block >= 4);
            processor.processBlock (buffer, midi);
        }

        EXPECT_EQ (allocations.getCount(), 0);
    }

    // Shows that the recording job really ran inside the counted blocks; otherwise a count of 0
    // would say nothing about jobs.
    EXPECT_EQ (executions.size(), 1u);
}
} // namespace

namespace
{
TEST (AudioPath, TheAudioThreadNeverWaitsForALock)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 128);

    auto candidate = VxLib::AuxSend<float>::Ptr (new VxLib::AuxSend<float> (77, "Busy", 2, 512, {}));
    auto send = processor.getAuxManager()->addSend (candidate);
    VxLib::AuxReceiver<float>::Ptr receiver = new VxLib::AuxReceiver<float> (77);
    processor.getAuxManager()->addReceiver (receiver);
    processor.setAuxSends (send, nullptr);

    // One event reports that the other thread has its lock, the other lets it go on, so the order
    // does not depend on timing.
    juce::WaitableEvent holding, release;

    // Another thread holds the send's lock: the block is processed, the feed skipped.
    std::thread feedBlocker ([&]
    {
        const juce::ScopedLock sl (send->getSendLock());
        holding.signal();
        release.wait();
    });

    // Without this wait the block could be processed before the lock is taken, and the test would
    // check nothing.
    holding.wait();
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    // The lock is released only further down, so a processor that waited for it would hang here.
    processor.processLocked (buffer);
    EXPECT_EQ (receiver->ring->getNumReady(), 0);
    // The empty ring could also mean that the block was dropped; this count shows that it was
    // processed.
    EXPECT_EQ (processor.subBlocks, 1);
    release.signal();
    feedBlocker.join();

    // A re-prepare on another thread holds the prepare lock: the block is silent at once.
    holding.reset();
    // Both events are reset so that no signal from the first part lets the second part run ahead.
    release.reset();
    // Runs in the middle of the preparation and keeps that thread there until the block below has
    // been processed.
    processor.onPrepare = [&] { holding.signal(); release.wait(); };
    std::thread reprepare ([&] { processor.reprepare (false); });
    holding.wait();

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 128);

    processor.processLocked (buffer);
    // The input was all ones, so silence shows that the block was cleared and not merely left
    // alone.
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    EXPECT_EQ (processor.subBlocks, 1) << "nothing was processed";

    release.signal();
    reprepare.join();
    // The callback refers to the two local events, which are destroyed before the processor, so it
    // must not stay installed.
    processor.onPrepare = nullptr;
}

TEST (AudioPath, NonRealtimeRepreparesOnlyWhenTheOfflineFactorApplies)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, 128);
    const auto prepares = processor.prepares;

    processor.setNonRealtime (true);
    EXPECT_EQ (processor.prepares, prepares) << "no offline factor: nothing to re-prepare";
    processor.setNonRealtime (false);

    // Setting the factor alone prepares nothing; it counts once the processor is switched to
    // non-realtime.
    processor.getOversamplingConfiguration().offlineFactor = 8;
    processor.setNonRealtime (true);
    EXPECT_EQ (processor.prepares, prepares + 1);
    EXPECT_EQ (processor.getOversamplingManager<float>().factor, 8);

    processor.setNonRealtime (true);
    EXPECT_EQ (processor.prepares, prepares + 1) << "the same value again does nothing";
}
} // namespace
