#pragma once

namespace plakoris::test
{
/** Counts the heap allocations that the current thread makes while it exists, so a
    test can assert that a real-time path allocates nothing. Linking this file
    replaces the program's global operator new and delete with counting ones. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    long long getCount() const;

private:
    const long long startCount;
};
} // namespace plakoris::test
