/*
 * Keeps per-thread tallies of heap allocations and frees, plus a per-thread byte budget. Calls
 * arrive either through the sanitizer's hooks or through replacements of the C allocation
 * functions, and both routes end in countAllocation and countFree. The scoped objects switch the
 * tallying on, read it as a difference from their start, and set or restore the budget. Since all
 * this state is thread-local, a scoped object must be read and destroyed on the thread that made
 * it.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define PLAKORIS_COUNT_WITH_SANITIZER_HOOKS 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define PLAKORIS_COUNT_WITH_SANITIZER_HOOKS 1
#endif

namespace
{
// Plain thread-locals of the executable: static TLS, so touching them never allocates.
thread_local int countingDepth = 0;
thread_local long long allocations = 0;
thread_local long long frees = 0;

// The allocation limit: bytes this thread may still ask for, below 0 when none is set.
thread_local long long bytesLeft = -1;

// Runs before the memory is requested, so a request that then fails is still counted and charged.
// It must not allocate itself, or it would re-enter malloc.
inline void countAllocation (std::size_t size) noexcept
{
    if (countingDepth > 0)
        ++allocations;

    if (bytesLeft >= 0)
    {
        // With a limit of 100, requests of 60 and 40 bring this to 0 and pass; one more byte gives
        // -1 and ends the process.
        bytesLeft -= (long long) size;

        // Ends the (child) process before memory grows any further.
        if (bytesLeft < 0)
            ::_exit (plakoris::test::ScopedAllocationLimit::exceededExitCode);
    }
}

inline void countFree() noexcept
{
    if (countingDepth > 0)
        ++frees;
}
} // namespace

#if PLAKORIS_COUNT_WITH_SANITIZER_HOOKS

 #include <sanitizer/allocator_interface.h>

namespace
{
void mallocHook (const volatile void*, std::size_t size) { countAllocation (size); }
void freeHook (const volatile void* block)
{
    if (block != nullptr)
        countFree();
}

// Every allocation of the program, new and delete included, passes the hooks.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
} // namespace

#else

// The C library's own entry points, which the replacements below forward to.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

extern "C"
{
void* malloc (std::size_t size)
{
    countAllocation (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    countAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* block, std::size_t size)
{
    // A null block makes this a plain allocation and size 0 a plain free. Any other call counts as
    // one of each, whether or not the block moves, and the whole new size is charged: growing 100
    // bytes to 150 costs 150.
    if (block == nullptr)
        countAllocation (size);
    else if (size == 0)
        countFree();
    else
    {
        countAllocation (size);
        countFree();
    }

    return __libc_realloc (block, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countAllocation (size);
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countAllocation (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    // Rejected before counting, as nothing is allocated. A power of two shares no bit with its
    // predecessor: 32 & 31 is 0, while 24 & 23 is 16.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    countAllocation (size);
    auto* block = __libc_memalign (alignment, size);

    if (block == nullptr)
        return ENOMEM;

    *result = block;
    return 0;
}

void free (void* block)
{
    if (block != nullptr)
        countFree();

    __libc_free (block);
}
}

#endif

namespace plakoris::test
{
// The tallies are never reset, which lets counters nest: if the outer one sees 3 allocations
// before an inner one starts and 2 after, the inner reports 2 and the outer 5.
ScopedAllocationCounter::ScopedAllocationCounter() : startAllocations (allocations), startFrees (frees) { ++countingDepth; }
ScopedAllocationCounter::~ScopedAllocationCounter() { --countingDepth; }
long long ScopedAllocationCounter::getCount() const { return allocations - startAllocations; }
long long ScopedAllocationCounter::getFreeCount() const { return frees - startFrees; }

// Bytes spent under an inner limit are not charged to the outer one, which resumes with what it
// had left. A negative maxBytes lifts the limit for the scope.
ScopedAllocationLimit::ScopedAllocationLimit (long long maxBytes) : previous (bytesLeft) { bytesLeft = maxBytes; }
ScopedAllocationLimit::~ScopedAllocationLimit() { bytesLeft = previous; }
} // namespace plakoris::test
