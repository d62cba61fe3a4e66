#pragma once

#include "filters/core/Biquad.h"
#include "filters/core/ParamInfo.h"

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace Dsp
{
/** One digital filter: a design (what it computes) with its own per-channel state.

    Parameters travel as a Params array whose positions the design's descriptors explain;
    code that knows only identifiers finds positions through paramIndex (built once by
    buildParamIndexCache). Set parameters with setParams before the first process,
    response or getPoleZeros.

    Concrete filters come from the templates of FilterDesign.h; a new family only writes
    design classes (see PoleFilter.h, Biquad.h).

    Threads: no lock, no atomic. One object is used by one thread at a time; its owner
    serialises setParams, reset, process and the queries. process, reset and setParams
    allocate nothing and are real-time safe; getName and getPoleZeros allocate. Delete
    through a Filter pointer: pooled filters give their storage back to their class pool. */
class Filter
{
public:
    Filter() noexcept
    {
        paramIndex.fill (-1);
    }

    virtual ~Filter() = default;

    Filter (const Filter&) = delete;
    Filter& operator= (const Filter&) = delete;

    virtual Kind getKind() const = 0;
    virtual std::string getName() const = 0;
    virtual int getNumParams() const = 0;
    /** Throws std::logic_error ("invalid usage of ParamInfo") outside 0 .. getNumParams() - 1. */
    virtual ParamInfo getParamInfo (int index) const = 0;

    // The glide interface: only the gliding filters answer it (SmoothedFilterDesign).
    virtual void setTransitionParams (const Params&) {}
    virtual void setTransitionSamples (int) {}
    virtual double getFrequencyDistanceOctaves (const Params&) const { return -1.0; }
    virtual double getBandwidthDistance (double) const { return -1.0; }
    virtual bool isTransitionSetUp() const { return false; }

    /** Gliding filters redesign at this rate (Hz, at most once per sample) and move their
        coefficients linearly in between; 0 or less redesigns at every sample. Read when a
        glide starts, so a running glide keeps its rate. Any thread. */
    static void setGlideControlRate (double hz) noexcept;
    static double getGlideControlRate() noexcept;
    static constexpr double defaultGlideControlRate = 6000.0;

    virtual std::vector<PoleZeroPair> getPoleZeros() const = 0;
    /** The response at f = frequency / sample rate (0 .. 0.5). */
    virtual std::complex<double> response (double normalizedFrequency) const = 0;

    /** Number of channels with state: 1, 8 or 16. */
    virtual int getNumChannels() const = 0;
    /** Zeroes the channel states. */
    virtual void reset() = 0;
    /** Filters channels 0 .. min (numChannels, getNumChannels()) - 1 in place. */
    virtual void process (int numSamples, int numChannels, float* const* channels) = 0;
    virtual void process (int numSamples, int numChannels, double* const* channels) = 0;

    /** Copies all eight values into params, then designs from them. */
    void setParams (const Params& newParams)
    {
        params = newParams;
        doSetParams (params);
    }

    /** Fills paramIndex once: the descriptor position of every identifier, or -1. */
    void buildParamIndexCache();

    /** Descriptor position of each ParamID in this filter's design, -1 for none. */
    std::array<int, numParamIDs> paramIndex;
    /** The equalizer's filter type number, -1 for filters it did not make. */
    int typeId = -1;
    /** The current (target) parameters, written by setParams. */
    Params params;

protected:
    /** Designs the filter from p. Called by setParams (and by a gliding filter's reset). */
    virtual void doSetParams (const Params& p) = 0;
};
} // namespace Dsp
