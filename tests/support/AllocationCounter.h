#pragma once

namespace plakoris::test
{
/** Counts the heap allocations and frees that the current thread makes while it exists,
    so a test can assert that a real-time path neither allocates nor frees.

    Every allocation function is counted, not only operator new: malloc, calloc, realloc,
    aligned_alloc, posix_memalign, memalign and free (JUCE's buffers, FFTW and the
    convolution's memory go through them). Under a sanitizer the counting runs in the
    sanitizer's malloc and free hooks, so its own allocator, new and delete stay in place
    with every check they make; without one, linking this file interposes the C
    allocation functions. Counters may nest. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    /** Allocations since construction (a realloc that moves counts one and one free). */
    long long getCount() const;

    /** Frees since construction. */
    long long getFreeCount() const;

    /** Allocations plus frees: 0 when the section touched the heap in no way. */
    long long getAllocationsAndFrees() const { return getCount() + getFreeCount(); }

private:
    const long long startAllocations, startFrees;
};

/** While it exists, the current thread may allocate at most maxBytes in all (what it frees
    is not given back): the allocation that would pass the limit ends the process at once
    with exceededExitCode. For a child process that runs code which might grow memory
    without bound: the child ends long before the machine runs short. Limits may nest; the
    inner one counts alone while it exists. */
class ScopedAllocationLimit
{
public:
    static constexpr int exceededExitCode = 86;

    explicit ScopedAllocationLimit (long long maxBytes);
    ~ScopedAllocationLimit();

private:
    const long long previous;
};
} // namespace plakoris::test
