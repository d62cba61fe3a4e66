#include "foundation/BackgroundThreadPriority.h"

#if defined(__linux__)
 #include <cerrno>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace VxLib
{
#if defined(__linux__)
namespace
{
id_t currentThreadId() noexcept
{
    return (id_t) syscall (SYS_gettid);
}
} // namespace

bool lowerCurrentThreadPriority() noexcept
{
    // On Linux a nice value belongs to the thread named by its id, not to the whole process.
    if (getCurrentThreadNiceness() >= backgroundNiceness)
        return true;

    return setpriority (PRIO_PROCESS, currentThreadId(), backgroundNiceness) == 0;
}

int getCurrentThreadNiceness() noexcept
{
    errno = 0;
    const int niceness = getpriority (PRIO_PROCESS, currentThreadId());
    return errno == 0 ? niceness : 0;
}
#else
bool lowerCurrentThreadPriority() noexcept
{
    return false;
}

int getCurrentThreadNiceness() noexcept
{
    return 0;
}
#endif
} // namespace VxLib
