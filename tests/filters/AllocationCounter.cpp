#include "FilterTestSupport.h"

#include <cstdlib>
#include <new>

// A replacement of the global allocation functions for this test program: while a
// ScopedAllocationCounter lives, every allocation on its thread is counted.
namespace
{
thread_local int counting = 0;
thread_local int allocations = 0;

void* allocate (std::size_t size)
{
    if (counting > 0)
        ++allocations;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace filtertest
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    ++counting;
    allocations = 0;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { --counting; }

int ScopedAllocationCounter::getCount() const { return allocations; }
} // namespace filtertest
