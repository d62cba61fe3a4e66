#include "analyser/RetiredAnalysers.h"

#include "foundation/ThreadPriority.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace VxLib
{
namespace
{
class Retirement
{
public:
    ~Retirement()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            stopping = true;
        }

        wake.notify_all();

        if (worker.joinable())
            worker.join();
    }

    void add (std::function<void()> deletion)
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            queue.push_back (std::move (deletion));
            ++added;

            if (! worker.joinable())
                worker = std::thread ([this] { run(); });
        }

        wake.notify_all();
    }

    bool waitUntilIdle (int timeoutMs)
    {
        std::unique_lock<std::mutex> l (mutex);
        const auto target = added;
        return done.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return finished >= target; });
    }

private:
    void run()
    {
        lowerCallingThreadPriority();
        std::unique_lock<std::mutex> l (mutex);

        for (;;)
        {
            wake.wait (l, [this] { return stopping || ! queue.empty(); });

            if (queue.empty())
                return;

            auto next = std::move (queue.front());
            queue.pop_front();
            l.unlock();
            next();
            next = nullptr;
            l.lock();
            ++finished;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<std::function<void()>> queue;
    long long added = 0, finished = 0;
    bool stopping = false;
    std::thread worker;
};

Retirement& retirement()
{
    static Retirement instance;
    return instance;
}
} // namespace

void RetiredAnalysers::add (std::function<void()> deletion)
{
    retirement().add (std::move (deletion));
}

bool RetiredAnalysers::waitUntilIdle (int timeoutMs)
{
    return retirement().waitUntilIdle (timeoutMs);
}
} // namespace VxLib
