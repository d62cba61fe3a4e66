#include "foundation/ThreadStop.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace VxLib
{
bool waitForThreadToExitPromptly (const juce::Thread& thread, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto firstPause = std::chrono::microseconds (20);
    constexpr auto longestPause = std::chrono::microseconds (1000);

    const auto start = Clock::now();
    auto pause = firstPause;

    while (thread.isThreadRunning())
    {
        if (timeoutMs >= 0 && Clock::now() - start > std::chrono::milliseconds (timeoutMs))
            return false;

        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, longestPause);
    }

    return true;
}

bool stopThreadPromptly (juce::Thread& thread, int timeoutMs, IfStillRunning ifStillRunning)
{
    thread.signalThreadShouldExit();
    thread.notify();

    if (ifStillRunning == IfStillRunning::kill)
    {
        waitForThreadToExitPromptly (thread, timeoutMs);
        // At once when the thread has left; otherwise the last resort, as after stopThread's wait.
        return thread.stopThread (0);
    }

    for (int boundsPassed = 0; ! waitForThreadToExitPromptly (thread, timeoutMs); ++boundsPassed)
    {
        if (boundsPassed == 0)
            juce::Logger::writeToLog ("The thread \"" + thread.getThreadName() + "\" is still running "
                                      + juce::String (timeoutMs) + " ms after it was told to stop; waiting for it.");

        // A wake-up it may have missed between looking at its exit flag and waiting.
        thread.notify();
    }

    return true;
}
} // namespace VxLib
