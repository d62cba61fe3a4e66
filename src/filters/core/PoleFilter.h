#pragma once

#include "filters/core/Cascade.h"

#include <vector>

namespace Dsp
{
/** The part of every pole/zero design that does not depend on its sizes: the cascade and
    the digital layout it was built from, and the design operations the filter templates
    ask of a design (response, pole/zero report, processing). See PoleFilter. */
class PoleFilterBase
{
public:
    std::vector<PoleZeroPair> getPoleZeros() const;

    std::complex<double> response (double normalizedFrequency) const noexcept { return cascade.response (normalizedFrequency); }

    template <typename Sample, typename State>
    void process (int numSamples, int numChannels, Sample* const* channels, State* const* states) const noexcept
    {
        cascade.process (numSamples, numChannels, channels, states);
    }

    template <typename State>
    double processSample (double x, State* states) const noexcept
    {
        return cascade.processSample (x, states);
    }

    const Cascade& getCascade() const noexcept { return cascade; }

    /** Stage coefficients `fraction` of the way from one design's to another's (a glide
        between two designs of the same family); the layouts are left as they were. */
    void setCoefficientsBetween (const PoleFilterBase& from, const PoleFilterBase& to, double fraction) noexcept
    {
        cascade.setStagesBetween (from.cascade, to.cascade, fraction);
    }

    /** Channels through a glide between two designs (Cascade::processBetween). */
    template <typename Sample, typename State>
    static void processBetween (const PoleFilterBase& from, const PoleFilterBase& to, int firstStep, int numSteps,
                                int numSamples, int numChannels, Sample* const* channels, State* const* states) noexcept
    {
        Cascade::processBetween (from.cascade, to.cascade, firstStep, numSteps, numSamples, numChannels, channels, states);
    }
    const PoleZeroLayout& getDigitalLayout() const noexcept { return digital; }

protected:
    PoleFilterBase (Biquad* stageStorage, int maxStages, PoleZeroPair* digitalStorage, int maxDigitalPoles) noexcept
        : cascade (stageStorage, maxStages), digital (digitalStorage, maxDigitalPoles)
    {
    }

    ~PoleFilterBase() = default;

    Cascade cascade;
    PoleZeroLayout digital;
};

namespace detail
{
template <int MaxAnalogPoles, int MaxDigitalPoles>
struct PoleFilterStorage
{
    CascadeStorage<(MaxDigitalPoles + 1) / 2> stageStorage;
    PoleZeroLayoutStorage<MaxAnalogPoles> analogStorage;
    PoleZeroLayoutStorage<MaxDigitalPoles> digitalStorage;
};
} // namespace detail

/** The design base of every pole/zero family: an analog prototype, the digital layout a
    frequency transform makes of it, and the cascade built from that layout, all held inside
    the object (sized by the order limit), so designing allocates nothing and may run once
    per sample while a filter glides.

    A family's design derives from it and adds, for the filter templates (FilterDesign.h):
        static constexpr Kind kind; static constexpr const char* name;
        static constexpr int numParams; static ParamInfo getParamInfo (int index);
        void setup (const Params&);
    setup() designs the prototype (cached on its inputs, so a glide that moves only
    frequencies does not recompute it), maps it with one of the transforms of Transforms.h
    into `digital`, and ends with cascade.setLayout (digital, flag).

    AnalogPrototype is a PoleZeroLayout with the family's design function and cache; it is
    constructed from (pair storage, capacity in poles). Capacities:
        pass and shelf shapes:  MaxAnalogPoles = MaxDigitalPoles = order limit
        band shapes:            MaxDigitalPoles = 2 x order limit
    and maxStages = (MaxDigitalPoles + 1) / 2 states per channel.

    Not copyable (the views point into the object). No lock; one thread at a time. */
template <typename AnalogPrototype, int MaxAnalogPoles, int MaxDigitalPoles>
class PoleFilter : private detail::PoleFilterStorage<MaxAnalogPoles, MaxDigitalPoles>,
                   public PoleFilterBase
{
public:
    static constexpr int maxStages = (MaxDigitalPoles + 1) / 2;
    static constexpr int maxAnalogPoles = MaxAnalogPoles;
    static constexpr int maxDigitalPoles = MaxDigitalPoles;

    PoleFilter() noexcept
        : PoleFilterBase (this->stageStorage.stages.data(), maxStages,
                          this->digitalStorage.pairs.data(), MaxDigitalPoles),
          prototype (this->analogStorage.pairs.data(), MaxAnalogPoles)
    {
    }

    PoleFilter (const PoleFilter&) = delete;
    PoleFilter& operator= (const PoleFilter&) = delete;

    const AnalogPrototype& getPrototype() const noexcept { return prototype; }

protected:
    AnalogPrototype prototype;
};
} // namespace Dsp
