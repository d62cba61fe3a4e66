// Locking the audio thread's memory: a range locked counts and shows in the process's
// locked memory until it is unlocked; with locking off nothing is locked; a refused range
// plays on and is told once, naming the limit to raise.

#include <gtest/gtest.h>

#include "foundation/AudioMemoryLock.h"

#include <sys/mman.h>

namespace AudioMemoryLock = VxLib::AudioMemoryLock;

namespace
{
/** The process's locked memory in KiB, from /proc/self/status. */
juce::int64 lockedKiB()
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("VmLck:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

struct Mapping
{
    explicit Mapping (size_t size) : bytes (size), start (mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~Mapping() { munmap (start, bytes); }

    const size_t bytes;
    void* const start;
};
} // namespace

TEST (AudioMemoryLock, ALockedRangeIsLockedUntilUnlockedAndNothingIsLockedWithLockingOff)
{
    ASSERT_FALSE (AudioMemoryLock::isWholeProcessLocked());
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
