// A performance through every path the audio thread runs: the offline device's callback,
// the device wrapper, the project's graph with the player, the pool's voices, and the
// equalizer (the maker's processor base) inserted halfway, whose fifty active bands are
// then reset to no filters and to the Default bands. Built with RealtimeSanitizer
// (scripts/build.sh rtsan) any allocation, blocking lock or blocking call inside a marked
// audio-thread function ends the program with a report; in the other builds the same
// performance runs under their sanitizers.
#include "SoakRun.h"

#include "OfflineAudioDevice.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"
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

    if (! plakoris::test::runMessageLoopUntil ([&] { return graph.getNodeForId (equalizer) != nullptr; }))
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

VxLib::EqualizerPlugin* findEqualizer (SoakRun& run)
{
    for (auto* node : run.project().getPluginHostDocument().getPluginGraph().graph.getNodes())
        if (auto* wrapper = dynamic_cast<VxLib::VLMAudioPluginWrapper*> (node->getProcessor()))
            if (auto* equalizer = dynamic_cast<VxLib::EqualizerPlugin*> (&wrapper->getInnerProcessor()))
                return equalizer;

    return nullptr;
}

/** Fifty active bands (bells and order-8 Legendre high cuts), then the reset queued as the
    settings menu queues it: a fade out, then the reset job, after which the message thread
    fades back in. Message thread. */
void resetFiftyActiveBands (VxLib::EqualizerPlugin& equalizer, bool toDefaultBands)
{
    for (int k = 0; k < VxLib::EqualizerPlugin::numBands; ++k)
    {
        auto& band = equalizer.getBand (k);
        band.setType (k % 2 == 0 ? 10 : 64);
        band.setPlainValue (VxLib::BandSlot::order, 8.0);
        band.setPlainValue (VxLib::BandSlot::frequency, 200.0 * std::pow (2.0, k / 10.0));
        band.setPlainValue (VxLib::BandSlot::gain, k % 4 == 0 ? 1.0 : -1.0);
    }

    const auto delay = (int) (equalizer.getSampleRate() * 0.05);
    equalizer.addJob (std::make_unique<VxLib::VXAudioProcessor::FadeLevelJob> (equalizer, 0.0f, 0.05f));
    equalizer.addJob (std::make_unique<VxLib::EqualizerPlugin::ResetJob> (equalizer, toDefaultBands, delay, 0.15f));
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
    VxLib::EqualizerPlugin* equalizer = nullptr;
    int blocksWithEqualizer = 0, resetsQueued = 0;
    settings.renderDeviceBlock = [&devices, &loudest, &equalizer, &blocksWithEqualizer, &resetsQueued]
    {
        // Two resets, a second apart, once the equalizer plays.
        if (equalizer != nullptr && ++blocksWithEqualizer % 100 == 0 && resetsQueued < 2)
            resetFiftyActiveBands (*equalizer, resetsQueued++ == 1);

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
    settings.halfway = [&inserted, &equalizer] (SoakRun& run)
    {
        inserted = insertEqualizer (run);
        equalizer = findEqualizer (run);
    };

    SoakReport report;
    {
        SoakRun run (settings);
        ASSERT_TRUE (run.prepare());
        report = run.run();
        ASSERT_NE (equalizer, nullptr);
        plakoris::test::runMessageLoopUntil ([&] { return equalizer->getBand (1).getParameters().type == 10; });
        EXPECT_EQ (equalizer->getBand (1).getParameters().type, 10) << "the Default reset ran last";
        EXPECT_EQ (run.project().getPluginHostDocument().getPluginGraph().graph.getNumNodes(), 5);
    }

    EXPECT_TRUE (inserted);
    EXPECT_EQ (resetsQueued, 2);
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
