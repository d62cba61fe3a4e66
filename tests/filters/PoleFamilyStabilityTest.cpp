#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/core/PooledFilterDesign.h"
#include "filters/designs/Bessel.h"
#include "filters/designs/ChebyshevII.h"
#include "filters/designs/Elliptic.h"
#include "filters/designs/Legendre.h"
#include "filters/designs/PoleFamilyFilterTypes.h"

#include <limits>
#include <memory>
#include <sstream>
#include <vector>

using namespace Dsp;

namespace
{
template <typename D>
using Mono = FilterDesign<D, 1, DirectFormII>;

std::string describe (const std::string& name, const Params& p, int numParams)
{
    std::ostringstream text;
    text << name << " with";
    for (int i = 0; i < numParams; ++i)
        text << ' ' << p[i];
    return text.str();
}

/** Every stage finite, every pole of the digital layout strictly inside the unit circle,
    and as many stages as the order asks. */
template <typename D>
void expectFiniteAndStable (const Mono<D>& filter, int order, const std::string& what)
{
    const auto& p = filter.params;
    const auto& cascade = filter.getDesign().getCascade();
    const bool band = D::bandwidthPosition >= 0;
    ASSERT_EQ (cascade.getNumStages(), band ? order : (order + 1) / 2) << what;

    for (int i = 0; i < cascade.getNumStages(); ++i)
        ASSERT_TRUE (cascade.getStage (i).isFinite()) << what << " stage " << i;

    for (const auto& pair : filter.getPoleZeros())
        for (const auto pole : { pair.poles.first, pair.poles.second })
            ASSERT_LT (std::abs (pole), 1.0) << what << " pole " << pole;

    // A band whose lower edge lies at or below 0 Hz is clamped next to DC, where a band
    // pass's response is 0 / 0 in double precision.
    const double fc = DesignLimits::clampNormalisedFrequency (p[2] / p[0]);
    const bool edgeBelowZero = band && ! (fc - p[D::bandwidthPosition] / p[0] / 2 > 0.0);

    for (const double f : { 0.0, 0.25, 0.5 })
        if (f > 0.0 || ! edgeBelowZero)
            ASSERT_FALSE (std::isnan (std::abs (filter.response (f)))) << what << " at " << f;
}

/** Orders 1 .. max and every parameter at its descriptor's bounds and default (the sample
    rate at its bounds). */
template <typename D>
void sweepDesign (int maxOrder)
{
    auto filter = std::make_unique<Mono<D>>();
    std::vector<std::vector<double>> values ((size_t) D::numParams);

    for (int i = 0; i < D::numParams; ++i)
    {
        const auto info = D::getParamInfo (i);
        if (i == 0)
            values[(size_t) i] = { info.getMin(), info.getMax() };
        else if (info.getId() != idOrder)
            values[(size_t) i] = { info.getMin(), info.getDefaultValue(), info.getMax() };
        else
            ASSERT_EQ (info.getMax(), maxOrder);
    }

    std::vector<size_t> position ((size_t) D::numParams, 0);

    for (;;)
    {
        Params p;
        for (int i = 0; i < D::numParams; ++i)
            if (i != 1)
                p[i] = values[(size_t) i][position[(size_t) i]];

        for (int order = 1; order <= maxOrder; ++order)
        {
            p[1] = order;
            filter->setParams (p);
            expectFiniteAndStable<D> (*filter, order, describe (D::name, p, D::numParams));

            if (::testing::Test::HasFatalFailure())
                return;
        }

        int i = 0;
        for (; i < D::numParams; ++i)
        {
            if (i == 1)
                continue;
            if (++position[(size_t) i] < values[(size_t) i].size())
                break;
            position[(size_t) i] = 0;
        }

        if (i == D::numParams)
            return;
    }
}
template <int MaxOrder, template <int> class... Designs>
void sweepDesigns()
{
    (sweepDesign<Designs<MaxOrder>> (MaxOrder), ...);
}

} // namespace

TEST (PoleFamilyStability, ChebyshevIAtEveryOrderAndParameterEdge)
{
    using namespace ChebyshevI::Design;
    sweepDesigns<50, LowPass, HighPass, BandPass, BandStop, LowShelf, HighShelf, BandShelf>();
}

TEST (PoleFamilyStability, ChebyshevIIAtEveryOrderAndParameterEdge)
{
    using namespace ChebyshevII::Design;
    sweepDesigns<50, LowPass, HighPass, BandPass, BandStop, LowShelf, HighShelf, BandShelf>();
}

TEST (PoleFamilyStability, EllipticAtEveryOrderAndParameterEdge)
{
    using namespace Elliptic::Design;
    sweepDesigns<50, LowPass, HighPass, BandPass, BandStop>();
}

TEST (PoleFamilyStability, BesselAtEveryOrderAndParameterEdge)
{
    using namespace Bessel::Design;
    sweepDesigns<25, LowPass, HighPass_deprecated, HighPass_new, BandPass, BandStop, LowShelf>();
}

TEST (PoleFamilyStability, LegendreAtEveryOrderAndParameterEdge)
{
    using namespace Legendre::Design;
    sweepDesigns<25, LowPass, HighPass_deprecated, HighPass_new, BandPass, BandStop>();
}

// Values no descriptor allows (a damaged preset) still give finite coefficients: NaN and
// infinite ripple, stop band, gain and transition width, orders beyond the limit. (The
// frequencies are limited by the designs' shared clamps.)
TEST (PoleFamilyStability, DamagedValuesGiveFiniteCoefficients)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (const auto& type : poleFamilyFilterTypes())
    {
        std::unique_ptr<Filter> filter (type.createMono());

        for (double bad : { nan, inf, -inf, 1e300, -1e300 })
        {
            for (int position = 3; position < filter->getNumParams(); ++position)
            {
                if (filter->getParamInfo (position).getId() == idBandwidthHz)
                    continue;

                Params p = filtertest::makeParams ({ 48000.0, 4.0, 1000.0, 500.0, 1.0, 1.0 });
                p[position] = bad;
                ASSERT_NO_THROW (filter->setParams (p)) << type.number;

                for (const double f : { 0.0, 0.1, 0.5 })
                    ASSERT_FALSE (std::isnan (std::abs (filter->response (f)))) << type.number << " position " << position << " value " << bad;
            }

            Params p = filtertest::makeParams ({ 48000.0, bad, 1000.0, 500.0, 1.0, 1.0 });
            ASSERT_NO_THROW (filter->setParams (p)) << type.number;
        }
    }
}

// The gliding filter redesigns once per sample on the audio thread: gliding every value
// from one end of its range to the other allocates nothing and stays finite.
TEST (PoleFamilyStability, GlidesAcrossTheRangesWithoutAllocating)
{
    for (const auto& type : poleFamilyFilterTypes())
    {
        std::unique_ptr<Filter> filter (type.createSmoothed());
        Params from, to;

        for (int i = 0; i < filter->getNumParams(); ++i)
        {
            const auto info = filter->getParamInfo (i);
            from[i] = info.getId() == idSampleRate ? 48000.0 : info.getMin();
            to[i] = info.getId() == idSampleRate ? 48000.0 : info.getMax();
        }

        from[1] = to[1] = 9.0;
        // Band edges stay above 0 Hz and below half the sample rate.
        from[2] = 1000.0;
        to[2] = 8000.0;

        filter->setParams (from);
        filter->setTransitionSamples (480);

        std::vector<float> samples (512, 0.0f);
        samples[0] = 1.0f;
        float* channel = samples.data();

        filtertest::ScopedAllocationCounter counter;
        filter->setParams (to);
        filter->process (512, 1, &channel);
        EXPECT_EQ (counter.getCount(), 0) << type.number;

        for (float s : samples)
            ASSERT_TRUE (std::isfinite (s)) << type.number;
    }
}
