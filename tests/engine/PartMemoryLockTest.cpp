// Part memory mapped from the system is locked in RAM while it lives, where the system
// lets the process lock it: the audio thread copies from it.

#include <gtest/gtest.h>

#include "engine/pool/AudioSampleBufferVx.h"
#include "foundation/AudioMemoryLock.h"

#include <memory>

TEST (PartMemoryLock, MappedPartMemoryIsLockedWhileItLives)
{
    const bool mappedByDefault = VxLib::PartMemory::isMappedFromSystem();
    VxLib::PartMemory::setMappedFromSystem (true);

    if (! VxLib::PartMemory::isMappedFromSystem())
        GTEST_SKIP() << "part memory is never mapped from the system on this platform";

    const auto before = VxLib::AudioMemoryLock::getLockedBytes();
    auto part = std::make_unique<VxLib::AudioSampleBufferVx> (2, 262144, 48000.0);
    EXPECT_GE (VxLib::AudioMemoryLock::getLockedBytes() - before, (size_t) 2 * 262144 * sizeof (float));

    part.reset();
    EXPECT_EQ (VxLib::AudioMemoryLock::getLockedBytes(), before);
    VxLib::PartMemory::setMappedFromSystem (mappedByDefault);
}
