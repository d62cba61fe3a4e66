/*
 * Checks the wrapper that sits between an audio device and another callback, metering the outputs,
 * reporting channel count changes and optionally playing a test tone. Blocks are mostly handed to
 * it directly after a start with an offline device, which sets the rate and block size its decay
 * depends on. The audio call updates levels and counts; the wrapper's timer then compares the
 * counts, notifies listeners and feeds the meter, so those tests run the message loop or call the
 * timer callback themselves.
 */
#include "support/AllocationCounter.h"
#include "OfflineAudioDevice.h"

#include "hosting/AudioIODeviceCallbackDetectorWrapper.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace plakoris::test;
using Wrapper = VxLib::AudioIODeviceCallbackDetectorWrapper;

namespace
{
/** The wrapped callback: fills every output with a constant of its choice. */
struct FillingCallback : public juce::AudioIODeviceCallback
{
    // Odd outputs get the negated level, so a meter that ignored the sign would read them wrongly.
    // Null outputs are skipped, as the wrapper may be given some.
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        ++blocks;

        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::FloatVectorOperations::fill (outputs[i], level * (i % 2 == 0 ? 1.0f : -1.0f), numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override {}

    float level = 0.0f;
    int blocks = 0, starts = 0;
};

/** Output and input channel memory for blocks handed to the wrapper by hand. */
struct Channels
{
    // The pointer lists refer to the memory of the sample vectors, which must not be resized
    // afterwards. A test may set single pointers to null to imitate inactive channels.
    Channels (int numInputs, int numOutputs, int numSamples)
        : inputData ((size_t) numInputs, std::vector<float> ((size_t) numSamples, 0.3f)),
          outputData ((size_t) numOutputs, std::vector<float> ((size_t) numSamples, 0.0f)),
          samples (numSamples)
    {
        for (auto& channel : inputData)
            inputs.push_back (channel.data());

        for (auto& channel : outputData)
            outputs.push_back (channel.data());
    }

    void run (Wrapper& wrapper) { wrapper.audioDeviceIOCallbackWithContext (inputs.data(), (int) inputs.size(), outputs.data(), (int) outputs.size(), samples, {}); }

    std::vector<std::vector<float>> inputData, outputData;
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    int samples;
};

/** An offline device opened with the rate and block size, to start the wrapper with. */
void startWith (Wrapper& wrapper, double sampleRate, int blockSize)
{
    // Lives only for this call, so the wrapper has to take the rate and block size from it here;
    // the blocks that follow run without the device.
    OfflineAudioDevice device;
    juce::BigInteger two;
    two.setRange (0, 2, true);
    device.open (two, two, sampleRate, blockSize);
    wrapper.audioDeviceAboutToStart (&device);
}

struct RateAndBlock
{
    double sampleRate;
    int blockSize;
};

class DeviceWrapperMeters : public ::testing::TestWithParam<RateAndBlock>
{
};
} // namespace

TEST_P (DeviceWrapperMeters, DecayFactorsFollowTheBlockDuration)
{
    const auto [rate, block] = GetParam();
    FillingCallback inner;
    Wrapper wrapper (&inner);
    startWith (wrapper, rate, block);

    EXPECT_EQ (inner.starts, 1);
    // For 480 samples at 48000 Hz a block lasts 0.01 s, giving 2^-0.03 = 0.979 for the peak and
    // 2^-0.01 = 0.993 for the hold. The hold time is two seconds, here 96000 samples.
    EXPECT_FLOAT_EQ (wrapper.getPeakDecay(), (float) std::pow (2.0, -3.0 * block / rate));
    EXPECT_FLOAT_EQ (wrapper.getHoldDecay(), (float) std::pow (2.0, -(double) block / rate));
    EXPECT_EQ (wrapper.getHoldSamples(), 2 * (int) rate);

    // Per second: the peak falls by 18.06 dB, the held peak (once released) by 6.02 dB.
    const auto blocksPerSecond = rate / block;
    // Raising the factor to the number of blocks per second cancels the block size and leaves
    // 2^-3, so the meter falls equally fast with any device setting.
    EXPECT_NEAR (20.0 * std::log10 (std::pow (wrapper.getPeakDecay(), blocksPerSecond)), -18.06, 0.01);
    EXPECT_NEAR (20.0 * std::log10 (std::pow (wrapper.getHoldDecay(), blocksPerSecond)), -6.02, 0.01);
}

TEST_P (DeviceWrapperMeters, PeakDecaysAtOnceAndHoldAfterItsTime)
{
    const auto [rate, block] = GetParam();
    FillingCallback inner;
    Wrapper wrapper (&inner);
    startWith (wrapper, rate, block);
    Channels channels (2, 2, block);

    inner.level = 1.0f;
    channels.run (wrapper);
    EXPECT_EQ (wrapper.getPeakLevel (0), 1.0f);
    // Channel 1 was filled with -1, so the level is taken from the absolute value.
    EXPECT_EQ (wrapper.getHoldLevel (1), 1.0f);

    inner.level = 0.0f;
    channels.run (wrapper);
    EXPECT_FLOAT_EQ (wrapper.getPeakLevel (0), wrapper.getPeakDecay());

    // The hold stays until holdSamples of silence have passed, then falls once per block.
    int silence = block;
    float expectedHold = 1.0f;

    // Runs to six seconds of silence: two of holding and about four of falling, which brings the
    // hold to about 2^-4 = 0.06.
    while (silence < 3 * wrapper.getHoldSamples())
    {
        channels.run (wrapper);
        silence += block;

        // The block that reaches the hold time already decays. With 480 samples at 48000 Hz that
        // is silent block 200, since 200 * 480 = 96000.
        if (silence >= wrapper.getHoldSamples())
            expectedHold *= wrapper.getHoldDecay();

        ASSERT_FLOAT_EQ (wrapper.getHoldLevel (1), expectedHold) << "after " << silence << " samples";
    }

    EXPECT_LT (wrapper.getHoldLevel (1), 0.5f);
}

// Except for the first pair, the hold time is not a whole number of blocks, so the release falls
// inside a block. Seven samples also tests a tiny, odd block size.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, DeviceWrapperMeters,
                          ::testing::Values (RateAndBlock { 48000.0, 480 }, RateAndBlock { 44100.0, 64 },
                                             RateAndBlock { 96000.0, 1024 }, RateAndBlock { 48000.0, 7 }));

TEST (DeviceWrapper, MetersPackedNonNullOutputsUpTo200)
{
    struct Case
    {
        int numOutputs;
        std::vector<int> nullOutputs;
        int expectedMetered;
    };

    // Null outputs take no meter slot: with 0 and 3 missing out of six, the other four fill slots
    // 0 to 3. Of 256 outputs only the first 200 slots exist.
    for (const auto& c : { Case { 2, {}, 2 }, Case { 6, { 0, 3 }, 4 }, Case { 256, {}, 200 }, Case { 0, {}, 0 } })
    {
        FillingCallback inner;
        inner.level = 0.5f;
        Wrapper wrapper (&inner);
        startWith (wrapper, 48000.0, 64);
        Channels channels (3, c.numOutputs, 64);

        for (auto index : c.nullOutputs)
            channels.outputs[(size_t) index] = nullptr;

        // One of the three inputs is missing, so two count as active.
        channels.inputs[1] = nullptr;
        channels.run (wrapper);

        EXPECT_EQ (wrapper.getActiveOutputChannels(), c.expectedMetered);
        EXPECT_EQ (wrapper.getActiveInputChannels(), 2);

        for (int k = 0; k < c.expectedMetered; ++k)
            ASSERT_EQ (wrapper.getPeakLevel (k), 0.5f) << k;
    }
}

TEST (DeviceWrapper, ReportsChannelCountChangesOncePerChange)
{
    FillingCallback inner;
    Wrapper wrapper (&inner);
    startWith (wrapper, 48000.0, 64);

    int changeMessages = 0;
    struct Counter : public juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (changeMessages);
    wrapper.addChangeListener (&counter);

    // No block has run yet, so a timer tick alone must not report a change.
    ASSERT_TRUE (runMessageLoopForTimerTicks (Wrapper::timerIntervalMs));
    EXPECT_EQ (changeMessages, 0);

    Channels stereo (2, 2, 64);
    stereo.run (wrapper);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return changeMessages == 1; }));

    stereo.run (wrapper);
    ASSERT_TRUE (runMessageLoopForTimerTicks (Wrapper::timerIntervalMs));
    EXPECT_EQ (changeMessages, 1);

    // Input and output counts change together, and that must give one message, not two.
    Channels eight (8, 8, 64);
    eight.run (wrapper);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return changeMessages == 2; }));

    // The listener is destroyed before the wrapper, so it has to be removed first.
    wrapper.removeChangeListener (&counter);
}

TEST (DeviceWrapper, FeedsTheMeterWhileItLives)
{
    FillingCallback inner;
    inner.level = 0.25f;
    Wrapper wrapper (&inner);
    startWith (wrapper, 48000.0, 64);

    int feeds = 0, lastChannels = -1;
    float lastPeak = 0.0f;
    auto meter = std::make_unique<juce::Component>();
    wrapper.setMeter (meter.get(), [&] (juce::Component&, int numChannels, const float* peaks, const float*)
    {
        ++feeds;
        lastChannels = numChannels;
        lastPeak = numChannels > 0 ? peaks[numChannels - 1] : 0.0f;
    });

    Channels channels (2, 3, 64);
    channels.run (wrapper);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return lastChannels == 3; }));
    EXPECT_EQ (lastPeak, 0.25f);

    // A deleted meter is no longer fed, but the counts are still compared and reported.
    meter.reset();
    const auto feedsBefore = feeds;
    bool reported = false;
    struct Flag : public juce::ChangeListener
    {
        explicit Flag (bool& f) : flag (f) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { flag = true; }
        bool& flag;
    } flag (reported);
    wrapper.addChangeListener (&flag);

    // Going from three outputs to one gives the timer a change to report, which proves that it
    // still runs without a meter.
    Channels mono (1, 1, 64);
    mono.run (wrapper);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return reported; }));
    EXPECT_EQ (feeds, feedsBefore);
    wrapper.removeChangeListener (&flag);
}

TEST (DeviceWrapper, TestToneReplacesTheOutputUntilSwitchedOff)
{
    const double rate = 48000.0;
    FillingCallback inner;
    inner.level = 0.1f;
    Wrapper wrapper (&inner);
    startWith (wrapper, rate, 100);

    // A 1000 Hz period is 48 samples at this rate, so blocks of 100 end in mid-period. The tone
    // matches the sine below only if its phase carries on from block to block: block 1 starts 4
    // samples into the third period.
    Channels channels (2, 4, 100);
    channels.run (wrapper);
    const auto peakBeforeTone = wrapper.getPeakLevel (0);
    ASSERT_EQ (inner.blocks, 1);

    wrapper.setMode (Wrapper::Mode::testTone);

    for (int block = 0; block < 5; ++block)
    {
        {
            // Scoped tightly, so that only the wrapper's own work is counted.
            ScopedAllocationCounter counter;
            channels.run (wrapper);
            ASSERT_EQ (counter.getCount(), 0);
        }

        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 100; ++i)
                ASSERT_NEAR (channels.outputData[(size_t) ch][(size_t) i],
                             0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (block * 100 + i) / rate), 1.0e-5);
    }

    // The inner callback was not called during the tone, and the meters stood still: they neither
    // picked up the tone's 0.5 nor decayed.
    EXPECT_EQ (inner.blocks, 1);
    EXPECT_EQ (wrapper.getPeakLevel (0), peakBeforeTone);

    wrapper.setMode (Wrapper::Mode::passThrough);
    channels.run (wrapper);
    EXPECT_EQ (inner.blocks, 2);
    EXPECT_EQ (channels.outputData[0][50], 0.1f);
}

TEST (DeviceWrapper, PassThroughAllocatesNothing)
{
    FillingCallback inner;
    inner.level = 0.2f;
    Wrapper wrapper (&inner);
    startWith (wrapper, 48000.0, 256);
    Channels channels (8, 8, 256);
    // The first block runs before counting begins, so only steady running is measured.
    channels.run (wrapper);

    ScopedAllocationCounter counter;

    for (int i = 0; i < 10; ++i)
        channels.run (wrapper);

    EXPECT_EQ (counter.getCount(), 0);
}

TEST (DeviceWrapper, LevelsFallToSilenceWhenTheDeviceStops)
{
    OfflineDeviceManager devices;
    ASSERT_TRUE (devices.openDevice (2, 2, 48000.0, 512));
    FillingCallback inner;
    inner.level = 0.5f;
    Wrapper wrapper (&inner);

    int channelsFed = -1;
    float loudestFed = -1.0f;
    juce::Component meter;
    wrapper.setMeter (&meter, [&] (juce::Component&, int numChannels, const float* peaks, const float* holds)
    {
        channelsFed = numChannels;
        loudestFed = 0.0f;

        for (int i = 0; i < numChannels; ++i)
            loudestFed = juce::jmax (loudestFed, peaks[i], holds[i]);
    });

    devices.addAudioCallback (&wrapper);
    ASSERT_TRUE (devices.getDevice()->renderBlock());
    // Called directly, so the feed can be checked without waiting for the timer.
    wrapper.timerCallback();
    ASSERT_EQ (channelsFed, 2);
    ASSERT_EQ (loudestFed, 0.5f);

    // The device manager tells the wrapper that the device has stopped.
    devices.closeAudioDevice();

    // No further block has run, so the zeros come from the stop itself; the hold alone would
    // otherwise have stayed for two seconds.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (wrapper.getPeakLevel (ch), 0.0f) << ch;
        EXPECT_EQ (wrapper.getHoldLevel (ch), 0.0f) << ch;
    }

    wrapper.timerCallback();
    EXPECT_EQ (loudestFed, 0.0f);
    // The device manager outlives the wrapper, so it must let go of the callback before the
    // wrapper is destroyed.
    devices.removeAudioCallback (&wrapper);
}
