#include "foundation/MemoryAllocatorSetting.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's own headers

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace VxLib
{
bool MemoryAllocatorSetting::applyAtStartUp() noexcept
{
#if defined(__GLIBC__) && defined(M_MXFAST)
    return mallopt (M_MXFAST, 0) == 1;
#else
    return false;
#endif
}
} // namespace VxLib
