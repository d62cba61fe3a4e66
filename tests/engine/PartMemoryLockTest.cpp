// Part memory mapped from the system is locked in RAM while it lives, where the system
// lets the process lock it: the audio thread copies from it. It is in small pages unless
// huge pages are asked for.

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

// Part memory asks for huge pages unless small ones are asked for: filling small pages
// made loading parts several times slower than reading the file.
TEST (PartMemoryLock, PartMemoryIsInHugePagesUnlessSmallPagesAreAskedFor)
{
    const PartMemoryWhileInScope mapped (true);

    if (! VxLib::PartMemory::isMappedFromSystem())
        GTEST_SKIP() << "part memory is never mapped from the system on this platform";

    ASSERT_TRUE (VxLib::PartMemory::usesHugePages()) << "small pages by default";

    VxLib::PartMemory::setHugePages (false);
    const auto small = hugePageKilobytesOfANewPart();
    VxLib::PartMemory::setHugePages (true);
    EXPECT_EQ (small, (size_t) 0) << "small pages asked for";

    if (hugePageKilobytesOfANewPart() == 0)
        GTEST_SKIP() << "the system gives parts no huge pages even when asked (transparent huge pages off)";
}
