// Opening a project whose one queue holds 10,000 entries, against opening the same project
// with its queue empty, in the same run: each side loads the project file through the
// project container, then has the main editor build its queue panel, as the application
// does when a project is opened. The editor is 1600 x 1000 pixels, its refresh timer
// stopped.
// Counters, each for the entries ("entries_") and the empty ("empty_") side: "panel_ms"
// and "open_ms" (thread CPU time of building the panel, and of the whole open: loading
// plus the panel), "panel_mb" and "open_mb" (the heap each keeps while the project is
// open); "panel_extra_ms", "panel_extra_mb", "open_extra_ms" and "open_extra_mb" are the
// entries side's excess over the empty side, "panel_ratio" the panels' time ratio.
// Goals: panel_extra_mb below 5 (checked in every run, a token one too: panels that make
// components for every entry keep over a gigabyte for these), open_extra_mb below 50 (the
// whole open, checked in every run as well) and panel_extra_ms below 1000 (checked in full
// runs only; the times of a token run are not judged). The whole open's time is shown
// beside them: most of it is reading the project's own data, which the panels do not add
// to.
// Before timing, the run checks that both panels show their queue (10,000 or 10 positions,
// a view of at least five rows) and the entries' items on their rows.
// A second benchmark scrolls that panel through the whole queue a view at a time.

#include "support/PlayerStack.h"
#include "model/Project.h"
#include "model/ProjectContainer.h"
#include "model/Queue.h"
#include "views/editor/MainEditor.h"
#include "views/queue/QueueComponent.h"

#include "BenchMain.h"
#include "ViewsBenchServices.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <memory>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define PLAKORIS_BENCH_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define PLAKORIS_BENCH_ASAN 1
#endif

#if defined(PLAKORIS_BENCH_ASAN)
 #include <sanitizer/allocator_interface.h>
#else
 #include <malloc.h>
#endif

namespace
{
constexpr int numEntries = 10000;
constexpr double maxPanelExtraMegabytes = 5.0, maxPanelExtraMilliseconds = 1000.0, maxOpenExtraMegabytes = 50.0;

/** Bytes the program holds on the heap now. */
double heapMegabytes()
{
#if defined(PLAKORIS_BENCH_ASAN)
    const auto bytes = (double) __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    const auto bytes = (double) info.uordblks + (double) info.hblkhd;
#endif
    return bytes / 1048576.0;
}

juce::String captionOf (int position) { return "entry " + juce::String (position); }

struct Fixture : plakoris::test::PlayerStack
{
    Fixture()
        : PlayerStack (2),
          folder (juce::File::createTempFile ("plakoris-bench-queue"))
    {
        folder.createDirectory();
        writeProject (entriesFile, numEntries);
        writeProject (emptyFile, 0);

        closeProject();
        editor = std::make_unique<MainEditor> (services, *processor, environment.get(), 2, 2, false);
        editor->stopTimer();
        editor->setSize (1600, 1000);
    }

    ~Fixture()
    {
        editor.reset();
        container.reset();
        processor.reset();
        folder.deleteRecursively();
    }

    /** A project with one queue whose positions 0..n-1 hold "Audio In Trough" items. */
    void writeProject (const juce::File& file, int n)
    {
        ProjectContainer::newProject (*projectServices, container, nullptr);
        auto& project = *container->getProject();
        const int id = project.createQueue ("Queue");

        for (int p = 0; p < n; ++p)
        {
            VxLib::PlayPlanAction action (VxLib::PlayPlanAction::AudioInAction);
            action.textDesc = captionOf (p);
            project.getKeyMapping().setActionForTrigger (VxLib::Trigger::forQueueItem (id, p), action, juce::Colours::orange);
        }

        project.updateQueueSize (id);
        ok = ok && container->saveDocument (file).wasOk();
    }

    /** The cost of one step of opening: thread CPU time and the heap it keeps. */
    struct Cost
    {
        double seconds = 0.0, megabytes = 0.0;
    };

    template <typename Step>
    static void measure (Cost& cost, Step&& step)
    {
        const double heapBefore = heapMegabytes();
        const double start = PlakorisBench::threadCpuSeconds();
        step();
        cost.seconds += PlakorisBench::threadCpuSeconds() - start;
        cost.megabytes += heapMegabytes() - heapBefore;
    }

    /** Opens the project file and has the editor show its queues, adding the cost of
        loading and of building the panels. */
    bool open (const juce::File& file, Cost& load, Cost& panels)
    {
        bool loaded = false;
        measure (load, [&] { loaded = container->loadDocument (file).wasOk(); });
        services.project = container->getProject();
        measure (panels, [&] { editor->rebuildQueueArea(); });
        return loaded;
    }

    /** Back to a new project without queues, its panels gone. */
    void closeProject()
    {
        ProjectContainer::newProject (*projectServices, container, nullptr);
        services.project = container->getProject();

        if (editor != nullptr)
            editor->rebuildQueueArea();
    }

    /** Whether the editor shows one queue of `positions` positions with the items of the
        rows in view. */
    bool showsQueue (int positions)
    {
        auto* panel = dynamic_cast<QueueComponent*> (editor->topComponent->queuePanels[0]);

        if (editor->topComponent->queuePanels.size() != 1 || panel == nullptr)
            return false;

        auto& list = panel->getContentList();
        const auto& entries = panel->getEntries();
        const int shownPositions = juce::jmin (positions, VxLib::Trigger::maxQueuePosition + 1);
        bool right = list.getContentHeight() == shownPositions * QueueComponent::QueueContentList::entryHeight
                     && entries.size() >= 5 && panel->getViewport().getViewHeight() >= 200;

        for (auto* entry : entries)
        {
            const int p = entry->getTrigger().getQueuePosition();
            right = right && entry->getCaption() == (p < numEntries && positions > 10 ? captionOf (p) : juce::String());
        }

        return right;
    }

    juce::File folder;
    juce::File entriesFile { folder.getChildFile ("entries.plakor") }, emptyFile { folder.getChildFile ("empty.plakor") };
    bool ok = true;
    ViewsBenchServices services;
    std::unique_ptr<MainEditor> editor;
};

void BM_OpenQueueOfTenThousandEntries (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Fixture fixture;

    if (! fixture.ok)
    {
        state.SkipWithError ("the project files could not be written");
        return;
    }

    Fixture::Cost entriesLoad, entriesPanel, emptyLoad, emptyPanel;
    int runs = 0;

    for (auto _ : state)
    {
        fixture.closeProject();

        if (! fixture.open (fixture.entriesFile, entriesLoad, entriesPanel) || ! fixture.showsQueue (numEntries + 10))
        {
            state.SkipWithError ("the panel does not show the queue of 10,000 entries");
            break;
        }

        fixture.closeProject();

        if (! fixture.open (fixture.emptyFile, emptyLoad, emptyPanel) || ! fixture.showsQueue (10))
        {
            state.SkipWithError ("the panel does not show the empty queue");
            break;
        }

        ++runs;
    }

    fixture.closeProject();

    if (runs == 0)
        return;

    const auto ms = [runs] (const Fixture::Cost& c) { return c.seconds / runs * 1000.0; };
    const auto mb = [runs] (const Fixture::Cost& c) { return c.megabytes / runs; };
    const auto sum = [] (const Fixture::Cost& a, const Fixture::Cost& b) { return Fixture::Cost { a.seconds + b.seconds, a.megabytes + b.megabytes }; };
    const auto entriesOpen = sum (entriesLoad, entriesPanel), emptyOpen = sum (emptyLoad, emptyPanel);

    const double panelExtraMs = ms (entriesPanel) - ms (emptyPanel), panelExtraMb = mb (entriesPanel) - mb (emptyPanel);
    const double openExtraMb = mb (entriesOpen) - mb (emptyOpen);
    state.counters["entries_panel_ms"] = ms (entriesPanel);
    state.counters["empty_panel_ms"] = ms (emptyPanel);
    state.counters["panel_extra_ms"] = panelExtraMs;
    state.counters["panel_ratio"] = ms (emptyPanel) > 0.0 ? ms (entriesPanel) / ms (emptyPanel) : 0.0;
    state.counters["entries_panel_mb"] = mb (entriesPanel);
    state.counters["empty_panel_mb"] = mb (emptyPanel);
    state.counters["panel_extra_mb"] = panelExtraMb;
    state.counters["entries_open_ms"] = ms (entriesOpen);
    state.counters["empty_open_ms"] = ms (emptyOpen);
    state.counters["open_extra_ms"] = ms (entriesOpen) - ms (emptyOpen);
    state.counters["entries_open_mb"] = mb (entriesOpen);
    state.counters["empty_open_mb"] = mb (emptyOpen);
    state.counters["open_extra_mb"] = openExtraMb;
    state.SetLabel ("goal panel_extra_mb < 5, open_extra_mb < 50, panel_extra_ms < 1000");

    // Also when a goal is missed, which leaves the counters out of the table.
    std::printf ("10,000 entries: panel %.1f ms %.2f MB, open %.1f ms %.2f MB; empty queue: panel %.1f ms %.2f MB, open %.1f ms %.2f MB\n",
                 ms (entriesPanel), mb (entriesPanel), ms (entriesOpen), mb (entriesOpen),
                 ms (emptyPanel), mb (emptyPanel), ms (emptyOpen), mb (emptyOpen));

    if (panelExtraMb >= maxPanelExtraMegabytes)
        state.SkipWithError (("the panel of a queue of 10,000 entries keeps " + std::to_string (panelExtraMb)
                              + " MB more than that of an empty one").c_str());
    else if (openExtraMb >= maxOpenExtraMegabytes)
        state.SkipWithError (("a project with a queue of 10,000 entries keeps " + std::to_string (openExtraMb)
                              + " MB more when open than one with an empty queue").c_str());
    else if (! PlakorisBench::tokenRun() && panelExtraMs >= maxPanelExtraMilliseconds)
        state.SkipWithError (("the panel of a queue of 10,000 entries takes " + std::to_string (panelExtraMs)
                              + " ms more to build than that of an empty one").c_str());
}

/** Scrolling the panel of the queue of 10,000 entries from its top to its end and back, a
    view's height at a time, every row coming into view made and shown. Counters: "step_us"
    (thread CPU time per step) and "frame_percent" (its share of a 60 Hz frame; goal below
    25, checked in full runs only). Checked first: after each step the rows in view, and
    only they, have components, showing their items. */
void BM_ScrollQueueOfTenThousandEntries (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Fixture fixture;
    Fixture::Cost load, panels;

    if (! fixture.ok || ! fixture.open (fixture.entriesFile, load, panels) || ! fixture.showsQueue (numEntries + 10))
    {
        state.SkipWithError ("the panel does not show the queue of 10,000 entries");
        return;
    }

    auto& panel = *dynamic_cast<QueueComponent*> (fixture.editor->topComponent->queuePanels[0]);
    auto& view = panel.getViewport();
    auto& list = panel.getContentList();
    const int page = view.getViewHeight(), end = list.getContentHeight() - page;
    const int numSteps = 2 * (end / page + 1);

    const auto stepTo = [&] (int step)
    {
        const int y = step <= numSteps / 2 ? step * page : (numSteps - step) * page;
        view.setViewPosition (0, juce::jmin (y, end));
    };

    for (int step = 0; step <= numSteps; ++step)
    {
        stepTo (step);
        const auto rows = list.getRowsInView();

        if (! fixture.showsQueue (numEntries + 10) || list.getKeys().size() != rows.getLength()
            || list.getKeys().getFirst()->getTrigger().getQueuePosition() != rows.getStart())
        {
            state.SkipWithError ("a scroll step does not show the rows in view");
            return;
        }
    }

    double seconds = 0.0;
    juce::int64 steps = 0;

    for (auto _ : state)
    {
        for (int step = 0; step <= numSteps; ++step)
        {
            const double start = PlakorisBench::threadCpuSeconds();
            stepTo (step);
            seconds += PlakorisBench::threadCpuSeconds() - start;
            ++steps;
        }
    }

    const double stepUs = seconds / (double) juce::jmax ((juce::int64) 1, steps) * 1.0e6;
    state.counters["step_us"] = stepUs;
    state.counters["frame_percent"] = stepUs / (1.0e6 / 60.0) * 100.0;
    state.SetLabel ("goal frame_percent < 25");
    std::printf ("scrolling a view of %d pixels over 10,000 entries: %.1f us per step\n", page, stepUs);

    if (! PlakorisBench::tokenRun() && stepUs / (1.0e6 / 60.0) >= 0.25)
        state.SkipWithError ("a scroll step takes a quarter of a 60 Hz frame or more");
}
} // namespace

BENCHMARK (BM_ScrollQueueOfTenThousandEntries)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenQueueOfTenThousandEntries)->Iterations (3)->Unit (benchmark::kMillisecond);
