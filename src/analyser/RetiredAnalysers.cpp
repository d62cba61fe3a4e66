#include "analyser/RetiredAnalysers.h"

#include "foundation/ThreadPriority.h"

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

            if (! worker.joinable())
                worker = std::thread ([this] { run(); });
        }

        wake.notify_all();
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
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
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
} // namespace VxLib
