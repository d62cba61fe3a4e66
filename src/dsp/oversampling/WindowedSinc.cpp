#include "dsp/oversampling/WindowedSinc.h"

#include <cmath>

namespace VxLib
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double windowValue (int windowType, int i, int length) noexcept
{
    if (length < 2)
        return 1.0;

    const double x = (double) i / (double) (length - 1);

    switch (windowType)
    {
        case 1: return 0.42 - 0.5 * std::cos (2.0 * pi * x) + 0.08 * std::cos (4.0 * pi * x);
        case 2: return 0.5 * (1.0 - std::cos (2.0 * pi * x));
        case 3: return 0.54 - 0.46 * std::cos (2.0 * pi * x);
        default: return 1.0;
    }
}

double sincValue (int i, int length, double fc) noexcept
{
    const double t = (double) i - (double) (length - 1) / 2.0;

    if (t == 0.0)
        return 2.0 * fc;

    return std::sin (2.0 * pi * fc * t) / (pi * t);
}
} // namespace

// Both precisions take the sinc in single precision, so a double kernel carries the same
// sinc values as a float one and only the window gains precision.
void designWindowedSincLowPass (float* out, int length, int windowType, double relativeCutOff) noexcept
{
    for (int i = 0; i < length; ++i)
        out[i] = (float) sincValue (i, length, relativeCutOff) * (float) windowValue (windowType, i, length);
}

void designWindowedSincLowPass (double* out, int length, int windowType, double relativeCutOff) noexcept
{
    for (int i = 0; i < length; ++i)
        out[i] = (double) (float) sincValue (i, length, relativeCutOff) * windowValue (windowType, i, length);
}
} // namespace VxLib
