// Opening a project whose one queue holds 10,000 entries, against opening the same project
// with its queue empty, in the same run, for each kind of entry (QueueProjects.h): entries
// that play one file, entries spread over 1,000 distinct short files, and "Audio In"
// entries, which start no file voice. Each side loads the project file through the project
// container, then has the main editor build its queue panel, as the application does when
// a project is opened. The editor is 1600 x 1000 pixels, its refresh timer stopped.
// Counters, for each kind ("onefile_", "distinct_", "audioin_") and the empty queue
// ("empty_"): "panel_ms" and "open_ms" (thread CPU time of building the panel, and of the
// whole open: loading plus the panel), "panel_mb" and "open_mb" (the heap each keeps while
// the project is open); for each kind "panel_extra_mb", "open_extra_ms" and
// "open_extra_mb" are its excess over the empty queue, and "open_extra_kb_per_entry" the
// heap excess per entry; for the file kinds "voice_extra_mb" is their excess over the
// "Audio In" entries, which start no file voice.
// Goals, for every kind: panel_extra_mb below 5 (checked in every run, a token one too:
// panels that make components for every entry keep over a gigabyte for these),
// open_extra_kb_per_entry below 8 (the whole open, checked in every run as well; an entry's
// own data, its item, its undo baseline and its row in the mapping, takes about 5 kB, and
// the rest is room for a toolkit or C library that stores those a little larger),
// voice_extra_mb below 25 (every run: the files' own items and cached cue parts take up to
// about 10 MB for the 1,000 distinct files, while a ready voice for each file entry would
// keep over a gigabyte) and open_extra_ms below 1000 (thread CPU time beyond the empty
// queue's open in the same run; judged in an optimised build by PlakorisBench::judgeGoal).
// Before timing, the run checks that both panels show their queue (10,000 or 10 positions,
// a view of at least five rows) and the entries' items on their rows.
// A second benchmark scrolls the panel of the "Audio In" queue through the whole queue a
// view at a time.

#include "support/PlayerStack.h"
#include "model/Project.h"
#include "model/ProjectContainer.h"
#include "model/Queue.h"
#include "views/editor/MainEditor.h"
#include "views/queue/QueueComponent.h"

#include "BenchMain.h"
#include "QueueProjects.h"
#include "ViewsBenchServices.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
using PlakorisBench::heapMegabytes;
using PlakorisBench::QueueEntryKind;

/** The entries of each queue. */
int numEntries() { return 10000; }

constexpr double playerRate = 48000.0;
constexpr double maxPanelExtraMegabytes = 5.0, maxOpenExtraMilliseconds = 1000.0, maxOpenExtraKilobytesPerEntry = 8.0,
                 maxVoiceExtraMegabytes = 25.0;
constexpr std::array<QueueEntryKind, 3> kinds { QueueEntryKind::oneFile, QueueEntryKind::distinctFiles, QueueEntryKind::audioIn };

const char* counterPrefix (QueueEntryKind kind)
{
    switch (kind)
    {
        case QueueEntryKind::oneFile:       return "onefile_";
        case QueueEntryKind::distinctFiles: return "distinct_";
        case QueueEntryKind::audioIn:       return "audioin_";
    }

    return "";
}

juce::String captionOf (int position) { return "entry " + juce::String (position); }

struct Fixture : plakoris::test::PlayerStack
{
    Fixture()
        : PlayerStack (2),
          folder (juce::File::createTempFile ("plakoris-bench-queue"))
    {
        folder.createDirectory();
        PlakorisBench::QueueProjectWriter writer (folder);
        ok = writer.writeAudioFiles();

        for (size_t k = 0; k < kinds.size() && ok; ++k)
            ok = writer.writeProject (*projectServices, container, entriesFile (kinds[k]), numEntries(), kinds[k], captionOf);

        ok = ok && writer.writeProject (*projectServices, container, emptyFile, 0, QueueEntryKind::audioIn, captionOf);

        // The device runs, as in the application: the projects opened build what they
        // need to play at its rate.
        processor->setPlayConfigDetails (2, 2, playerRate, 512);
        processor->prepareToPlay (playerRate, 512);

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

    juce::File entriesFile (QueueEntryKind kind) const
    {
        return folder.getChildFile (juce::String (counterPrefix (kind)) + "entries.plakor");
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
        measure (load, [&] {
            loaded = container->loadDocument (file).wasOk();

            if (file != emptyFile)
                PlakorisBench::forcedDelay();
        });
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
            right = right && entry->getCaption() == (p < numEntries() && positions > 10 ? captionOf (p) : juce::String());
        }

        return right;
    }

    juce::File folder;
    juce::File emptyFile { folder.getChildFile ("empty.plakor") };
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

    std::array<Fixture::Cost, kinds.size()> entriesLoad, entriesPanel;
    Fixture::Cost emptyLoad, emptyPanel;
    int runs = 0;

    for (auto _ : state)
    {
        // A token run opens each project once.
        if (PlakorisBench::tokenRun() && runs > 0)
            continue;

        for (size_t k = 0; k < kinds.size(); ++k)
        {
            fixture.closeProject();

            if (! fixture.open (fixture.entriesFile (kinds[k]), entriesLoad[k], entriesPanel[k]) || ! fixture.showsQueue (numEntries() + 10))
            {
                state.SkipWithError (("the panel does not show the queue of " + std::to_string (numEntries()) + " entries of " + describe (kinds[k])).c_str());
                return;
            }
        }

        fixture.closeProject();

        if (! fixture.open (fixture.emptyFile, emptyLoad, emptyPanel) || ! fixture.showsQueue (10))
        {
            state.SkipWithError ("the panel does not show the empty queue");
            return;
        }

        ++runs;
    }

    fixture.closeProject();

    if (runs == 0)
        return;

    const auto ms = [runs] (const Fixture::Cost& c) { return c.seconds / runs * 1000.0; };
    const auto mb = [runs] (const Fixture::Cost& c) { return c.megabytes / runs; };
    const auto sum = [] (const Fixture::Cost& a, const Fixture::Cost& b) { return Fixture::Cost { a.seconds + b.seconds, a.megabytes + b.megabytes }; };
    const auto emptyOpen = sum (emptyLoad, emptyPanel);
    std::string failure;
    double slowestOpenExtraMs = 0.0;

    state.counters["empty_panel_ms"] = ms (emptyPanel);
    state.counters["empty_panel_mb"] = mb (emptyPanel);
    state.counters["empty_open_ms"] = ms (emptyOpen);
    state.counters["empty_open_mb"] = mb (emptyOpen);
    std::printf ("empty queue: panel %.1f ms %.2f MB, open %.1f ms %.2f MB\n", ms (emptyPanel), mb (emptyPanel), ms (emptyOpen), mb (emptyOpen));

    // The kind that starts no file voice, against which the file kinds are judged.
    const auto audioInOpen = sum (entriesLoad.back(), entriesPanel.back());
    static_assert (kinds.back() == QueueEntryKind::audioIn);

    for (size_t k = 0; k < kinds.size(); ++k)
    {
        const auto entriesOpen = sum (entriesLoad[k], entriesPanel[k]);
        const double voiceExtraMb = mb (entriesOpen) - mb (audioInOpen), kbPerEntry = (mb (entriesOpen) - mb (emptyOpen)) * 1024.0 / numEntries();
        const double panelExtraMb = mb (entriesPanel[k]) - mb (emptyPanel);
        const double openExtraMs = ms (entriesOpen) - ms (emptyOpen), openExtraMb = mb (entriesOpen) - mb (emptyOpen);
        const std::string prefix = counterPrefix (kinds[k]);

        state.counters[prefix + "panel_ms"] = ms (entriesPanel[k]);
        state.counters[prefix + "panel_mb"] = mb (entriesPanel[k]);
        state.counters[prefix + "panel_extra_mb"] = panelExtraMb;
        state.counters[prefix + "open_ms"] = ms (entriesOpen);
        state.counters[prefix + "open_mb"] = mb (entriesOpen);
        state.counters[prefix + "open_extra_ms"] = openExtraMs;
        state.counters[prefix + "open_extra_mb"] = openExtraMb;
        state.counters[prefix + "open_extra_kb_per_entry"] = kbPerEntry;

        if (kinds[k] != QueueEntryKind::audioIn)
            state.counters[prefix + "voice_extra_mb"] = voiceExtraMb;

        // Also when a goal is missed, which leaves the counters out of the table.
        std::printf ("%d entries of %s: panel %.1f ms %.2f MB, open %.1f ms %.2f MB: %.1f ms and %.2f MB (%.2f kB per entry) more than "
                     "the empty queue, %.2f MB more than \"Audio In\" entries\n",
                     numEntries(), describe (kinds[k]), ms (entriesPanel[k]), mb (entriesPanel[k]), ms (entriesOpen), mb (entriesOpen),
                     openExtraMs, openExtraMb, kbPerEntry, voiceExtraMb);

        const std::string what = "a project with a queue of " + std::to_string (numEntries()) + " entries of " + describe (kinds[k]);

        if (! failure.empty())
            continue;

        if (panelExtraMb >= maxPanelExtraMegabytes)
            failure = "the panel of " + what + " keeps " + std::to_string (panelExtraMb) + " MB more than that of an empty queue";
        else if (kbPerEntry >= maxOpenExtraKilobytesPerEntry)
            failure = what + " keeps " + std::to_string (kbPerEntry) + " kB per entry more when open than one with an empty queue";
        else if (voiceExtraMb >= maxVoiceExtraMegabytes)
            failure = what + " keeps " + std::to_string (voiceExtraMb) + " MB more when open than one with \"Audio In\" entries";

        slowestOpenExtraMs = std::max (slowestOpenExtraMs, openExtraMs);
    }

    state.SetLabel ("goal for each kind: panel_extra_mb < 5, open_extra_kb_per_entry < 8, voice_extra_mb < 25, open_extra_ms < 1000");

    if (! failure.empty())
    {
        state.SkipWithError (failure.c_str());
        return;
    }

    PlakorisBench::judgeGoal (state, slowestOpenExtraMs < maxOpenExtraMilliseconds,
                              PlakorisBench::printed ("a queue of %d entries takes at most %.1f ms more to open than an empty one, < %.0f",
                                                      numEntries(), slowestOpenExtraMs, maxOpenExtraMilliseconds));
}

/** Scrolling the panel of the queue of 10,000 entries from its top to its end and back, a
    view's height at a time, every row coming into view made and shown. Counters: "step_us"
    (thread CPU time per step) and "frame_percent" (its share of a 60 Hz frame; goal below
    25, judged in an optimised build by PlakorisBench::judgeGoal). Checked first: after each step the rows in view, and
    only they, have components, showing their items. */
void BM_ScrollQueueOfTenThousandEntries (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Fixture fixture;
    Fixture::Cost load, panels;

    if (! fixture.ok || ! fixture.open (fixture.entriesFile (QueueEntryKind::audioIn), load, panels) || ! fixture.showsQueue (numEntries() + 10))
    {
        state.SkipWithError ("the panel does not show the queue of \"Audio In\" entries");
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

        if (! fixture.showsQueue (numEntries() + 10) || list.getKeys().size() != rows.getLength()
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
            PlakorisBench::forcedDelay();
            seconds += PlakorisBench::threadCpuSeconds() - start;
            ++steps;
        }
    }

    const double stepUs = seconds / (double) juce::jmax ((juce::int64) 1, steps) * 1.0e6;
    state.counters["step_us"] = stepUs;
    state.counters["frame_percent"] = stepUs / (1.0e6 / 60.0) * 100.0;
    state.SetLabel ("goal frame_percent < 25");
    std::printf ("scrolling a view of %d pixels over %d entries: %.1f us per step\n", page, numEntries(), stepUs);

    PlakorisBench::judgeGoal (state, stepUs / (1.0e6 / 60.0) < 0.25,
                              PlakorisBench::printed ("a scroll step takes %.1f %% of a 60 Hz frame, < 25", stepUs / (1.0e6 / 60.0) * 100.0));
}
} // namespace

BENCHMARK (BM_ScrollQueueOfTenThousandEntries)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenQueueOfTenThousandEntries)->Iterations (3)->Unit (benchmark::kMillisecond);
