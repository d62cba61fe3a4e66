#pragma once

#include <functional>
#include <memory>

namespace VxLib
{
/** Deletes what the owners of analysers gave up, on a thread of its own ("Analyser
    retirement"), one deletion after the other: an analyser thread can only be deleted once
    the block it is inside and the build its builder is making have ended, which may take
    longer than a key may wait, so the message thread hands the deletion over here and goes
    on at once.

    The process has one (add); tests make their own. At the process's end, during static
    destruction after the message loop has stopped, the queued deletions still run, so
    nothing given up is left running or leaked, but for at most processQuitBoundMs: a block that
    never ends must not hold the process after its window has gone. What is left then (the
    deletion running and those queued behind it) is logged and left to the end of the
    process, with the retirement thread.

    Threads: add from any thread; the deletions run on the retirement thread and must not
    need the message thread. finish and the destructor from any thread but the retirement
    thread.
*/
class RetiredAnalysers
{
public:
    /** How long the process's end waits for the deletions. */
    static constexpr int processQuitBoundMs = 3000;

    /** Queues a deletion on the process's retirement; its first call starts the thread. */
    static void add (std::function<void()> deletion);

    /** What finish could not wait for. */
    struct Left
    {
        bool running = false; ///< a deletion had not returned
        int queued = 0;       ///< deletions behind it, never started

        bool isNothing() const noexcept { return ! running && queued == 0; }
    };

    explicit RetiredAnalysers (int quitBoundMs = processQuitBoundMs);
    /** finish (quitBoundMs), logging what is left. */
    ~RetiredAnalysers();

    /** Queues a deletion; the first call starts the retirement thread. After finish, the
        deletion runs here and now. */
    void queue (std::function<void()> deletion);

    /** Lets the queued deletions run and waits up to timeoutMs (negative: for ever) for the
        last; the thread is then joined, or, when the time is up, let go with what is left
        (which it still runs, should the process last long enough). */
    Left finish (int timeoutMs);

private:
    struct State;
    const int quitBoundMs;
    std::shared_ptr<State> state;
    bool finished = false;
};
} // namespace VxLib
