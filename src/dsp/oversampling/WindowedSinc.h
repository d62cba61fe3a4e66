#pragma once

namespace VxLib
{
/** Writes `length` taps of a windowed-sinc low pass with its cut-off at relativeCutOff
    cycles per sample: h[i] = sin (2 pi fc (i - M)) / (pi (i - M)) x w(i), M = (length - 1) / 2,
    with w Blackman (windowType 1), Hann (2) or Hamming (3); any other type leaves the sinc
    unwindowed. The taps are not normalised (their sum approaches 1). A single tap is the
    bare centre value 2 fc. Allocates nothing; any thread. */
void designWindowedSincLowPass (float* out, int length, int windowType, double relativeCutOff) noexcept;
void designWindowedSincLowPass (double* out, int length, int windowType, double relativeCutOff) noexcept;
} // namespace VxLib
