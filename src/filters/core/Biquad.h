#pragma once

#include <algorithm>
#include <complex>
#include <type_traits>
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
/** The two channels of a pair in the lanes of one vector (SSE2 on x86-64, NEON on ARM).
    Each lane computes exactly what the scalar arithmetic of DirectFormII::process1 does. */
using ChannelPair = double __attribute__ ((vector_size (2 * sizeof (double))));

constexpr int sectionRunLength = 64;

/** Sections that run together, sample by sample, in one pass over a run: each section's
    recursion waits only on itself, so the recursions of neighbouring sections overlap
    instead of each running alone to the end of the run. */
constexpr int maxSectionsTogether = 4;

/** What a sample plays of a section: the stored coefficients but a0. */
struct SectionCoefficients
{
    double a1, a2, b0, b1, b2;
};

/** length samples of a channel pair through Group sections in turn, section g playing
    coefficientsAt (g, i) at sample i. The states of section g are left[g] and right[g]
    (right null: the second lane carries nothing and keeps no state); they are held in
    registers for the run. Always inlined, so it takes the instruction set of its caller. */
template <int Group, typename State, typename CoefficientsAt>
[[gnu::always_inline]] inline void runPairThroughSections (int length, ChannelPair* samples, State* left, State* right,
                                                           CoefficientsAt&& coefficientsAt) noexcept
{
    ChannelPair z1[Group], z2[Group];

    for (int g = 0; g < Group; ++g)
    {
        z1[g] = ChannelPair { left[g].z1, right != nullptr ? right[g].z1 : 0.0 };
        z2[g] = ChannelPair { left[g].z2, right != nullptr ? right[g].z2 : 0.0 };
    }

    for (int i = 0; i < length; ++i)
    {
        ChannelPair y = samples[i];

        for (int g = 0; g < Group; ++g)
        {
            const SectionCoefficients s = coefficientsAt (g, i);
            // The order of DirectFormII::process1's operations: the same samples result.
            const ChannelPair w = y - s.a1 * z1[g] - s.a2 * z2[g];
            y = s.b0 * w + s.b1 * z1[g] + s.b2 * z2[g];
            z2[g] = z1[g];
            z1[g] = w;
        }

        samples[i] = y;
    }

    for (int g = 0; g < Group; ++g)
    {
        left[g].z1 = z1[g][0];
        left[g].z2 = z2[g][0];

        if (right != nullptr)
        {
            right[g].z1 = z1[g][1];
            right[g].z2 = z2[g][1];
        }
    }
}

/** body (std::integral_constant<int, G>()) for G = group, 1 .. maxSectionsTogether: each
    group size gets a loop of its own. */
template <typename Body>
[[gnu::always_inline]] inline void forGroupSize (int group, Body&& body) noexcept
{
    switch (group)
    {
        case 1:  body (std::integral_constant<int, 1>()); break;
        case 2:  body (std::integral_constant<int, 2>()); break;
        case 3:  body (std::integral_constant<int, 3>()); break;
        default: body (std::integral_constant<int, maxSectionsTogether>()); break;
    }
}

/** Hands the samples of numChannels channels to the sections in channel pairs and short
    runs held in double: beginRun (start, length) once per run, then
    runGroup (first, group, length, samples, left, right) for each group of up to
    maxSectionsTogether sections in turn, first being the group's first section, left and
    right the two channels' states from that section on (right null for a channel without
    a partner). Channel c's state of section k is states[c][k]. */
template <typename Sample, typename State, typename BeginRun, typename RunGroup>
void inChannelPairs (int numSamples, int numChannels, Sample* const* channels, State* const* states, int numSections,
                     BeginRun&& beginRun, RunGroup&& runGroup) noexcept
{
    ChannelPair samples[sectionRunLength];

    for (int c = 0; c < numChannels; c += 2)
    {
        const bool pair = c + 1 < numChannels;

        for (int start = 0; start < numSamples; start += sectionRunLength)
        {
            const int length = std::min (sectionRunLength, numSamples - start);
            const Sample* left = channels[c] + start;
            beginRun (start, length);

            if (pair)
            {
                const Sample* right = channels[c + 1] + start;

                for (int i = 0; i < length; ++i)
                    samples[i] = ChannelPair { (double) left[i], (double) right[i] };
            }
            else
            {
                for (int i = 0; i < length; ++i)
                    samples[i] = ChannelPair { (double) left[i], 0.0 };
            }

            for (int first = 0; first < numSections; first += maxSectionsTogether)
                runGroup (first, std::min (maxSectionsTogether, numSections - first), length, samples, states[c] + first,
                          pair ? states[c + 1] + first : nullptr);

            for (int i = 0; i < length; ++i)
                channels[c][start + i] = (Sample) samples[i][0];

            if (pair)
                for (int i = 0; i < length; ++i)
                    channels[c + 1][start + i] = (Sample) samples[i][1];
        }
    }
}
} // namespace detail

/** The sample loop of every design: numSamples samples of numChannels channels in place
    through numSections sections in turn, section k being *sectionOf (k), with the state of
    channel c's section k at states[c][k] (a State with the z1, z2 of DirectFormII).
    Channels run in pairs, two lanes of one vector, through a few sections at a time;
    float samples are widened to double for the arithmetic and rounded back when stored.
    The output equals running every sample through DirectFormII::process1 section after
    section. Allocates nothing; real-time safe. */
template <typename Sample, typename State, typename SectionOf>
void processSections (int numSamples, int numChannels, Sample* const* channels, State* const* states, int numSections,
                      SectionOf&& sectionOf) noexcept
{
    detail::inChannelPairs (numSamples, numChannels, channels, states, numSections, [] (int, int) {},
                            [&] (int first, int group, int length, detail::ChannelPair* samples, State* left, State* right)
                            {
                                detail::SectionCoefficients fixed[detail::maxSectionsTogether];

                                for (int g = 0; g < group; ++g)
                                {
                                    const Biquad& s = *sectionOf (first + g);
                                    fixed[g] = { s.a1, s.a2, s.b0, s.b1, s.b2 };
                                }

                                detail::forGroupSize (group, [&] (auto size)
                                {
                                    detail::runPairThroughSections<decltype (size)::value> (
                                        length, samples, left, right, [&fixed] (int g, int) { return fixed[g]; });
                                });
                            });
}

namespace detail
{
/** One section of a glide: the coefficients it moves from and to. */
struct GlidingSection
{
    const Biquad* from;
    const Biquad* to;
};

/** length samples of a channel pair (see runPairThroughSections) through `group` (1 ..
    maxSectionsTogether) gliding sections in turn, sample i playing each section's
    coefficients at fractions[i] as Biquad::setBetween gives them. Uses the wider vectors of
    AVX2 where the processor has them, with the same arithmetic (no fused multiply-adds), so
    the samples are the same either way. */
void runPairThroughGlidingSections (const GlidingSection* sections, int group, const double* fractions, int length,
                                    ChannelPair* samples, DirectFormII* left, DirectFormII* right) noexcept;

/** Tests: whether the AVX2 form is in use, and a way to turn it off (or on again, where
    the processor has it). */
bool gliderUsesAvx2() noexcept;
void setGliderAvx2Enabled (bool shouldUse) noexcept;
} // namespace detail

/** The same for a glide between two designs: section k moves from sectionsOf (k).first to
    sectionsOf (k).second (Biquad pointers), and sample i plays its coefficients at the
    fraction (firstStep + i) / numSteps of the way, exactly as Biquad::setBetween gives them.
    Each sample's coefficients are worked out first, in a loop of their own, and serve both
    channels of a pair. */
template <typename Sample, typename State, typename SectionsOf>
void processGlidingSections (int firstStep, int numSteps, int numSamples, int numChannels, Sample* const* channels,
                             State* const* states, int numSections, SectionsOf&& sectionsOf) noexcept
{
    static_assert (std::is_same_v<State, DirectFormII>, "gliding sections keep DirectFormII states");

    double fractions[detail::sectionRunLength];
    const double steps = (double) numSteps;

    detail::inChannelPairs (numSamples, numChannels, channels, states, numSections,
                            [&] (int start, int length)
                            {
                                for (int i = 0; i < length; ++i)
                                    fractions[i] = (double) (firstStep + start + i) / steps;
                            },
                            [&] (int first, int group, int length, detail::ChannelPair* samples, State* left, State* right)
                            {
                                detail::GlidingSection sections[detail::maxSectionsTogether];

                                for (int g = 0; g < group; ++g)
                                {
                                    const auto ends = sectionsOf (first + g);
                                    sections[g] = { ends.first, ends.second };
                                }

                                detail::runPairThroughGlidingSections (sections, group, fractions, length, samples, left, right);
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
