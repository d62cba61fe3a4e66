#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** Waits for a juce::Thread to leave its run(), as juce::Thread::waitForThreadToExit does,
    but without its 2 ms steps: a thread that leaves within microseconds of being told
    still costs that wait 2 ms, for each thread the message thread stops when a window
    closes or a processor goes. This one looks again after a few microseconds, then less
    often (at most every millisecond).

    A negative timeout waits for ever. Returns whether the thread is no longer running.
    Not for the thread itself. */
bool waitForThreadToExitPromptly (const juce::Thread& thread, int timeoutMs);

/** What a stop does with a thread still running when its bound has passed. */
enum class IfStillRunning
{
    /** Killed, as juce::Thread::stopThread does: only for a thread that holds no lock
        and owns nothing another thread needs afterwards. */
    kill,
    /** Woken again and waited for, bound after bound, never killed: for a thread that may
        be inside a lock or a block whose end the stopper needs. Each bound that passes is
        logged once, naming the thread. */
    waitOn
};

/** The one way to stop a juce::Thread from the message thread (or any other thread but
    itself): tells it to exit, wakes it (notify), waits for it with the prompt wait above
    and, when it is still running after timeoutMs (negative: for ever), does what
    ifStillRunning says. A thread woken by an event of its own has that event signalled
    after signalThreadShouldExit and before this call.

    Returns whether the thread left by itself (with kill, false when it was killed). */
bool stopThreadPromptly (juce::Thread& thread, int timeoutMs, IfStillRunning ifStillRunning = IfStillRunning::kill);
} // namespace VxLib
