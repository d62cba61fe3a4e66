// The player soaked: a stretch of audio (two minutes in the suite, an hour with
// PLAKORIS_SOAK_SECONDS=3600) rendered offline under the sanitizers with random key
// presses and releases, MIDI notes, queue steps, live edits, undo and saves, against a
// cache budget smaller than the files it plays.
#include "SoakRun.h"

#include "model/Project.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace plakoris::soak;

namespace
{
// Under ThreadSanitizer (the race-test flavour) the suite soaks a shorter stretch.
#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define PLAKORIS_SOAK_UNDER_TSAN 1
 #endif
#endif

#if defined(PLAKORIS_SOAK_UNDER_TSAN)
constexpr double suiteSeconds = 30.0;
#else
constexpr double suiteSeconds = 120.0;
#endif

} // namespace

TEST (Soak, MemoryStaysWithinTheBudgetNoVoiceIsLeftAndEverySaveSucceeds)
{
    plakoris::test::TemporaryFolder folder;
    SoakSettings settings;
    settings.audioSeconds = SoakSettings::audioSecondsFromEnvironment (suiteSeconds);
    settings.folder = folder.get();

    SoakRun run (settings);
    ASSERT_TRUE (run.prepare());
    const auto report = run.run();

    ASSERT_GT (report.fileBytes, 2 * (juce::int64) settings.cacheBudgetBytes) << "the files must not fit the budget";
    ASSERT_FALSE (report.poolThreadStalled) << "the pool thread made no pass within the hang bound";
    EXPECT_LE (report.peakLoadedBytes, settings.allowedLoadedBytes())
        << "peak " << report.peakLoadedBytes << " over budget " << settings.cacheBudgetBytes << " with a pool-thread pass every "
        << settings.audioSecondsPerPoolPass << " s of audio (" << report.poolPasses << " passes)";
    EXPECT_EQ (report.voicesLeftAtEnd, 0);
    EXPECT_EQ (report.failedSaves, 0);
    EXPECT_GE (report.saves, (int) (settings.audioSeconds / settings.saveEverySeconds) - 1);

    // Every kind of event happened, often.
    const int minimum = (int) (settings.audioSeconds / 10.0);

    for (const auto& [count, what] : { std::pair { report.keyPresses, "key presses" }, { report.keyReleases, "key releases" },
                                       { report.noteOns, "note-ons" }, { report.noteOffs, "note-offs" },
                                       { report.queueSteps, "queue steps" }, { report.liveEdits, "live edits" },
                                       { report.mappingEdits, "mapping edits" }, { report.undos, "undos" } })
        EXPECT_GE (count, minimum) << what;

    // The last save is a complete project: it loads with every entry.
    EXPECT_EQ (run.numEntriesInLastSave(), run.project().getKeyMapping().getNumEntries());
}
