#include "support/TestHelpers.h"

#include <algorithm>

namespace plakoris::test
{
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

namespace
{
double medianMillisecondsPerRun (const std::function<void()>& run, int measurements, double minimumMilliseconds)
{
    std::vector<double> times;

    for (int m = 0; m < measurements; ++m)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        int runs = 0;
        double elapsed = 0.0;

        do
        {
            run();
            ++runs;
            elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        } while (elapsed < minimumMilliseconds);

        times.push_back (elapsed / runs);
    }

    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

double timeRatio (const std::function<void()>& smaller, const std::function<void()>& larger,
                  int measurements, double minimumMilliseconds)
{
    // One warm-up each, so that first-use costs (allocator, caches) fall on neither.
    smaller();
    larger();

    const auto small = medianMillisecondsPerRun (smaller, measurements, minimumMilliseconds);
    const auto large = medianMillisecondsPerRun (larger, measurements, minimumMilliseconds);
    return large / juce::jmax (small, 1.0e-6);
}

TemporaryFolder::TemporaryFolder()
    // CTest runs many test programs at once: a name that is merely free now could be
    // taken by another process before it is created, so every folder gets a unique one.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("plakoris-test-" + juce::Uuid().toDashedString()))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}
} // namespace plakoris::test
