#include "foundation/AudioMemoryLock.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace VxLib::AudioMemoryLock
{
namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define PLAKORIS_SHADOW_MAPPING_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define PLAKORIS_SHADOW_MAPPING_SANITIZER 1
 #endif
#endif

std::atomic<bool> enabled { true };
std::atomic<bool> wholeProcess { false };
std::atomic<size_t> lockedBytes { 0 };
std::atomic<size_t> refusedBytes { 0 };

std::mutex shortfallLock;
juce::String shortfallMessage;

/** CAP_IPC_LOCK in the effective set: the limit does not apply. */
[[maybe_unused]] bool hasLockCapability()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("CapEff:"))
            return (line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64() & (1LL << 14)) != 0;

    return false;
}

juce::String describeBytes (double bytes)
{
    return juce::String (bytes / (1024.0 * 1024.0), 1) + " MiB";
}

void tellShortfall()
{
    const std::scoped_lock sl (shortfallLock);

    if (shortfallMessage.isNotEmpty())
        return;

    juce::String limitText ("unknown");
#if JUCE_LINUX
    rlimit limit {};

    if (getrlimit (RLIMIT_MEMLOCK, &limit) == 0)
        limitText = limit.rlim_cur == RLIM_INFINITY ? juce::String ("unlimited") : describeBytes ((double) limit.rlim_cur);
#endif

    shortfallMessage = "Audio memory is only partly locked in RAM: the system's limit of locked memory (ulimit -l, RLIMIT_MEMLOCK) is "
                     + limitText + ". Playback goes on, but audio that the system pages out may play late. "
                       "Raise the limit to unlimited (for example \"@audio - memlock unlimited\" in /etc/security/limits.conf, "
                       "for a user in the group audio) and start the program again.";
    juce::Logger::writeToLog (shortfallMessage);
}
} // namespace

void setEnabled (bool shouldLock) noexcept
{
    enabled.store (shouldLock);
}

bool isEnabled() noexcept
{
    return enabled.load();
}

bool lockWholeProcess() noexcept
{
#if JUCE_LINUX && ! defined(PLAKORIS_SHADOW_MAPPING_SANITIZER)
    if (! enabled.load() || wholeProcess.load())
        return wholeProcess.load();

    // Under a finite limit every later allocation past it would fail: ranges are locked one by one instead.
    if (mayLockWithoutLimit() && mlockall (MCL_CURRENT | MCL_FUTURE) == 0)
        wholeProcess.store (true);
    else
        tellShortfall();

    return wholeProcess.load();
#else
    return false;
#endif
}

bool mayLockWithoutLimit() noexcept
{
#if JUCE_LINUX
    rlimit limit {};

    if (getrlimit (RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY)
        return true;

    return hasLockCapability();
#else
    return false;
#endif
}

bool isWholeProcessLocked() noexcept
{
    return wholeProcess.load();
}

void pretendWholeProcessLocked (bool locked) noexcept
{
    wholeProcess.store (locked);
}

bool lockRange (void* start, size_t bytes) noexcept
{
    if (wholeProcess.load() || ! enabled.load() || start == nullptr || bytes == 0)
        return false;

#if JUCE_LINUX
    // The system call itself: a sanitizer's stand-in for mlock locks nothing.
    if (syscall (SYS_mlock, start, bytes) == 0)
    {
        lockedBytes.fetch_add (bytes);
        return true;
    }

    refusedBytes.fetch_add (bytes);

    try
    {
        tellShortfall();
    }
    catch (...)
    {
        // Telling is worth no failure of the load that asked.
    }
#endif

    return false;
}

void unlockRange (void* start, size_t bytes) noexcept
{
#if JUCE_LINUX
    syscall (SYS_munlock, start, bytes);
#endif
    lockedBytes.fetch_sub (bytes);
}

size_t getLockedBytes() noexcept
{
    return lockedBytes.load();
}

size_t getRefusedBytes() noexcept
{
    return refusedBytes.load();
}

juce::String getShortfallMessage()
{
    const std::scoped_lock sl (shortfallLock);
    return shortfallMessage;
}

void forgetShortfall()
{
    const std::scoped_lock sl (shortfallLock);
    shortfallMessage.clear();
    refusedBytes.store (0);
}
} // namespace VxLib::AudioMemoryLock
