#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int countingDepth = 0;
thread_local long long allocations = 0;

void* allocate (std::size_t size)
{
    if (countingDepth > 0)
        ++allocations;

    if (auto* block = std::malloc (size == 0 ? 1 : size))
        return block;

    throw std::bad_alloc();
}
} // namespace

// Replacements of the global allocation functions for this test program, so that a
// test can assert that a real-time path allocates nothing.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void operator delete (void* block) noexcept { std::free (block); }
void operator delete[] (void* block) noexcept { std::free (block); }
void operator delete (void* block, std::size_t) noexcept { std::free (block); }
void operator delete[] (void* block, std::size_t) noexcept { std::free (block); }
void operator delete (void* block, const std::nothrow_t&) noexcept { std::free (block); }
void operator delete[] (void* block, const std::nothrow_t&) noexcept { std::free (block); }

namespace plakoris::test
{
ScopedAllocationCounter::ScopedAllocationCounter() : startCount (allocations) { ++countingDepth; }
ScopedAllocationCounter::~ScopedAllocationCounter() { --countingDepth; }
long long ScopedAllocationCounter::getCount() const { return allocations - startCount; }
} // namespace plakoris::test
