/*
 * Checks the memory manager that hands out aligned, zeroed and named blocks, and the grid of
 * spectrum blocks built on it. The manager is observed through its linked list of records, its
 * count and the bytes it holds. The grid takes its blocks from a manager declared before it, so
 * each resize shows up in those records. The failure cases give the manager a byte limit and check
 * that a refused request leaves nothing behind.
 */
#include "dsp/convolution/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

namespace
{
using TERLON4::MemoryManager;
using TERLON4::SpectrumBlocks;

bool isAligned (const void* p)
{
    // 16 bytes is the alignment that each returned pointer must have.
    return reinterpret_cast<std::uintptr_t> (p) % 16 == 0;
}

bool allZero (const void* p, std::size_t bytes)
{
    const auto* b = static_cast<const unsigned char*> (p);
    for (std::size_t i = 0; i < bytes; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

TEST (ConvolutionMemoryManager, RoundsSizesAlignsAndZeroesEveryByte)
{
    // The usable size is the request rounded up to a multiple of 16, and the total adds 16 bytes
    // of room for moving the start to an aligned address. A request of 17 gives 32 usable and 48
    // in total. A request of 0 still gets a block of 16 and a valid pointer.
    struct Case { int32_t bytes, usable, total; };
    const Case cases[] = { { 0, 0, 16 }, { 1, 16, 32 }, { 15, 16, 32 }, { 16, 16, 32 }, { 17, 32, 48 }, { 256, 256, 272 } };

    MemoryManager manager;
    for (const auto& c : cases)
    {
        void* p = manager.allocate (c.bytes, "block");
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (isAligned (p)) << c.bytes;

        const auto* record = manager.findRecord (p);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->usableBytes, c.usable) << c.bytes;
        EXPECT_EQ (record->totalBytes, c.total) << c.bytes;
        EXPECT_EQ (record->name, "block");
        // The whole block from malloc, slack included, is zero.
        EXPECT_TRUE (allZero (record->block, static_cast<std::size_t> (record->totalBytes))) << c.bytes;
        // The aligned start lies somewhere inside the malloc block, so the usable range must still
        // end within it.
        EXPECT_GE (static_cast<char*> (record->block) + record->totalBytes,
                   static_cast<char*> (p) + record->usableBytes);
    }
    // Nothing was released in the loop, so the manager holds one record per case.
    EXPECT_EQ (manager.getCount(), std::size (cases));
}

TEST (ConvolutionMemoryManager, ReleasesByPointerInAnyOrderAndIgnoresUnknownPointers)
{
    MemoryManager manager;
    // Two blocks share a name on purpose: only the pointer may decide which one is released.
    void* a = manager.allocate (64, "same");
    void* b = manager.allocate (64, "same");
    void* c = manager.allocate (32, "other");
    EXPECT_EQ (manager.getCount(), 3u);

    manager.release (b);
    EXPECT_EQ (manager.getCount(), 2u);
    EXPECT_EQ (manager.findRecord (b), nullptr);
    EXPECT_NE (manager.findRecord (a), nullptr);

    manager.release (b); // twice: no effect
    int stranger = 0;
    manager.release (&stranger);
    manager.release (nullptr);
    EXPECT_EQ (manager.getCount(), 2u);

    // Records stay in allocation order.
    ASSERT_NE (manager.getFirstRecord(), nullptr);
    // With b taken out of the middle, a must link directly to c.
    EXPECT_EQ (manager.getFirstRecord()->aligned, a);
    EXPECT_EQ (manager.getFirstRecord()->next->aligned, c);

    manager.release (a);
    manager.release (c);
    EXPECT_EQ (manager.getCount(), 0u);
    EXPECT_EQ (manager.getUsableBytesHeld(), 0u);
}

TEST (ConvolutionMemoryManager, FailedRequestsThrowAndRecordNothing)
{
    MemoryManager limited (1024);
    // 1000 is rounded up to 1008, so 32 more bytes would pass the limit of 1024.
    void* p = limited.allocate (1000, "fits");
    EXPECT_THROW (limited.allocate (32, "too much"), std::bad_alloc);
    // A negative size must be refused before it can turn into a huge unsigned one. INT32_MAX below
    // would overflow 32 bits when rounded up.
    EXPECT_THROW (limited.allocate (-1, "negative"), std::bad_alloc);
    EXPECT_THROW (limited.allocate (INT32_MAX, "absurd"), std::bad_alloc);
    EXPECT_EQ (limited.getCount(), 1u);
    limited.release (p);
    // A request for the full 1024 bytes succeeds only if the release gave all of its bytes back.
    // It also shows that the 16 extra bytes of a block do not count towards the limit.
    EXPECT_NO_THROW (limited.release (limited.allocate (1024, "fits again")));
    // A manager destroyed with blocks still held frees them (checked by the leak sanitizer).
    limited.allocate (16, "left behind");
}

TEST (ConvolutionSpectrumBlocks, ResizeNamesZeroesKeepsAndReleasesBlocks)
{
    MemoryManager manager;
    SpectrumBlocks grid (manager);
    EXPECT_EQ (grid.block (0, 0), nullptr);

    // Two channels of three blocks with 256 floats each, or 1024 bytes per block.
    grid.resize (2, 3, 256);
    EXPECT_EQ (grid.getAllocated(), 6);
    EXPECT_EQ (manager.getCount(), 6u);

    std::vector<std::string> names;
    for (auto* r = manager.getFirstRecord(); r != nullptr; r = r->next)
        names.push_back (r->name);
    const std::vector<std::string> expected { "SB ch:0 b:0", "SB ch:0 b:1", "SB ch:0 b:2",
                                              "SB ch:1 b:0", "SB ch:1 b:1", "SB ch:1 b:2" };
    EXPECT_EQ (names, expected);

    for (int ch = 0; ch < 2; ++ch)
        for (int b = 0; b < 3; ++b)
        {
            ASSERT_NE (grid.block (ch, b), nullptr);
            EXPECT_TRUE (isAligned (grid.block (ch, b)));
            EXPECT_TRUE (allZero (grid.block (ch, b), 1024));
        }

    // An index one past the end or below zero gives nullptr on either axis.
    EXPECT_EQ (grid.block (2, 0), nullptr);
    EXPECT_EQ (grid.block (0, 3), nullptr);
    EXPECT_EQ (grid.block (-1, 0), nullptr);
    EXPECT_EQ (grid.block (0, -1), nullptr);

    float* kept = grid.block (1, 2);
    kept[5] = 42.0f;
    // A resize to the same shape must keep both the addresses and the contents, so the marker
    // value survives.
    grid.resize (2, 3, 256);
    EXPECT_EQ (grid.block (1, 2), kept);
    EXPECT_EQ (kept[5], 42.0f);

    // A new shape replaces the whole grid: the six old blocks go back and one remains.
    grid.resize (1, 1, 16);
    EXPECT_EQ (grid.getAllocated(), 1);
    EXPECT_EQ (manager.getCount(), 1u);

    grid.resize (0, 0, 0);
    EXPECT_EQ (grid.getAllocated(), 0);
    EXPECT_EQ (manager.getCount(), 0u);
    EXPECT_EQ (grid.block (0, 0), nullptr);
}

TEST (ConvolutionSpectrumBlocks, FailedResizeLeavesAnEmptyGridNotAHalfFilledOne)
{
    // Room for three blocks of 1 KiB, asked for four.
    MemoryManager manager (3 * 1024);
    SpectrumBlocks grid (manager);
    // The first three blocks fill the limit and the fourth throws. The resize must then hand back
    // those three and reset its dimensions before the exception leaves it.
    EXPECT_THROW (grid.resize (2, 2, 256), std::bad_alloc);

    EXPECT_EQ (grid.getChannels(), 0);
    EXPECT_EQ (grid.getBlocks(), 0);
    EXPECT_EQ (grid.getAllocated(), 0);
    EXPECT_EQ (grid.block (0, 0), nullptr);
    EXPECT_EQ (manager.getCount(), 0u);

    // The same request that fits afterwards works normally.
    grid.resize (1, 3, 256);
    EXPECT_EQ (grid.getAllocated(), 3);
    // 2^30 floats need 2^32 bytes, which would wrap to 0 in 32 bits. The three blocks held before
    // are gone after this failure too.
    EXPECT_THROW (grid.resize (1, 1, 1 << 30), std::bad_alloc); // bytes beyond int32
    EXPECT_EQ (grid.getAllocated(), 0);
}
} // namespace
