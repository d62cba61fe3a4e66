#pragma once

#include "filters/core/Filter.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{
/*  The templates that turn a design into a Filter.

    A design class D holds no audio state. It provides:
        static constexpr Kind kind;
        static constexpr const char* name;          // getName's text
        static constexpr int numParams;             // 3 .. Params::maxParams
        static ParamInfo getParamInfo (int index);  // throws outside 0 .. numParams - 1
        static constexpr int maxStages;             // channel state: one State per stage
        void setup (const Params&);                 // the design step; allocates nothing
        std::complex<double> response (double normalizedFrequency) const;
        std::vector<PoleZeroPair> getPoleZeros() const;
        template <typename Sample, typename State>
        void process (int numSamples, int numChannels, Sample* const* channels, State* const* states) const;
        template <typename State>
        double processSample (double x, State* states) const;
    BiquadDesignBase (Biquad.h) and PoleFilter (PoleFilter.h) provide the last five for
    single-section and pole/zero designs. setup() reads the array by position and must
    leave finite coefficients whatever it is given: it clamps what its formulas cannot take.
*/

/** A Filter that answers the design slots from its design D. */
template <typename D>
class FilterDesignBase : public Filter
{
public:
    Kind getKind() const override { return D::kind; }
    std::string getName() const override { return D::name; }
    int getNumParams() const override { return D::numParams; }
    ParamInfo getParamInfo (int index) const override { return D::getParamInfo (index); }

    std::vector<PoleZeroPair> getPoleZeros() const override { return design.getPoleZeros(); }
    std::complex<double> response (double normalizedFrequency) const override { return design.response (normalizedFrequency); }

    const D& getDesign() const noexcept { return design; }

protected:
    void doSetParams (const Params& p) override { design.setup (p); }

    D design;
};

/** A design with the state of Channels channels, processed in place.

    Real-time safe: process and reset allocate nothing and take no lock. The object is used
    by one thread at a time (see Filter). */
template <typename D, int Channels, typename StateType>
class FilterDesign : public FilterDesignBase<D>
{
public:
    static_assert (Channels >= 1, "a filter has at least one channel");

    using ChannelState = std::array<StateType, (std::size_t) D::maxStages>;

    int getNumChannels() const override { return Channels; }

    void reset() override
    {
        for (auto& channel : states)
            for (auto& stage : channel)
                stage.reset();
    }

    void process (int numSamples, int numChannels, float* const* channels) override
    {
        processWithDesign (this->design, 0, numSamples, numChannels, channels);
    }

    void process (int numSamples, int numChannels, double* const* channels) override
    {
        processWithDesign (this->design, 0, numSamples, numChannels, channels);
    }

    const ChannelState& getChannelState (int channel) const noexcept { return states[(std::size_t) channel]; }

protected:
    /** Samples start .. numSamples - 1 of the first min (numChannels, Channels) channels
        through the given design. */
    template <typename Sample>
    void processWithDesign (const D& d, int start, int numSamples, int numChannels, Sample* const* channels) noexcept
    {
        const int count = numSamples - start;
        const int n = std::min (numChannels, Channels);

        if (count <= 0 || n <= 0)
            return;

        std::array<Sample*, (std::size_t) Channels> shifted {};
        std::array<StateType*, (std::size_t) Channels> channelStates {};

        for (int c = 0; c < n; ++c)
        {
            shifted[(std::size_t) c] = channels[c] + start;
            channelStates[(std::size_t) c] = states[(std::size_t) c].data();
        }

        d.process (count, n, shifted.data(), channelStates.data());
    }

    std::array<ChannelState, (std::size_t) Channels> states {};
};

/** A design whose parameter changes glide: each setParams after the first spreads the move
    from the values being played to the new ones over transitionSamples samples.
    Frequencies glide geometrically (uniform in octaves); band designs with a bandwidth in Hz
    glide both band edges geometrically; every other value glides linearly; the order
    changes at once.

    The glide is designed at a control rate (Filter::getGlideControlRate, at most once per
    sample): the design at the end of each control segment is computed once, and every
    sample of the segment plays coefficients interpolated linearly from those played at the
    segment's start. So a glide costs a fixed number of designs per second whatever the
    sample rate, and the coefficients never jump. A glide ends exactly at the targets;
    segments are counted from the glide's start, so splitting a block into calls of any size
    gives the same output. At a control rate of 0 every sample is designed, as the rate's
    reference.

    The main design always describes the targets (response, getPoleZeros); the transition
    design plays while a glide runs. Both share the channel states, so the output stays
    continuous when a glide starts, restarts or ends.

    Real-time safe: process, setParams and reset allocate nothing and take no lock; one
    thread at a time (see Filter). */
template <typename D, int Channels, typename StateType>
class SmoothedFilterDesign : public FilterDesign<D, Channels, StateType>
{
public:
    void setTransitionParams (const Params& p) override
    {
        transitionParams = p;

        if (remainingSamples > 0)
        {
            startSegmentsFrom (transitionDesign);
            startGlideFromTransitionParams();
        }
    }

    void setTransitionSamples (int numSamples) override { transitionSamples = numSamples; }

    bool isTransitionSetUp() const override { return remainingSamples >= 0; }

    double getFrequencyDistanceOctaves (const Params& p) const override
    {
        const int fc = this->paramIndex[idFrequency];

        if (! isTransitionSetUp() || fc < 0)
            return -1.0;

        return std::abs (std::log (transitionParams[fc]) - std::log (p[fc])) / ln2;
    }

    double getBandwidthDistance (double octaves) const override
    {
        const int fc = this->paramIndex[idFrequency];

        if (! isTransitionSetUp() || fc < 0)
            return -1.0;

        if (const int bw = this->paramIndex[idBandwidthHz]; bw >= 0)
        {
            const double lower = transitionParams[fc] - transitionParams[bw] / 2.0;
            const double upper = lower + transitionParams[bw];
            return std::abs ((std::log (upper) - std::log (lower)) / ln2 - octaves);
        }

        if (const int bw = this->paramIndex[idBandwidth]; bw >= 0)
            return std::abs (transitionParams[bw] - octaves);

        return -1.0;
    }

    /** Ends any glide, applies the current parameters at once and silences the states. */
    void reset() override
    {
        remainingSamples = -1;
        this->doSetParams (this->params);
        FilterDesign<D, Channels, StateType>::reset();
    }

    void process (int numSamples, int numChannels, float* const* channels) override { processGliding (numSamples, numChannels, channels); }
    void process (int numSamples, int numChannels, double* const* channels) override { processGliding (numSamples, numChannels, channels); }

    /** The values of the sample being played while a glide runs (as of the last process
        call); the targets when idle. */
    Params transitionParams;
    /** Glide length for the next setParams; the owner keeps it at 1 or more. */
    int transitionSamples = 1;
    /** -1 before the first setParams, 0 when idle, else the glide samples still to come. */
    int remainingSamples = -1;

protected:
    void doSetParams (const Params& p) override
    {
        if (this->paramIndex[idFrequency] == -1)
            this->buildParamIndexCache();

        if (remainingSamples < 0 || transitionSamples < 1)
        {
            // First parameters (or no glide length): no glide. What the segment design caches
            // for these parameters (an analog prototype with its root solve) is computed now,
            // where they are set, so a later glide that keeps them designs each segment
            // without it.
            if (remainingSamples < 0)
                segmentEnd.setup (p);

            remainingSamples = 0;
            transitionParams = p;
        }
        else
        {
            // The glide starts from the coefficients being played.
            startSegmentsFrom (remainingSamples > 0 ? transitionDesign : this->design);
            remainingSamples = transitionSamples;
            controlInterval = controlIntervalFor (p);

            for (int position = this->getNumParams() - 1; position >= 0; --position)
            {
                if (this->getParamInfo (position).getId() == idOrder)
                {
                    transitionParams[position] = p[position];
                    break;
                }
            }

            startGlideFromTransitionParams();
        }

        this->design.setup (p);
    }

private:
    static constexpr double ln2 = 0.6931471805599453;

    int controlIntervalFor (const Params& p) const noexcept
    {
        const auto controlRate = Filter::getGlideControlRate();
        const int rate = this->paramIndex[idSampleRate];

        if (! (controlRate > 0.0) || rate < 0 || ! (p[rate] > controlRate))
            return 1;

        return (int) std::lround (p[rate] / controlRate);
    }

    void startGlideFromTransitionParams() noexcept
    {
        glideStart = transitionParams;
        glideLength = remainingSamples;

        const Params& target = this->params;
        const int fc = this->paramIndex[idFrequency];
        const int bw = fc >= 0 ? this->paramIndex[idBandwidthHz] : -1;

        if (bw >= 0)
        {
            const double fromLower = glideStart[fc] - glideStart[bw] / 2.0;
            const double toLower = target[fc] - target[bw] / 2.0;
            lowerEdgeMove.set (fromLower, toLower);
            upperEdgeMove.set (fromLower + glideStart[bw], toLower + target[bw]);
        }
        else if (fc >= 0)
        {
            frequencyMove.set (glideStart[fc], target[fc]);
        }
    }

    /** The next segment starts (at glide position 0) from the coefficients being played;
        until a sample is played they stay the ones played. */
    void startSegmentsFrom (const D& playing) noexcept
    {
        segmentEnd.setCoefficientsBetween (playing, playing, 1.0);

        if (&playing != &transitionDesign)
            transitionDesign.setCoefficientsBetween (playing, playing, 1.0);

        segmentFinish = 0;
    }

    /** The segment that contains glide position `position`, designed at its end. */
    void enterSegment (int position) noexcept
    {
        segmentStart.setCoefficientsBetween (segmentEnd, segmentEnd, 1.0);
        segmentBegin = segmentFinish;

        while (segmentBegin + controlInterval < position)
            segmentBegin += controlInterval;

        segmentFinish = std::min (segmentBegin + controlInterval, glideLength);
        Params atFinish = this->params;
        paramsAtGlidePosition (segmentFinish, atFinish);
        segmentEnd.setup (atFinish);
    }

    /** A move that keeps a constant ratio per sample; a linear move where a logarithm is not
        defined, so no NaN can reach the design. The logarithms are taken once, when the
        glide starts, not at every control segment. */
    struct GeometricMove
    {
        double from = 0.0, to = 0.0, logRatio = 0.0;
        bool geometric = false;

        void set (double start, double end) noexcept
        {
            from = start;
            to = end;
            geometric = start > 0.0 && end > 0.0 && std::isfinite (start) && std::isfinite (end);
            logRatio = geometric ? std::log (end) - std::log (start) : 0.0;
        }

        /** The value at fraction t of the move. */
        double at (double t) const noexcept { return geometric ? from * std::exp (logRatio * t) : from + (to - from) * t; }
    };

    static double linear (double from, double to, double t) noexcept { return from + (to - from) * t; }

    /** The values at glide position `position` (1 .. glideLength; the targets at the end). */
    void paramsAtGlidePosition (int position, Params& values) const noexcept
    {
        const Params& target = this->params;
        const int numParams = this->getNumParams();

        if (position >= glideLength)
        {
            for (int i = 0; i < numParams; ++i)
                values[i] = target[i];

            return;
        }

        const double t = (double) position / (double) glideLength;
        const int fc = this->paramIndex[idFrequency];
        const int bw = fc >= 0 ? this->paramIndex[idBandwidthHz] : -1;

        for (int i = 0; i < numParams; ++i)
        {
            if (i == fc && bw < 0)
                values[i] = frequencyMove.at (t);
            else if (i != fc && i != bw)
                values[i] = linear (glideStart[i], target[i], t);
        }

        if (bw >= 0)
        {
            const double lower = lowerEdgeMove.at (t);
            const double upper = upperEdgeMove.at (t);
            values[fc] = (upper + lower) / 2.0;
            values[bw] = upper - lower;
        }
    }

    template <typename Sample>
    void processGliding (int numSamples, int numChannels, Sample* const* channels) noexcept
    {
        const int n = std::min (numChannels, Channels);
        const int glideSamples = std::min (numSamples, std::max (remainingSamples, 0));

        if (glideSamples > 0)
        {
            std::array<Sample*, (std::size_t) Channels> segmentChannels {};
            std::array<StateType*, (std::size_t) Channels> channelStates {};

            for (int c = 0; c < n; ++c)
                channelStates[(std::size_t) c] = this->states[(std::size_t) c].data();

            // Runs of samples within one control segment, all channels through every stage.
            for (int k = 0; k < glideSamples;)
            {
                const int position = glideLength - remainingSamples + 1;

                if (position > segmentFinish)
                    enterSegment (position);

                const int length = std::min (glideSamples - k, segmentFinish - position + 1);

                for (int c = 0; c < n; ++c)
                    segmentChannels[(std::size_t) c] = channels[c] + k;

                D::processBetween (segmentStart, segmentEnd, position - segmentBegin, segmentFinish - segmentBegin, length, n,
                                   segmentChannels.data(), channelStates.data());

                remainingSamples -= length;
                k += length;
            }

            if (remainingSamples == 0)
            {
                transitionParams = this->params;
            }
            else
            {
                const int position = glideLength - remainingSamples;
                paramsAtGlidePosition (position, transitionParams);
                transitionDesign.setCoefficientsBetween (segmentStart, segmentEnd,
                                                         (double) (position - segmentBegin) / (double) (segmentFinish - segmentBegin));
            }
        }

        if (n > 0)
            this->processWithDesign (this->design, std::max (glideSamples, 0), numSamples, numChannels, channels);
    }

    // The coefficients of the glide sample played last (a restart starts from them).
    D transitionDesign;
    // The control segment being played: coefficients at its start, the design at its end,
    // and its glide positions.
    D segmentStart, segmentEnd;
    int segmentBegin = 0, segmentFinish = 0;
    int controlInterval = 1;
    Params glideStart;
    int glideLength = 0;
    // The geometric moves of the glide: the frequency, or both edges of a band in Hz.
    GeometricMove frequencyMove, lowerEdgeMove, upperEdgeMove;
};
} // namespace Dsp
