// Restoring a stored plug-in host graph into a document whose graph renders, at a size and
// at twice that size, in turns in the same run: shadow connections between nodes the graph
// lacks, and connections between two 256-channel summing nodes. Restoring holds the
// project lock, which keeps the player silent, so the time must grow with the size of the
// graph, never with its square. Counter "2x/1x": how many times longer the larger restore
// takes (goal: at most 3; 2 is linear; judged in an optimised build by
// PlakorisBench::judgeTwiceTheSize). Both restores are checked whole before timing.

#include "BenchMain.h"

#include "hosting/StoredGraphTrees.h"

#include "hosting/PluginHostDocument.h"
#include "hosting/PluginHostEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
namespace graphs = plakoris::test::storedgraphs;

struct Case
{
    juce::ValueTree (*make) (int);
    int size;
    size_t shadowsPerUnit, connectionsPerUnit;   // at the case's size
};

const Case cases[] {
    { graphs::shadowsOnly, 12000, 12000, 0 },
    { graphs::legalConnections, 1024, 0, 1024 },
};

void BM_RestoreTwiceTheGraph (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto& c = cases[state.range (0)];

    VxLib::PluginHostEnvironment environment (nullptr, nullptr, nullptr);
    environment.addFormat (std::make_unique<VxLib::VLMAudioPluginFormat>());
    VxLib::PluginHostDocument document (environment, nullptr, false);
    document.getPluginGraph().onCreationError = [] (const juce::String&) {};
    auto& graph = document.getPluginGraph().graph;
    graph.setPlayConfigDetails (2, 2, 48000.0, 512);
    graph.prepareToPlay (48000.0, 512);

    const auto smaller = c.make (c.size);
    const auto larger = c.make (2 * c.size);

    for (const int factor : { 1, 2 })
    {
        document.restoreFromValueTree ((factor == 1 ? smaller : larger).createCopy());

        if (document.getShadowConnections().size() != factor * c.shadowsPerUnit
            || graph.getConnections().size() != factor * c.connectionsPerUnit)
        {
            state.SkipWithError ("the stored graph did not come back whole");
            graph.releaseResources();
            return;
        }
    }

    const auto times = PlakorisBench::timeWorkAndPeer (
        state,
        [&] { document.restoreFromValueTree (larger.createCopy()); },
        [&] { document.restoreFromValueTree (smaller.createCopy()); });

    state.counters["1x_us"] = times.peerMicroseconds();
    state.counters["2x_us"] = times.workMicroseconds();
    state.SetLabel (state.range (0) == 0 ? "12000 and 24000 shadow connections" : "1024 and 2048 connections of a running graph");
    PlakorisBench::judgeTwiceTheSize (state, times);
    graph.releaseResources();
}
} // namespace

BENCHMARK (BM_RestoreTwiceTheGraph)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Iterations (10);
