/*
 * Runs handed-over deletions one at a time on a worker thread that the first of them starts. queue
 * pushes under the mutex and wakes run, which takes a job out and calls it with the mutex free.
 * finish sets stopping; run then empties the queue and sets done, and finish joins the thread, or
 * detaches it when the time is up. The worker touches only the shared State, not the owner, so
 * once detached it can go on after the owner is gone.
 */
#include "analyser/RetiredAnalysers.h"

#include "foundation/ThreadPriority.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace VxLib
{
/** Shared with the retirement thread, which may outlive its owner when let go at the end. */
struct RetiredAnalysers::State
{
    void run()
    {
        lowerCallingThreadPriority();
        std::unique_lock<std::mutex> l (mutex);

        for (;;)
        {
            wake.wait (l, [this] { return stopping || ! queue.empty(); });

            // Empty here means stopping is set, so jobs queued before the stop still run first.
            if (queue.empty())
                break;

            auto next = std::move (queue.front());
            queue.pop_front();
            running = true;
            l.unlock();
            next();
            // Destroys the captures while the mutex is free and running is still true, so a slow
            // destructor counts as part of the deletion.
            next = nullptr;
            l.lock();
            running = false;
        }

        done = true;
        l.unlock();
        ended.notify_all();
    }

    std::mutex mutex;
    std::condition_variable wake, ended;
    std::deque<std::function<void()>> queue;
    bool stopping = false, running = false, done = false;
    std::thread worker;
};

RetiredAnalysers::RetiredAnalysers (int quitBound) : quitBoundMs (quitBound), state (std::make_shared<State>()) {}

RetiredAnalysers::~RetiredAnalysers()
{
    const auto left = finish (quitBoundMs);

    if (! left.isNothing())
        juce::Logger::writeToLog ("Analyser retirement: " + juce::String (left.running ? "a deletion still running and " : "")
                                  + juce::String (left.queued) + " queued after " + juce::String (quitBoundMs)
                                  + " ms; left to the end of the process.");
}

void RetiredAnalysers::queue (std::function<void()> deletion)
{
    {
        const std::lock_guard<std::mutex> l (state->mutex);

        if (! state->stopping)
        {
            state->queue.push_back (std::move (deletion));

            // Tested under the mutex, so two first callers cannot start two threads.
            if (! state->worker.joinable())
                state->worker = std::thread ([s = state] { s->run(); });

            // A moved-from std::function has an unspecified value; null tells the test below that
            // the job was taken.
            deletion = nullptr;
        }
    }

    state->wake.notify_all();

    if (deletion != nullptr)
        deletion();
}

RetiredAnalysers::Left RetiredAnalysers::finish (int timeoutMs)
{
    std::unique_lock<std::mutex> l (state->mutex);

    // A second call, such as the destructor's after an explicit finish, reports nothing left even
    // if the first timed out.
    if (finished)
        return {};

    finished = true;
    state->stopping = true;
    state->wake.notify_all();

    if (! state->worker.joinable())
        return {};

    const auto isDone = [this] { return state->done; };

    if (timeoutMs < 0)
        state->ended.wait (l, isDone);
    else if (! state->ended.wait_for (l, std::chrono::milliseconds (timeoutMs), isDone))
    {
        // The thread keeps the state alive and goes on with the queue should the deletion
        // it is inside return before the process ends. The queued deletions stay queued:
        // dropping them here would delete what they hold on this thread.
        const Left left { state->running, (int) state->queue.size() };
        // Destroying a std::thread that is still joinable terminates the process, so it is let go
        // here.
        state->worker.detach();
        return left;
    }

    l.unlock();
    state->worker.join();
    return {};
}

void RetiredAnalysers::add (std::function<void()> deletion)
{
    static RetiredAnalysers processRetirement;
    processRetirement.queue (std::move (deletion));
}
} // namespace VxLib
