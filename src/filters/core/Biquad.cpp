/*
 * Sets up one second-order section, checks it and works out its frequency response and poles and
 * zeros, then runs channel pairs through sections whose coefficients glide between two designs. A
 * glide first fills tables with each section's coefficients for every sample of a run, then hands
 * them to runPairThroughSections, which carries the channel states across. The same inlined loop
 * is compiled in a plain form and, on x86, an AVX2 form. One atomic flag, shared by the whole
 * process, picks the form at each call.
 */
#include "filters/core/Biquad.h"

#include "foundation/ProcessorFeatures.h"

#include <atomic>
#include <cmath>

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 // The target attribute on glideAvx2 needs GCC or Clang on x86. Elsewhere only the plain form is
 // built and the flag starts false.
 #define PLAKORIS_GLIDER_AVX2 1
#else
 #define PLAKORIS_GLIDER_AVX2 0
#endif

namespace Dsp
{
void Biquad::setCoefficients (double newA0, double newA1, double newA2, double newB0, double newB1, double newB2) noexcept
{
    a0 = newA0;

    // The cascades' layouts give a0 = 1: dividing by it changes nothing and costs a
    // division per coefficient at every design of a glide.
    if (newA0 == 1.0)
    {
        a1 = newA1;
        a2 = newA2;
        b0 = newB0;
        b1 = newB1;
        b2 = newB2;
        return;
    }

    // The getters multiply by a0 to give the raw values back: with a0 = 2 and a raw a1 of -3, the
    // stored a1 is -1.5 and getA1() returns -3.
    a1 = newA1 / newA0;
    a2 = newA2 / newA0;
    b0 = newB0 / newA0;
    b1 = newB1 / newA0;
    b2 = newB2 / newA0;
}

void Biquad::setIdentity() noexcept
{
    a0 = 1.0;
    a1 = a2 = b1 = b2 = 0.0;
    b0 = 1.0;
}

bool Biquad::isFinite() const noexcept
{
    // a0 needs its own test: an infinite a0 divides finite coefficients down to 0, which would
    // pass as finite.
    return std::isfinite (a0) && std::isfinite (a1) && std::isfinite (a2)
        && std::isfinite (b0) && std::isfinite (b1) && std::isfinite (b2);
}

bool Biquad::keepOnlyIfFinite() noexcept
{
    // A zero a0 is refused even when all six values are finite, because response() divides by it.
    if (isFinite() && a0 != 0.0)
        return true;

    setIdentity();
    return false;
}

std::complex<double> Biquad::response (double normalizedFrequency) const noexcept
{
    using Complex = std::complex<double>;

    const double w = 2.0 * 3.141592653589793 * normalizedFrequency;
    // These are z^-1 and z^-2 on the unit circle. At a quarter of the sample rate w is pi/2, so z1
    // is -j and z2 is -1, up to rounding.
    const Complex z1 (std::cos (w), -std::sin (w));
    const Complex z2 (std::cos (-2.0 * w), std::sin (-2.0 * w));

    const Complex numerator = getB0() / a0 + getB1() / a0 * z1 + getB2() / a0 * z2;
    const Complex denominator = 1.0 + getA1() / a0 * z1 + getA2() / a0 * z2;
    return numerator / denominator;
}

std::vector<PoleZeroPair> Biquad::getPoleZeros() const
{
    using Complex = std::complex<double>;

    const double rawA0 = getA0(), rawA1 = getA1(), rawA2 = getA2();
    const double rawB0 = getB0(), rawB1 = getB1(), rawB2 = getB2();

    // The second pole and zero start at 0. The first-order branch leaves them so, which is what
    // isSinglePole() tests.
    PoleZeroPair pair;

    if (rawA2 == 0.0 && rawB2 == 0.0)
    {
        // The first-order numerator is read as b0 = -z, b1 = 1, the form the cascades write.
        pair.poles.first = -rawA1;
        pair.zeros.first = -rawB0 / rawB1;
    }
    else
    {
        // The root is taken in complex numbers so a negative discriminant gives a conjugate pair
        // instead of NaN. For a0 = 1, a1 = -1, a2 = 0.5 it is -1, so r = j and the poles are 0.5 -
        // 0.5j and 0.5 + 0.5j.
        const Complex r = std::sqrt (Complex (rawA1 * rawA1 - 4.0 * rawA0 * rawA2));
        pair.poles.first = -(rawA1 + r) / (2.0 * rawA0);
        pair.poles.second = (r - rawA1) / (2.0 * rawA0);

        const Complex s = std::sqrt (Complex (rawB1 * rawB1 - 4.0 * rawB0 * rawB2));
        pair.zeros.first = -(rawB1 + s) / (2.0 * rawB0);
        pair.zeros.second = (s - rawB1) / (2.0 * rawB0);
    }

    return { pair };
}

namespace detail
{
namespace
{
/** runPairThroughGlidingSections for Group sections; inlined into each instruction set's
    entry point. */
template <int Group>
[[gnu::always_inline]] inline void glideGroup (const GlidingSection* sections, const double* fractions, int length,
                                               ChannelPair* samples, DirectFormII* left, DirectFormII* right) noexcept
{
    // Arrays without initial values: every element read is written first.
    double a1[Group][sectionRunLength], a2[Group][sectionRunLength], b0[Group][sectionRunLength],
        b1[Group][sectionRunLength], b2[Group][sectionRunLength];

    for (int g = 0; g < Group; ++g)
    {
        const Biquad start = *sections[g].from, end = *sections[g].to;

        for (int i = 0; i < length; ++i)
        {
            a1[g][i] = Biquad::between (start.a1, end.a1, fractions[i]);
            a2[g][i] = Biquad::between (start.a2, end.a2, fractions[i]);
            b0[g][i] = Biquad::between (start.b0, end.b0, fractions[i]);
            b1[g][i] = Biquad::between (start.b1, end.b1, fractions[i]);
            b2[g][i] = Biquad::between (start.b2, end.b2, fractions[i]);
        }

        // Only a segment's last sample reaches the end, and plays its coefficients exactly.
        for (int i = length - 1; i >= 0 && fractions[i] >= 1.0; --i)
        {
            // Even at fraction 1, from + (to - from) can miss the end by rounding: from 1e16 to 1
            // it gives 0. The backward walk stops at the first fraction below 1, so fractions must
            // not fall within a run.
            a1[g][i] = end.a1;
            a2[g][i] = end.a2;
            b0[g][i] = end.b0;
            b1[g][i] = end.b1;
            b2[g][i] = end.b2;
        }
    }

    runPairThroughSections<Group> (length, samples, left, right, [&] (int g, int i) __attribute__ ((always_inline))
    {
        return SectionCoefficients { a1[g][i], a2[g][i], b0[g][i], b1[g][i], b2[g][i] };
    });
}

[[gnu::always_inline]] inline void glideAnyGroup (const GlidingSection* sections, int group, const double* fractions,
                                                  int length, ChannelPair* samples, DirectFormII* left,
                                                  DirectFormII* right) noexcept
{
    forGroupSize (group, [&] (auto size) __attribute__ ((always_inline))
    {
        // The size's type carries the count, so a run-time group of 3 becomes glideGroup<3>. Any
        // value outside 1 to 3 runs four sections, so group must never exceed the sections
        // supplied.
        glideGroup<decltype (size)::value> (sections, fractions, length, samples, left, right);
    });
}

void glidePlain (const GlidingSection* sections, int group, const double* fractions, int length, ChannelPair* samples,
                 DirectFormII* left, DirectFormII* right) noexcept
{
    glideAnyGroup (sections, group, fractions, length, samples, left, right);
}

#if PLAKORIS_GLIDER_AVX2
// Four coefficients per instruction where they are worked out, and each one taken into
// both lanes by the load itself. No "fma": multiplies and additions stay separate, as in
// the plain form.
__attribute__ ((target ("avx2"))) void glideAvx2 (const GlidingSection* sections, int group, const double* fractions,
                                                    int length, ChannelPair* samples, DirectFormII* left,
                                                    DirectFormII* right) noexcept
{
    // Everything below this call is always inlined, so it is compiled with AVX2 here; an ordinary
    // call would run code built for the baseline instruction set.
    glideAnyGroup (sections, group, fractions, length, samples, left, right);
}

const bool avx2Available = VxLib::ProcessorFeatures::hasAvx2();
#else
constexpr bool avx2Available = false;
#endif

// Must stay below avx2Available: within a file, globals initialised at run time are set in order
// of definition.
std::atomic<bool> avx2Enabled { avx2Available };
} // namespace

void runPairThroughGlidingSections (const GlidingSection* sections, int group, const double* fractions, int length,
                                    ChannelPair* samples, DirectFormII* left, DirectFormII* right) noexcept
{
#if PLAKORIS_GLIDER_AVX2
    // Relaxed order is enough, as the flag guards no other data. Both forms keep their state in
    // the same DirectFormII objects, so the choice may change between runs.
    if (avx2Enabled.load (std::memory_order_relaxed))
    {
        glideAvx2 (sections, group, fractions, length, samples, left, right);
        return;
    }
#endif

    glidePlain (sections, group, fractions, length, samples, left, right);
}

bool gliderUsesAvx2() noexcept
{
    return avx2Enabled.load();
}

void setGliderAvx2Enabled (bool shouldUse) noexcept
{
    // The request is masked by what the processor offers, since running AVX2 code without support
    // would stop the program with an illegal instruction.
    avx2Enabled.store (shouldUse && avx2Available);
}
} // namespace detail
} // namespace Dsp
