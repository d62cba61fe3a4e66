/*
 * Opens a project document on a live JACK device and checks that its graph gets wired and that the
 * device wrapper reports two active inputs, two active outputs and the device's own sample rate.
 */
#include "HostingTestSupport.h"

#include "hosting/PluginHostDocument.h"
#include "support/JackServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace plakoris::test;

// The end-to-end path on a real device: the test script runs a dummy JACK server
// (JACK_DEFAULT_SERVER names it); without one the test is skipped.
TEST (JackDevice, NewProjectPlaysThroughARunningJackServer)
{
    if (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).isEmpty())
        GTEST_SKIP() << "no JACK server for this test run";

    ::setenv ("JACK_NO_START_SERVER", "1", 1);
    // The variable set above must be in place before a JACK client opens, as it keeps the library
    // from starting a server itself.
    JackDeviceManager devices;
    const auto error = devices.initialise (2, 2, nullptr, false);

    if (error.isNotEmpty() || devices.getCurrentAudioDevice() == nullptr)
        GTEST_SKIP() << "JACK server not reachable: " << error;

    const auto environment = makeTestEnvironment (8);
    VxLib::PluginHostDocument document (*environment, &devices, true);
    auto& graph = document.getPluginGraph().graph;

    // The connections are made while the message loop runs, so their number is awaited.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getConnections().size() == 5; }))
        << graph.getConnections().size();
    EXPECT_EQ (document.getShadowConnections().size(), 12u);
    EXPECT_EQ (document.getDeviceWrapper().getActiveOutputChannels(), 2);
    EXPECT_EQ (document.getDeviceWrapper().getActiveInputChannels(), 2);
    EXPECT_EQ (document.getDeviceWrapper().getSampleRate(), devices.getCurrentAudioDevice()->getCurrentSampleRate());
}
