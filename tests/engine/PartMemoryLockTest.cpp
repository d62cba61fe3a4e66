// Part memory mapped from the system is locked in RAM while it lives, where the system
// lets the process lock it: the audio thread copies from it. It is in small pages unless
// huge pages are asked for; the memory of freed parts is kept, written already, for the
// next parts.

#include <gtest/gtest.h>

#include "engine/pool/AudioSampleBufferVx.h"
#include "foundation/AudioMemoryLock.h"
#include "PartMemoryTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
/** Kilobytes of transparent huge pages backing the mapping that holds `address`, from
    /proc/self/smaps; 0 where none or where the mapping is not found. */
size_t hugePageKilobytesAt (const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t> (address);
    std::ifstream smaps ("/proc/self/smaps");
    bool inside = false;

    for (std::string line; std::getline (smaps, line);)
    {
        unsigned long start = 0, end = 0;

        if (std::sscanf (line.c_str(), "%lx-%lx ", &start, &end) == 2)
            inside = start <= at && at < end;
        else if (inside && line.rfind ("AnonHugePages:", 0) == 0)
            return (size_t) std::stoul (line.substr (14));
    }

    return 0;
}

/** Whether the system backs memory that asks for them with transparent huge pages: "never"
    is not the choice in /sys/kernel/mm/transparent_hugepage/enabled. */
bool systemOffersHugePages()
{
    std::ifstream setting ("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline (setting, text);
    return ! text.empty() && text.find ("[never]") == std::string::npos;
}

/** Page faults of the process so far (minor and major). */
long pageFaultsSoFar()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/** A part of 4 MiB (two whole huge pages of audio); its huge-page backing in kilobytes. */
size_t hugePageKilobytesOfANewPart()
{
    VxLib::AudioSampleBufferVx part (2, 524288, 48000.0);
    return hugePageKilobytesAt (part.getReadPointer (0));
}
} // namespace

TEST (PartMemoryLock, MappedPartMemoryIsLockedWhileItLives)
{
    const PartMemoryWhileInScope mapped (true);

    if (! VxLib::PartMemory::isMappedFromSystem())
        GTEST_SKIP() << "part memory is never mapped from the system on this platform";

    const auto before = VxLib::AudioMemoryLock::getLockedBytes();
    auto part = std::make_unique<VxLib::AudioSampleBufferVx> (2, 262144, 48000.0);
    EXPECT_GE (VxLib::AudioMemoryLock::getLockedBytes() - before, (size_t) 2 * 262144 * sizeof (float));

    part.reset();
    EXPECT_EQ (VxLib::AudioMemoryLock::getLockedBytes(), before);
}

// Part memory is in small pages unless huge ones are asked for: on a guest whose hypervisor
// drops huge pages left untouched, a read from one stalled the audio thread.
TEST (PartMemoryLock, PartMemoryIsInSmallPagesUnlessHugePagesAreAskedFor)
{
    const PartMemoryWhileInScope mapped (true);

    if (! VxLib::PartMemory::isMappedFromSystem())
        GTEST_SKIP() << "part memory is never mapped from the system on this platform";

    ASSERT_FALSE (VxLib::PartMemory::usesHugePages()) << "huge pages by default";
    EXPECT_EQ (hugePageKilobytesOfANewPart(), (size_t) 0) << "small pages by default";

    VxLib::PartMemory::setHugePages (true);
    const auto huge = hugePageKilobytesOfANewPart();
    VxLib::PartMemory::setHugePages (false);

    // Where the system has transparent huge pages off, the ask cannot be granted.
    if (systemOffersHugePages())
        EXPECT_GT (huge, (size_t) 0) << "huge pages asked for";
    else
        EXPECT_EQ (huge, (size_t) 0);
}

// A freed part's memory goes to the next part of its page size that fits in it, cut to
// that part's size, and is locked again; it is written already, so filling the new part
// faults no page in. Memory too short or of the other page size is not taken.
TEST (PartMemoryLock, TheNextPartTakesTheMemoryAFreedPartLeftWithoutFaultingItIn)
{
    const PartMemoryWhileInScope mapped (true);

    if (! VxLib::PartMemory::isMappedFromSystem())
        GTEST_SKIP() << "part memory is never mapped from the system on this platform";

    struct Case
    {
        const char* what;
        int freedChannels, freedSamples;
        bool freedHuge;
        int nextChannels, nextSamples;
        bool taken;
    };

    const Case cases[] {
        { "the same shape", 2, 262144, false, 2, 262144, true },
        { "a shorter part", 2, 262144, false, 1, 100000, true },
        { "a longer part", 1, 100000, false, 2, 262144, false },
        { "huge pages freed, small ones asked for", 2, 262144, true, 2, 262144, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VxLib::PartMemory::releaseKept();
        const auto lockedBefore = VxLib::AudioMemoryLock::getLockedBytes();

        VxLib::PartMemory::setHugePages (c.freedHuge);
        auto freed = std::make_unique<VxLib::AudioSampleBufferVx> (c.freedChannels, c.freedSamples, 48000.0);
        VxLib::PartMemory::setHugePages (false);
        freed->clear();
        const auto* freedStart = freed->getReadPointer (0);
        const bool freedWasLocked = freed->isLocked();
        freed.reset();

        const auto freedBytes = VxLib::PartMemory::getKeptBytes();
        EXPECT_GE (freedBytes, (size_t) c.freedChannels * (size_t) c.freedSamples * sizeof (float)) << "freed memory kept";
        EXPECT_EQ (VxLib::AudioMemoryLock::getLockedBytes(), lockedBefore) << "kept memory is not locked";

        const auto faultsBefore = pageFaultsSoFar();
        VxLib::AudioSampleBufferVx next (c.nextChannels, c.nextSamples, 48000.0);
        next.clear();
        const auto faults = pageFaultsSoFar() - faultsBefore;

        EXPECT_EQ (next.getReadPointer (0) == freedStart, c.taken);
        EXPECT_EQ (next.isLocked(), freedWasLocked);

        if (c.taken)
        {
            EXPECT_EQ (VxLib::PartMemory::getKeptBytes(), (size_t) 0) << "the cut tail is unmapped, not kept";

            // The same part in fresh memory, beside it: the floor of what faulting it all in
            // costs in this build (a sanitizer's shadow memory faults too).
            const auto freshBefore = pageFaultsSoFar();
            VxLib::AudioSampleBufferVx fresh (c.nextChannels, c.nextSamples, 48000.0);
            fresh.clear();
            const auto freshFaults = pageFaultsSoFar() - freshBefore;
            EXPECT_LT (faults * 2, freshFaults) << "pages faulted in again: " << faults << " against " << freshFaults << " for fresh memory";
        }
        else
        {
            EXPECT_EQ (VxLib::PartMemory::getKeptBytes(), freedBytes);
        }
    }

    VxLib::PartMemory::releaseKept();
}
