#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Butterworth.h"
#include "filters/designs/Custom.h"
#include "filters/designs/Legendre.h"
#include "filters/designs/RBJ.h"

#include <algorithm>
#include <string>

using namespace Dsp;
using filtertest::makeParams;
using filtertest::pi;

namespace
{
template <typename D>
using Gliding = SmoothedFilterDesign<D, 8, DirectFormII>;

template <typename D>
using Plain = FilterDesign<D, 8, DirectFormII>;

using RbjLowPass = RBJ::Design::LowPass;
using RbjLowShelf = RBJ::Design::LowShelf;
using BwLowPass = Butterworth::Design::LowPass<50>;
using BwBandPass = Butterworth::Design::BandPass<50>;
using BwLowShelf = Butterworth::Design::LowShelf_new<50>;

/** Processes numSamples samples on one channel, discarding the output. */
template <typename F>
void run (F& filter, int numSamples)
{
    std::vector<double> samples ((size_t) numSamples, 0.1);
    double* channel = samples.data();
    filter.process (numSamples, 1, &channel);
}

/** Runs the input through the filter in blocks of the given sizes; returns the output. */
template <typename F>
std::vector<double> processInBlocks (F& filter, std::vector<double> samples, const std::vector<int>& sizes)
{
    int offset = 0;
    for (int n : sizes)
    {
        double* channel = samples.data() + offset;
        filter.process (n, 1, &channel);
        offset += n;
    }
    return samples;
}

template <typename D>
std::unique_ptr<Gliding<D>> idleAt (const Params& p, int glideLength)
{
    auto filter = std::make_unique<Gliding<D>>();
    filter->setTransitionSamples (glideLength);
    filter->setParams (p);
    return filter;
}

/** The process-wide glide control rate for one scope. */
struct ScopedGlideControlRate
{
    explicit ScopedGlideControlRate (double hz) { Filter::setGlideControlRate (hz); }
    ~ScopedGlideControlRate() { Filter::setGlideControlRate (Filter::defaultGlideControlRate); }
};
} // namespace

TEST (Glide, FirstParametersApplyAtOnce)
{
    Gliding<RbjLowPass> gliding;
    Plain<RbjLowPass> plain;
    gliding.setTransitionSamples (1000);
    gliding.setParams (makeParams ({ 48000, 1000, 2 }));
    plain.setParams (makeParams ({ 48000, 1000, 2 }));

    EXPECT_EQ (gliding.remainingSamples, 0);
    EXPECT_TRUE (gliding.isTransitionSetUp());
    EXPECT_EQ (gliding.transitionParams, gliding.params);

    const auto input = filtertest::noise (256, 1);
    EXPECT_EQ (processInBlocks (gliding, input, { 256 }), processInBlocks (plain, input, { 256 }));
}

namespace
{
/** Glides one parameter over 100 samples; returns its value after 50 and checks the end. */
template <typename D>
double halfwayValue (Params from, Params to, int position)
{
    auto filter = idleAt<D> (from, 100);
    filter->setParams (to);
    EXPECT_EQ (filter->remainingSamples, 100);

    run (*filter, 50);
    const double halfway = filter->transitionParams[position];
    EXPECT_EQ (filter->remainingSamples, 50);

    run (*filter, 49);
    EXPECT_NE (filter->transitionParams, filter->params);
    run (*filter, 1);
    EXPECT_EQ (filter->remainingSamples, 0);
    EXPECT_EQ (filter->transitionParams, filter->params);
    return halfway;
}
} // namespace

TEST (Glide, ArrivesExactlyAtTheTargetAfterTheGivenSamples)
{
    struct Case
    {
        const char* what;
        double (*halfway) (Params, Params, int);
        Params from, to;
        int position;
        double expected;
    };

    // Frequencies glide in octaves (geometric midpoint); gains in dB, widths, sample rate
    // and angles linearly.
    const Case cases[] = {
        { "RBJ low pass Fc", &halfwayValue<RbjLowPass>, makeParams ({ 48000, 1000, 1 }), makeParams ({ 48000, 4000, 1 }), 1, 2000 },
        { "RBJ low pass Q", &halfwayValue<RbjLowPass>, makeParams ({ 48000, 1000, 1 }), makeParams ({ 48000, 1000, 3 }), 2, 2 },
        { "RBJ shelf gain", &halfwayValue<RbjLowShelf>, makeParams ({ 48000, 1000, -6, 1 }), makeParams ({ 48000, 1000, 6, 1 }), 2, 0 },
        { "Butterworth low pass Fc", &halfwayValue<BwLowPass>, makeParams ({ 44100, 8, 1000 }), makeParams ({ 44100, 8, 4000 }), 2, 2000 },
        { "Butterworth shelf Fc", &halfwayValue<BwLowShelf>, makeParams ({ 44100, 3, 100, -6 }), makeParams ({ 44100, 3, 400, 6 }), 2, 200 },
        { "Butterworth shelf gain", &halfwayValue<BwLowShelf>, makeParams ({ 44100, 3, 100, -6 }), makeParams ({ 44100, 3, 400, 6 }), 3, 0 },
        { "sample rate", &halfwayValue<BwLowPass>, makeParams ({ 44100, 2, 1000 }), makeParams ({ 48000, 2, 1000 }), 0, 46050 },
        { "two-pole angle", &halfwayValue<Custom::Design::TwoPole>, makeParams ({ 44100, 0, 0.5, 0, 0.5, 1 }),
          makeParams ({ 44100, 0, 0.5, pi, 0.5, 1 }), 3, pi / 2 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.halfway (c.from, c.to, c.position), c.expected, 1e-9) << c.what;
}

TEST (Glide, TransitionValuesAlongTheWay)
{
    auto rbj = idleAt<RbjLowShelf> (makeParams ({ 48000, 1000, -6, 1 }), 100);
    rbj->setParams (makeParams ({ 48000, 4000, 6, 3 }));
    run (*rbj, 50);
    EXPECT_NEAR (rbj->transitionParams[1], 2000, 1e-9);
    EXPECT_NEAR (rbj->transitionParams[2], 0, 1e-12);
    EXPECT_NEAR (rbj->transitionParams[3], 2, 1e-12);
    EXPECT_EQ (rbj->remainingSamples, 50);
    run (*rbj, 50);
    EXPECT_EQ (rbj->remainingSamples, 0);
    EXPECT_EQ (rbj->transitionParams, rbj->params);

    // Band edges glide each by its own ratio.
    auto band = idleAt<BwBandPass> (makeParams ({ 48000, 4, 1000, 200 }), 100);
    band->setParams (makeParams ({ 48000, 4, 2000, 400 }));
    run (*band, 50);
    EXPECT_NEAR (band->transitionParams[2], 1000 * std::sqrt (2.0), 1e-9);
    EXPECT_NEAR (band->transitionParams[3], 200 * std::sqrt (2.0), 1e-9);

    auto wide = idleAt<BwBandPass> (makeParams ({ 48000, 4, 1000, 500 }), 100);
    wide->setParams (makeParams ({ 48000, 4, 2000, 1000 }));
    run (*wide, 50);
    const double lower = wide->transitionParams[2] - wide->transitionParams[3] / 2;
    EXPECT_NEAR (lower, 750 * std::sqrt (2.0), 1e-9);
    EXPECT_NEAR (lower + wide->transitionParams[3], 1250 * std::sqrt (2.0), 1e-9);

    // The order changes at once, while the frequency still glides.
    auto order = idleAt<BwLowPass> (makeParams ({ 48000, 4, 1000 }), 100);
    order->setParams (makeParams ({ 48000, 6, 2000 }));
    EXPECT_EQ (order->transitionParams[1], 6);
    run (*order, 1);
    EXPECT_EQ (order->transitionParams[1], 6);
    EXPECT_GT (order->transitionParams[2], 1000);
    EXPECT_LT (order->transitionParams[2], 1010);

    // Two-pole angle: linear, not geometric.
    auto twoPole = idleAt<Custom::Design::TwoPole> (makeParams ({ 44100, 0, 0.5, 0, 0.5, 0 }), 100);
    twoPole->setParams (makeParams ({ 44100, 0, 0.5, pi, 0.5, 0 }));
    run (*twoPole, 50);
    EXPECT_NEAR (twoPole->transitionParams[3], pi / 2, 1e-12);
}

TEST (Glide, EachGlideSampleRunsTheDesignOfItsValues)
{
    // Without a control rate, a plain filter redesigned before each sample with the values
    // the glide must pass through gives the gliding filter's output; after the glide the
    // target design runs.
    const ScopedGlideControlRate everySample (0.0);
    const int glide = 10, total = 64;
    const auto input = filtertest::noise (total, 11);

    auto gliding = idleAt<RbjLowShelf> (makeParams ({ 48000, 800, -12, 0.5 }), glide);
    Plain<RbjLowShelf> reference;
    reference.setParams (makeParams ({ 48000, 800, -12, 0.5 }));

    const auto warmUp = filtertest::noise (32, 12);
    processInBlocks (*gliding, warmUp, { 32 });
    processInBlocks (reference, warmUp, { 32 });

    gliding->setParams (makeParams ({ 48000, 3200, 12, 1 }));
    const auto output = processInBlocks (*gliding, input, { total });

    std::vector<double> expected (input);
    for (int k = 0; k < total; ++k)
    {
        const double t = std::min (1.0, (k + 1) / (double) glide);
        reference.setParams (makeParams ({ 48000, 800 * std::pow (4.0, t), -12 + 24 * t, 0.5 + 0.5 * t }));
        double* sample = expected.data() + k;
        reference.process (1, 1, &sample);
    }

    for (int k = 0; k < total; ++k)
        ASSERT_NEAR (output[(size_t) k], expected[(size_t) k], 1e-12) << "sample " << k;

    EXPECT_EQ (gliding->remainingSamples, 0);
}

namespace
{
/** How far a glide at the default control rate strays from the glide designed at every
    sample, beside how far holding each control segment's design would stray: both as the
    largest difference of the outputs relative to the per-sample output's peak. */
struct ControlRateDistances
{
    double interpolated = 0.0;
    double held = 0.0;
};

/** Glides from `from` to `to` over 40 ms (restarted halfway towards `from` again) on noise,
    at the default control rate and designed at every sample. The held reference is a plain
    filter given, for every sample of a control segment, the values the per-sample glide
    plays at the segment's end: the design the segment ends at, held over the whole
    segment instead of approached coefficient by coefficient. */
template <typename D>
ControlRateDistances controlRateDistances (const Params& from, const Params& to)
{
    const auto rate = from[0];
    const auto glide = (int) (rate * 0.04);
    const auto half = glide / 2;
    const auto total = 3 * glide;
    const auto input = filtertest::noise (total, 21);
    const auto warmUp = filtertest::noise (glide, 22);

    // The values each sample plays, from a glide designed at every sample, one sample a call.
    std::vector<Params> played;
    const auto render = [&] (double controlRate)
    {
        const ScopedGlideControlRate scoped (controlRate);
        auto filter = idleAt<D> (from, glide);
        processInBlocks (*filter, warmUp, { glide });
        filter->setParams (to);
        auto output = processInBlocks (*filter, std::vector<double> (input.begin(), input.begin() + half), { half });
        filter->setParams (from);
        const auto rest = processInBlocks (*filter, std::vector<double> (input.begin() + half, input.end()), { 97, total - half - 97 });
        output.insert (output.end(), rest.begin(), rest.end());
        return output;
    };

    const auto controlled = render (Filter::defaultGlideControlRate);
    const auto everySample = render (0.0);

    {
        const ScopedGlideControlRate scoped (0.0);
        auto filter = idleAt<D> (from, glide);
        processInBlocks (*filter, warmUp, { glide });
        filter->setParams (to);

        for (int k = 0; k < total; ++k)
        {
            if (k == half)
                filter->setParams (from);

            run (*filter, 1);
            played.push_back (filter->transitionParams);
        }
    }

    // Segments of the control interval, counted from each glide's start; `half` ends one.
    const auto interval = (int) std::lround (rate / Filter::defaultGlideControlRate);
    EXPECT_EQ (half % interval, 0);
    Plain<D> held;
    held.setParams (from);
    processInBlocks (held, warmUp, { glide });
    std::vector<double> heldOutput (input);

    for (int k = 0; k < total; ++k)
    {
        const auto glideStart = k < half ? 0 : half;
        const auto position = k - glideStart + 1;
        const auto segmentEnd = std::min ((position + interval - 1) / interval * interval, glide);
        held.setParams (played[(size_t) (position <= glide ? glideStart + segmentEnd - 1 : k)]);
        double* sample = heldOutput.data() + k;
        held.process (1, 1, &sample);
    }

    double peak = 0.0;
    ControlRateDistances distances;

    for (size_t i = 0; i < everySample.size(); ++i)
    {
        peak = std::max (peak, std::abs (everySample[i]));
        distances.interpolated = std::max (distances.interpolated, std::abs (controlled[i] - everySample[i]));
        distances.held = std::max (distances.held, std::abs (heldOutput[i] - everySample[i]));
    }

    distances.interpolated /= peak;
    distances.held /= peak;
    return distances;
}
} // namespace

TEST (Glide, AtTheControlRateTheOutputStaysCloseToTheGlideDesignedAtEverySample)
{
    struct Case
    {
        const char* what;
        ControlRateDistances (*distances) (const Params&, const Params&);
        Params from, to;
    };

    std::vector<Case> cases;

    for (const double fs : { 48000.0, 96000.0, 192000.0 })
    {
        cases.push_back ({ "RBJ low shelf", &controlRateDistances<RbjLowShelf>, makeParams ({ fs, 200, -12, 1 }), makeParams ({ fs, 3200, 12, 0.5 }) });
        cases.push_back ({ "RBJ bell", &controlRateDistances<RBJ::Design::BandShelf>, makeParams ({ fs, 500, -12, 1 }),
                          makeParams ({ fs, 4000, 12, 2 }) });
        cases.push_back ({ "RBJ low pass", &controlRateDistances<RbjLowPass>, makeParams ({ fs, 300, 0.7 }), makeParams ({ fs, 9600, 3 }) });
        cases.push_back ({ "Legendre low pass, order 8", &controlRateDistances<Legendre::Design::LowPass<25>>, makeParams ({ fs, 8, 300 }),
                          makeParams ({ fs, 8, 9600 }) });
        cases.push_back ({ "Butterworth band pass, order 6", &controlRateDistances<BwBandPass>, makeParams ({ fs, 6, 500, 200 }),
                          makeParams ({ fs, 6, 4000, 1600 }) });
    }

    for (const auto& c : cases)
    {
        const auto distances = c.distances (c.from, c.to);
        EXPECT_LT (distances.interpolated, 0.01) << c.what << " at " << c.from[0] << " Hz";
        EXPECT_GT (distances.interpolated, 0.0) << c.what << ": the control rate is in use";

        // Interpolating between the segments' designs is second order in the control interval,
        // holding each design first order: well within a tenth of the held reference's distance.
        EXPECT_GT (distances.held, 0.0) << c.what;
        EXPECT_LT (distances.interpolated, 0.1 * distances.held)
            << c.what << " at " << c.from[0] << " Hz: " << distances.interpolated << " against " << distances.held << " held";
    }
}

TEST (Glide, OneCallOfNSamplesEqualsNCallsOfOne)
{
    const int total = 3000;
    const auto input = filtertest::noise (total, 5);

    for (double fs : { 11025.0, 48000.0, 192000.0 })
        for (int glide : { 1, 7, 441, 2500 })
            for (int maxBlock : { 1, 13, 512, total })
            {
                auto whole = idleAt<BwBandPass> (makeParams ({ fs, 6, 1000, 300 }), glide);
                auto split = idleAt<BwBandPass> (makeParams ({ fs, 6, 1000, 300 }), glide);
                const auto target = makeParams ({ fs, 6, 3000, 900 });
                whole->setParams (target);
                split->setParams (target);

                const auto a = processInBlocks (*whole, input, { total });
                const auto b = processInBlocks (*split, input, filtertest::randomBlockSizes (total, maxBlock, (unsigned) glide));
                ASSERT_EQ (a, b) << "fs " << fs << " glide " << glide << " blocks up to " << maxBlock;
                EXPECT_EQ (whole->transitionParams, split->transitionParams);
            }
}

namespace
{
/** Each of numChannels channels of different noise through one filter, in blocks, while a
    glide runs out and after it; each must equal the same channel through a filter of its
    own. Returns the first mismatch, or an empty text. */
template <typename D, typename Sample>
std::string channelsMatchFiltersOfTheirOwn (const Params& from, const Params& to, int numChannels)
{
    const int total = 1000;
    const std::vector<int> blocks { 7, 300, 64, 629 };
    std::vector<std::vector<Sample>> together;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto noise = filtertest::noise (total, 40 + (unsigned) c);
        together.emplace_back (noise.begin(), noise.end());
    }

    auto alone = together;
    auto shared = idleAt<D> (from, 400);
    shared->setParams (to);
    int offset = 0;

    for (int n : blocks)
    {
        std::vector<Sample*> channels;
        for (auto& channel : together)
            channels.push_back (channel.data() + offset);
        shared->process (n, numChannels, channels.data());
        offset += n;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto own = idleAt<D> (from, 400);
        own->setParams (to);
        offset = 0;

        for (int n : blocks)
        {
            Sample* channel = alone[(size_t) c].data() + offset;
            own->process (n, 1, &channel);
            offset += n;
        }

        for (int i = 0; i < total; ++i)
            if (together[(size_t) c][(size_t) i] != alone[(size_t) c][(size_t) i])
                return "channel " + std::to_string (c) + " of " + std::to_string (numChannels) + ", sample " + std::to_string (i);
    }

    return {};
}
} // namespace

TEST (Glide, EachChannelFiltersAsThroughAFilterOfItsOwn)
{
    // Channels share each sample's coefficients and run side by side; their states must not.
    const auto shelfFrom = makeParams ({ 48000, 300, -12, 1 }), shelfTo = makeParams ({ 48000, 3000, 12, 0.5 });
    const auto bandFrom = makeParams ({ 48000, 6, 500, 200 }), bandTo = makeParams ({ 48000, 6, 4000, 1600 });

    for (int numChannels : { 1, 2, 3, 5, 8 })
    {
        EXPECT_EQ ((channelsMatchFiltersOfTheirOwn<RbjLowShelf, float> (shelfFrom, shelfTo, numChannels)), "") << "RBJ shelf, float";
        EXPECT_EQ ((channelsMatchFiltersOfTheirOwn<RbjLowShelf, double> (shelfFrom, shelfTo, numChannels)), "") << "RBJ shelf, double";
        EXPECT_EQ ((channelsMatchFiltersOfTheirOwn<BwBandPass, float> (bandFrom, bandTo, numChannels)), "") << "band pass, float";
        EXPECT_EQ ((channelsMatchFiltersOfTheirOwn<BwBandPass, double> (bandFrom, bandTo, numChannels)), "") << "band pass, double";
    }
}

TEST (Glide, RestartAndResetDuringAGlide)
{
    auto filter = idleAt<RbjLowPass> (makeParams ({ 48000, 1000, 1 }), 100);
    filter->setParams (makeParams ({ 48000, 4000, 1 }));
    run (*filter, 50);

    // A new target restarts the glide from the values being played, over the full length.
    filter->setParams (makeParams ({ 48000, 500, 1 }));
    EXPECT_EQ (filter->remainingSamples, 100);
    run (*filter, 50);
    EXPECT_NEAR (filter->transitionParams[1], std::sqrt (2000.0 * 500.0), 1e-9);

    // reset ends it: targets applied, states silent, and the next change glides again.
    filter->reset();
    EXPECT_EQ (filter->remainingSamples, 0);
    EXPECT_EQ (filter->transitionParams, filter->params);
    for (int c = 0; c < 8; ++c)
        for (const auto& s : filter->getChannelState (c))
            EXPECT_TRUE (s.z1 == 0.0 && s.z2 == 0.0);

    filter->setParams (makeParams ({ 48000, 1000, 1 }));
    EXPECT_EQ (filter->remainingSamples, 100);
}

TEST (Glide, ChannelsAndGlideWithoutChannels)
{
    auto filter = idleAt<RbjLowPass> (makeParams ({ 48000, 1000, 1 }), 64);
    filter->setParams (makeParams ({ 48000, 2000, 1 }));

    // No channels: the glide still advances.
    filter->process (40, 0, static_cast<double* const*> (nullptr));
    EXPECT_EQ (filter->remainingSamples, 24);

    std::vector<std::vector<float>> buffers (10, std::vector<float> (32, 1.0f));
    std::vector<float*> channels;
    for (auto& b : buffers)
        channels.push_back (b.data());
    filter->process (32, 10, channels.data());

    EXPECT_EQ (filter->remainingSamples, 0);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ (buffers[(size_t) c][3] != 1.0f, c < 8) << "channel " << c;
    for (int c = 1; c < 8; ++c)
        EXPECT_EQ (buffers[(size_t) c], buffers[0]);
}

TEST (Glide, DistanceQueries)
{
    Gliding<RbjLowPass> lowPass;
    EXPECT_EQ (lowPass.getFrequencyDistanceOctaves (makeParams ({ 48000, 500, 1 })), -1.0);
    EXPECT_EQ (lowPass.getBandwidthDistance (1.0), -1.0);

    lowPass.setTransitionSamples (10);
    lowPass.setParams (makeParams ({ 48000, 1000, 1 }));
    lowPass.setParams (makeParams ({ 48000, 2000, 1 }));
    run (lowPass, 10);
    EXPECT_NEAR (lowPass.getFrequencyDistanceOctaves (makeParams ({ 48000, 500, 1 })), 2.0, 1e-12);
    EXPECT_EQ (lowPass.getBandwidthDistance (1.0), -1.0);

    Gliding<RBJ::Design::BandStop> bandStop;
    bandStop.setParams (makeParams ({ 48000, 1000, 1.5 }));
    EXPECT_NEAR (bandStop.getBandwidthDistance (1.0), 0.5, 1e-12);

    Gliding<BwBandPass> band;
    band.setParams (makeParams ({ 48000, 4, 1500, 1000 }));
    EXPECT_NEAR (band.getBandwidthDistance (3.0), 2.0, 1e-12); // 1000 .. 2000 Hz is one octave

    Gliding<Custom::Design::OnePole> custom;
    custom.setParams (makeParams ({ 48000, 0, 0.5, 0 }));
    EXPECT_EQ (custom.paramIndex[idFrequency], -1);
    EXPECT_EQ (custom.getFrequencyDistanceOctaves (custom.params), -1.0);
}

TEST (Glide, GlidingAllocatesNothing)
{
    auto filter = idleAt<BwBandPass> (makeParams ({ 48000, 50, 1000, 300 }), 256);
    std::vector<std::vector<float>> buffers (8, std::vector<float> (512, 0.25f));
    std::vector<float*> channels;
    for (auto& b : buffers)
        channels.push_back (b.data());

    filtertest::ScopedAllocationCounter counter;
    filter->setParams (makeParams ({ 48000, 50, 4000, 1000 }));
    filter->process (512, 8, channels.data());
    filter->setParams (makeParams ({ 48000, 50, 400, 100 }));
    filter->reset();
    EXPECT_EQ (counter.getCount(), 0);
}
