#pragma once

namespace plakoris::test
{
/** Counts the heap allocations that the current thread makes while it exists. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    int getCount() const;

private:
    const int startCount;
};
} // namespace plakoris::test
