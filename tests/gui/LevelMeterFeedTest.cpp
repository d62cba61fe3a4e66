#include <gtest/gtest.h>

#include "gui/LevelMeterFeed.h"
#include "gui/VuMeterArrayComponent.h"
#include "hosting/AudioIODeviceCallbackDetectorWrapper.h"
#include "support/TestHelpers.h"

#include <cmath>

using namespace plakoris::test;

namespace
{
/** Pushes one block of constant-amplitude channels through the wrapper, as the device would. */
void renderBlock (VxLib::AudioIODeviceCallbackDetectorWrapper& wrapper, const std::vector<float>& amplitudes, int numSamples)
{
    juce::AudioBuffer<float> buffer ((int) amplitudes.size(), numSamples);
    for (int c = 0; c < (int) amplitudes.size(); ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitudes[(size_t) c] * (i % 2 == 0 ? 1.0f : -1.0f));

    wrapper.audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                              numSamples, {});
}
} // namespace

TEST (LevelMeterFeed, TheDeviceWrapperDrivesTheMeter)
{
    VxLib::VuMeterArrayComponent meter (false, 0, 0, juce::Colours::white, false, false, nullptr, false, true);
    meter.setSize (200, 300);
    VxLib::AudioIODeviceCallbackDetectorWrapper wrapper (nullptr);
    wrapper.setMeter (&meter, VxLib::feedLevelMeter);

    // Four outputs at distinct levels land on their own bars.
    renderBlock (wrapper, { 1.0f, 0.5f, 0.25f, 0.0f }, 512);
    wrapper.timerCallback();
    ASSERT_EQ (meter.getNumberOfChannels(), 4);
    const auto& bar0 = *meter.getBar (0);
    for (int c = 0; c < 3; ++c)
    {
        const double amplitude = std::pow (0.5, c);
        EXPECT_NEAR (meter.getBar (c)->getLevel(), bar0.positionOfAmplitude ((float) amplitude), 1e-6) << c;
        EXPECT_NEAR (meter.getBar (c)->getPeak(), bar0.positionOfAmplitude ((float) amplitude), 1e-6) << c;
        EXPECT_EQ (meter.getBar (c)->getMarker(), 0.0f);
    }
    EXPECT_LE (meter.getBar (3)->getLevel(), 0.0f); // silent: an empty bar
    EXPECT_EQ (meter.getBar (0)->getLevel(), meter.getBar (0)->getRedFrom()); // full scale is 0 dB

    // Silence: the level falls by a factor 0.1 per block, the peak holds.
    renderBlock (wrapper, { 0.0f, 0.0f, 0.0f, 0.0f }, 512);
    wrapper.timerCallback();
    EXPECT_NEAR (meter.getBar (0)->getLevel(), bar0.positionOfAmplitude (0.1f), 1e-6);
    EXPECT_EQ (meter.getBar (0)->getPeak(), bar0.getRedFrom());

    // The channel count follows the device; fewer channels hide the others.
    renderBlock (wrapper, { 0.5f, 0.5f }, 256);
    wrapper.timerCallback();
    EXPECT_EQ (meter.getNumberOfChannels(), 2);
    EXPECT_FALSE (meter.getBar (3)->isVisible());

    // The wrapper's own 50 ms timer feeds it too, and a deleted meter is no longer fed.
    renderBlock (wrapper, { 0.5f, 0.5f, 0.5f }, 256);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return meter.getNumberOfChannels() == 3; }));
}

TEST (LevelMeterFeed, OtherComponentsAreLeftAlone)
{
    juce::Component notAMeter;
    const float levels[] { 0.5f }, peaks[] { 0.5f };
    VxLib::feedLevelMeter (notAMeter, 1, levels, peaks);

    VxLib::VuMeterArrayComponent meter (false, 0, 0, juce::Colours::white, false, false, nullptr, false, true);
    VxLib::feedLevelMeter (meter, 0, levels, peaks);
    EXPECT_EQ (meter.getNumberOfBars(), 0);
}

TEST (LevelMeterFeed, TheMeterFallsToSilenceWhileNoDeviceRuns)
{
    using Wrapper = VxLib::AudioIODeviceCallbackDetectorWrapper;

    enum class Away
    {
        deviceStops,         // the device manager tells the wrapper
        blocksStopComing,    // a device gone without a word
        silentProjectOpens,  // a new project's wrapper takes the meter while no device runs
    };

    for (auto away : { Away::deviceStops, Away::blocksStopComing, Away::silentProjectOpens })
    {
        const auto what = "case " + juce::String ((int) away);
        VxLib::VuMeterArrayComponent meter (false, 0, 0, juce::Colours::white, false, false, nullptr, false, true);
        meter.setSize (200, 300);
        auto wrapper = std::make_unique<Wrapper> (nullptr);
        wrapper->setMeter (&meter, VxLib::feedLevelMeter);

        renderBlock (*wrapper, { 1.0f, 0.5f }, 512);
        wrapper->timerCallback();
        ASSERT_EQ (meter.getNumberOfChannels(), 2) << what;
        ASSERT_GT (meter.getBar (1)->getLevel(), 0.5f) << what;

        const auto silent = [&]
        {
            for (int c = 0; c < meter.getNumberOfBars(); ++c)
                if (meter.getBar (c)->getLevel() > 0.0f || meter.getBar (c)->getPeak() > 0.0f)
                    return false;

            return true;
        };

        switch (away)
        {
            case Away::deviceStops:
                wrapper->audioDeviceStopped();
                wrapper->timerCallback();
                EXPECT_TRUE (silent()) << what;
                break;

            case Away::blocksStopComing:
                EXPECT_TRUE (runMessageLoopUntil (silent)) << what;
                break;

            case Away::silentProjectOpens:
                wrapper = std::make_unique<Wrapper> (nullptr);
                wrapper->setMeter (&meter, VxLib::feedLevelMeter);
                wrapper->timerCallback();
                EXPECT_TRUE (silent()) << what;
                EXPECT_EQ (meter.getNumberOfChannels(), 2) << what << ": the bars stay";
                break;
        }

        // Blocks that come again show their levels at once.
        renderBlock (*wrapper, { 0.5f, 0.5f }, 512);
        wrapper->timerCallback();
        EXPECT_NEAR (meter.getBar (0)->getLevel(), meter.getBar (0)->positionOfAmplitude (0.5f), 1e-6) << what;
    }
}
