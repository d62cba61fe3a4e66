/*
 * Lowers the soft RLIMIT_MEMLOCK first and then clears CAP_IPC_LOCK, whose holders the kernel
 * exempts from that limit; the destructor undoes both in reverse order.
 */
#include "support/MemoryLockLimit.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace plakoris::test
{
namespace
{
/** Sets CAP_IPC_LOCK in the effective set on or off; false when the system refuses. */
bool setLockCapability (bool on, bool* wasOn = nullptr)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};

    if (syscall (SYS_capget, &header, data) != 0)
        return false;

    const auto bit = 1u << CAP_IPC_LOCK;

    if (wasOn != nullptr)
        *wasOn = (data[0].effective & bit) != 0;

    // Touches the effective set alone: the bit stays in the permitted set, without which the
    // destructor could not raise it again.
    data[0].effective = on ? (data[0].effective | bit) : (data[0].effective & ~bit);
    return syscall (SYS_capset, &header, data) == 0;
}
} // namespace

MemoryLockLimit::MemoryLockLimit (size_t bytes)
{
    if (getrlimit (RLIMIT_MEMLOCK, &previous) != 0)
        return;

    limit = previous;
    // A soft limit above the hard one is refused, hence the cap: 65536 bytes asked under a hard
    // limit of 16384 gives 16384.
    limit.rlim_cur = previous.rlim_max == RLIM_INFINITY ? (rlim_t) bytes : std::min ((rlim_t) bytes, previous.rlim_max);

    if (setrlimit (RLIMIT_MEMLOCK, &limit) != 0)
        return;

    bool hadCapability = false;
    inForce = setLockCapability (false, &hadCapability);
    capabilityDropped = inForce && hadCapability;
}

MemoryLockLimit::~MemoryLockLimit()
{
    if (capabilityDropped)
        setLockCapability (true);

    setrlimit (RLIMIT_MEMLOCK, &previous);
}
} // namespace plakoris::test
