#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace plakoris::test
{
/** How a forked child ended. */
struct ChildOutcome
{
    bool finished = false; ///< it ended by itself within the hang bound
    int exitCode = -1;     ///< its exit code; -1 when a signal ended it
    juce::String report;   ///< the text its body returned
};

/** Runs body in a forked child process: for code that may hang or grow memory without
    bound, that must run in a process of its own (a private mount namespace), or that is to
    be killed. The child sends the text body returns back and exits with 0.

    Waits for the child up to timeoutMs, a bound against hangs, not a measure: a child still
    running then is killed and the outcome says it did not finish. Only the calling thread
    is copied into the child; body must not wait for another thread of the test. */
ChildOutcome runInChild (const std::function<juce::String()>& body, int timeoutMs = 60000);

/** Starts body in a forked child, runs beforeKill in this process (it returns when the
    child is to die: after a delay, on an event), kills the child with SIGKILL unless it
    ended already, and waits for its end. */
void runInChildAndKill (const std::function<void()>& body, const std::function<void()>& beforeKill);
} // namespace plakoris::test
