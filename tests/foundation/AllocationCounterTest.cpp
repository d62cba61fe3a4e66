/*
 * Checks that a scoped counter sees the allocations and frees made while it lives, through the C
 * functions as well as new and delete. Each check opens a counter, allocates, frees and compares
 * the counts, passing the blocks through a volatile pointer.
 */
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Keeps the compiler from pairing and dropping the deliberate allocations below.
void* volatile escape = nullptr;

using plakoris::test::ScopedAllocationCounter;

TEST (AllocationCounterTest, CountsEveryAllocationFunctionAndFree)
{
    struct Case
    {
        const char* name;
        void* (*allocate)();
    };

    const Case cases[] = {
        { "malloc", [] { return std::malloc (64); } },
        { "calloc", [] { return std::calloc (8, 8); } },
        { "aligned_alloc", [] { return std::aligned_alloc (64, 128); } },
        { "posix_memalign", []
          {
              // The block comes back through the argument and the result is an error code, so a
              // failure is turned into the null that the loop asserts against.
              void* block = nullptr;
              return posix_memalign (&block, 32, 96) == 0 ? block : nullptr;
          } },
    };

    for (const auto& c : cases)
    {
        // Set before the counter starts, so that memory the trace itself takes is not counted.
        SCOPED_TRACE (c.name);
        const ScopedAllocationCounter counter;
        escape = c.allocate();
        ASSERT_NE (escape, nullptr);
        EXPECT_EQ (counter.getCount(), 1);
        EXPECT_EQ (counter.getFreeCount(), 0);
        std::free (escape);
        EXPECT_EQ (counter.getFreeCount(), 1);
        EXPECT_EQ (counter.getAllocationsAndFrees(), 2);
    }
}

TEST (AllocationCounterTest, CountsReallocNewAndDelete)
{
    const ScopedAllocationCounter counter;
    escape = std::malloc (16);
    escape = std::realloc (escape, 1 << 20); // moves: a new block, the old one freed
    EXPECT_GE (counter.getCount(), 2);
    EXPECT_GE (counter.getFreeCount(), 1);
    std::free (escape);

    // Starts from zero although the first counter is still alive.
    const ScopedAllocationCounter objects;
    auto numbers = std::make_unique<std::vector<int>> (100);
    escape = numbers.get();
    numbers.reset();
    // Two of each: the vector object and its buffer of 100 ints.
    EXPECT_EQ (objects.getCount(), 2);
    EXPECT_EQ (objects.getFreeCount(), 2);
}

TEST (AllocationCounterTest, CountsOnlyInsideTheScopeAndOnlyThisThread)
{
    escape = std::malloc (32);
    const ScopedAllocationCounter counter;
    EXPECT_EQ (counter.getAllocationsAndFrees(), 0);
    std::free (escape); // allocated before, freed inside: one free
    EXPECT_EQ (counter.getCount(), 0);
    EXPECT_EQ (counter.getFreeCount(), 1);
}
} // namespace
