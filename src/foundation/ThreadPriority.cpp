#include "foundation/ThreadPriority.h"

#if defined(__linux__)
 #include <cerrno>
 #include <pthread.h>
 #include <sched.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace VxLib
{
#if defined(__linux__)
namespace
{
id_t callingThreadId() noexcept
{
    return (id_t) ::syscall (SYS_gettid);
}
} // namespace

int getCallingThreadNiceness() noexcept
{
    // -1 is a valid nice value: only errno tells a failure.
    errno = 0;
    const int niceness = ::getpriority (PRIO_PROCESS, callingThreadId());
    return errno == 0 ? niceness : 0;
}

bool lowerCallingThreadPriority (int niceness) noexcept
{
    if (getCallingThreadNiceness() >= niceness)
        return true;

    return ::setpriority (PRIO_PROCESS, callingThreadId(), niceness) == 0;
}

bool stopCallingThreadPreemptingItsWaker() noexcept
{
    // The kernel keeps the nice value across this change of policy.
    const sched_param parameters {};
    return ::pthread_setschedparam (::pthread_self(), SCHED_BATCH, &parameters) == 0;
}
#else
int getCallingThreadNiceness() noexcept
{
    return 0;
}

bool lowerCallingThreadPriority (int) noexcept
{
    return false;
}

bool stopCallingThreadPreemptingItsWaker() noexcept
{
    return false;
}
#endif
} // namespace VxLib
