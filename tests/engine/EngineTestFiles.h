#pragma once

#include "engine/pool/PoolMemoryStatus.h"
#include "support/AudioTestFiles.h"

// The allocation limit that makes part allocations fail for real exists only in builds with
// AddressSanitizer (see AsanOptions.cpp).
#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define PLAKORIS_TEST_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define PLAKORIS_TEST_ASAN 1
#endif
