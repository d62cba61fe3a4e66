/*
 * The waits check a condition against a deadline on the millisecond counter: the message-loop ones
 * dispatch for about 5 ms between looks, waitUntil sleeps instead. The lock check combines the two
 * /proc readers of ThreadStates. The remaining types change the file system or the environment of
 * the whole process in their constructors and undo it in their destructors, so nested ones must
 * end in reverse order.
 */
#include "support/TestHelpers.h"
#include "support/ThreadStates.h"

#include <cstdint>
#include <cstdlib>

namespace plakoris::test
{
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        // Asks once more at the deadline, as the condition may have come true since the loop's own
        // check.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        juce::Thread::sleep (1);
    }

    return true;
}

bool isAThreadWaitingFor (const juce::CriticalSection& lock)
{
    // A waiting thread sleeps in the futex call on the lock's mutex, which the lock object
    // holds at its start.
    const auto address = (std::uintptr_t) &lock;

    // A thread in no futex wait yields an empty optional, which never equals an address.
    for (const auto& id : threadsOfThisProcess())
        if (futexAwaitedBy (id) == address)
            return true;

    return false;
}

void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

bool runMessageLoopForTimerTicks (int intervalMs)
{
    struct Witness : juce::Timer
    {
        // A plain int is enough: the callback and the condition that reads it both run on the
        // message thread.
        void timerCallback() override { ++ticks; }
        int ticks = 0;
    } witness;

    witness.startTimer (intervalMs);
    return runMessageLoopUntil ([&] { return witness.ticks >= 2; });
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
    // Runs before the folder member is destroyed, so HOME stops naming the folder before it is
    // deleted.
    setenv ("HOME", previous.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variable, const juce::String& value)
    : name (variable), hadValue (std::getenv (variable) != nullptr)
{
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (hadValue)
        oldValue = std::getenv (variable);

    ::setenv (variable, value.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    // Tells a variable that was set but empty, which becomes empty again, from one that was not
    // set, which is removed.
    if (hadValue)
        ::setenv (name.toRawUTF8(), oldValue.toRawUTF8(), 1);
    else
        ::unsetenv (name.toRawUTF8());
}
} // namespace plakoris::test
