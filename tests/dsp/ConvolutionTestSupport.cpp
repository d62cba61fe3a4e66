/*
 * Replaces the global allocation functions with versions that count, per thread, the calls to
 * operator new, and exposes that count through a scoped counter. The allocating forms go through
 * one helper built on malloc, and the matching deletes hand the memory to free. A counter reads
 * the running total when it is made and reports the growth since then, so it must be read on the
 * thread that made it.
 */
#include "ConvolutionTestSupport.h"

#include <cstdlib>
#include <new>

// The test program's global operator new counts its calls per thread, so a test can
// assert that a real-time call allocates nothing.
namespace
{
thread_local int64_t allocationCount = 0;

void* countedAllocate (std::size_t size)
{
    ++allocationCount;
    // malloc may return null for zero bytes, which the throwing forms would take for exhausted
    // memory.
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

void* operator new (std::size_t size)
{
    if (void* p = countedAllocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    if (void* p = countedAllocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

namespace plakoris::test
{
// The shared total is not reset, so counters can nest.
ScopedAllocationCounter::ScopedAllocationCounter() : start (allocationCount) {}
ScopedAllocationCounter::~ScopedAllocationCounter() = default;
int64_t ScopedAllocationCounter::getCount() const { return allocationCount - start; }
} // namespace plakoris::test
