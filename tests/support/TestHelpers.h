#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace plakoris::test
{
/** How long a test waits for something that comes in milliseconds on an idle machine: it
    only stops a hang, as a busy machine may take seconds. No result depends on it. */
constexpr int hangBoundMs = 30000;

/** Runs the message loop until the condition holds or the time-out passes.
    Returns the condition's last value. Call on the message thread. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = hangBoundMs);

/** Waits without running the message loop until the condition holds or the time-out
    passes, looking every millisecond. Returns the condition's last value. Any thread. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = hangBoundMs);

/** Runs the message loop for the given time, delivering pending messages. */
void runMessageLoopFor (int milliseconds);

/** Runs the message loop until a timer started now with the given interval has ticked
    twice (or the hang bound passed): by then every timer of that interval or a shorter one
    that was running has ticked, and what its tick posted has been delivered. For checks
    that a timer did nothing, which no fixed time can promise on a busy machine. */
bool runMessageLoopForTimerTicks (int intervalMs);

/** Whether a thread of this process is asleep waiting for the lock (in a futex wait on it)
    rather than running or ready to run. Read from /proc; false where it cannot be. */
bool isAThreadWaitingFor (const juce::CriticalSection& lock);

/** A fresh, empty folder below the system's temporary folder, removed with the object. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const juce::File& get() const { return folder; }
    juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;
};

/** Points HOME at a fresh temporary folder while it lives, and back afterwards: the
    settings and presets of the built-in products live below HOME. Create it while no
    product using those files exists, so the next one opens its settings from the new
    folder. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    const juce::File& get() const { return folder.get(); }

private:
    TemporaryFolder folder;
    juce::String previous;
};

/** Sets an environment variable for the life of the object and restores the old value. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

private:
    juce::String name, oldValue;
    bool hadValue;
};
} // namespace plakoris::test
