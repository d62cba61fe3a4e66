#pragma once

#include "filters/core/Biquad.h"
#include "filters/core/ParamInfo.h"

namespace Dsp::Custom::Design
{
/** One real pole and one real zero placed by the user, scaled by a gain in dB:
    H(z) = g (z^-1 - zero) / (1 - pole z^-1). The sample rate does not enter.
    A pole on or beyond the unit circle (a damaged preset) is pulled just inside it, to
    DesignLimits::maxPoleRadius, so the section never integrates or grows. */
class OnePole : public BiquadDesignBase
{
public:
    static constexpr Kind kind = kindOther;
    static constexpr const char* name = "Custom One-Pole";
    static constexpr int numParams = 4;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** A conjugate pole pair and a conjugate zero pair in polar form, scaled by a gain in dB:
    H(z) = g (1 - 2 Zd cos Za z^-1 + Zd^2 z^-2) / (1 - 2 Pd cos Pa z^-1 + Pd^2 z^-2).
    A pole distance of 1 or more (a damaged preset) is limited to DesignLimits::maxPoleRadius,
    so the section never rings undamped or grows. */
class TwoPole : public BiquadDesignBase
{
public:
    static constexpr Kind kind = kindOther;
    static constexpr const char* name = "Custom Two-Pole";
    static constexpr int numParams = 6;
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};
} // namespace Dsp::Custom::Design
