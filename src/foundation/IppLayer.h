#pragma once

#include <cstdint>

/*  The signal-processing primitives layer that the DSP code calls by the vendor's names.
    Here it rests on FFTW (single precision) and JUCE's vector operations, which choose
    their own code paths for the CPU; later additions bring the pooled real FFTs.

    ensureIppInitialised() is the process's once-only set-up: the first internal
    processor to be created runs it, any processor created at the same moment on another
    thread waits for it to finish, and every later one skips it.
*/
namespace VxLib
{
enum class IppStatus
{
    noErr = 0
};

/** Name and version of the layer and of the library under it. Static storage. */
struct IppLibraryVersion
{
    const char* name;
    const char* version;
};

/** Bits of the mask ippGetCpuFeatures() returns. */
namespace IppCpuFeature
{
constexpr std::uint64_t mmx = 1u << 0;
constexpr std::uint64_t sse = 1u << 1;
constexpr std::uint64_t sse2 = 1u << 2;
constexpr std::uint64_t sse3 = 1u << 3;
constexpr std::uint64_t ssse3 = 1u << 4;
constexpr std::uint64_t sse41 = 1u << 5;
constexpr std::uint64_t sse42 = 1u << 6;
constexpr std::uint64_t avx = 1u << 7;
constexpr std::uint64_t avx2 = 1u << 8;
constexpr std::uint64_t fma3 = 1u << 9;
constexpr std::uint64_t avx512f = 1u << 10;
constexpr std::uint64_t neon = 1u << 11;
} // namespace IppCpuFeature

/** Prepares the layer for this CPU. Any thread but the audio thread; idempotent. */
IppStatus ippInit();

/** The layer's name and the version of FFTW it runs on. Any thread. */
const IppLibraryVersion* ippGetLibVersion();

/** The instruction-set extensions of this CPU as IppCpuFeature bits. Any thread. */
std::uint64_t ippGetCpuFeatures();

/** Runs ippInit, ippGetLibVersion and ippGetCpuFeatures once per process; concurrent
    first callers wait until that has finished. Returns true for the call that ran it.
    Not for the audio thread. */
bool ensureIppInitialised();

/** True once the set-up of ensureIppInitialised() has finished. Never blocks. */
bool isIppInitialised() noexcept;
} // namespace VxLib
