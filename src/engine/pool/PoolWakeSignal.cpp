#include "engine/pool/PoolWakeSignal.h"

#include <cerrno>
#include <ctime>

namespace VxLib
{
PoolWakeSignal::PoolWakeSignal() noexcept
{
    sem_init (&semaphore, 0, 0);
}

PoolWakeSignal::~PoolWakeSignal()
{
    sem_destroy (&semaphore);
}

void PoolWakeSignal::post() noexcept
{
    // One semaphore count per pending wake: the count never grows while nobody waits.
    if (! pending.exchange (true, std::memory_order_acq_rel))
        sem_post (&semaphore);
}

bool PoolWakeSignal::wait (int milliseconds) noexcept
{
    if (isPending())
        return true;

    if (milliseconds > 0)
    {
        timespec deadline {};
        clock_gettime (CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += (long) (milliseconds % 1000) * 1000000L;

        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }

        while (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR)
        {
        }
    }

    // A count left by a post that was consumed without waiting is taken here, so that it
    // does not end the next wait early.
    while (sem_trywait (&semaphore) == 0)
    {
    }

    return isPending();
}
} // namespace VxLib
