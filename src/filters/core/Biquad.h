#pragma once

#include <algorithm>
#include <complex>
#include <utility>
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

        a0 = between (from.a0, to.a0, fraction);
        a1 = between (from.a1, to.a1, fraction);
        a2 = between (from.a2, to.a2, fraction);
        b0 = between (from.b0, to.b0, fraction);
        b1 = between (from.b1, to.b1, fraction);
        b2 = between (from.b2, to.b2, fraction);
    }

    /** One coefficient `fraction` (below 1) of the way, as setBetween moves each. */
    static double between (double from, double to, double fraction) noexcept { return from + (to - from) * fraction; }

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
};

namespace detail
{
/** A run of samples of two channels (y and yState null: one channel) through one section,
    sample i with the coefficients sectionAt (i) gives. The states are copied in, so they
    stay in registers while the two recursions, independent of each other, overlap. */
template <typename State, typename SectionAt>
void runSection (int length, double* x, double* y, State& xState, State* yState, SectionAt&& sectionAt) noexcept
{
    State first = xState;

    if (y == nullptr)
    {
        for (int i = 0; i < length; ++i)
            x[i] = first.process1 (x[i], sectionAt (i));
    }
    else
    {
        State second = *yState;

        for (int i = 0; i < length; ++i)
        {
            const Biquad section = sectionAt (i);
            x[i] = first.process1 (x[i], section);
            y[i] = second.process1 (y[i], section);
        }

        *yState = second;
    }

    xState = first;
}

/** The same through a gliding section: sample i plays the coefficients setBetween gives at
    fractions[i]. They are worked out first, in a loop of their own (into arrays without
    initial values), so the recursions keep their states in registers. */
template <int MaxLength, typename State>
void glideSection (const Biquad& from, const Biquad& to, const double* fractions, int length, double* x, double* y,
                   State& xState, State* yState) noexcept
{
    double a1[MaxLength], a2[MaxLength], b0[MaxLength], b1[MaxLength], b2[MaxLength];
    const Biquad start = from, end = to;

    for (int i = 0; i < length; ++i)
    {
        a1[i] = Biquad::between (start.a1, end.a1, fractions[i]);
        a2[i] = Biquad::between (start.a2, end.a2, fractions[i]);
        b0[i] = Biquad::between (start.b0, end.b0, fractions[i]);
        b1[i] = Biquad::between (start.b1, end.b1, fractions[i]);
        b2[i] = Biquad::between (start.b2, end.b2, fractions[i]);
    }

    // Only a segment's last sample reaches the end, and plays its coefficients exactly.
    for (int i = length - 1; i >= 0 && fractions[i] >= 1.0; --i)
    {
        a1[i] = end.a1;
        a2[i] = end.a2;
        b0[i] = end.b0;
        b1[i] = end.b1;
        b2[i] = end.b2;
    }

    runSection (length, x, y, xState, yState, [&] (int i)
    {
        Biquad playing;
        playing.a1 = a1[i];
        playing.a2 = a2[i];
        playing.b0 = b0[i];
        playing.b1 = b1[i];
        playing.b2 = b2[i];
        return playing;
    });
}

constexpr int sectionRunLength = 64;

/** Hands the samples of numChannels channels to the sections in channel pairs and short
    runs held in double: beginRun (start, length) once per run, then
    runSection (section, length, x, y, xState, yState) for each section in turn, y and
    yState null for a channel without a partner. Channel c's state of section k is
    states[c][k]. */
template <typename Sample, typename State, typename BeginRun, typename RunSection>
void inChannelPairs (int numSamples, int numChannels, Sample* const* channels, State* const* states, int numSections,
                     BeginRun&& beginRun, RunSection&& runSection) noexcept
{
    double first[sectionRunLength], second[sectionRunLength];

    for (int c = 0; c < numChannels; c += 2)
    {
        const bool pair = c + 1 < numChannels;

        for (int start = 0; start < numSamples; start += sectionRunLength)
        {
            const int length = std::min (sectionRunLength, numSamples - start);
            beginRun (start, length);

            for (int i = 0; i < length; ++i)
                first[i] = (double) channels[c][start + i];

            if (pair)
                for (int i = 0; i < length; ++i)
                    second[i] = (double) channels[c + 1][start + i];

            for (int section = 0; section < numSections; ++section)
                runSection (section, length, first, pair ? second : nullptr, states[c][section], pair ? &states[c + 1][section] : nullptr);

            for (int i = 0; i < length; ++i)
                channels[c][start + i] = (Sample) first[i];

            if (pair)
                for (int i = 0; i < length; ++i)
                    channels[c + 1][start + i] = (Sample) second[i];
        }
    }
}
} // namespace detail

/** The sample loop of every design: numSamples samples of numChannels channels in place
    through numSections sections in turn, section k being *sectionOf (k), with the state of
    channel c's section k at states[c][k]. Channels run in pairs, the two recursions side by
    side; float samples are widened to double for the arithmetic and rounded back when
    stored. The output equals running every sample through DirectFormII::process1 section
    after section. Allocates nothing; real-time safe. */
template <typename Sample, typename State, typename SectionOf>
void processSections (int numSamples, int numChannels, Sample* const* channels, State* const* states, int numSections,
                      SectionOf&& sectionOf) noexcept
{
    detail::inChannelPairs (numSamples, numChannels, channels, states, numSections, [] (int, int) {},
                            [&] (int section, int length, double* x, double* y, State& xState, State* yState)
                            {
                                const Biquad fixed = *sectionOf (section);
                                detail::runSection (length, x, y, xState, yState, [&fixed] (int) { return fixed; });
                            });
}

/** The same for a glide between two designs: section k moves from sectionsOf (k).first to
    sectionsOf (k).second (Biquad pointers), and sample i plays its coefficients at the
    fraction (firstStep + i) / numSteps of the way, exactly as Biquad::setBetween gives them.
    Each sample's coefficients serve both channels of a pair. */
template <typename Sample, typename State, typename SectionsOf>
void processGlidingSections (int firstStep, int numSteps, int numSamples, int numChannels, Sample* const* channels,
                             State* const* states, int numSections, SectionsOf&& sectionsOf) noexcept
{
    double fractions[detail::sectionRunLength];
    const double steps = (double) numSteps;

    detail::inChannelPairs (numSamples, numChannels, channels, states, numSections,
                            [&] (int start, int length)
                            {
                                for (int i = 0; i < length; ++i)
                                    fractions[i] = (double) (firstStep + start + i) / steps;
                            },
                            [&] (int section, int length, double* x, double* y, State& xState, State* yState)
                            {
                                const auto sections = sectionsOf (section);
                                detail::glideSection<detail::sectionRunLength> (*sections.first, *sections.second, fractions,
                                                                                length, x, y, xState, yState);
                            });
}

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

    /** Channels in place; channel c's state is states[c][0]. */
    template <typename Sample, typename State>
    void process (int numSamples, int numChannels, Sample* const* channels, State* const* states) const noexcept
    {
        processSections (numSamples, numChannels, channels, states, 1, [this] (int) { return &biquad; });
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

    /** Channels through a glide between two designs (processGlidingSections): sample i
        plays the coefficients at the fraction (firstStep + i) / numSteps of the way; channel
        c's state is states[c][0]. */
    template <typename Sample, typename State>
    static void processBetween (const BiquadDesignBase& from, const BiquadDesignBase& to, int firstStep, int numSteps,
                                int numSamples, int numChannels, Sample* const* channels, State* const* states) noexcept
    {
        processGlidingSections (firstStep, numSteps, numSamples, numChannels, channels, states, 1,
                                [&] (int) { return std::pair<const Biquad*, const Biquad*> (&from.biquad, &to.biquad); });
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
