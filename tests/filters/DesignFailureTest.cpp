#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Bessel.h"
#include "filters/designs/Legendre.h"
#include "filters/designs/PoleFamily.h"

#include <limits>

using namespace Dsp;
using filtertest::makeParams;

namespace
{
template <typename D>
using Gliding = SmoothedFilterDesign<D, 8, DirectFormII>;

template <typename D>
using Mono = FilterDesign<D, 1, DirectFormII>;

/** Butterworth prototypes, except that the prototype of one order cannot be computed: what
    a root solve that does not converge leaves a root-finding family with. */
struct FailsAtOrderSeven
{
    using AnalogLowPass = Butterworth::AnalogLowPass;
    using AnalogLowShelf = Butterworth::AnalogLowShelf;

    static constexpr int numOwnParams = 0;
    static constexpr bool shelfUsesBandStorage = false;
    static constexpr int failingOrder = 7;

    static ParamInfo ownParamInfo (int) { throwInvalidParamInfoUsage(); }
    static constexpr const char* nameOf (PoleFamily::Shape) noexcept { return "Failing"; }

    static bool designLowPass (AnalogLowPass& prototype, int order, const double*) noexcept
    {
        if (order == failingOrder)
        {
            prototype.reset();
            return false;
        }

        prototype.design (order);
        return true;
    }
};

using FailingLowPass = PoleFamily::Design<FailsAtOrderSeven, PoleFamily::Shape::lowPass, 10>;

/** Two channels of noise through the filter in blocks of 64; every output sample finite. */
template <typename F>
bool processesFinite (F& filter, int numSamples)
{
    auto left = filtertest::noise (numSamples, 1);
    auto right = filtertest::noise (numSamples, 2);

    for (int start = 0; start < numSamples; start += 64)
    {
        double* channels[] = { left.data() + start, right.data() + start };
        filter.process (std::min (64, numSamples - start), 2, channels);
    }

    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
            return false;

    return true;
}
} // namespace

// Gains beyond the Gain descriptor's range (automation, a damaged preset) are designed at the
// range's end: the root solves converge, and a glide towards such a gain runs on the audio
// thread without anything thrown through its noexcept processing.
TEST (DesignFailure, BesselShelfGlidesToGainsBeyondItsRange)
{
    const double infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        int order;
        double from, to, expectedDcDb;
    };

    const Case cases[] = {
        { 4, 0, 160, 48 },     { 25, 0, 160, 48 },     { 12, -160, 160, 48 },   { 8, 0, -160, -48 },
        { 18, 0, 1e300, 48 },  { 3, 0, -infinity, 0 },  { 25, 48, -1e6, -48 },
    };

    for (const auto& c : cases)
    {
        const std::string what = "order " + std::to_string (c.order) + " to " + std::to_string (c.to);
        Gliding<Bessel::Design::LowShelf<25>> shelf;
        shelf.setTransitionSamples (200);
        ASSERT_NO_THROW (shelf.setParams (makeParams ({ 44100, (double) c.order, 500, c.from }))) << what;
        ASSERT_NO_THROW (shelf.setParams (makeParams ({ 44100, (double) c.order, 500, c.to }))) << what;

        EXPECT_TRUE (processesFinite (shelf, 512)) << what;
        EXPECT_NEAR (filtertest::toDb (std::abs (shelf.response (0.0))), c.expectedDcDb, 2e-3) << what;
    }
}

// Every order and every gain of the descriptors' ranges has a prototype.
TEST (DesignFailure, EveryOrderAndGainInRangeSolves)
{
    PoleZeroLayoutStorage<25> storage;
    Bessel::AnalogLowShelf shelf (storage.pairs.data(), 25);
    Bessel::AnalogLowPass bessel (storage.pairs.data(), 25);
    Legendre::AnalogLowPass legendre (storage.pairs.data(), 25);

    for (int order = 1; order <= 25; ++order)
    {
        for (double gain = -48; gain <= 48; gain += 0.75)
            EXPECT_TRUE (shelf.design (order, gain)) << "order " << order << " gain " << gain;

        EXPECT_TRUE (bessel.design (order)) << order;
        EXPECT_TRUE (legendre.design (order)) << order;
    }
}

// A prototype that cannot be computed leaves the stages of the last design in place, in the
// one-channel design and in a glide towards it, and nothing is thrown.
TEST (DesignFailure, AFailedPrototypeKeepsTheLastStages)
{
    const double fs = 48000;
    Mono<FailingLowPass> mono;
    mono.setParams (makeParams ({ fs, 4, 1000 }));
    const double frequencies[] = { 0.0, 0.01, 1000 / fs, 0.1, 0.4 };
    std::vector<std::complex<double>> before;
    for (double f : frequencies)
        before.push_back (mono.response (f));

    ASSERT_NO_THROW (mono.setParams (makeParams ({ fs, (double) FailsAtOrderSeven::failingOrder, 3000 })));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (mono.response (frequencies[i]), before[i]) << frequencies[i];

    EXPECT_EQ (mono.getDesign().getCascade().getNumStages(), 2);

    // A later design that succeeds takes over again.
    mono.setParams (makeParams ({ fs, 5, 3000 }));
    EXPECT_EQ (mono.getDesign().getCascade().getNumStages(), 3);

    Gliding<FailingLowPass> gliding;
    gliding.setTransitionSamples (100);
    gliding.setParams (makeParams ({ fs, 4, 1000 }));
    gliding.setParams (makeParams ({ fs, (double) FailsAtOrderSeven::failingOrder, 3000 }));
    EXPECT_TRUE (processesFinite (gliding, 300));
    EXPECT_EQ (gliding.response (1000 / fs), before[2]);
}
