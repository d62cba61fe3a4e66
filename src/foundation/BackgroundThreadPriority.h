#pragma once

namespace VxLib
{
/** Lowers the calling thread below normal priority, so that heavy background work (analysis,
    drawing, file reading) yields to the audio thread also when the audio server gives it no
    realtime scheduling and it competes as an ordinary thread.

    On Linux the calling thread's own nice value is raised to backgroundNiceness (setpriority
    on its thread id touches no other thread; any process may lower its own threads, and the
    value stays for the thread's life). Elsewhere it does nothing: start such threads with
    juce::Thread::Priority::low there. Call it from the thread to be lowered, before its work;
    returns whether the thread now runs below normal. Takes no lock and allocates nothing. */
bool lowerCurrentThreadPriority() noexcept;

/** The calling thread's nice value on Linux (0 is normal, higher is lower priority); 0
    elsewhere. */
int getCurrentThreadNiceness() noexcept;

/** The nice value background threads run at: well below the audio thread's share, yet high
    enough above the idle class that they still make progress on a loaded machine. */
inline constexpr int backgroundNiceness = 10;
} // namespace VxLib
