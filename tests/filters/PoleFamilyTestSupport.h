#pragma once

#include "filters/core/Cascade.h"

#include <complex>

namespace filtertest
{
/** The response of an analog prototype at s = j w: normalGain at its normal frequency
    (0 or infinity), zeros at infinity left out. */
inline std::complex<double> analogResponse (const Dsp::PoleZeroLayout& layout, double w)
{
    const auto product = [&layout] (std::complex<double> s)
    {
        std::complex<double> h = 1.0;
        for (int i = 0; i < layout.getNumPairs(); ++i)
        {
            const auto& pair = layout[i];
            const int members = pair.isSinglePole() ? 1 : 2;
            const std::complex<double> zeros[] = { pair.zeros.first, pair.zeros.second };
            const std::complex<double> poles[] = { pair.poles.first, pair.poles.second };

            for (int m = 0; m < members; ++m)
            {
                if (std::isfinite (zeros[m].real()))
                    h *= s - zeros[m];
                h /= s - poles[m];
            }
        }
        return h;
    };

    // Normalised where the prototype says: at DC, or (normal pi) far above every pole.
    const std::complex<double> normalPoint = layout.getNormalW() == 0.0 ? 0.0 : std::complex<double> (0.0, 1e9);
    return product ({ 0.0, w }) * layout.getNormalGain() / std::abs (product (normalPoint));
}
} // namespace filtertest
