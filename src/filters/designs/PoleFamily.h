#pragma once

#include "filters/designs/Butterworth.h"

#include <type_traits>

namespace Dsp::PoleFamily
{
/** The response shapes a pole family offers. Pass shapes use the family's analog low pass,
    shelf shapes its analog low shelf; band shapes double the poles. */
enum class Shape
{
    lowPass,
    highPass,
    bandPass,
    bandStop,
    lowShelf,
    highShelf,
    bandShelf
};

constexpr bool isBand (Shape s) noexcept { return s == Shape::bandPass || s == Shape::bandStop || s == Shape::bandShelf; }
constexpr bool isShelf (Shape s) noexcept { return s == Shape::lowShelf || s == Shape::highShelf || s == Shape::bandShelf; }

/** The band pass and band stop of the pole families report kindHighPass. */
constexpr Kind kindOf (Shape s) noexcept
{
    switch (s)
    {
        case Shape::lowPass:   return kindLowPass;
        case Shape::lowShelf:  return kindLowShelf;
        case Shape::highShelf: return kindHighShelf;
        case Shape::bandShelf: return kindBandShelf;
        case Shape::highPass:
        case Shape::bandPass:
        case Shape::bandStop:  break;
    }

    return kindHighPass;
}

/** One design of a pole family: the family's analog prototype for the order and the
    family's own parameters, mapped by the shape's frequency transform and laid out as a
    cascade of second-order stages (see PoleFilter).

    Parameters by position: 0 Fs, 1 Order, 2 Fc (cut-off, or centre of the band shapes),
    then BW in Hz (band shapes), then Gain in dB (shelf shapes), then the family's own
    (ripple, stop band, transition width). The order is the whole part of its value, kept
    within 1 .. MaxOrder; frequencies are kept inside 0 .. Fs / 2.

    Family provides:
        using AnalogLowPass, AnalogLowShelf (PoleZeroLayouts built from (storage, capacity));
        static constexpr int numOwnParams;
        static ParamInfo ownParamInfo (int index);
        static const char* nameOf (Shape);
        static void-or-bool designLowPass (AnalogLowPass&, int order, const double* ownParams) noexcept;
        static void-or-bool designLowShelf (AnalogLowShelf&, int order, double gainDb, const double* ownParams) noexcept;
            (a bool result false: the prototype could not be computed)
        static constexpr bool shelfUsesBandStorage;   // storage of a band design for the low shelf
    NewNumerator is Cascade::setLayout's choice for a first-order stage.

    Designing allocates nothing; one thread at a time (see PoleFilter). */
template <typename Family, Shape S, int MaxOrder, bool NewNumerator = false>
class Design : public PoleFilter<std::conditional_t<isShelf (S), typename Family::AnalogLowShelf, typename Family::AnalogLowPass>,
                                 MaxOrder,
                                 (isBand (S) || (isShelf (S) && Family::shelfUsesBandStorage)) ? 2 * MaxOrder : MaxOrder>
{
public:
    static constexpr Kind kind = kindOf (S);
    static constexpr const char* name = Family::nameOf (S);
    static constexpr int numParams = 3 + (isBand (S) ? 1 : 0) + (isShelf (S) ? 1 : 0) + Family::numOwnParams;
    static constexpr int bandwidthPosition = isBand (S) ? 3 : -1;
    static constexpr int gainPosition = isShelf (S) ? (isBand (S) ? 4 : 3) : -1;
    static constexpr int ownParamsPosition = 3 + (isBand (S) ? 1 : 0) + (isShelf (S) ? 1 : 0);

    static ParamInfo getParamInfo (int index)
    {
        if ((unsigned int) index >= (unsigned int) numParams)
            throwInvalidParamInfoUsage();

        switch (index)
        {
            case 0:  return StandardParams::sampleRate();
            case 1:  return StandardParams::order (MaxOrder);
            case 2:  return StandardParams::frequency (isBand (S) ? StandardParams::centerFrequencyName
                                                                  : StandardParams::cutoffFrequencyName);
            default: break;
        }

        if (index == bandwidthPosition)
            return StandardParams::bandwidthHz();

        if (index == gainPosition)
            return StandardParams::gain();

        return Family::ownParamInfo (index - ownParamsPosition);
    }

    /** A prototype that cannot be computed (a root solve that does not converge) keeps the
        stages of the last design; nothing is thrown, so a glide may redesign on the audio
        thread. */
    void setup (const Params& p) noexcept
    {
        namespace limits = Butterworth::detail;

        const int order = limits::orderOf (p[1], MaxOrder);
        const double fc = limits::normalisedFrequencyOf (p, 2);
        const double* own = p.value.data() + ownParamsPosition;

        if (! succeeded ([&]
                         {
                             if constexpr (isShelf (S))
                                 return Family::designLowShelf (this->prototype, order, p[gainPosition], own);
                             else
                                 return Family::designLowPass (this->prototype, order, own);
                         }))
            return;

        if constexpr (S == Shape::lowPass || S == Shape::lowShelf)
            LowPassTransform (fc, this->digital, this->prototype);
        else if constexpr (S == Shape::highPass || S == Shape::highShelf)
            HighPassTransform (fc, this->digital, this->prototype);
        else if constexpr (S == Shape::bandStop)
            BandStopTransform (fc, limits::normalisedWidthOf (p, bandwidthPosition), this->digital, this->prototype);
        else
            BandPassTransform (fc, limits::normalisedWidthOf (p, bandwidthPosition), this->digital, this->prototype);

        // A band shelf is unity away from its band: at the end of the spectrum farther from it.
        if constexpr (S == Shape::bandShelf)
            this->digital.setNormal (fc < 0.25 ? 3.141592653589793 : 0.0, 1.0);

        this->cascade.setLayout (this->digital, NewNumerator);
    }

private:
    // Families whose prototypes always succeed design in a function without a result.
    template <typename DesignCall>
    static bool succeeded (DesignCall&& designCall) noexcept
    {
        if constexpr (std::is_void_v<decltype (designCall())>)
        {
            designCall();
            return true;
        }
        else
        {
            return designCall();
        }
    }
};
} // namespace Dsp::PoleFamily
