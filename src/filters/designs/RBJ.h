#pragma once

#include "filters/core/Biquad.h"
#include "filters/core/ParamInfo.h"

namespace Dsp::RBJ
{
/** What all RBJ designs share: one biquad computed in closed form from the cookbook
    formulas with w0 = 2 pi Fc / Fs. Positions 0 and 1 are Fs and Fc in every design.

    Values the formulas cannot take are limited first: Fc within just above 0 and just below
    Fs / 2 (DesignLimits), the width or quality above 0; so the section is always stable. */
class RBJBase : public BiquadDesignBase
{
protected:
    struct Angle
    {
        double w0, sinW0, cosW0;
    };

    static Angle angleOf (double sampleRate, double frequency) noexcept;

    /** The pass, stop and all-pass designs: alpha = sin w0 / (2 P). */
    static double alphaOf (const Angle& angle, double p) noexcept;
};

/** The constants every RBJ design reports. */
template <Kind DesignKind, int NumParams>
class RBJDesign : public RBJBase
{
public:
    static constexpr Kind kind = DesignKind;
    static constexpr int numParams = NumParams;
};

namespace Design
{
/** Second-order low pass with resonance Q: magnitude Q at Fc. */
class LowPass : public RBJDesign<kindLowPass, 3>
{
public:
    static constexpr const char* name = "RBJ Low Pass";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** Second-order high pass with resonance Q: magnitude Q at Fc. */
class HighPass : public RBJDesign<kindHighPass, 3>
{
public:
    static constexpr const char* name = "RBJ High Pass";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** Band pass whose gain at Fc equals its bandwidth value. The "Bandwidth (Octaves)" value
    enters the formula as the cookbook's Q (alpha = sin w0 / (2 BW)): stored presets rely on
    it, so a larger value gives a narrower band. */
class BandPass1 : public RBJDesign<kindBandPass, 3>
{
public:
    static constexpr const char* name = "RBJ Band Pass 1";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** Band pass with gain 1 at Fc; bandwidth as in BandPass1. */
class BandPass2 : public RBJDesign<kindBandPass, 3>
{
public:
    static constexpr const char* name = "RBJ Band Pass 2";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** Notch at Fc; bandwidth as in BandPass1. */
class BandStop : public RBJDesign<kindBandStop, 3>
{
public:
    static constexpr const char* name = "RBJ Band Stop";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** Second-order all-pass: phase -180 degrees at Fc. */
class AllPass : public RBJDesign<kindOther, 3>
{
public:
    static constexpr const char* name = "RBJ All Pass";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** Low shelf: gain (dB) below Fc, half of it at Fc, shaped by the slope S. */
class LowShelf : public RBJDesign<kindLowShelf, 4>
{
public:
    static constexpr const char* name = "RBJ Low Shelf";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** High shelf: gain (dB) above Fc, half of it at Fc, shaped by the slope S. */
class HighShelf : public RBJDesign<kindHighShelf, 4>
{
public:
    static constexpr const char* name = "RBJ High Shelf";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** Peaking section: gain (dB) at Fc, width in octaves (the cookbook's octave form). */
class BandShelf : public RBJDesign<kindBandShelf, 4>
{
public:
    static constexpr const char* name = "RBJ Band Shelf";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};

/** Peaking section: gain (dB) at Fc, width as a quality factor Q. */
class PeakVX : public RBJDesign<kindBandShelf, 4>
{
public:
    static constexpr const char* name = "RBJ Peak VX";
    static ParamInfo getParamInfo (int index);
    void setup (const Params& p) noexcept;
};
} // namespace Design
} // namespace Dsp::RBJ
