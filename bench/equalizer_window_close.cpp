// An equalizer in a project's plug-in graph with the heaviest analysis running ("Analog Band
// Analyzer", 32 bands per octave, "High - Slow Response", 8 channels fed in real time) while
// a block is analysed: the message thread's longest stall (each call on it and each turn of
// the message loop) from the close of its window (its close button, with the analyser
// shown) until the window and its editor are gone, and from the removal of the equalizer
// from the graph (its analysis started, no window) until the equalizer is deleted. A stall
// is the message thread's own time (PlakorisBench::threadOwnSeconds: running, or waiting
// for a lock, another thread or the X server, but not the time a loaded machine keeps it
// from running). Beside them, the idle loop's longest stall is measured in the same run
// before each close and each removal; the floor is the median of those. Goal: the median
// over the repeats of the longest stall of a close, and of a removal, each at most 10 ms
// beyond that floor (goal_met 1), so that one repeat disturbed by the machine moves
// neither side; judged in an optimised build (PlakorisBench::judgeGoal). Each repeat's
// figures are printed.
//
// The program's allocator setting (MemoryAllocatorSetting) is made first, as the program
// makes it at start-up: "allocator_set" says whether it took.
//
// Needs a display: without one the run is skipped.

#include "BenchMain.h"
#include "HeaviestAnalysis.h"

#include "equalizer/EqualizerPlugin.h"
#include "equalizer/EqualizerProcessorType.h"
#include "foundation/DeletionBroadcaster.h"
#include "foundation/MemoryAllocatorSetting.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/PluginHostEnvironment.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "hosting/views/PluginWindow.h"
#include "hosting/views/PluginWindows.h"
#include "support/TestHelpers.h"
#include "support/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using NodeID = juce::AudioProcessorGraph::NodeID;

constexpr double sampleRate = 48000.0;
constexpr int channels = 8;
constexpr double goalBeyondIdleMs = 10.0;

/** The message thread's own milliseconds since a start (PlakorisBench::threadOwnSeconds). */
struct OwnTime
{
    double sinceMs() const { return (PlakorisBench::threadOwnSeconds() - start) * 1000.0; }

    double start = PlakorisBench::threadOwnSeconds();
};

/** The message thread's longest stall, in its own time: each timed call and each turn of
    the loop. */
struct StallMeter
{
    void call (const std::function<void()>& work)
    {
        const OwnTime time;
        work();
        PlakorisBench::forcedDelay();
        longestCall = std::max (longestCall, time.sinceMs());
        longest = std::max (longest, longestCall);
    }

    /** Turns the loop (1 ms at a time) until done or the bound; false at the bound. The
        analyser and its builder run below normal priority: on a loaded machine they may
        take long to start. */
    bool runLoopUntil (const std::function<bool()>& done, int boundMs = plakoris::test::hangBoundMs)
    {
        const auto bound = Clock::now() + std::chrono::milliseconds (boundMs);

        while (Clock::now() < bound)
        {
            if (done())
                return true;

            const OwnTime time;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            longest = std::max (longest, time.sinceMs() - 1.0);
        }

        return done();
    }

    void runLoopFor (int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
        runLoopUntil ([&] { return Clock::now() >= end; }, milliseconds + 1000);
    }

    /** The longest stall since the last call, which starts a new stretch. */
    double takeLongest()
    {
        const auto figure = longest;
        longest = longestCall = 0.0;
        return figure;
    }

    double longest = 0.0, longestCall = 0.0;
};

/** A project's graph with the maker's format; equalizers come and go in it. */
struct Project
{
    Project()
    {
        auto format = std::make_unique<VxLib::VLMAudioPluginFormat>();
        format->addProcessorType (VxLib::makeEqualizerProcessorType());
        environment.addFormat (std::move (format));
        document.getPluginGraph().onCreationError = [] (const juce::String&) {};
        graph().setPlayConfigDetails (2, 2, sampleRate, 512);
        graph().prepareToPlay (sampleRate, 512);
    }

    ~Project()
    {
        windows.deleteWindowsOf (document.getPluginGraph());
        graph().releaseResources();
    }

    juce::AudioProcessorGraph& graph() { return document.getPluginGraph().graph; }

    VxLib::PluginHostEnvironment environment { nullptr, nullptr, nullptr };
    VxLib::PluginHostDocument document { environment, nullptr, false };
    PluginWindows windows;
};

/** One equalizer node whose analyser gets eight channels every 10 ms from a stand-in of the
    audio thread while the node is in the graph. */
class FedEqualizer
{
public:
    FedEqualizer (Project& p, StallMeter& meter) : project (p)
    {
        nodeId = project.document.getPluginGraph().addPlugin (VxLib::VLMAudioPluginFormat::makeDescription ("Tovenna Equalizer"),
                                                              { 0.5, 0.5 });

        if (! meter.runLoopUntil ([&] { return node() != nullptr; }))
            return;

        auto* wrapper = dynamic_cast<VxLib::VLMAudioPluginWrapper*> (node()->getProcessor());
        equalizer = &dynamic_cast<VxLib::EqualizerPlugin&> (wrapper->getInnerProcessor());
        PlakorisBench::applyHeaviestAnalysis (equalizer->getAnalyzerConfiguration(), channels);
        equalizer->getAnalyzerThread().setSampleRate (sampleRate);
        auto* thread = &equalizer->getAnalyzerThread();

        audio = std::thread ([this, thread] {
            std::mt19937 engine (3);
            std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
            juce::AudioBuffer<float> block (channels, 480);
            auto next = Clock::now();

            while (! stop)
            {
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        block.setSample (c, i, noise (engine));

                thread->writeFromAudioThread (juce::dsp::AudioBlock<const float> (block));
                next += std::chrono::milliseconds (10);
                std::this_thread::sleep_until (next);
            }
        });
    }

    ~FedEqualizer() { stopFeeding(); }

    /** As the graph's audio thread stops calling a node that is removed. */
    void stopFeeding()
    {
        stop = true;

        if (audio.joinable())
            audio.join();
    }

    juce::AudioProcessorGraph::Node* node() { return project.graph().getNodeForId (nodeId); }

    Project& project;
    NodeID nodeId;
    VxLib::EqualizerPlugin* equalizer = nullptr;

private:
    std::atomic<bool> stop { false };
    std::thread audio;
};

/** Until the analysis runs with its newest build and is inside a block. */
bool analysingInsideABlock (VxLib::SpectrumAnalyzerThread& thread, StallMeter& meter)
{
    return meter.runLoopUntil ([&] { return thread.isAnalysing() && thread.isLatestBuildInUse() && thread.isInsideBlock(); });
}

void BM_MessageThreadStallsWhileTheEqualizerWindowClosesAndTheEqualizerGoes (benchmark::State& state)
{
    const bool allocatorSet = VxLib::MemoryAllocatorSetting::applyAtStartUp();
    plakoris::test::prepareVirtualDisplay();
    const juce::ScopedJuceInitialiser_GUI gui;

    if (std::getenv ("DISPLAY") == nullptr || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        PlakorisBench::skipRun (state, "no display");
        return;
    }

    Project project;
    StallMeter setUp, idle, closing, removing;
    std::vector<double> idleStalls, closeStalls, removalStalls, closeCalls, removalCalls;
    int closes = 0, removals = 0;

    for (auto _ : state)
    {
        FedEqualizer fed (project, setUp);

        if (fed.equalizer == nullptr)
        {
            state.SkipWithError ("the equalizer did not arrive");
            break;
        }

        auto& thread = fed.equalizer->getAnalyzerThread();
        auto& pluginGraph = project.document.getPluginGraph();

        // The window with the analyser shown, as a user leaves it open.
        fed.equalizer->getConfiguration().setBool (VxLib::Keys::AnalyzerInOnInGUI, true);
        auto* window = dynamic_cast<PluginWindow*> (project.windows.getOrCreateWindowFor (pluginGraph, fed.node(), PluginWindowType::Normal));

        if (window == nullptr || ! setUp.runLoopUntil ([&] { return window->isShowing(); }) || ! analysingInsideABlock (thread, setUp))
        {
            state.SkipWithError ("the window did not show the running analysis");
            break;
        }

        idle.runLoopFor (300);
        idleStalls.push_back (idle.takeLongest());
        analysingInsideABlock (thread, setUp);

        // Its close button, then until the window and its editor are gone.
        closing.call ([&] { window->closeButtonPressed(); });
        closeCalls.push_back (closing.longestCall);
        closes += closing.runLoopUntil ([&] {
            return project.windows.getNumOpenWindows (pluginGraph) == 0 && project.windows.getNumClosingWindows (pluginGraph) == 0;
        }) ? 1 : 0;
        closing.runLoopFor (300);
        closeStalls.push_back (closing.takeLongest());

        // The analysis started again without a window, then the equalizer removed.
        thread.rebuildAnalyzer();

        if (! analysingInsideABlock (thread, setUp))
        {
            state.SkipWithError ("the analysis did not run again without a window");
            break;
        }

        idle.runLoopFor (300);
        idleStalls.push_back (idle.takeLongest());
        analysingInsideABlock (thread, setUp);
        fed.stopFeeding();
        const auto id = fed.nodeId;
        VxLib::DeletionChecker equalizerAlive (*fed.equalizer);
        removing.call ([&] { project.graph().removeNode (id); });
        removalCalls.push_back (removing.longestCall);
        removals += removing.runLoopUntil ([&] { return project.graph().getNodeForId (id) == nullptr && equalizerAlive.getWatched() == nullptr; })
                        ? 1
                        : 0;
        removing.runLoopFor (300);
        removalStalls.push_back (removing.takeLongest());
    }

    if (! state.error_occurred() && (closes < (int) state.iterations() || removals < (int) state.iterations()))
        state.SkipWithError ("the window or the equalizer did not go");

    const auto longestOf = [] (const std::vector<double>& figures) { return figures.empty() ? 0.0 : *std::max_element (figures.begin(), figures.end()); };
    const double closeStall = PlakorisBench::median (closeStalls), removalStall = PlakorisBench::median (removalStalls);
    const double idleFloor = PlakorisBench::median (idleStalls);
    state.counters["close_stall_median_ms"] = closeStall;
    state.counters["removal_stall_median_ms"] = removalStall;
    state.counters["close_stall_max_ms"] = longestOf (closeStalls);
    state.counters["removal_stall_max_ms"] = longestOf (removalStalls);
    state.counters["close_call_max_ms"] = longestOf (closeCalls);
    state.counters["removal_call_max_ms"] = longestOf (removalCalls);
    state.counters["idle_loop_stall_median_ms"] = idleFloor;
    state.counters["idle_loop_stall_max_ms"] = longestOf (idleStalls);
    state.counters["allocator_set"] = allocatorSet ? 1.0 : 0.0;

    const auto listed = [] (const std::vector<double>& figures) {
        std::string text;
        for (const auto figure : figures)
            text += PlakorisBench::printed (" %.1f", figure);
        return text;
    };
    std::printf ("longest stall of each repeat (ms): close%s; removal%s; idle%s\n", listed (closeStalls).c_str(),
                 listed (removalStalls).c_str(), listed (idleStalls).c_str());

    if (state.error_occurred())
        return;

    const auto bound = idleFloor + goalBeyondIdleMs;
    PlakorisBench::judgeGoal (state, closeStall <= bound && removalStall <= bound,
                              PlakorisBench::printed ("close stall %.2f ms, removal stall %.2f ms (the medians of each repeat's longest, in the "
                                                      "message thread's own time), each <= the idle loop's %.2f ms + %.0f ms",
                                                      closeStall, removalStall, idleFloor, goalBeyondIdleMs));
}
} // namespace

BENCHMARK (BM_MessageThreadStallsWhileTheEqualizerWindowClosesAndTheEqualizerGoes)->Unit (benchmark::kMillisecond)->Iterations (5);
