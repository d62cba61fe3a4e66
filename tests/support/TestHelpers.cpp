#include "support/TestHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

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
/** CPU time of the calling thread: other processes' load on a busy machine does not count. */
double threadCpuMilliseconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

double millisecondsPerRun (const std::function<void()>& run, double minimumMilliseconds)
{
    const auto start = threadCpuMilliseconds();
    int runs = 0;
    double elapsed = 0.0;

    do
    {
        run();
        ++runs;
        elapsed = threadCpuMilliseconds() - start;
    } while (elapsed < minimumMilliseconds);

    return elapsed / runs;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

double timeRatio (const std::function<void()>& smaller, const std::function<void()>& larger,
                  int measurements, double minimumMilliseconds)
{
    // One warm-up each, so that first-use costs (allocator, caches) fall on neither.
    smaller();
    larger();

    // Taken in turns, so a change of the machine's state affects both sides alike.
    std::vector<double> small, large;

    for (int m = 0; m < measurements; ++m)
    {
        small.push_back (millisecondsPerRun (smaller, minimumMilliseconds));
        large.push_back (millisecondsPerRun (larger, minimumMilliseconds));
    }

    return median (large) / juce::jmax (median (small), 1.0e-6);
}

ScopedClipboardUse::ScopedClipboardUse()
    : lock ("plakoris-test-clipboard" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).retainCharacters ("0123456789"))
{
    lock.enter();
}

ScopedClipboardUse::~ScopedClipboardUse()
{
    lock.exit();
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

TemporaryHome::TemporaryHome()
    : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
{
    setenv ("HOME", folder.get().getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    setenv ("HOME", previous.toRawUTF8(), 1);
}
} // namespace plakoris::test
