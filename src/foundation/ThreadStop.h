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

/** juce::Thread::stopThread with the prompt wait: tells the thread to exit, wakes it, waits
    up to timeoutMs (negative: for ever) and, only if it is still running then, kills it
    as stopThread does. Returns stopThread's answer. */
bool stopThreadPromptly (juce::Thread& thread, int timeoutMs);
} // namespace VxLib
