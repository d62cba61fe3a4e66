#include "foundation/FreedMemory.h"

#include <cstdlib>

namespace VxLib
{
namespace
{
// Above the allocator's per-thread cache and in its large range: such a request merges the
// quick lists and sorts the unsorted free blocks before it is served. Called through a
// volatile pointer so that the compiler cannot drop the unused allocation.
constexpr std::size_t largeRequest = 4096;
void* (*volatile allocate) (std::size_t) = std::malloc;
} // namespace

void FreedMemory::settle() noexcept
{
    std::free (allocate (largeRequest));
}
} // namespace VxLib
