#pragma once

namespace VxLib
{
/** Background work (file reading, peak building, analysis) runs below the audio thread's
    priority, so that it yields to audio even when the audio server has no realtime
    scheduling and its callback runs at normal priority.

    On Linux a thread's nice value is its own: lowerCallingThreadPriority raises the
    calling thread's nice value to the level asked for (setpriority on its thread id) and
    leaves a thread already at that level or lower alone. Work that the performer waits
    for (loading the audio of the next key) takes a level between normal and
    backgroundNiceness, so that it goes before display work such as analysis. A thread may lower its own
    priority without privileges but not raise it again, so the thread stays lowered for
    the rest of its life, and threads it starts inherit the level. Elsewhere it does
    nothing.

    Threads: call it on the thread to be lowered, never on the audio or message thread.
*/
constexpr int backgroundNiceness = 10;

/** Returns whether the calling thread now runs at that level or lower. */
bool lowerCallingThreadPriority (int niceness = backgroundNiceness) noexcept;

/** Keeps the calling thread, at its nice value, from taking the processor from the thread
    that wakes it: its wake-ups wait for the next scheduling tick instead (Linux: the batch
    policy). For work the message thread hands over and must not wait for, such as the
    analyser's builds. Returns whether it took effect; elsewhere it does nothing. Call it on
    the thread concerned. */
bool stopCallingThreadPreemptingItsWaker() noexcept;

/** The calling thread's nice value (0 where there is none). */
int getCallingThreadNiceness() noexcept;
} // namespace VxLib
