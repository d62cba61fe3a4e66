// The analyser builder's end: it waits for its thread without the toolkit's 2 ms steps.

#include "analyser/AnalyserHandOver.h"
#include "support/SleepRecorder.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

TEST (AnalyserBuilder, ItsEndLooksForItsThreadInShortSteps)
{
    std::atomic<int> finished { 0 };
    auto builder = std::make_unique<VxLib::AnalyserBuilder> ([&] { ++finished; });

    builder->request ([] { return std::make_unique<VxLib::AnalyserBuild>(); }, 1);
    ASSERT_TRUE (plakoris::test::waitUntil ([&] { return finished.load() == 1; }));
    const auto build = builder->takeResult();
    ASSERT_NE (build, nullptr);
    EXPECT_EQ (build->generation, 1);

    // An analyser window's close stops it on the message thread.
    plakoris::test::SleepRecorder sleeps;
    builder.reset();
    EXPECT_LT (sleeps.longestMicroseconds(), 2000) << sleeps.count() << " sleeps";
}
