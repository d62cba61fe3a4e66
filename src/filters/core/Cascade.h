#pragma once

#include "filters/core/Biquad.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

namespace Dsp
{
/** Poles and zeros of an analog prototype or a digital design, in pairs (pair k holds poles
    2k and 2k + 1), with the frequency normalW (radians, 0..pi) where the finished filter's
    gain is normalGain.

    A view on storage that its owner provides (see PoleZeroLayoutStorage), so the transforms
    work on layouts of any capacity without templates. No operation checks the capacity:
    a design sizes its storage for its order limit. Never copied: the view points into the
    object that holds it. */
class PoleZeroLayout
{
public:
    using Complex = std::complex<double>;

    /** A zero or pole at infinity, as the analog prototypes write it. */
    static Complex infinity() noexcept { return { std::numeric_limits<double>::infinity(), 0.0 }; }

    PoleZeroLayout (PoleZeroPair* storage, int maxPolesToHold) noexcept
        : pairs (storage), maxPoles (maxPolesToHold)
    {
    }

    PoleZeroLayout (const PoleZeroLayout&) = delete;
    PoleZeroLayout& operator= (const PoleZeroLayout&) = delete;

    void reset() noexcept { numPoles = 0; }

    void addSingle (Complex pole, Complex zero) noexcept
    {
        pairs[numPoles / 2] = { { pole, Complex() }, { zero, Complex() } };
        numPoles += 1;
    }

    void addConjugatePair (Complex pole, Complex zero) noexcept
    {
        pairs[numPoles / 2] = { { pole, std::conj (pole) }, { zero, std::conj (zero) } };
        numPoles += 2;
    }

    void addPair (PoleZeroPair::Pair poles, PoleZeroPair::Pair zeros) noexcept
    {
        pairs[numPoles / 2] = { poles, zeros };
        numPoles += 2;
    }

    void setNormal (double w, double gain) noexcept
    {
        normalW = w;
        normalGain = gain;
    }

    int getNumPoles() const noexcept { return numPoles; }
    int getMaxPoles() const noexcept { return maxPoles; }
    int getNumPairs() const noexcept { return (numPoles + 1) / 2; }
    const PoleZeroPair& operator[] (int pairIndex) const noexcept { return pairs[pairIndex]; }
    double getNormalW() const noexcept { return normalW; }
    double getNormalGain() const noexcept { return normalGain; }

private:
    PoleZeroPair* const pairs;
    const int maxPoles;
    int numPoles = 0;
    double normalW = 0.0;
    double normalGain = 1.0;
};

/** Zero-filled pair storage for a layout of up to MaxPoles poles. */
template <int MaxPoles>
struct PoleZeroLayoutStorage
{
    std::array<PoleZeroPair, (std::size_t) (MaxPoles + 1) / 2> pairs {};
};

/** A cascade of second-order sections built from a digital layout; stage 0 carries the
    gain. A view on stage storage its owner provides (see CascadeStorage).

    The channel state of a cascade is one State (DirectFormII) per stage of its capacity,
    stage i's at position i. Processing allocates nothing, takes no lock and keeps all
    arithmetic and state in double; it runs on the audio thread. */
class Cascade
{
public:
    Cascade (Biquad* storage, int maxStagesToHold) noexcept
        : stages (storage), maxStages (maxStagesToHold)
    {
    }

    Cascade (const Cascade&) = delete;
    Cascade& operator= (const Cascade&) = delete;

    /** Builds (numPoles + 1) / 2 stages from the layout's pairs and scales stage 0 so that
        the magnitude at the layout's normalW is its normalGain (the magnitude, not the sign).
        newFirstOrderNumerator chooses the numerator of a first-order stage with pole p and
        zero q: true gives b0 = 1, b1 = -q (a zero at q); false gives b0 = -q, b1 = 1 (a zero
        at 1/q; for q = 1 the whole filter changes sign), the form older presets rely on.
        A stage left with non-finite coefficients becomes a pass-through, so NaN never enters
        a channel state. */
    void setLayout (const PoleZeroLayout& digital, bool newFirstOrderNumerator) noexcept;

    /** Each stage `fraction` (0 .. 1) of the way from `from`'s stage to `to`'s, a stage that
        one of them does not run counting as a pass-through; at 1 exactly `to`'s stages.
        Both must have at most this cascade's capacity. */
    void setStagesBetween (const Cascade& from, const Cascade& to, double fraction) noexcept
    {
        const int fromStages = std::max (1, from.numStages);
        const int toStages = std::max (1, to.numStages);
        const Biquad passThrough;
        numStages = std::min (maxStages, std::max (fromStages, toStages));

        for (int i = 0; i < numStages; ++i)
            stages[i].setBetween (i < fromStages ? from.stages[i] : passThrough, i < toStages ? to.stages[i] : passThrough, fraction);
    }

    /** Channels through the stages of a glide from `from`'s coefficients to `to`'s (as
        setStagesBetween; see processGlidingSections): sample i plays them at the fraction
        (firstStep + i) / numSteps; channel c's state of stage k is states[c][k]. Each
        sample gives what running it through setStagesBetween's result would. */
    template <typename Sample, typename State>
    static void processBetween (const Cascade& from, const Cascade& to, int firstStep, int numSteps, int numSamples,
                                int numChannels, Sample* const* channels, State* const* states) noexcept
    {
        const int fromStages = std::max (1, from.numStages);
        const int toStages = std::max (1, to.numStages);
        const int stagesToRun = std::min (std::min (from.maxStages, to.maxStages), std::max (fromStages, toStages));
        const Biquad passThrough;

        processGlidingSections (firstStep, numSteps, numSamples, numChannels, channels, states, stagesToRun, [&] (int stage)
        {
            return std::pair<const Biquad*, const Biquad*> (stage < fromStages ? &from.stages[stage] : &passThrough,
                                                            stage < toStages ? &to.stages[stage] : &passThrough);
        });
    }

    /** The response at f = frequency / sample rate; exactly 1 with no stages. */
    std::complex<double> response (double normalizedFrequency) const noexcept;

    int getNumStages() const noexcept { return numStages; }
    int getMaxStages() const noexcept { return maxStages; }
    const Biquad& getStage (int index) const noexcept { return stages[index]; }

    /** numSamples samples of numChannels channels in place through every stage, channel c
        with its states states[c] (one per stage). Stage 0 always runs. Results equal running
        each sample through all stages in turn (see processSections). */
    template <typename Sample, typename State>
    void process (int numSamples, int numChannels, Sample* const* channels, State* const* states) const noexcept
    {
        processSections (numSamples, numChannels, channels, states, std::max (1, numStages),
                         [this] (int stage) { return &stages[stage]; });
    }

    /** One channel. */
    template <typename Sample, typename State>
    void process (int numSamples, Sample* samples, State* states) const noexcept
    {
        process (numSamples, 1, &samples, &states);
    }

    /** One sample through every stage. */
    template <typename State>
    double processSample (double x, State* states) const noexcept
    {
        const int stagesToRun = std::max (1, numStages);

        for (int stage = 0; stage < stagesToRun; ++stage)
            x = states[stage].process1 (x, stages[stage]);

        return x;
    }

private:
    Biquad* const stages;
    const int maxStages;
    int numStages = 0;
};

/** Stage storage for a cascade of up to MaxStages stages; each starts as a pass-through. */
template <int MaxStages>
struct CascadeStorage
{
    std::array<Biquad, (std::size_t) MaxStages> stages {};
};
} // namespace Dsp
