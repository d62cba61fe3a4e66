#pragma once

#include "filters/designs/PoleFamily.h"

#include <array>

namespace Dsp::Legendre
{
/** Scratch space for the optimum-L polynomial of an order up to maxN. Built on the stack
    for each computation; what it held before does not matter. */
struct PolynomialWorkspace
{
    static constexpr int maxN = 25;

    /** L(y), y = w^2, constant term first: the result. */
    std::array<double, 2 * maxN + 1> l;

    // Built in extended precision: the coefficients alternate in sign and grow to about 2e15.
    std::array<long double, maxN + 1> weights;
    std::array<long double, 2 * maxN + 1> legendre;
    std::array<long double, 2 * maxN + 1> weightedSum;
    std::array<long double, 2 * maxN + 4> integrand;
    std::array<long double, maxN + 1> older, newer;
    std::array<long double, 2 * maxN + 1> sum;

    /** Fills l[0 .. n] with the optimum-L polynomial of order n (1 .. maxN): the monotonic
        L of degree n with L(0) = 0 and L(1) = 1 whose slope at 1 is the largest. Its
        coefficients are whole numbers, and l holds them exactly. */
    void build (int n) noexcept;
};

/** The analog optimum-L (Legendre) low pass of order n (1 .. 25): squared magnitude
    1 / (1 + L(w^2)), so -3.01 dB at 1 rad/s and a monotonic, steepest possible fall there.
    Its poles are the left-half-plane roots of 1 + L(-s^2), found as the roots y of
    1 + L(y) (polished in extended precision) with s = -sqrt(-y). Gain 1 at DC. Cached on
    the order; a root solve that does not converge leaves no poles and no cache behind. */
class AnalogLowPass : public PoleZeroLayout
{
public:
    static constexpr int maxOrder = PolynomialWorkspace::maxN;

    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** numPoles must lie within 1 .. min (capacity, maxOrder). False when the root solve did
        not converge; never throws, never allocates. */
    bool design (int numPoles) noexcept;

    int cachedOrder = -1;
};

struct Family
{
    using AnalogLowPass = Legendre::AnalogLowPass;
    using AnalogLowShelf = Legendre::AnalogLowPass; // the family has no shelves

    static constexpr int numOwnParams = 0;
    static constexpr bool shelfUsesBandStorage = false;

    static ParamInfo ownParamInfo (int) { throwInvalidParamInfoUsage(); }

    static constexpr const char* nameOf (PoleFamily::Shape s) noexcept
    {
        constexpr const char* names[] = { "Legendre Low Pass", "Legendre High Pass", "Legendre Band Pass", "Legendre Band Stop" };
        return names[(int) s];
    }

    static bool designLowPass (AnalogLowPass& prototype, int order, const double*) noexcept { return prototype.design (order); }
};

/** The Legendre designs over their order limit (25 in use). Parameters: Fs, Order, Fc
    [, BW in Hz]. -3.01 dB at Fc (at both edges Fc -+ BW / 2 of the band designs). */
namespace Design
{
using PoleFamily::Shape;

template <int MaxOrder>
using LowPass = PoleFamily::Design<Family, Shape::lowPass, MaxOrder>;
/** The older form: odd orders invert the polarity. */
template <int MaxOrder>
using HighPass_deprecated = PoleFamily::Design<Family, Shape::highPass, MaxOrder, false>;
template <int MaxOrder>
using HighPass_new = PoleFamily::Design<Family, Shape::highPass, MaxOrder, true>;
template <int MaxOrder>
using BandPass = PoleFamily::Design<Family, Shape::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = PoleFamily::Design<Family, Shape::bandStop, MaxOrder>;
} // namespace Design
} // namespace Dsp::Legendre
