#pragma once

namespace VxLib
{
/** The instruction-set extensions that code with a plain and a wider form chooses between.
    The processor is asked once, when the program loads; the answers are plain reads after
    that, safe on any thread, the audio thread included. Where the extension does not exist
    for the processor family (or the compiler cannot target it), the answer is false. */
namespace ProcessorFeatures
{
/** Fused multiply-add instructions (x86 "fma"). */
bool hasFusedMultiplyAdd() noexcept;

/** AVX2 (x86). */
bool hasAvx2() noexcept;
} // namespace ProcessorFeatures
} // namespace VxLib
