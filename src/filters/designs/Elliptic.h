#pragma once

#include "filters/designs/PoleFamily.h"

#include <array>

namespace Dsp::Elliptic
{
/** The normalised analog elliptic (Cauer) low pass of order n: equal ripple of rippleDb in
    the pass band, which ends at 1 rad/s, and equal ripple in the stop band, which begins at
    xi = 5 e^(transitionWidth - 1) + 1 rad/s. The zeros come from Jacobi's elliptic sine
    (a nome series of complete elliptic integrals); the poles from the characteristic
    polynomial, factored into quadratics by Bairstow's method.

    Holds every work array inside the object, sized for order 50; designing allocates
    nothing and runs in bounded time (the factoring gives up refining a factor after
    maxBairstowIterations corrections), so it may run once per sample on the audio thread
    while a filter glides. Poles are kept strictly inside the left half plane: at the
    narrowest transitions of high orders the polynomial loses the tiny damping of the poles
    next to the pass-band edge, which would leave them on the imaginary axis.
    Cached on its inputs. */
class AnalogLowPass : public PoleZeroLayout
{
public:
    static constexpr int maxOrder = 50;
    static constexpr int maxBairstowIterations = 200;

    AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept;

    /** numPoles must lie within 1 .. min (capacity, maxOrder). */
    void design (int numPoles, double rippleDb, double transitionWidth) noexcept;

    /** Complete elliptic integral of the first kind K(k), by the arithmetic-geometric mean. */
    static double ellipticK (double k) noexcept;

    int cachedOrder = -1;
    double cachedRippleDb = 0.0;
    double cachedTransitionWidth = 0.0;

private:
    // Polynomials of degree up to 2 x maxOrder, indexed from 0 (the Bairstow arrays from 1).
    using WorkArray = std::array<double, 2 * maxOrder + 2>;

    void designZeros (int n, double q, double kk) noexcept;
    void buildCharacteristicPolynomial (double eps) noexcept;
    double factorIntoQuadratics() noexcept;
    void runningProduct (int count) noexcept;

    double K = 0.0, Kprime = 0.0, epsilon = 0.0;
    int odd = 0, N = 0, h = 0, E = 0;
    WorkArray Z {}, Y {}, B {}, A {}, D {}, Q {}, P {}, Z1 {}, S {};
};

struct Family
{
    using AnalogLowPass = Elliptic::AnalogLowPass;
    using AnalogLowShelf = Elliptic::AnalogLowPass; // the family has no shelves

    static constexpr int numOwnParams = 2;
    static constexpr bool shelfUsesBandStorage = false;

    static ParamInfo ownParamInfo (int index)
    {
        return index == 0 ? StandardParams::rippleDb() : StandardParams::transitionWidth();
    }

    static constexpr const char* nameOf (PoleFamily::Shape s) noexcept
    {
        constexpr const char* names[] = { "Elliptic Low Pass", "Elliptic High Pass", "Elliptic Band Pass", "Elliptic Band Stop" };
        return names[(int) s];
    }

    static void designLowPass (AnalogLowPass& prototype, int order, const double* own) noexcept
    {
        prototype.design (order, own[0], own[1]);
    }
};

/** The elliptic designs over their order limit (50 in use). Parameters: Fs, Order, Fc,
    [BW in Hz,] Ripple, W (transition width). */
namespace Design
{
using PoleFamily::Shape;

template <int MaxOrder>
using LowPass = PoleFamily::Design<Family, Shape::lowPass, MaxOrder>;
template <int MaxOrder>
using HighPass = PoleFamily::Design<Family, Shape::highPass, MaxOrder, true>;
template <int MaxOrder>
using BandPass = PoleFamily::Design<Family, Shape::bandPass, MaxOrder>;
template <int MaxOrder>
using BandStop = PoleFamily::Design<Family, Shape::bandStop, MaxOrder>;
} // namespace Design
} // namespace Dsp::Elliptic
