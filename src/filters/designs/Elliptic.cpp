/*
 * Designs an analog elliptic low pass from order, ripple and transition width. The zeros come from
 * a series for the Jacobi elliptic sine; they then define a polynomial whose quadratic factors
 * give the pole pairs. The steps pass their results through shared member arrays, several of which
 * double as scratch space, so they must run in the order design calls them. Unchanged inputs skip
 * all of it.
 */
#include "filters/designs/Elliptic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Dsp::Elliptic
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double fb = 0.15915494309189535; // 1 / (2 pi)
constexpr double fb2 = 0.025330295910584447;

// Bounds for loops that converge for every sensible input, so that a NaN or an extreme
// value cannot keep a design running.
constexpr int maxSeriesTerms = 1000;
constexpr int maxMeanIterations = 2000;

// The smallest damping (|real part| / magnitude) a prototype pole keeps.
constexpr double minPoleDamping = 1e-6;
} // namespace

AnalogLowPass::AnalogLowPass (PoleZeroPair* storage, int maxPoles) noexcept
    : PoleZeroLayout (storage, maxPoles)
{
}

// The complete elliptic integral of the first kind, by the arithmetic-geometric mean: K = pi / (2
// agm (1, sqrt (1 - k^2))). For k = 0 both means are 1 and the result is pi / 2.
double AnalogLowPass::ellipticK (double k) noexcept
{
    double a = 1.0;
    double b = std::sqrt (1.0 - k * k);
    double delta = 1.0 - b;
    double previousDelta = 0.0;

    // Until rounding stalls the half difference.
    for (int i = 0; i < maxMeanIterations; ++i)
    {
        previousDelta = delta;
        delta = (a - b) * 0.5;
        // Held apart because the geometric mean on the next line still needs the old a.
        const double nextA = (b + a) * 0.5;
        b = std::sqrt (b * a);
        a = nextA;

        // Written as a negation so that a NaN also ends the loop.
        if (! (previousDelta > delta))
            break;
    }

    return pi / (2.0 * a);
}

void AnalogLowPass::design (int numPoles, double rippleDb, double transitionWidth) noexcept
{
    if (numPoles == cachedOrder && rippleDb == cachedRippleDb && transitionWidth == cachedTransitionWidth)
        return;

    cachedOrder = numPoles;
    cachedRippleDb = rippleDb;
    cachedTransitionWidth = transitionWidth;
    reset();

    const int n = numPoles;
    // The ratio of stop-band edge to pass-band edge. It exceeds 1, which keeps the modulus 1 / xi
    // below 1; a width of 1 gives xi = 6.
    const double xi = 5.0 * std::exp (transitionWidth - 1.0) + 1.0;

    K = ellipticK (1.0 / xi);
    Kprime = ellipticK (std::sqrt (1.0 - 1.0 / (xi * xi)));

    // The nome of the elliptic functions; the closer it is to 0, the faster the series in
    // designZeros converges.
    const double q = std::exp (Kprime * -pi / K);

    // Both must be set before designZeros, which loops over h. Order 5 gives h = 2, odd = 1, N = 5
    // and E = 4.
    h = n / 2;
    odd = n - 2 * h;

    designZeros (n, q, K);

    epsilon = std::sqrt (std::pow (10.0, rippleDb / 10.0) - 1.0);
    N = odd + 2 * h;
    E = N & ~1;

    buildCharacteristicPolynomial (epsilon);
    const double rho = factorIntoQuadratics();

    for (int i = 1; i <= h; ++i)
    {
        // The polynomial's variable is 10 x^2, where x^2 = 1 + 1 / s^2; dividing by 10 and 100
        // removes that scale. The factor then becomes d s^4 + (p + 2) s^2 + 1 = 0, so the pole
        // magnitude is d^(-1/4).
        const double p = P[(size_t) i] / 10.0;
        const double qq = Q[(size_t) i] / 100.0;
        const double d = p + 1.0 + qq;
        const double beta = (p * 0.5 + 1.0) * fb2 / d;
        const double zf = fb / std::pow (d, 0.25);
        // The pole's quality factor: its real part is -zw / (2 zq), and the imaginary part below
        // keeps the magnitude at zw.
        const double zq = 1.0 / std::sqrt (std::abs (2.0 * (1.0 - beta / (zf * zf))));
        const double zw = 2.0 * pi * zf;

        std::complex<double> pole (zw * -0.5 / zq, 0.5 * std::sqrt (std::abs (zw * zw / (zq * zq) - (zw * 4.0) * zw)));

        if (std::isfinite (pole.real()) && std::isfinite (pole.imag()))
            pole.real (std::min (pole.real(), -minPoleDamping * std::abs (pole)));

        addConjugatePair (pole, { 0.0, Z[(size_t) i - 1] });
    }

    // An odd order's real root: with x^2 = rho / 10 the pole is -1 / sqrt (x^2 - 1). Order 1 has
    // rho = 10 (1 + epsilon^2), hence the pole -1 / epsilon.
    if (rho != 0.0)
        addSingle (std::sqrt (fb2 / (rho * 0.1 - 1.0)) * (-2.0 * pi), infinity());

    // An even order has a ripple trough at DC: 1 dB of ripple gives a gain of about 0.891.
    setNormal (0.0, odd != 0 ? 1.0 : std::pow (10.0, rippleDb / -20.0));
}

void AnalogLowPass::designZeros (int n, double q, double kk) noexcept
{
    const int ni = (n % 2 == 0) ? 1 : 0;
    std::array<double, maxOrder + 2> f {};

    for (int i = 1; i <= h; ++i)
    {
        const double u = (double) (2 * i - ni) * kk / n;
        // kk cancels here, leaving evenly spaced angles: 22.5 and 67.5 degrees for order 4, 36 and
        // 72 for order 5.
        const double v = u * (pi / 2.0) / kk;
        double s = 0.0;

        for (int j = 0; j < maxSeriesTerms; ++j)
        {
            const double w = std::pow (q, j + 0.5);
            s += std::sin ((double) (2 * j + 1) * v) * w / (1.0 - w * w);

            if (w < 1e-7)
                break;
        }

        // The scaled sum is sn (u) / xi, so each zero lies at xi / sn (u), at or beyond the
        // stop-band edge.
        const double zero = 1.0 / (s * (2.0 * pi / kk));
        Z[(size_t) i - 1] = zero;
        f[(size_t) i] = zero;
    }

    Z[(size_t) h] = std::numeric_limits<double>::infinity();

    for (int i = 1; i <= h; ++i)
    {
        // Read backwards, so that Z1 starts with the zero nearest the pass band.
        const double x = f[(size_t) (h + 1 - i)];
        Z1[(size_t) i] = std::sqrt (1.0 - 1.0 / (x * x));
    }
}

// Multiplies in one factor at a time and uses A as scratch, so whatever A held is lost. S[1] = 2
// and S[2] = 3 give B = 6, 5, 1. The count must be at least 1.
void AnalogLowPass::runningProduct (int count) noexcept
{
    // B (x) = (x + S[1]) (x + S[2]) ... (x + S[count]), B[k] the coefficient of x^k.
    B[0] = S[1];
    B[1] = 1.0;

    for (int j = 2; j <= count; ++j)
    {
        A[0] = S[(size_t) j] * B[0];

        for (int i = 1; i <= j - 1; ++i)
            A[(size_t) i] = S[(size_t) j] * B[(size_t) i] + B[(size_t) i - 1];

        for (int i = 0; i <= j - 1; ++i)
            B[(size_t) i] = A[(size_t) i];

        B[(size_t) j] = 1.0;
    }
}

void AnalogLowPass::buildCharacteristicPolynomial (double eps) noexcept
{
    // The numerator's roots: the mapped zeros twice, and 1 for an odd order.
    if (odd != 0)
    {
        S[1] = 1.0;

        for (int i = 1; i <= h; ++i)
        {
            S[(size_t) (1 + i)] = Z1[(size_t) i];
            S[(size_t) (h + 1 + i)] = Z1[(size_t) i];
        }
    }
    else
    {
        for (int i = 1; i <= h; ++i)
        {
            S[(size_t) i] = Z1[(size_t) i];
            S[(size_t) (h + i)] = Z1[(size_t) i];
        }
    }

    runningProduct (N);

    for (int i = 0; i <= E; i += 2)
        A[(size_t) i] = eps * B[(size_t) i];

    // The scaled square of the numerator, even powers only.
    for (int i = 0; i <= 2 * E; i += 2)
    {
        Y[(size_t) i] = 0.0;
        // These limits keep both j and i - j within 0 .. E: with E = 4 and i = 6, j runs over 2
        // and 4.
        const int low = i <= E ? 0 : i - E;
        const int high = i <= E ? i : E;

        if (low <= high)
        {
            // Powers of ten change the variable from x^2 to 10 x^2, matching the factor -10 in the
            // second set of roots.
            const double g = std::pow (10.0, (double) (N - i / 2));

            for (int j = low; j <= high; j += 2)
                Y[(size_t) i] += A[(size_t) (i - j)] * g * A[(size_t) j];
        }
    }

    if (odd != 0)
        S[1] = -10.0;

    for (int i = odd + 1; i <= odd + h; ++i)
        S[(size_t) i] = (-10.0 * Z1[(size_t) (i - odd)]) * Z1[(size_t) (i - odd)];

    for (int i = odd + h + 1; i <= N; ++i)
        S[(size_t) i] = S[(size_t) (i - h)];

    // Y must be complete by now, because this call overwrites A.
    runningProduct (N);

    const double dd = odd != 0 ? -1.0 : 1.0;

    for (int i = 0; i <= 2 * N; i += 2)
        D[(size_t) i] = B[(size_t) (i / 2)] * dd;

    // For an odd order the loop above stops at 2 E = 2 N - 2, so this entry would otherwise keep a
    // value from an earlier design.
    if (N > E)
        Y[(size_t) (2 * N)] = 0.0;

    // A[0] becomes the coefficient of the highest power.
    for (int i = 0; i <= 2 * N; i += 2)
        A[(size_t) (N - i / 2)] = Y[(size_t) i] + D[(size_t) i];

    // Never zero: -1 for an odd order, 1 + eps^2 for an even one.
    const double a0 = A[0];

    for (int i = 1; i <= N; ++i)
        A[(size_t) i] /= a0;

    // B[0] and Y[0] seed the recurrences in factorIntoQuadratics, which never sets them itself.
    A[0] = B[0] = Y[0] = 1.0;
}

// Bairstow's method: splits the monic polynomial in A into factors y^2 + P y + Q, shrinking A as
// it goes. Order 5 runs through degrees 5, 3 and 1, leaving two quadratics and a real root; an
// even order returns 0.
double AnalogLowPass::factorIntoQuadratics() noexcept
{
    int t = N;
    int m = 0;

    while (t >= 3)
    {
        double p = 0.0, qq = 0.0;

        // A factor that has not settled after the cap keeps its last estimate.
        for (int iteration = 0; iteration < maxBairstowIterations; ++iteration)
        {
            // B divides A by the trial quadratic and Y divides the quotient again, which supplies
            // the slopes for the Newton step in p and qq.
            B[1] = A[1] - p;
            Y[1] = B[1] - p;

            for (int i = 2; i <= t; ++i)
                B[(size_t) i] = A[(size_t) i] - p * B[(size_t) i - 1] - qq * B[(size_t) i - 2];

            for (int i = 2; i <= t - 1; ++i)
                Y[(size_t) i] = B[(size_t) i] - p * Y[(size_t) i - 1] - qq * Y[(size_t) i - 2];

            double den = Y[(size_t) t - 2] * Y[(size_t) t - 2] + Y[(size_t) t - 3] * (B[(size_t) t - 1] - Y[(size_t) t - 1]);

            if (den == 0.0)
                den = 0.001;

            const double dp = (B[(size_t) t - 1] * Y[(size_t) t - 2] - B[(size_t) t] * Y[(size_t) t - 3]) / den;
            const double dq = (B[(size_t) t] * Y[(size_t) t - 2] - B[(size_t) t - 1] * (Y[(size_t) t - 1] - B[(size_t) t - 1])) / den;
            p += dp;
            qq += dq;

            if (std::abs (dp + dq) < 1e-6)
                break;
        }

        ++m;
        P[(size_t) m] = p;
        Q[(size_t) m] = qq;

        A[1] -= p;
        t -= 2;

        // Ascending order matters: each step uses the two quotient coefficients already updated,
        // starting from A[0] = 1.
        for (int i = 2; i <= t; ++i)
            A[(size_t) i] -= p * A[(size_t) i - 1] + qq * A[(size_t) i - 2];
    }

    if (t == 2)
    {
        P[(size_t) m + 1] = A[1];
        Q[(size_t) m + 1] = A[2];
    }

    return t == 1 ? -A[1] : 0.0;
}
} // namespace Dsp::Elliptic
