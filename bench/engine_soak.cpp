// The soak's real-time figures: the player renders a stretch of audio offline with random
// key presses and releases, MIDI notes, queue steps, live edits, undo and project saves,
// against a cache budget smaller than the files (the test suite's soak, timed):
//  - "worst_block_share": the CPU time of the slowest block over the block's duration
//    (information: a share near 1 means a dropout on a real device);
//  - "peak_over_budget_MiB": the most audio the cache held beyond its budget;
//  - "cache_misses": reads that found their part not loaded (the offline render outruns
//    the loader, so some are expected; on a device, far fewer).
// A token run renders 10 seconds; otherwise 10 minutes (PLAKORIS_SOAK_SECONDS overrides).

#include "BenchMain.h"

#include "SoakRun.h"

#include <juce_events/juce_events.h>

namespace
{
void BM_Soak (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::createTempFile ("plakoris-soak-bench");
    folder.createDirectory();

    plakoris::soak::SoakSettings settings;
    settings.audioSeconds = PlakorisBench::tokenRun() ? 10.0 : plakoris::soak::SoakSettings::audioSecondsFromEnvironment (600.0);
    settings.folder = folder;
    plakoris::soak::SoakReport report;

    for (auto _ : state)
    {
        plakoris::soak::SoakRun run (settings);

        if (! run.prepare())
        {
            state.SkipWithError ("the soak's files did not load");
            break;
        }

        report = run.run();

        if (report.voicesLeftAtEnd != 0 || report.failedSaves != 0)
        {
            state.SkipWithError ("a voice was left or a save failed");
            break;
        }
    }

    folder.deleteRecursively();
    const auto overBudget = juce::jmax ((juce::int64) 0, report.peakLoadedBytes - (juce::int64) settings.cacheBudgetBytes);
    state.counters["worst_block_share"] = report.worstBlockShare();
    state.counters["peak_over_budget_MiB"] = (double) overBudget / (1024.0 * 1024.0);
    state.counters["cache_misses"] = report.cacheMisses;
    std::printf ("soak of %.0f s: worst block %.3f of its budget (%.2f ms of %.2f ms), peak cache %.1f MiB over a budget of %.1f MiB\n",
                 settings.audioSeconds, report.worstBlockShare(), 1000.0 * report.worstBlockCpuSeconds, 1000.0 * report.blockSeconds,
                 (double) overBudget / (1024.0 * 1024.0), settings.cacheBudgetBytes / (1024.0 * 1024.0));
}
} // namespace

BENCHMARK (BM_Soak)->Iterations (1)->Unit (benchmark::kSecond);
