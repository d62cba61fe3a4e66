#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "PoleFamilyTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/ChebyshevII.h"

#include <algorithm>

using namespace Dsp;
using filtertest::makeParams;
using filtertest::toDb;

namespace
{
// One channel is enough, because the checks read the response or send an impulse through channel
// 0.
template <typename D>
using Mono = FilterDesign<D, 1, DirectFormII>;

// Here f is a fraction of the sample rate, so 0.5 is half the sample rate; the helper of the same
// name in filtertest takes the sample rate and Hz instead. A response of exactly zero gives minus
// infinity.
double magnitudeDb (const Filter& filter, double f) { return toDb (std::abs (filter.response (f))); }

/** Largest and smallest magnitude (dB) over f = from .. to, in steps. */
std::pair<double, double> rangeDb (const Filter& filter, double from, double to, int steps = 400)
{
    double highest = -1e9, lowest = 1e9;
    // Both ends count, so 400 steps make 401 points and the band edge itself is measured.
    for (int i = 0; i <= steps; ++i)
    {
        const double db = magnitudeDb (filter, from + (to - from) * i / steps);
        highest = std::max (highest, db);
        lowest = std::min (lowest, db);
    }
    return { highest, lowest };
}

// Odd and even orders end their bands at different levels, so both kinds appear, from a single
// pole up to the 50 that the designs below are sized for.
const int orders[] = { 1, 2, 3, 4, 5, 8, 13, 24, 25, 50 };
} // namespace

TEST (ChebyshevPrototypes, PolesOfTheLowPassesAndTheShelf)
{
    PoleZeroLayoutStorage<50> storage;

    // The three prototypes in this test write to the same storage, so the checks on one must come
    // before the next one is designed.
    ChebyshevI::AnalogLowPass lowPass (storage.pairs.data(), 50);
    lowPass.design (2, 1.0);
    ASSERT_EQ (lowPass.getNumPoles(), 2);
    // For 1 dB, epsilon is sqrt (10^0.1 - 1) = 0.508847. With v = asinh (1 / epsilon) / 2 =
    // 0.71399, the pole is -sinh (v) sin 45° = -0.548867, and cosh (v) cos 45° = 0.895129.
    EXPECT_NEAR (lowPass[0].poles.first.real(), -0.548867, 1e-6);
    EXPECT_NEAR (lowPass[0].poles.first.imag(), -0.895129, 1e-6);
    EXPECT_EQ (lowPass[0].poles.second, std::conj (lowPass[0].poles.first));
    EXPECT_EQ (lowPass[0].zeros.first, PoleZeroLayout::infinity());
    EXPECT_NEAR (lowPass.getNormalGain(), 0.891251, 1e-6);

    lowPass.design (3, 0.5);
    ASSERT_EQ (lowPass.getNumPoles(), 3);
    EXPECT_NEAR (lowPass[0].poles.first.real(), -0.313228, 1e-6);
    EXPECT_NEAR (std::abs (lowPass[0].poles.first.imag()), 1.021927, 1e-6);
    // An odd order has a single real pole at -sinh (v), stored after the pair. The pair's real
    // part is that times sin 30°, so exactly half: -0.313228.
    EXPECT_NEAR (lowPass[1].poles.first.real(), -0.626456, 1e-6);
    EXPECT_EQ (lowPass.getNormalGain(), 1.0);

    ChebyshevI::AnalogLowShelf shelf (storage.pairs.data(), 50);
    shelf.design (2, 6.0, 0.5);
    // The squared distances from the origin are 2.471401 for the zeros and 1.312030 for the poles.
    // Their ratio, 1.88365, is 5.5 dB: the gain of 6 dB less the ripple of 0.5 dB, as an even
    // order has at DC.
    EXPECT_NEAR (shelf[0].poles.first.real(), -0.637193, 1e-6);
    EXPECT_NEAR (std::abs (shelf[0].poles.first.imag()), 0.951848, 1e-6);
    EXPECT_NEAR (shelf[0].zeros.first.real(), -0.992825, 1e-6);
    EXPECT_NEAR (std::abs (shelf[0].zeros.first.imag()), 1.218893, 1e-6);

    // The inverse Chebyshev zeros lie on the imaginary axis at 1 / cos (k pi / 2n).
    ChebyshevII::AnalogLowPass inverse (storage.pairs.data(), 50);
    inverse.design (4, 48.0);
    EXPECT_NEAR (inverse[0].zeros.first.imag(), 1.0 / std::cos (filtertest::pi / 8), 1e-12);
    EXPECT_NEAR (inverse[1].zeros.first.imag(), 1.0 / std::cos (3 * filtertest::pi / 8), 1e-12);
    EXPECT_NEAR (std::abs (filtertest::analogResponse (inverse, 1.0)), std::pow (10.0, -48.0 / 20), 1e-12);
}

// The pass band ripples between 0 and -Ripple dB up to Fc, with DC at 0 dB (odd orders) or
// -Ripple (even orders); the high pass mirrors it.
TEST (ChebyshevI, PassBandRippleAtEveryOrder)
{
    Mono<ChebyshevI::Design::LowPass<50>> lowPass;
    Mono<ChebyshevI::Design::HighPass<50>> highPass;
    const double fs = 48000, fc = 6000;

    for (int order : orders)
        for (double ripple : { 0.001, 0.5, 3.0, 12.0 })
        {
            const std::string what = "order " + std::to_string (order) + " ripple " + std::to_string (ripple);
            // The values are sample rate, order, corner and ripple. The cast is required, since a
            // braced list of doubles rejects an int variable as narrowing.
            lowPass.setParams (makeParams ({ fs, (double) order, fc, ripple }));
            highPass.setParams (makeParams ({ fs, (double) order, fc, ripple }));

            const double endDb = (order % 2 == 1) ? 0.0 : -ripple;
            EXPECT_NEAR (magnitudeDb (lowPass, 0.0), endDb, 1e-9) << what;
            EXPECT_NEAR (magnitudeDb (highPass, 0.5), endDb, 1e-9) << what;
            EXPECT_NEAR (magnitudeDb (lowPass, fc / fs), -ripple, 1e-6) << what;
            EXPECT_NEAR (magnitudeDb (highPass, fc / fs), -ripple, 1e-6) << what;

            const auto pass = rangeDb (lowPass, 0.0, fc / fs);
            EXPECT_LE (pass.first, 1e-6) << what;
            EXPECT_GE (pass.second, -ripple - 1e-6) << what;
            // The range starts 5 % above the corner because the response at the corner equals
            // -ripple, where a strict comparison would not hold.
            EXPECT_LT (rangeDb (lowPass, 1.05 * fc / fs, 0.5).first, -ripple) << what;
        }
}

// The stop band begins at Fc and stays Stop dB down to half the sample rate; DC is 0 dB.
TEST (ChebyshevII, StopBandAttenuationAtEveryOrder)
{
    Mono<ChebyshevII::Design::LowPass<50>> lowPass;
    Mono<ChebyshevII::Design::HighPass<50>> highPass;
    const double fs = 44100, fc = 5000;

    for (int order : orders)
        for (double stop : { 3.0, 48.0, 60.0 })
        {
            const std::string what = "order " + std::to_string (order) + " stop " + std::to_string (stop);
            lowPass.setParams (makeParams ({ fs, (double) order, fc, stop }));
            highPass.setParams (makeParams ({ fs, (double) order, fc, stop }));

            EXPECT_NEAR (magnitudeDb (lowPass, 0.0), 0.0, 1e-9) << what;
            EXPECT_NEAR (magnitudeDb (highPass, 0.5), 0.0, 1e-9) << what;
            EXPECT_NEAR (magnitudeDb (lowPass, fc / fs), -stop, 1e-6) << what;
            EXPECT_NEAR (magnitudeDb (highPass, fc / fs), -stop, 1e-6) << what;
            // The stop band's peaks touch -stop, so the bound needs the small tolerance.
            EXPECT_LE (rangeDb (lowPass, fc / fs, 0.5).first, -stop + 1e-6) << what;
            EXPECT_LE (rangeDb (highPass, 0.0, fc / fs).first, -stop + 1e-6) << what;

            // An odd order has a zero at infinity, which the digital filter places at half the
            // sample rate. The level there is minus infinity or a rounding residue, hence a bound
            // and no exact value. Even orders come back up to -stop at that point.
            if (order % 2 == 1)
                EXPECT_LT (magnitudeDb (lowPass, 0.5), -200.0) << what;
        }

    // A band pass is Stop dB down at both band edges and never above outside them.
    Mono<ChebyshevII::Design::BandPass<50>> bandPass;
    // A centre of 4800 Hz and a width of 2400 Hz put the edges at 3600 and 6000 Hz, which are
    // 0.075 and 0.125 of 48000.
    bandPass.setParams (makeParams ({ 48000, 4, 4800, 2400, 48 }));
    EXPECT_NEAR (magnitudeDb (bandPass, 0.075), -48.0, 1e-6);
    EXPECT_NEAR (magnitudeDb (bandPass, 0.125), -48.0, 1e-6);
    EXPECT_LE (rangeDb (bandPass, 0.0, 0.075).first, -48.0 + 1e-6);
    EXPECT_LE (rangeDb (bandPass, 0.125, 0.5).first, -48.0 + 1e-6);
}

namespace
{
// One row of the shelf table. shelfEndDb is the level expected at the shelf's own end: DC for a
// low shelf, half the sample rate for a high shelf.
struct ShelfCase
{
    int order;
    double gain, ripple, shelfEndDb;
};

// Low and high shelves must reach shelfEndDb at one end and 0 dB at the other, while the band
// shelf must be at 0 dB at both. The family name goes into the failure text to tell the two runs
// apart.
template <typename Low, typename High, typename Band>
void expectShelves (const ShelfCase& c, const std::string& family)
{
    Mono<Low> low;
    Mono<High> high;
    Mono<Band> band;
    low.setParams (makeParams ({ 48000, (double) c.order, 1000, c.gain, c.ripple }));
    high.setParams (makeParams ({ 48000, (double) c.order, 1000, c.gain, c.ripple }));
    band.setParams (makeParams ({ 48000, (double) c.order, 6000, 2000, c.gain, c.ripple }));

    const std::string what = family + " order " + std::to_string (c.order) + " gain " + std::to_string (c.gain)
                           + " ripple " + std::to_string (c.ripple);
    EXPECT_NEAR (magnitudeDb (low, 0.0), c.shelfEndDb, 1e-6) << what;
    EXPECT_NEAR (magnitudeDb (low, 0.5), 0.0, 1e-9) << what;
    EXPECT_NEAR (magnitudeDb (high, 0.5), c.shelfEndDb, 1e-6) << what;
    EXPECT_NEAR (magnitudeDb (high, 0.0), 0.0, 1e-9) << what;
    EXPECT_NEAR (magnitudeDb (band, 0.0), 0.0, 1e-9) << what;
    EXPECT_NEAR (magnitudeDb (band, 0.5), 0.0, 1e-9) << what;

    // Between the two ends the shelf never leaves the range from 0 dB to the gain.
    const auto range = rangeDb (low, 0.0, 0.5);
    // Taking the larger and smaller of gain and 0 lets one pair of checks serve boosts and cuts:
    // -24 dB allows -24 to 0, and 6 dB allows 0 to 6.
    EXPECT_LE (range.first, std::max (c.gain, 0.0) + 1e-6) << what;
    EXPECT_GE (range.second, std::min (c.gain, 0.0) - 1e-6) << what;
}

const ShelfCase shelfCases[] = {
    // A ripple smaller than the gain: the Chebyshev shelf; even orders reach DC at the
    // ripple band's inner edge.
    { 4, 6.0, 0.01, 5.99 },  { 3, 6.0, 0.01, 6.0 },     { 4, -24.0, 10.0, -14.0 }, { 3, -24.0, 10.0, -24.0 },
    { 1, -12.0, 3.0, -12.0 }, { 50, 48.0, 1.0, 47.0 },  { 49, -48.0, 12.0, -48.0 },
    // A ripple as large as the gain: the shelf is maximally flat with exactly the gain.
    { 4, -6.0, 48.0, -6.0 },  { 4, 6.0, 48.0, 6.0 },    { 1, 6.0, 12.0, 6.0 },     { 2, 6.0, 6.0, 6.0 },
    { 50, -48.0, 60.0, -48.0 }, { 25, 12.0, 12.0, 12.0 },
};
} // namespace

TEST (ChebyshevShelves, ShelfEndsAtTheGainAskedForAndOtherEndsAtUnity)
{
    for (const auto& c : shelfCases)
    {
        expectShelves<ChebyshevI::Design::LowShelf<50>, ChebyshevI::Design::HighShelf<50>, ChebyshevI::Design::BandShelf<50>> (c, "I");
        expectShelves<ChebyshevII::Design::LowShelf<50>, ChebyshevII::Design::HighShelf<50>, ChebyshevII::Design::BandShelf<50>> (c, "II");
    }
}

// At 0 dB every shelf is the identity: finite, flat, and an impulse comes out unchanged.
TEST (ChebyshevShelves, ZeroGainIsTheIdentity)
{
    Mono<ChebyshevI::Design::LowShelf<50>> low;
    Mono<ChebyshevII::Design::HighShelf<50>> high;
    Mono<ChebyshevI::Design::BandShelf<50>> band;

    for (int order = 1; order <= 50; ++order)
        for (double ripple : { 0.001, 3.0, 60.0 })
        {
            low.setParams (makeParams ({ 44100, (double) order, 300, 0.0, ripple }));
            high.setParams (makeParams ({ 44100, (double) order, 9000, 0.0, ripple }));
            band.setParams (makeParams ({ 44100, (double) order, 3000, 1000, 0.0, ripple }));

            // The three filters have different types, so the casts give the braced list one
            // element type to loop over.
            for (Filter* filter : { (Filter*) &low, (Filter*) &high, (Filter*) &band })
            {
                for (double f : { 0.0, 0.01, 0.1, 0.3, 0.5 })
                    ASSERT_NEAR (std::abs (filter->response (f)), 1.0, 1e-9) << filter->getName() << " order " << order;

                // The filters are reused for all orders and ripples, so the state left by the
                // previous impulse must be cleared before the next.
                filter->reset();
                const auto h = filtertest::impulseResponse (*filter, 64);
                ASSERT_NEAR (h[0], 1.0, 1e-9) << filter->getName() << " order " << order;
                for (size_t i = 1; i < h.size(); ++i)
                    ASSERT_NEAR (h[i], 0.0, 1e-9) << filter->getName() << " order " << order;
            }
        }
}

// x is passed as ripple to one family and as stop to the other. Its values lie below and above the
// size of the gains, so rippled and maximally flat shelves are both compared, and exactly, without
// a tolerance.
TEST (ChebyshevShelves, ChebyshevIIShelfIsTheChebyshevIShelfWithStopAsRipple)
{
    Mono<ChebyshevI::Design::LowShelf<50>> first;
    Mono<ChebyshevII::Design::LowShelf<50>> second;

    for (int order : { 1, 4, 9 })
        for (double gain : { -24.0, 6.0 })
            for (double x : { 3.0, 10.0, 48.0 })
            {
                first.setParams (makeParams ({ 48000, (double) order, 1000, gain, x }));
                second.setParams (makeParams ({ 48000, (double) order, 1000, gain, x }));
                const auto& a = first.getDesign().getCascade();
                const auto& b = second.getDesign().getCascade();
                // Must stop the test on a mismatch, as the loop indexes both cascades by the first
                // one's stage count.
                ASSERT_EQ (a.getNumStages(), b.getNumStages());
                for (int i = 0; i < a.getNumStages(); ++i)
                {
                    EXPECT_EQ (a.getStage (i).a1, b.getStage (i).a1);
                    EXPECT_EQ (a.getStage (i).b0, b.getStage (i).b0);
                }
            }
}

TEST (ChebyshevShelves, BandShelfIsUnityAtTheFarEndOfTheSpectrum)
{
    Mono<ChebyshevI::Design::BandShelf<50>> shelf;

    // 12000 Hz is a quarter of the sample rate, the middle of the spectrum, and there unity is set
    // at DC. One hertz lower, it is set at pi, half the sample rate.
    shelf.setParams (makeParams ({ 48000, 4, 12000, 2000, -12, 1 }));
    EXPECT_EQ (shelf.getDesign().getDigitalLayout().getNormalW(), 0.0);

    shelf.setParams (makeParams ({ 48000, 4, 11999, 2000, -12, 1 }));
    EXPECT_EQ (shelf.getDesign().getDigitalLayout().getNormalW(), filtertest::pi);
}
