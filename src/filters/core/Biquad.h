#pragma once

#include <complex>
#include <vector>

namespace Dsp
{
/** Two poles and two zeros, or, when poles.second and zeros.second are both exactly 0, one
    real pole with one real zero (a first-order section). */
struct PoleZeroPair
{
    using Complex = std::complex<double>;

    struct Pair
    {
        Complex first, second;
    };

    Pair poles, zeros;

    bool isSinglePole() const noexcept
    {
        return poles.second == Complex() && zeros.second == Complex();
    }
};

/** One second-order section
        H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
    with a1, a2, b0, b1, b2 stored divided by a0 (a0 itself is kept as given). The raw
    coefficients are the stored ones times a0.

    A new section passes its input unchanged. Pure computation: no allocation, no lock,
    safe on any thread that owns the object. */
class Biquad
{
public:
    /** Stores a0 and the other five divided by a0 (one division each). */
    void setCoefficients (double a0, double a1, double a2, double b0, double b1, double b2) noexcept;

    /** Makes the section pass its input unchanged. */
    void setIdentity() noexcept;

    /** True when every stored coefficient is finite. */
    bool isFinite() const noexcept;

    /** A design's last step: a section whose coefficients are not finite would feed NaN into
        the channel states for good, so it is turned into a pass-through. Returns true when
        the section was kept. */
    bool keepOnlyIfFinite() noexcept;

    // The raw coefficients.
    double getA0() const noexcept { return a0; }
    double getA1() const noexcept { return a1 * a0; }
    double getA2() const noexcept { return a2 * a0; }
    double getB0() const noexcept { return b0 * a0; }
    double getB1() const noexcept { return b1 * a0; }
    double getB2() const noexcept { return b2 * a0; }

    /** Scales the numerator (the design's gain). */
    void scaleNumerator (double factor) noexcept
    {
        b0 *= factor;
        b1 *= factor;
        b2 *= factor;
    }

    /** Every coefficient `fraction` (0 .. 1) of the way from `from`'s to `to`'s; exactly
        `to`'s at 1. Between two stable sections the result is stable too. */
    void setBetween (const Biquad& from, const Biquad& to, double fraction) noexcept
    {
        if (fraction >= 1.0)
        {
            *this = to;
            return;
        }

        const auto at = [fraction] (double x, double y) { return x + (y - x) * fraction; };
        a0 = at (from.a0, to.a0);
        a1 = at (from.a1, to.a1);
        a2 = at (from.a2, to.a2);
        b0 = at (from.b0, to.b0);
        b1 = at (from.b1, to.b1);
        b2 = at (from.b2, to.b2);
    }

    /** The response at normalised frequency f = frequency / sample rate. */
    std::complex<double> response (double normalizedFrequency) const noexcept;

    /** The one pole/zero pair the coefficients describe. */
    std::vector<PoleZeroPair> getPoleZeros() const;

    /** The stored (normalised) coefficients, read by the processing loops. */
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0, b0 = 1.0;
};

/** The state of one section for one channel in Direct Form II: z1 the newer value. */
struct DirectFormII
{
    double z1 = 0.0, z2 = 0.0;

    void reset() noexcept { z1 = z2 = 0.0; }

    /** One sample through one section. */
    double process1 (double x, const Biquad& s) noexcept
    {
        const double w = x - s.a1 * z1 - s.a2 * z2;
        const double y = s.b0 * w + s.b1 * z1 + s.b2 * z2;
        z2 = z1;
        z1 = w;
        return y;
    }

    /** numSamples samples in place through one section. Float samples are widened to
        double for the arithmetic and rounded back when stored. */
    template <typename Sample>
    void process (int numSamples, Sample* samples, const Biquad& s) noexcept
    {
        double w1 = z1, w2 = z2;
        const double a1 = s.a1, a2 = s.a2, b0 = s.b0, b1 = s.b1, b2 = s.b2;

        for (int i = 0; i < numSamples; ++i)
        {
            const double w = (double) samples[i] - a1 * w1 - a2 * w2;
            samples[i] = (Sample) (b0 * w + b1 * w1 + b2 * w2);
            w2 = w1;
            w1 = w;
        }

        z1 = w1;
        z2 = w2;
    }
};

/** The design base of the single-section designs (RBJ, custom): one Biquad and the design
    operations every filter template asks of it. A derived design adds its constants, its
    descriptors and setup(), which ends by calling finishDesign(). */
class BiquadDesignBase
{
public:
    /** Channel state: one DirectFormII per section. */
    static constexpr int maxStages = 1;

    std::complex<double> response (double normalizedFrequency) const noexcept { return biquad.response (normalizedFrequency); }
    std::vector<PoleZeroPair> getPoleZeros() const { return biquad.getPoleZeros(); }

    template <typename Sample, typename State>
    void process (int numSamples, Sample* samples, State* states) const noexcept
    {
        if (numSamples > 0)
            states[0].process (numSamples, samples, biquad);
    }

    template <typename State>
    double processSample (double x, State* states) const noexcept
    {
        return states[0].process1 (x, biquad);
    }

    const Biquad& getBiquad() const noexcept { return biquad; }

    /** Coefficients `fraction` of the way from one design's to another's (a glide between
        two designs of this kind); the section is left as computed. */
    void setCoefficientsBetween (const BiquadDesignBase& from, const BiquadDesignBase& to, double fraction) noexcept
    {
        biquad.setBetween (from.biquad, to.biquad, fraction);
    }

    /** One channel through a glide between two designs: sample i plays the coefficients at
        the fraction (firstStep + i) / numSteps of the way. */
    template <typename Sample, typename State>
    static void processBetween (const BiquadDesignBase& from, const BiquadDesignBase& to, int firstStep, int numSteps,
                                int numSamples, Sample* samples, State* states) noexcept
    {
        const double steps = (double) numSteps;

        for (int i = 0; i < numSamples; ++i)
        {
            Biquad playing;
            playing.setBetween (from.biquad, to.biquad, (double) (firstStep + i) / steps);
            samples[i] = (Sample) states[0].process1 ((double) samples[i], playing);
        }
    }

protected:
    void setCoefficients (double a0, double a1, double a2, double b0, double b1, double b2) noexcept
    {
        biquad.setCoefficients (a0, a1, a2, b0, b1, b2);
        biquad.keepOnlyIfFinite();
    }

    Biquad biquad;
};
} // namespace Dsp
