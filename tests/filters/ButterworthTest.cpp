/*
 * Checks the gain and complex response of the Butterworth designs against values obtained without
 * the design code: the analog formula, a table of fixed points and stored reference responses. The
 * first two tests walk the designs table, build a filter by type number with makeMono, order its
 * parameters with paramsFor and measure it after setParams. Later tests also instantiate the
 * design classes directly, to look at the prototype and the digital layout or to compare two
 * filters that were given the same parameters.
 */
#include <gtest/gtest.h>

#include "ButterworthReference.h"
#include "FilterTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Butterworth.h"
#include "filters/designs/FilterTypes.h"

using namespace Dsp;
using filtertest::makeParams;
using filtertest::pi;

namespace
{
template <typename D>
using Mono = FilterDesign<D, 1, DirectFormII>;

// The factory hands the filter back through a pointer argument, and the second output is declined
// with a null. The unique_ptr takes ownership, so the filter is deleted when the test's handle
// goes out of scope.
std::unique_ptr<Filter> makeMono (int type)
{
    // Starts as null so that the handle is empty, not indeterminate, should the factory leave it
    // unset.
    Filter* mono = nullptr;
    createFilterDesign (type, type, &mono, nullptr);
    return std::unique_ptr<Filter> (mono);
}

enum Shape
{
    lowPass,
    highPass,
    bandPass,
    bandStop,
    lowShelf,
    highShelf,
    bandShelf
};

struct Design
{
    int type;
    Shape shape;
};

// Every Butterworth type number, the older and newer forms of a pair alike.
const Design designs[] = {
    { 14, lowPass }, { 15, highPass }, { 21, highPass }, { 16, bandPass }, { 17, bandStop },
    { 18, lowShelf }, { 22, lowShelf }, { 19, highShelf }, { 23, highShelf }, { 20, bandShelf },
};

// bandShelf counts as both a band and a shelf, so the two predicates overlap and code that
// branches on them has to mind the order of its tests.
bool isBand (Shape s) { return s == bandPass || s == bandStop || s == bandShelf; }
bool isShelf (Shape s) { return s == lowShelf || s == highShelf || s == bandShelf; }

/** The design's parameters: Fs, order, Fc, then BW and/or gain in the design's order. */
Params paramsFor (Shape shape, double fs, int order, double fc, double bw, double gainDb)
{
    // Must be tested first: isBand is also true for bandShelf and would return the list without
    // its gain.
    if (shape == bandShelf)
        return makeParams ({ fs, (double) order, fc, bw, gainDb });
    if (isBand (shape))
        return makeParams ({ fs, (double) order, fc, bw });
    if (isShelf (shape))
        return makeParams ({ fs, (double) order, fc, gainDb });
    return makeParams ({ fs, (double) order, fc });
}

/** The analog Butterworth magnitude (independent of the design's pole positions): the
    digital frequency is mapped to the prototype's Omega by the bilinear transform and the
    band transform, |H|^2 = 1 / (1 + Omega^2n), and for shelves with g = 10^(gain / 20)
    |H|^2 = (Omega^2n + g) / (Omega^2n + 1 / g). */
double expectedMagnitude (Shape shape, double fs, int order, double fc, double bw, double gainDb, double f)
{
    // Zero at DC and unbounded towards half the sample rate. The caller sweeps strictly between
    // the two, so the divisions by w below are defined.
    const double w = std::tan (pi * f / fs);
    double omega;

    if (isBand (shape))
    {
        // The edges are held just inside 0 and pi, where the tangents below stay positive and
        // finite. The settings used here do not reach the limits; the closest is an upper edge of
        // 5500 Hz against 5512.5 Hz at Fs 11025.
        const double lower = std::max (2.0 * pi * (fc - bw / 2.0) / fs, 1e-8);
        const double upper = std::min (2.0 * pi * (fc + bw / 2.0) / fs, pi - 1e-8);
        const double t1 = std::tan (lower / 2.0), t2 = std::tan (upper / 2.0);
        // Gives -1 at the lower edge (w = t1), 0 where w * w = t1 * t2 and +1 at the upper edge (w
        // = t2), so both edges land on the prototype's corner.
        omega = (w * w - t1 * t2) / (w * (t2 - t1));
    }
    else if (shape == highPass || shape == highShelf)
    {
        // The low-pass ratio turned upside down: 1 at Fc, large towards DC and small towards half
        // the sample rate.
        omega = std::tan (pi * fc / fs) / w;
    }
    else
    {
        omega = w / std::tan (pi * fc / fs);
    }

    // abs is needed because the band mapping is negative below the centre. High orders can
    // overflow to infinity: an omega of 2400 at order 50 would be about 10^338. The branches below
    // therefore return the limit themselves, as infinity divided by infinity would be NaN.
    const double o2n = std::pow (std::abs (omega), 2.0 * order);

    if (isShelf (shape))
    {
        // At omega 0 the quotient is g * g, so the magnitude is g, the full gain. At omega 1 it is
        // g, so the magnitude is the root of g, which is half the gain in decibels: -12 dB gives
        // -6 dB at the corner.
        const double g = filtertest::fromDb (gainDb);
        if (std::isinf (o2n))
            return 1.0;
        return std::sqrt ((o2n + g) / (o2n + 1.0 / g));
    }

    // The band-stop shares the band-pass omega but swaps the roles of centre and far side: 0 at
    // the centre, 1 where omega grows without limit.
    if (shape == bandStop)
        return std::isinf (o2n) ? 1.0 : std::sqrt (o2n / (1.0 + o2n));

    return std::isinf (o2n) ? 0.0 : std::sqrt (1.0 / (1.0 + o2n));
}

constexpr double stopBand = -1000.0; // marks a zero of the response in the anchor table

struct Anchor
{
    const char* where;
    double frequency;
    double expectedDb;
};

/** The fixed points of each shape at Fs 48000, Fc 1000, BW 400, gain -12 dB. */
std::vector<Anchor> anchorsOf (Shape shape)
{
    const double fs = 48000, fc = 1000, bw = 400;
    // The centre is the geometric mean of the edges after the tangent warping, not Fc itself. With
    // edges at 800 and 1200 Hz the tangents are about 0.0524 and 0.0787, which puts it near 980
    // Hz.
    const double centre = fs / pi * std::atan (std::sqrt (std::tan (pi * (fc - bw / 2) / fs) * std::tan (pi * (fc + bw / 2) / fs)));

    switch (shape)
    {
        // The corner value is 10 * log10 (1 / 2). It holds for any order, because omega is 1 there
        // and 1 to any power stays 1; the same goes for the band edges and the shelf corners.
        case lowPass:   return { { "DC", 0, 0 }, { "corner", fc, -3.0103 }, { "Nyquist", fs / 2, stopBand } };
        case highPass:  return { { "DC", 0, stopBand }, { "corner", fc, -3.0103 }, { "Nyquist", fs / 2, 0 } };
        case bandPass:  return { { "DC", 0, stopBand }, { "lower edge", fc - bw / 2, -3.0103 }, { "centre", centre, 0 },
                                 { "upper edge", fc + bw / 2, -3.0103 }, { "Nyquist", fs / 2, stopBand } };
        case bandStop:  return { { "DC", 0, 0 }, { "lower edge", fc - bw / 2, -3.0103 }, { "centre", centre, stopBand },
                                 { "upper edge", fc + bw / 2, -3.0103 }, { "Nyquist", fs / 2, 0 } };
        case lowShelf:  return { { "DC", 0, -12 }, { "corner", fc, -6 }, { "Nyquist", fs / 2, 0 } };
        case highShelf: return { { "DC", 0, 0 }, { "corner", fc, -6 }, { "Nyquist", fs / 2, -12 } };
        case bandShelf: return { { "DC", 0, 0 }, { "lower edge", fc - bw / 2, -6 }, { "centre", centre, -12 },
                                 { "upper edge", fc + bw / 2, -6 }, { "Nyquist", fs / 2, 0 } };
    }
    // The switch returns for all seven shapes. Any other value gives an empty list, for which the
    // caller checks nothing.
    return {};
}
} // namespace

TEST (Butterworth, MagnitudesAtTheAnchorPointsForOrdersOneToEight)
{
    for (const auto& d : designs)
    {
        // Takes in odd and even orders, as an odd low-pass or high-pass has a first-order stage
        // that an even one lacks.
        for (int order = 1; order <= 8; ++order)
        {
            const auto filter = makeMono (d.type);
            filter->setParams (paramsFor (d.shape, 48000, order, 1000, 400, -12));

            for (const auto& anchor : anchorsOf (d.shape))
            {
                const double db = filtertest::magnitudeDb (*filter, 48000, anchor.frequency);

                // Comparing with == is sound because the marker is copied from the table, not
                // computed. A zero of the response leaves some rounding residue, so it is checked
                // against a ceiling and not for an exact value.
                if (anchor.expectedDb == stopBand)
                    EXPECT_LT (db, -100.0) << "type " << d.type << " order " << order << " at " << anchor.where;
                else
                    EXPECT_NEAR (db, anchor.expectedDb, 1e-4) << "type " << d.type << " order " << order << " at " << anchor.where;
            }
        }
    }
}

TEST (Butterworth, MagnitudeFollowsTheAnalogPrototypeEverywhere)
{
    struct Setting
    {
        double fs, fc, bw, gainDb;
    };

    // The columns are fs, fc, bw and gain. The rows include a corner near half the sample rate
    // (5000 of 5512.5 Hz), a very low one (30 Hz at 96000), one at exactly a quarter of the rate,
    // and a band from 35 to 85 kHz, with both cuts and boosts.
    const Setting settings[] = {
        { 44100, 1000, 300, -12 }, { 48000, 8000, 5000, 6 }, { 96000, 30, 20, 24 },
        { 11025, 5000, 1000, -48 }, { 192000, 60000, 50000, 3 }, { 44100, 11025, 2000, -6 },
    };

    for (const auto& d : designs)
        for (int order : { 1, 2, 3, 6, 11, 25, 50 })
            for (const auto& s : settings)
            {
                const auto filter = makeMono (d.type);
                filter->setParams (paramsFor (d.shape, s.fs, order, s.fc, s.bw, s.gainDb));

                // x is the frequency as a fraction of the sample rate. Equal ratios spread 22
                // points evenly over a logarithmic axis, from 0.0005 up to about 0.37.
                for (double x = 0.0005; x < 0.5; x *= 1.37)
                {
                    // expectedMagnitude takes hertz, whereas response takes the fraction.
                    const double f = x * s.fs;
                    const double expected = expectedMagnitude (d.shape, s.fs, order, s.fc, s.bw, s.gainDb, f);
                    const double actual = std::abs (filter->response (x));
                    const double expectedDb = filtertest::toDb (expected);

                    // Far down the slope the expected value can be exactly 0, where a difference
                    // in decibels means nothing. Below -120 dB the filter just has to be under
                    // -110 dB, which leaves at least 10 dB for rounding.
                    if (expectedDb > -120.0)
                        ASSERT_NEAR (filtertest::toDb (actual), expectedDb, 1e-6)
                            << "type " << d.type << " order " << order << " fs " << s.fs << " fc " << s.fc << " at " << f;
                    else
                        ASSERT_LT (filtertest::toDb (actual), -110.0);
                }
            }
}

TEST (Butterworth, ComplexResponsesEqualScipy)
{
    // Complex values are compared here, so a type whose response has the right magnitude but the
    // opposite sign would fail, unlike in the magnitude tests.
    const std::pair<ButterworthReference::Shape, int> typeOf[] = {
        { ButterworthReference::lowPass, 14 }, { ButterworthReference::highPass, 21 },
        { ButterworthReference::bandPass, 16 }, { ButterworthReference::bandStop, 17 },
    };

    int compared = 0;
    for (const auto& point : ButterworthReference::points)
    {
        int type = 0;
        for (const auto& t : typeOf)
            if (t.first == point.shape)
                type = t.second;

        const auto filter = makeMono (type);
        const bool band = point.shape == ButterworthReference::bandPass || point.shape == ButterworthReference::bandStop;
        filter->setParams (band ? makeParams ({ point.sampleRate, (double) point.order, point.frequency, point.bandwidth })
                                : makeParams ({ point.sampleRate, (double) point.order, point.frequency }));

        const std::complex<double> expected (point.re, point.im);
        const auto actual = filter->response (point.at / point.sampleRate);
        // The relative part scales with the response, and the absolute part takes over near its
        // zeros, where a purely relative bound would shrink to nothing.
        ASSERT_LE (std::abs (actual - expected), 1e-9 + 1e-7 * std::abs (expected))
            << "type " << type << " order " << point.order << " at " << point.at << " Hz: " << actual << " vs " << expected;
        ++compared;
    }

    // Keeps the test from passing on an empty or shortened table.
    EXPECT_GT (compared, 400);
}

TEST (Butterworth, AnalogPrototypes)
{
    Mono<Butterworth::Design::LowPass<50>> lowPass;
    lowPass.setParams (makeParams ({ 48000, 3, 1000 }));
    const auto& analog = lowPass.getDesign().getPrototype();

    // getNumPoles counts poles while the index counts pairs: three poles fill one conjugate pair
    // and one single entry, which comes last.
    ASSERT_EQ (analog.getNumPoles(), 3);
    // Order 3 puts the poles on the unit circle at 120, 240 and 180 degrees, which gives -0.5 with
    // +/-0.866i, and -1.
    EXPECT_NEAR (analog[0].poles.first.real(), -0.5, 1e-12);
    EXPECT_NEAR (analog[0].poles.first.imag(), 0.866025403784, 1e-12);
    EXPECT_NEAR (analog[0].poles.second.imag(), -0.866025403784, 1e-12);
    EXPECT_TRUE (std::isinf (analog[0].zeros.first.real()));
    EXPECT_EQ (analog[1].poles.first, std::complex<double> (-1.0));
    EXPECT_TRUE (analog[1].isSinglePole());

    Mono<Butterworth::Design::LowShelf_new<50>> shelf;
    shelf.setParams (makeParams ({ 48000, 2, 1000, 12 }));
    const auto& shelfAnalog = shelf.getDesign().getPrototype();

    ASSERT_EQ (shelfAnalog.getNumPoles(), 2);
    // With 12 dB, g is about 3.981. At order 2 the poles lie at radius g^(-1/4) = 0.7079 and the
    // zeros at g^(1/4) = 1.4125, both on the 45 degree diagonals. Multiplying by 0.7071 gives
    // 0.500593 and 0.998815.
    EXPECT_NEAR (shelfAnalog[0].poles.first.real(), -0.500593, 1e-6);
    EXPECT_NEAR (std::abs (shelfAnalog[0].poles.first.imag()), 0.500593, 1e-6);
    EXPECT_NEAR (shelfAnalog[0].zeros.first.real(), -0.998815, 1e-6);
    EXPECT_NEAR (std::abs (shelfAnalog[0].zeros.first.imag()), 0.998815, 1e-6);
    // A tolerance of 0 demands the exact value. A low shelf has unit gain at half the sample rate,
    // so its scale is set there.
    EXPECT_NEAR (shelfAnalog.getNormalW(), pi, 0.0);
}

TEST (Butterworth, OrderIsTheWholePartAndSetsTheStageCount)
{
    struct Case
    {
        int type;
        double order;
        int stages;
    };

    // A low-pass needs one stage for two poles, rounded up, so 2.9 is cut to 2 and gives 1 stage,
    // while 3 gives 2. The band transform doubles the poles, so there the stage count equals the
    // order.
    const Case cases[] = { { 14, 2.9, 1 }, { 14, 3, 2 }, { 14, 50, 25 }, { 16, 50, 50 }, { 16, 3, 3 }, { 20, 7, 7 } };

    for (const auto& c : cases)
    {
        const auto filter = makeMono (c.type);
        const bool band = c.type == 16 || c.type == 20;
        // The trailing 6 is the gain of type 20; type 16 receives it as an extra value.
        filter->setParams (band ? makeParams ({ 48000, c.order, 1000, 200, 6 }) : makeParams ({ 48000, c.order, 1000 }));
        EXPECT_EQ ((int) filter->getPoleZeros().size(), c.stages) << "type " << c.type << " order " << c.order;
    }
}

TEST (Butterworth, CachedPrototypeFollowsNewParameters)
{
    Mono<Butterworth::Design::LowPass<50>> reused;
    Mono<Butterworth::Design::LowShelf_new<50>> reusedShelf;

    // The steps change Fc alone, then the gain alone, then sample rate, order and Fc together. The
    // gain step matters for the shelf, whose analog poles depend on it, so a prototype kept by
    // order alone would be stale.
    for (const auto& p : { makeParams ({ 48000, 6, 1000, -6 }), makeParams ({ 48000, 6, 3000, -6 }),
                           makeParams ({ 48000, 6, 3000, 9 }), makeParams ({ 44100, 3, 500, 9 }) })
    {
        reused.setParams (p);
        reusedShelf.setParams (p);

        Mono<Butterworth::Design::LowPass<50>> fresh;
        Mono<Butterworth::Design::LowShelf_new<50>> freshShelf;
        fresh.setParams (p);
        freshShelf.setParams (p);

        for (double f : { 0.0, 0.01, 0.1, 0.4 })
        {
            // Exact equality: earlier parameters must leave no trace, not even in rounding.
            EXPECT_EQ (reused.response (f), fresh.response (f));
            EXPECT_EQ (reusedShelf.response (f), freshShelf.response (f));
        }
    }
}

TEST (Butterworth, OlderAndNewerFormsDifferOnlyInTheFirstOrderNumerator)
{
    const int total = 600;
    const auto input = filtertest::noise (total, 3);

    for (int order : { 1, 2, 3, 4, 5, 8, 9 })
    {
        Mono<Butterworth::Design::HighPass_deprecated<50>> older;
        Mono<Butterworth::Design::HighPass_new<50>> newer;
        const auto p = makeParams ({ 48000, (double) order, 2000 });
        older.setParams (p);
        newer.setParams (p);

        // process overwrites its buffer, so the two filters each need their own copy of the noise.
        std::vector<double> a (input), b (input);
        double* pa = a.data();
        double* pb = b.data();
        older.process (total, 1, &pa);
        newer.process (total, 1, &pb);

        for (int i = 0; i < total; ++i)
        {
            // An odd order has one first-order stage, whose negated numerator flips the sign of
            // the whole output. Even orders have no such stage and must agree to the last bit.
            if (order % 2 == 1)
                ASSERT_NEAR (a[(size_t) i], -b[(size_t) i], 1e-12) << "order " << order;
            else
                ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << "order " << order;
        }
    }

    // At 0 dB the newer shelves pass the signal; the older odd ones are all-passes that turn
    // the phase from 0 at DC to -pi at half the sample rate.
    for (int order : { 1, 3, 5 })
    {
        Mono<Butterworth::Design::LowShelf_new<50>> newLow;
        Mono<Butterworth::Design::HighShelf_new<50>> newHigh;
        Mono<Butterworth::Design::LowShelf_deprecated<50>> oldLow;
        Mono<Butterworth::Design::HighShelf_deprecated<50>> oldHigh;
        const auto p = makeParams ({ 48000, (double) order, 1000, 0 });
        newLow.setParams (p);
        newHigh.setParams (p);
        oldLow.setParams (p);
        oldHigh.setParams (p);

        for (double f : { 0.0, 0.001, 0.02, 0.2, 0.5 })
        {
            EXPECT_NEAR (std::abs (newLow.response (f) - 1.0), 0.0, 1e-12);
            EXPECT_NEAR (std::abs (newHigh.response (f) - 1.0), 0.0, 1e-12);
            EXPECT_NEAR (std::abs (oldLow.response (f)), 1.0, 1e-12);
            EXPECT_NEAR (std::abs (oldHigh.response (f)), 1.0, 1e-12);
        }

        EXPECT_NEAR (std::abs (oldLow.response (0.0) - 1.0), 0.0, 1e-12);
        // A phase of -pi is a factor of -1, hence the plus sign.
        EXPECT_NEAR (std::abs (oldLow.response (0.5) + 1.0), 0.0, 1e-9);

        // The five frequencies above are just samples of the response. An impulse that comes out
        // unchanged also shows that poles and zeros cancel in the running filter.
        const auto h = filtertest::impulseResponse (newLow, 16);
        EXPECT_NEAR (h[0], 1.0, 1e-12);
        for (size_t i = 1; i < h.size(); ++i)
            EXPECT_NEAR (h[i], 0.0, 1e-12);
    }
}

TEST (Butterworth, BandShelfNormalisesOnTheFarSideOfTheCentre)
{
    for (double fc : { 11990.0, 12000.0, 12010.0 })
    {
        Mono<Butterworth::Design::BandShelf<50>> shelf;
        shelf.setParams (makeParams ({ 48000, 4, fc, 2000, -10 }));

        // The quarter rate of 12000 Hz decides where the gain is fixed: 11990 uses pi, while 12000
        // itself and 12010 use 0. The point is thus at the end of the spectrum away from the
        // shelf, where the gain should be 1.
        EXPECT_NEAR (shelf.getDesign().getDigitalLayout().getNormalW(), fc < 12000.0 ? pi : 0.0, 0.0);
        EXPECT_NEAR (filtertest::magnitudeDb (shelf, 48000, 0), 0.0, 1e-6);
        EXPECT_NEAR (filtertest::magnitudeDb (shelf, 48000, 24000), 0.0, 1e-6);
        // The edges carry half the gain in decibels, -5 of -10, on either side of the switch.
        EXPECT_NEAR (filtertest::magnitudeDb (shelf, 48000, fc - 1000), -5.0, 1e-6);
        EXPECT_NEAR (filtertest::magnitudeDb (shelf, 48000, fc + 1000), -5.0, 1e-6);
    }
}
