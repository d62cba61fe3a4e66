// Locking the audio thread's memory: a range locked counts and shows in the process's
// locked memory until it is unlocked; with locking off nothing is locked; a refused range
// plays on and is told once, saying what it means and naming the limit to raise. Under a
// finite limit the locks leave headroom for the audio library; the audio thread's stack
// and the heap are locked, not every reserve of the process.

#include <gtest/gtest.h>

#include "foundation/AudioMemoryLock.h"
#include "support/MemoryLockLimit.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace AudioMemoryLock = VxLib::AudioMemoryLock;

namespace
{
/** A figure in KiB of the process's memory ("VmLck", "VmRSS"), from /proc/self/status; -1
    when not found. */
juce::int64 statusKiB (const char* field)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith (juce::String (field) + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

/** The process's locked memory in KiB. */
juce::int64 lockedKiB() { return statusKiB ("VmLck"); }

/** The process's resident memory in KiB. */
juce::int64 residentKiB() { return statusKiB ("VmRSS"); }

/** Locked KiB of the mapping that holds `address` (or, with `name`, of the mapping of that
    name), from /proc/self/smaps; -1 when not found. */
juce::int64 lockedKiBOfMappingAt (const void* address, const char* name = nullptr)
{
    const auto at = reinterpret_cast<std::uintptr_t> (address);
    std::FILE* smaps = std::fopen ("/proc/self/smaps", "r");
    bool inside = false;
    juce::int64 locked = -1;
    char line[512];

    while (smaps != nullptr && locked < 0 && std::fgets (line, sizeof (line), smaps) != nullptr)
    {
        unsigned long start = 0, end = 0;
        long kib = 0;

        if (std::sscanf (line, "%lx-%lx ", &start, &end) == 2)
            inside = name != nullptr ? std::strstr (line, name) != nullptr : (start <= at && at < end);
        else if (inside && std::sscanf (line, "Locked: %ld kB", &kib) == 1)
            locked = kib;
    }

    if (smaps != nullptr)
        std::fclose (smaps);

    return locked;
}

struct Mapping
{
    explicit Mapping (size_t size, int flags = 0)
        : bytes (size), start (mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0)) {}
    ~Mapping() { munmap (start, bytes); }

    const size_t bytes;
    void* const start;
};
} // namespace

TEST (AudioMemoryLock, ALockedRangeIsLockedUntilUnlockedAndNothingIsLockedWithLockingOff)
{
    constexpr size_t bytes = 1 << 20;

    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "locking on" : "locking off");
        AudioMemoryLock::setEnabled (enabled);
        Mapping mapping (bytes);
        ASSERT_NE (mapping.start, MAP_FAILED);
        const auto countedBefore = AudioMemoryLock::getLockedBytes();
        const auto kibBefore = lockedKiB();

        EXPECT_EQ (AudioMemoryLock::lockRange (mapping.start, bytes), enabled);
        EXPECT_EQ (AudioMemoryLock::getLockedBytes() - countedBefore, enabled ? bytes : 0);
        EXPECT_EQ (lockedKiB() - kibBefore, enabled ? (juce::int64) (bytes / 1024) : 0);

        if (enabled)
        {
            AudioMemoryLock::unlockRange (mapping.start, bytes);
            EXPECT_EQ (AudioMemoryLock::getLockedBytes(), countedBefore);
            EXPECT_EQ (lockedKiB(), kibBefore);
        }
    }

    AudioMemoryLock::setEnabled (true);
}

TEST (AudioMemoryLock, ARefusedRangeIsCountedAndToldOnceWithTheLimitToRaise)
{
    AudioMemoryLock::setEnabled (true);
    const auto refusedBefore = AudioMemoryLock::getRefusedBytes();

    // The system refuses a range that is not mapped, as it refuses one over the limit.
    void* gone = nullptr;
    {
        Mapping mapping (1 << 16);
        gone = mapping.start;
    }

    EXPECT_FALSE (AudioMemoryLock::lockRange (gone, 1 << 16));
    EXPECT_EQ (AudioMemoryLock::getRefusedBytes() - refusedBefore, (size_t) 1 << 16);

    const auto message = AudioMemoryLock::getShortfallMessage();
    EXPECT_TRUE (message.contains ("ulimit -l")) << message;
    EXPECT_TRUE (message.contains ("memlock unlimited")) << message;

    // Told once: a later refusal leaves the text as it was.
    EXPECT_FALSE (AudioMemoryLock::lockRange (gone, 1 << 16));
    EXPECT_EQ (AudioMemoryLock::getShortfallMessage(), message);
}

TEST (AudioMemoryLock, UnderAFiniteLimitRangesLockedUntilRefusedLeaveHeadroomForTheAudioLibrary)
{
    // As a user outside the audio group; the pool locks part after part until one is refused.
    const plakoris::test::MemoryLockLimit limit (8 << 20);

    if (! limit.holds())
        GTEST_SKIP() << "the system does not let this process lower its limit of locked memory";

    AudioMemoryLock::setEnabled (true);
    struct Forget
    {
        ~Forget() { AudioMemoryLock::forgetShortfall(); }
    } forget;

    std::vector<std::unique_ptr<Mapping>> parts;

    for (int k = 0; k < 64; ++k)
    {
        parts.push_back (std::make_unique<Mapping> ((size_t) 1 << 20));
        ASSERT_NE (parts.back()->start, MAP_FAILED);

        if (! AudioMemoryLock::lockRange (parts.back()->start, parts.back()->bytes))
            break;
    }

    ASSERT_LT (parts.size(), 64u) << "a limit of " << limit.getBytes() << " bytes never refused";
    EXPECT_LE (lockedKiB() * 1024 + (juce::int64) AudioMemoryLock::getHeadroomBytes (limit.getBytes()), (juce::int64) limit.getBytes());

    // The few pages a JACK client maps locked as a device opens (one per client on the server).
    Mapping library ((size_t) 16 * 4096, MAP_LOCKED);
    EXPECT_NE (library.start, MAP_FAILED) << "locked " << lockedKiB() << " KiB of a limit of " << limit.getBytes() / 1024 << " KiB";

    const auto message = AudioMemoryLock::getShortfallMessage();
    EXPECT_TRUE (message.contains ("audio")) << message;
    EXPECT_TRUE (message.contains ("gap")) << message;

    for (auto& part : parts)
        if (lockedKiBOfMappingAt (part->start) > 0)
            AudioMemoryLock::unlockRange (part->start, part->bytes);
}

TEST (AudioMemoryLock, TheAudioThreadsStackAndTheHeapAreLockedButNotTheReservesOfTheProcess)
{
    AudioMemoryLock::setEnabled (true);

    // Threads idle on 8 MiB stacks and a reserve never touched, as the program has them.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    const void* audioStack = nullptr;
    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&, t] {
            const char local = 0;
            std::unique_lock ul (lock);

            if (t == 0)
                audioStack = &local;

            done.wait (ul, [&] { return finished; });
        });

    Mapping reserve ((size_t) 256 << 20);
    ASSERT_NE (reserve.start, MAP_FAILED);
    while (true)
    {
        const std::scoped_lock sl (lock);

        if (audioStack != nullptr)
            break;
    }

    const auto residentBefore = residentKiB();
    EXPECT_TRUE (AudioMemoryLock::lockAudioThreadMemory (audioStack)) << AudioMemoryLock::getShortfallMessage();
    const auto residentAfter = residentKiB();

    EXPECT_GT (lockedKiBOfMappingAt (audioStack), 0) << "the audio thread's stack";

    // Where the allocator takes memory from the program's heap (not under AddressSanitizer).
    if (lockedKiBOfMappingAt (nullptr, "[heap]") >= 0)
        EXPECT_GT (lockedKiBOfMappingAt (nullptr, "[heap]"), 0) << "the heap";

    EXPECT_EQ (lockedKiBOfMappingAt (reserve.start), 0) << "a reserve no audio is in";
    EXPECT_LT (residentAfter - residentBefore, 50 * 1024) << "resident KiB before " << residentBefore << ", after " << residentAfter;

    {
        const std::scoped_lock sl (lock);
        finished = true;
    }

    done.notify_all();

    for (auto& thread : threads)
        thread.join();
}
