#pragma once

#include <atomic>
#include <mutex>

namespace VxLib
{
/** Runs a process-wide set-up routine exactly once, however many threads ask for it at
    the same moment. A caller that arrives while another runs the routine waits until it
    has finished, so no caller ever goes on with a half-initialised library.

    Constant-initialised, so an instance at namespace scope exists before any static
    initialiser could call it. Callable from any thread except the audio thread (a late
    caller may block while the routine runs).
*/
class OnceOnlyInitialisation
{
public:
    using Routine = void (*)();

    constexpr explicit OnceOnlyInitialisation (Routine routineToRun) noexcept : routine (routineToRun) {}

    OnceOnlyInitialisation (const OnceOnlyInitialisation&) = delete;
    OnceOnlyInitialisation& operator= (const OnceOnlyInitialisation&) = delete;

    /** Runs the routine unless it has run; returns true only for the call that ran it. */
    bool ensureInitialised()
    {
        bool ranHere = false;

        std::call_once (once, [this, &ranHere]
        {
            routine();
            initialised.store (1, std::memory_order_release);
            ranHere = true;
        });

        return ranHere;
    }

    /** True once the routine has finished. Never blocks. */
    bool isInitialised() const noexcept { return initialised.load (std::memory_order_acquire) == 1; }

private:
    Routine routine;
    std::once_flag once;
    std::atomic<int> initialised { 0 };
};
} // namespace VxLib
