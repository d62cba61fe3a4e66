// A performance through every path the audio thread runs: the offline device's callback,
// the device wrapper, the project's graph with the player, the pool's voices, and the
// equalizer (the maker's processor base) inserted halfway. Built with RealtimeSanitizer
// (scripts/build.sh rtsan) any allocation, blocking lock or blocking call inside a marked
// audio-thread function ends the program with a report; in the other builds the same
// performance runs under their sanitizers.
#include "SoakRun.h"

#include "OfflineAudioDevice.h"
#include "equalizer/EqualizerProcessorType.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "model/Project.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plakoris::soak;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
/** Puts the equalizer between the player and the audio output. */
bool insertEqualizer (SoakRun& run)
{
    auto& document = run.project().getPluginHostDocument();
    auto& pluginGraph = document.getPluginGraph();
    auto& graph = pluginGraph.graph;
    const auto description = VxLib::VLMAudioPluginFormat::makeDescription ("Tovenna Equalizer", "VLM_Equalizer_Plugin_Internal");
    const auto equalizer = pluginGraph.addPlugin (description, { 0.5, 0.5 });

    if (! plakoris::test::runMessageLoopUntil ([&] { return graph.getNodeForId (equalizer) != nullptr; }, 10000))
        return false;

    const NodeID player { VxLib::PluginHostDocument::playerNodeId }, output { VxLib::PluginHostDocument::audioOutputNodeId };
    bool connected = true;

    for (int c = 0; c < 2; ++c)
    {
        graph.removeConnection ({ { player, c }, { output, c } });
        connected = graph.addConnection ({ { player, c }, { equalizer, c } }) && connected;
        connected = graph.addConnection ({ { equalizer, c }, { output, c } }) && connected;
    }

    return connected;
}
} // namespace

TEST (RealtimePerformance, KeysNotesEditsSavesUndoAndAnInsertedPlugInRunWithoutBlockingTheAudioThread)
{
    plakoris::test::TemporaryFolder folder;
    plakoris::test::OfflineDeviceManager devices;
    ASSERT_TRUE (devices.openDevice (2, 2, 48000.0, 512));

    SoakSettings settings;
    settings.audioSeconds = 40.0;
    settings.fileSeconds = 10.0;
    settings.numFiles = 4;
    settings.cacheBudgetBytes = 4u << 20;
    settings.saveEverySeconds = 10.0;
    settings.folder = folder.get();
    settings.devices = &devices;
    float loudest = 0.0f;
    settings.renderDeviceBlock = [&devices, &loudest]
    {
        if (! devices.getDevice()->renderBlock())
            return false;

        for (const auto& channel : devices.getDevice()->getLastOutputs())
            for (const auto sample : channel)
                loudest = juce::jmax (loudest, std::abs (sample));

        return true;
    };
    settings.addFormats = [] (VxLib::PluginHostEnvironment& environment)
    {
        auto format = std::make_unique<VxLib::VLMAudioPluginFormat>();
        format->addProcessorType (VxLib::makeEqualizerProcessorType());
        environment.addFormat (std::move (format));
    };

    bool inserted = false;
    settings.halfway = [&inserted] (SoakRun& run) { inserted = insertEqualizer (run); };

    SoakReport report;
    {
        SoakRun run (settings);
        ASSERT_TRUE (run.prepare());
        report = run.run();
        EXPECT_EQ (run.project().getPluginHostDocument().getPluginGraph().graph.getNumNodes(), 5);
    }

    EXPECT_TRUE (inserted);
    EXPECT_GT (loudest, 0.05f) << "the items reach the device";
    EXPECT_EQ (report.voicesLeftAtEnd, 0);
    EXPECT_GE (report.saves, 3);
    EXPECT_EQ (report.failedSaves, 0);

    for (const auto& [count, what] : { std::pair { report.keyPresses, "key presses" }, { report.noteOns, "note-ons" },
                                       { report.queueSteps, "queue steps" }, { report.liveEdits, "live edits" },
                                       { report.mappingEdits, "mapping edits" }, { report.undos, "undos" } })
        EXPECT_GT (count, 0) << what;

    devices.closeAudioDevice();
}
