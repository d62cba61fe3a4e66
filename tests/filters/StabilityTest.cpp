#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/FilterTypes.h"
#include "filters/designs/RBJ.h"

#include <limits>

using namespace Dsp;
using filtertest::makeParams;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

std::unique_ptr<Filter> makeSmoothed (int type)
{
    Filter* smoothed = nullptr;
    createFilterDesign (type, type, nullptr, &smoothed);
    return std::unique_ptr<Filter> (smoothed);
}

const int designTypes[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 72, 73 };

enum class Expect
{
    stable,          // every pole strictly inside the unit circle, bounded output
    userPlacedPoles, // poles on the circle allowed: the user put them there
    finiteOutput     // values no design can make sense of (NaN, a gain of 1000 dB)
};

/** The poles the design reports, its response and the impulse response of all channels
    against what is expected. (Corners clamped next to DC or half the sample rate ring for
    longer than a test runs, so decay is judged by the poles, not by the samples.) */
void expectStable (Filter& filter, const std::string& what, Expect expect = Expect::stable)
{
    if (expect != Expect::finiteOutput)
        for (const auto& pair : filter.getPoleZeros())
            for (auto pole : { pair.poles.first, pair.poles.second })
            {
                ASSERT_TRUE (std::isfinite (pole.real()) && std::isfinite (pole.imag())) << what;
                if (expect == Expect::userPlacedPoles)
                    ASSERT_LE (std::abs (pole), 1.0 + 1e-12) << what;
                else
                    ASSERT_LT (std::abs (pole), 1.0) << what;
            }

    // A pole on the circle makes the response infinite there; elsewhere it is a number.
    if (expect == Expect::stable)
        for (double f : { 0.0, 0.001, 0.1, 0.25, 0.4999, 0.5 })
        {
            const auto h = filter.response (f);
            ASSERT_FALSE (std::isnan (h.real()) || std::isnan (h.imag())) << what << " at " << f;
        }

    filter.reset();
    std::vector<double> buffers[2];
    double* channels[2];
    for (int c = 0; c < 2; ++c)
    {
        buffers[c].assign (1024, 0.0);
        buffers[c][0] = 1.0;
        channels[c] = buffers[c].data();
    }
    filter.process (1024, 2, channels);

    for (const auto& buffer : buffers)
        for (double s : buffer)
            ASSERT_TRUE (std::isfinite (s)) << what;

    if (expect == Expect::stable)
        for (double s : buffers[0])
            ASSERT_LT (std::abs (s), 1e4) << what;
}
} // namespace

TEST (FilterStability, CornerAtOrAboveHalfTheSampleRateIsClampedJustBelowIt)
{
    // 22040 Hz is a valid corner at every rate, so at low device rates it lies beyond Fs / 2.
    for (double fs : { 11025.0, 22050.0, 44080.0 })
        for (int type : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 })
            for (double fc : { fs / 2, 22040.0, fs, 3 * fs })
            {
                const auto filter = makeSmoothed (type);
                const bool butterworth = type >= 14;
                Params p = butterworth ? makeParams ({ fs, 6, fc, 400, -9 }) : makeParams ({ fs, fc, 1, 1 });
                if (type == 6 || type == 7 || type == 8 || type == 10)
                    p = makeParams ({ fs, fc, 9, 1 });
                if (type == 18 || type == 19 || type == 22 || type == 23)
                    p = makeParams ({ fs, 6, fc, -9 });
                filter->setParams (p);
                expectStable (*filter, "type " + std::to_string (type) + " fs " + std::to_string (fs) + " fc " + std::to_string (fc));
            }

    // Just below the limit the design is what was asked for: an RBJ low pass still has Q at Fc.
    FilterDesign<RBJ::Design::LowPass, 1, DirectFormII> lowPass;
    lowPass.setParams (makeParams ({ 11025, 5500, 2 }));
    EXPECT_NEAR (std::abs (lowPass.response (5500.0 / 11025)), 2.0, 1e-9);
}

TEST (FilterStability, ShelfSlopeBeyondItsRangeGivesAFiniteShelfWithTheAskedGain)
{
    // Slope 4 with 48 dB: the cookbook's square root has a negative argument.
    for (int type : { 6, 7 })
        for (double gain : { -48.0, -30.0, 14.0, 48.0 })
            for (double slope : { 1.5, 2.0, 4.0, 100.0 })
            {
                const auto filter = makeSmoothed (type);
                filter->setParams (makeParams ({ 48000, 2000, gain, slope }));
                const std::string what = "type " + std::to_string (type) + " gain " + std::to_string (gain) + " slope " + std::to_string (slope);
                expectStable (*filter, what);

                const double shelfEnd = type == 6 ? 0.0 : 0.5;
                const double otherEnd = type == 6 ? 0.5 : 0.0;
                EXPECT_NEAR (filtertest::toDb (std::abs (filter->response (shelfEnd))), gain, 1e-6) << what;
                EXPECT_NEAR (filtertest::toDb (std::abs (filter->response (otherEnd))), 0.0, 1e-6) << what;
            }

    // Inside the valid region nothing changes: 30 dB at slope 1.5 is the cookbook's shelf.
    FilterDesign<RBJ::Design::LowShelf, 1, DirectFormII> valid;
    valid.setParams (makeParams ({ 48000, 2000, 30, 1.5 }));
    const double w0 = 2 * filtertest::pi * 2000 / 48000, a = std::pow (10.0, 30.0 / 40);
    const double alpha = std::sin (w0) / 2 * std::sqrt ((a + 1 / a) * (1 / 1.5 - 1) + 2);
    const double a0 = (a + 1) + (a - 1) * std::cos (w0) + 2 * std::sqrt (a) * alpha;
    EXPECT_NEAR (valid.getDesign().getBiquad().a0, a0, 1e-12);
}

TEST (FilterStability, ParameterEdgesAndDamagedValuesNeverGiveNaNOrUnstablePoles)
{
    const double rates[] = { 11025, 192000 };
    const double frequencies[] = { 10, 22040, -100, notANumber, infinity };
    const double widths[] = { 0.0625, 16, -1, notANumber };
    const double gains[] = { -48, 48, notANumber, 1000 };

    for (int type : designTypes)
        for (double fs : rates)
            for (double fc : frequencies)
                for (double width : widths)
                    for (double gain : gains)
                    {
                        const auto filter = makeSmoothed (type);
                        Params p;
                        switch (type)
                        {
                            case 1: case 2: case 3: case 4: case 5: case 9: p = makeParams ({ fs, fc, width }); break;
                            case 6: case 7: case 8: case 10: p = makeParams ({ fs, fc, gain, width }); break;
                            case 14: case 15: case 21: p = makeParams ({ fs, width * 3, fc }); break;
                            case 16: case 17: p = makeParams ({ fs, width * 3, fc, width * 100 }); break;
                            case 20: p = makeParams ({ fs, width * 3, fc, width * 100, gain }); break;
                            case 72: p = makeParams ({ fs, gain, width, fc, width, fc }); break;
                            case 73: p = makeParams ({ fs, gain, width, fc }); break;
                            default: p = makeParams ({ fs, width * 3, fc, gain }); break;
                        }

                        filter->setParams (p);
                        const std::string what = "type " + std::to_string (type) + " fs " + std::to_string (fs) + " fc " + std::to_string (fc)
                                               + " width " + std::to_string (width) + " gain " + std::to_string (gain);
                        // A band whose lower edge lies at or below 0 Hz is clamped next to DC,
                        // where the response itself is 0 / 0 in double precision.
                        const bool band = type == 16 || type == 17 || type == 20;
                        const bool edgeBelowZero = band && ! (fc - width * 50 > 0);

                        if (std::isnan (gain) || std::isnan (width) || std::isnan (fc) || gain == 1000 || edgeBelowZero)
                            expectStable (*filter, what, Expect::finiteOutput);
                        else if (type == 72 || type == 73)
                            expectStable (*filter, what, Expect::userPlacedPoles);
                        else
                            expectStable (*filter, what);
                    }
}

TEST (FilterStability, EveryOrderAtTheFrequencyEdges)
{
    for (int type : { 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 })
        for (int order = 1; order <= 50; ++order)
            for (double fc : { 10.0, 21000.0 })
            {
                const auto filter = makeSmoothed (type);
                const bool band = type == 16 || type == 17 || type == 20;
                filter->setParams (band ? makeParams ({ 44100, (double) order, fc, 10, -48 })
                                        : makeParams ({ 44100, (double) order, fc, 48 }));
                expectStable (*filter, "type " + std::to_string (type) + " order " + std::to_string (order) + " fc " + std::to_string (fc));
            }
}
