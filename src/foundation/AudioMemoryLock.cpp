#include "foundation/AudioMemoryLock.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
std::atomic<bool> enabled { true };
std::atomic<size_t> lockedBytes { 0 };
std::atomic<size_t> refusedBytes { 0 };

std::mutex shortfallLock;
juce::String shortfallMessage;

// What lockAudioThreadMemory holds: one stack range and the heap up to an end.
std::mutex audioThreadLock;
// A range the limit refused is not asked for again until it changes.
std::uintptr_t stackStart = 0, stackEnd = 0, stackRefusedStart = 0, stackRefusedEnd = 0;
std::uintptr_t heapStart = 0, heapLockedEnd = 0, heapRefusedEnd = 0;

/** The stack below the address the audio thread gave (deeper calls than the one that took
    it) and above it, up to the top of a thread's stack (its callers and thread data). */
constexpr std::uintptr_t stackBelowBytes = 256 * 1024;
constexpr std::uintptr_t stackAboveBytes = 64 * 1024;
constexpr std::uintptr_t stackTopWithin = 1024 * 1024;

struct ProcessStatus
{
    size_t lockedBytes = 0;
    bool lockCapability = false;
};

/** Locked memory (VmLck: ours, the audio library's and any other) and CAP_IPC_LOCK in the
    effective set, from /proc/self/status. */
ProcessStatus readStatus()
{
    ProcessStatus status;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : lines)
    {
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        if (line.startsWith ("VmLck:"))
            status.lockedBytes = (size_t) value.getLargeIntValue() * 1024;
        else if (line.startsWith ("CapEff:"))
            status.lockCapability = (value.getHexValue64() & (1LL << 14)) != 0;
    }

    return status;
}

juce::String describeBytes (double bytes)
{
    if (bytes < 1024.0 * 1024.0)
        return juce::String (juce::roundToInt (bytes / 1024.0)) + " KiB";

    return juce::String (bytes / (1024.0 * 1024.0), 1) + " MiB";
}

#if JUCE_LINUX
/** RLIMIT_MEMLOCK's soft limit; RLIM_INFINITY when unlimited or unknown. */
rlim_t memoryLockLimit() noexcept
{
    rlimit limit {};
    return getrlimit (RLIMIT_MEMLOCK, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}
#endif

void tellShortfall (const char* what, size_t bytes)
{
    const std::scoped_lock sl (shortfallLock);

    if (shortfallMessage.isNotEmpty())
        return;

    juce::String limitText ("unknown");
#if JUCE_LINUX
    if (const auto limit = memoryLockLimit(); limit != RLIM_INFINITY)
        limitText = describeBytes ((double) limit) + ", of which " + describeBytes ((double) getHeadroomBytes ((size_t) limit))
                  + " stays free for the audio device";
    else
        limitText = "unlimited";
#endif

    shortfallMessage = juce::String ("Not all the memory the audio thread reads is locked in RAM: ") + what + " ("
                     + describeBytes ((double) bytes) + ") did not fit below the system's limit of locked memory (ulimit -l, RLIMIT_MEMLOCK), "
                     + limitText + ". Playback goes on; but if the system pages that memory out while it is not played, "
                       "the sound may have a gap when it is played again. To lock it all, raise the limit to unlimited (for example "
                       "\"@audio - memlock unlimited\" in /etc/security/limits.conf, for a user in the group audio) and start the "
                       "program again.";
    juce::Logger::writeToLog (shortfallMessage);
}

void refuse (const char* what, size_t bytes) noexcept
{
    refusedBytes.fetch_add (bytes);

    try
    {
        tellShortfall (what, bytes);
    }
    catch (...)
    {
        // Telling is worth no failure of the load that asked.
    }
}

/** Whether `bytes` more can be locked and leave the headroom free below a finite limit. */
bool fitsBelowLimit (size_t bytes) noexcept
{
#if JUCE_LINUX
    try
    {
        const auto limit = memoryLockLimit();

        if (limit == RLIM_INFINITY)
            return true;

        const auto status = readStatus();
        return status.lockCapability || status.lockedBytes + bytes + getHeadroomBytes ((size_t) limit) <= (size_t) limit;
    }
    catch (...)
    {
        return false;
    }
#else
    juce::ignoreUnused (bytes);
    return false;
#endif
}

/** Locks the range if it fits; counts it either way. The system call itself: a
    sanitizer's stand-in for mlock locks nothing. */
bool lockIfItFits (const void* start, size_t bytes, const char* what) noexcept
{
#if JUCE_LINUX
    if (fitsBelowLimit (bytes) && syscall (SYS_mlock, start, bytes) == 0)
    {
        lockedBytes.fetch_add (bytes);
        return true;
    }
#endif

    refuse (what, bytes);
    return false;
}

void unlockCounted (const void* start, size_t bytes) noexcept
{
#if JUCE_LINUX
    syscall (SYS_munlock, start, bytes);
#endif
    lockedBytes.fetch_sub (bytes);
}

/** The mapping of /proc/self/maps that holds `address`, or the one named `name`; false when
    there is none. */
bool findMapping (std::uintptr_t address, const char* name, std::uintptr_t& start, std::uintptr_t& end)
{
    std::FILE* maps = std::fopen ("/proc/self/maps", "r");

    if (maps == nullptr)
        return false;

    char line[512];
    bool found = false;

    while (! found && std::fgets (line, sizeof (line), maps) != nullptr)
    {
        unsigned long from = 0, to = 0;

        if (std::sscanf (line, "%lx-%lx", &from, &to) != 2)
            continue;

        found = name != nullptr ? std::strstr (line, name) != nullptr : (from <= address && address < to);

        if (found)
        {
            start = from;
            end = to;
        }
    }

    std::fclose (maps);
    return found;
}

std::uintptr_t pageBytes() noexcept
{
    static const auto size = (std::uintptr_t) juce::jmax (4096L, sysconf (_SC_PAGESIZE));
    return size;
}

bool lockStackAround (std::uintptr_t address)
{
    // The same thread a few calls deeper or shallower: nothing new to lock or to refuse.
    constexpr std::uintptr_t slack = 64 * 1024;

    if (address >= stackStart + slack && address < stackEnd)
        return true;

    if (address >= stackRefusedStart + slack && address < stackRefusedEnd)
        return false;

    const auto page = pageBytes();
    std::uintptr_t mapStart = 0, mapEnd = 0;

    if (! findMapping (address, nullptr, mapStart, mapEnd))
        return false;

    const auto pageStart = address & ~(page - 1);
    const auto from = juce::jmax (mapStart, pageStart > stackBelowBytes ? pageStart - stackBelowBytes : mapStart);
    const auto to = mapEnd - pageStart <= stackTopWithin ? mapEnd : juce::jmin (mapEnd, pageStart + page + stackAboveBytes);

    if (from >= stackStart && to <= stackEnd)
        return true;

    if (from == stackRefusedStart && to == stackRefusedEnd)
        return false;

    if (stackEnd > stackStart)
        unlockCounted (reinterpret_cast<void*> (stackStart), stackEnd - stackStart);

    stackStart = stackEnd = 0;

    if (! lockIfItFits (reinterpret_cast<void*> (from), to - from, "the audio thread's stack"))
    {
        stackRefusedStart = from;
        stackRefusedEnd = to;
        return false;
    }

    stackStart = from;
    stackEnd = to;
    return true;
}

bool lockHeap()
{
#if JUCE_LINUX
    // The end of the heap as the allocator last moved it: no system call.
    const auto end = reinterpret_cast<std::uintptr_t> (sbrk (0));

    if (heapStart == 0)
    {
        std::uintptr_t mapEnd = 0;

        if (! findMapping (0, "[heap]", heapStart, mapEnd))
            return true;  // nothing allocated from it yet

        heapLockedEnd = heapStart;
    }

    // Memory the allocator gave back is unlocked with it.
    heapLockedEnd = juce::jmin (heapLockedEnd, end);

    if (end <= heapLockedEnd)
        return true;

    if (end == heapRefusedEnd)
        return false;

    if (! lockIfItFits (reinterpret_cast<void*> (heapLockedEnd), end - heapLockedEnd, "the audio graph's buffers and voices"))
    {
        heapRefusedEnd = end;
        return false;
    }

    heapLockedEnd = end;
    return true;
#else
    return false;
#endif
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

bool mayLockWithoutLimit() noexcept
{
#if JUCE_LINUX
    if (memoryLockLimit() == RLIM_INFINITY)
        return true;

    try
    {
        return readStatus().lockCapability;
    }
    catch (...)
    {
        return false;
    }
#else
    return false;
#endif
}

size_t getHeadroomBytes (size_t limitBytes) noexcept
{
    return juce::jmin (limitBytes / 2, (size_t) 2 << 20);
}

bool lockRange (void* start, size_t bytes) noexcept
{
    if (! enabled.load() || start == nullptr || bytes == 0)
        return false;

    return lockIfItFits (start, bytes, "the audio of loaded parts");
}

void unlockRange (void* start, size_t bytes) noexcept
{
    unlockCounted (start, bytes);
}

bool lockAudioThreadMemory (const void* addressOnAudioStack) noexcept
{
    if (! enabled.load() || addressOnAudioStack == nullptr)
        return false;

    try
    {
        const std::scoped_lock sl (audioThreadLock);
        const bool stackLocked = lockStackAround (reinterpret_cast<std::uintptr_t> (addressOnAudioStack));
        return lockHeap() && stackLocked;
    }
    catch (...)
    {
        return false;
    }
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
