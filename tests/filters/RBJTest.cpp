/*
 * Compares the ten RBJ filter types with coefficients computed separately from the cookbook
 * formulas, both as complex responses and through known magnitudes, poles and zeros. A type number
 * selects the design in makeMono, the layout of its values in paramsFor and the formula in
 * cookbook, so the three have to agree. Frequencies handed to response are fractions of the sample
 * rate, so 0.5 is Nyquist. The last test also runs audio through a filter and checks that the
 * processed signal matches the designed response.
 */
#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/FilterTypes.h"
#include "filters/designs/RBJ.h"

using namespace Dsp;
using filtertest::makeParams;
using filtertest::pi;

namespace
{
// The null last argument asks for no smoothed filter. The caller owns the result, which goes back
// through delete.
std::unique_ptr<Filter> makeMono (int type)
{
    Filter* mono = nullptr;
    createFilterDesign (type, type, &mono, nullptr);
    return std::unique_ptr<Filter> (mono);
}

// Kept as the formulas give them, not divided by a0; evaluate takes a ratio, in which a common
// scale cancels.
struct Coefficients
{
    double b0, b1, b2, a0, a1, a2;
};

/** The Audio EQ Cookbook, written out again from its text. The three band designs take their
    "Bandwidth (Octaves)" value as the cookbook's Q; the band shelf uses the octave form. */
Coefficients cookbook (int type, double fs, double f0, double p2, double p3)
{
    const double w0 = 2.0 * pi * f0 / fs, c = std::cos (w0), s = std::sin (w0);

    switch (type)
    {
        // At DC the numerator sums to 2(1 - c) and the denominator to 2 - 2c, so the gain there is
        // 1 whatever p2 is.
        case 1: { const double al = s / (2 * p2); return { (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al }; }
        case 2: { const double al = s / (2 * p2); return { (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al }; }
        // The peak gain is (s / 2) / al, which equals p2. Type 4 uses al itself in the numerator
        // and so peaks at 1.
        case 3: { const double al = s / (2 * p2); return { s / 2, 0, -s / 2, 1 + al, -2 * c, 1 - al }; }
        case 4: { const double al = s / (2 * p2); return { al, 0, -al, 1 + al, -2 * c, 1 - al }; }
        case 5: { const double al = s / (2 * p2); return { 1, -2 * c, 1, 1 + al, -2 * c, 1 - al }; }
        // The numerator is the denominator in reverse order, which gives magnitude 1 at every
        // frequency. b2 equals a0, hence exactly 1 after normalising.
        case 9: { const double al = s / (2 * p2); return { 1 - al, -2 * c, 1 + al, 1 + al, -2 * c, 1 - al }; }
        case 6:
        case 7:
        {
            // A is the square root of the linear gain, because the shelf's full gain is A * A: 12
            // dB gives A = 1.995 and a plateau of 3.98. p3 is the slope S; at S = 1 the root
            // reduces to sqrt (2).
            const double A = std::pow (10.0, p2 / 40), al = s / 2 * std::sqrt ((A + 1 / A) * (1 / p3 - 1) + 2);
            const double k = 2 * std::sqrt (A) * al;
            if (type == 6)
                return { A * ((A + 1) - (A - 1) * c + k), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - k),
                         (A + 1) + (A - 1) * c + k, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - k };
            // The high shelf is the low shelf mirrored in frequency: c changes sign, and so do the
            // coefficients of the odd power, b1 and a1.
            return { A * ((A + 1) + (A - 1) * c + k), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - k),
                     (A + 1) - (A - 1) * c + k, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - k };
        }
        case 8:
        case 10:
        {
            const double A = std::pow (10.0, p2 / 40);
            // Only al differs between the two: type 8 derives it from a width in octaves, type 10
            // from a Q. At f0 the response is (al * A) / (al / A) = A * A, the full gain, for
            // either.
            const double al = type == 8 ? s * std::sinh (std::log (2.0) / 2 * p3 * w0 / s) : s / (2 * p3);
            return { 1 + al * A, -2 * c, 1 - al * A, 1 + al / A, -2 * c, 1 - al / A };
        }
        default: return {};
    }
}

std::complex<double> evaluate (const Coefficients& k, double f)
{
    // One sample of delay at f, the fraction of the sample rate.
    const auto z1 = std::polar (1.0, -2.0 * pi * f);
    return (k.b0 + k.b1 * z1 + k.b2 * z1 * z1) / (k.a0 + k.a1 * z1 + k.a2 * z1 * z1);
}

bool hasGain (int type) { return type == 6 || type == 7 || type == 8 || type == 10; }

// Designs without a gain take three values, so p3 is dropped for them.
Params paramsFor (int type, double fs, double fc, double p2, double p3)
{
    return hasGain (type) ? makeParams ({ fs, fc, p2, p3 }) : makeParams ({ fs, fc, p2 });
}
} // namespace

TEST (RBJ, ResponsesEqualTheCookbook)
{
    struct Setting
    {
        double fs, fc, p2, p3;
    };

    // p2 is Q or BW for the three-parameter designs, the gain for the others (p3 their S, BW or Q).
    const Setting settings[] = {
        { 44100, 1000, 0.7071, 1 }, { 48000, 50, 4, 0.5 }, { 96000, 20000, 0.0625, 0.25 }, { 11025, 5000, 16, 2 },
        { 192000, 10, 1, 1 }, { 44100, 15000, 2.5, 0.8 }, { 48000, 3000, -12, 1 }, { 48000, 3000, 12, 1.5 },
    };

    for (int type : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 })
        for (const auto& s : settings)
        {
            // The -12 row is a gain; types that read p2 as Q or bandwidth get 12 instead, since a
            // negative value would turn al negative.
            const double p2 = hasGain (type) ? s.p2 : std::abs (s.p2);
            const auto filter = makeMono (type);
            filter->setParams (paramsFor (type, s.fs, s.fc, p2, s.p3));
            const auto k = cookbook (type, s.fs, s.fc, p2, s.p3);

            for (double f : { 0.0, 0.001, 0.01, s.fc / s.fs, 0.1, 0.25, 0.4, 0.5 })
            {
                const auto expected = evaluate (k, f);
                // Relative above magnitude 1 and absolute below it. Type 3 with p2 = 16 peaks at
                // 16, where 1.6e-6 is allowed, while near a zero of the response the limit stays
                // 1e-7.
                ASSERT_LE (std::abs (filter->response (f) - expected), 1e-7 * std::max (1.0, std::abs (expected)))
                    << "type " << type << " fs " << s.fs << " fc " << s.fc << " f " << f;
            }
        }
}

TEST (RBJ, MagnitudesAtDcCornerAndNyquist)
{
    struct Row
    {
        int type;
        double p2, p3;
        double dc, corner, nyquist; // linear magnitudes
    };

    // A shelf reaches half its decibels at Fc, so 12 dB rows expect g6 at the corner.
    const double g12 = filtertest::fromDb (12), g6 = filtertest::fromDb (6);
    const Row rows[] = {
        { 1, 2, 0, 1, 2, 0 },        // low pass: Q at Fc
        { 1, 0.5, 0, 1, 0.5, 0 },
        { 2, 2, 0, 0, 2, 1 },        // high pass
        { 3, 4, 0, 0, 4, 0 },        // band pass 1: its bandwidth value at Fc
        { 4, 4, 0, 0, 1, 0 },        // band pass 2: 1 at Fc
        { 4, 0.25, 0, 0, 1, 0 },
        { 5, 1, 0, 1, 0, 1 },        // band stop
        { 9, 1, 0, 1, 1, 1 },        // all pass
        { 6, 12, 1, g12, g6, 1 },    // low shelf
        { 6, -12, 0.5, 1 / g12, 1 / g6, 1 },
        { 7, 12, 1, 1, g6, g12 },    // high shelf
        { 8, 12, 1, 1, g12, 1 },     // band shelf
        { 10, -12, 3, 1, 1 / g12, 1 }, // peak
    };

    for (double fs : { 44100.0, 96000.0 })
        for (const auto& r : rows)
        {
            const auto filter = makeMono (r.type);
            filter->setParams (paramsFor (r.type, fs, 1000, r.p2, r.p3));

            EXPECT_NEAR (std::abs (filter->response (0.0)), r.dc, 1e-9) << "type " << r.type;
            EXPECT_NEAR (std::abs (filter->response (1000 / fs)), r.corner, 1e-9) << "type " << r.type;
            EXPECT_NEAR (std::abs (filter->response (0.5)), r.nyquist, 1e-9) << "type " << r.type;
        }

    // The all pass turns the phase to -180 degrees at Fc and stores b2 as exactly 1.
    FilterDesign<RBJ::Design::AllPass, 1, DirectFormII> allPass;
    allPass.setParams (makeParams ({ 48000, 1000, 0.7 }));
    // A response of -1 has magnitude 1 and phase -180 degrees, so adding 1 must leave nothing.
    EXPECT_NEAR (std::abs (allPass.response (1000.0 / 48000) + 1.0), 0.0, 1e-12);
    EXPECT_EQ (allPass.getDesign().getBiquad().b2, 1.0);
}

TEST (RBJ, ZeroGainIsTransparentAndOppositeGainsAreReciprocal)
{
    // Zero gain makes A = 1 and the numerator equal to the denominator. Opposite gains turn A into
    // 1 / A, which swaps the two up to a common scale. The products are complex, so phase has to
    // cancel as well as magnitude.
    for (int type : { 6, 7, 8, 10 })
    {
        const auto flat = makeMono (type);
        const auto up = makeMono (type);
        const auto down = makeMono (type);
        flat->setParams (paramsFor (type, 48000, 2000, 0, 0.7));
        up->setParams (paramsFor (type, 48000, 2000, 9, 0.7));
        down->setParams (paramsFor (type, 48000, 2000, -9, 0.7));

        for (double f : { 0.0, 0.01, 0.04, 0.2, 0.5 })
        {
            EXPECT_NEAR (std::abs (flat->response (f) - 1.0), 0.0, 1e-12) << "type " << type;
            EXPECT_NEAR (std::abs (up->response (f) * down->response (f) - 1.0), 0.0, 1e-12) << "type " << type;
        }
    }
}

TEST (RBJ, BandwidthValueNarrowsTheBandAsTheCookbooksQ)
{
    for (int type : { 3, 4, 5 })
    {
        const auto wide = makeMono (type);
        const auto narrow = makeMono (type);
        wide->setParams (makeParams ({ 48000, 1000, 1 }));
        narrow->setParams (makeParams ({ 48000, 1000, 2 }));

        const double off = 1500.0 / 48000;
        // 1500 Hz lies beside the 1000 Hz centre. A narrower band stop lets more of it through,
        // while a narrower band pass lets less. The band passes are divided by their centre
        // response because type 3's peak grows with the value itself, from 1 to 2 here.
        if (type == 5)
            EXPECT_GT (std::abs (narrow->response (off)), std::abs (wide->response (off)));
        else
            EXPECT_LT (std::abs (narrow->response (off)) / std::abs (narrow->response (1000.0 / 48000)),
                       std::abs (wide->response (off)) / std::abs (wide->response (1000.0 / 48000)));
    }
}

TEST (RBJ, PoleZerosOfTheDesigns)
{
    const double w0 = 2 * pi * 3000 / 48000;

    for (int type : { 1, 2, 3, 4, 5, 9 })
    {
        const auto filter = makeMono (type);
        filter->setParams (makeParams ({ 48000, 3000, 0.9 }));
        const auto pairs = filter->getPoleZeros();
        ASSERT_EQ (pairs.size(), 1u);
        const auto& pz = pairs[0];

        EXPECT_LT (std::abs (pz.poles.first), 1.0);
        EXPECT_LT (std::abs (pz.poles.second), 1.0);

        // Coarser than the other limits because types 1 and 2 have double zeros, where a rounding
        // error in the coefficients shows up as roughly its square root in the roots.
        const auto near = [] (std::complex<double> a, std::complex<double> b) { return std::abs (a - b) < 1e-6; };
        const auto zerosAre = [&] (std::complex<double> a, std::complex<double> b)
        {
            // The order of the two zeros is not part of the contract, so either assignment passes.
            return (near (pz.zeros.first, a) && near (pz.zeros.second, b)) || (near (pz.zeros.first, b) && near (pz.zeros.second, a));
        };

        switch (type)
        {
            case 1: EXPECT_TRUE (zerosAre (-1.0, -1.0)); break;
            case 2: EXPECT_TRUE (zerosAre (1.0, 1.0)); break;
            case 3:
            case 4: EXPECT_TRUE (zerosAre (1.0, -1.0)); break;
            case 5: EXPECT_TRUE (zerosAre (std::polar (1.0, w0), std::polar (1.0, -w0))); break;
            case 9:
                // Reversed coefficients put the zeros at the reciprocals of the poles.
                EXPECT_TRUE (zerosAre (1.0 / pz.poles.first, 1.0 / pz.poles.second));
                break;
            default: break;
        }
    }
}

TEST (RBJ, PeakAndBandShelfAgreeForMatchingWidths)
{
    const double fs = 48000, fc = 2500, bw = 1.3;
    const double w0 = 2 * pi * fc / fs;
    // Solves s / (2q) = s * sinh (...) for q, so that both designs get the same al. With these
    // values q is about 1.05.
    const double q = 1.0 / (2.0 * std::sinh (std::log (2.0) / 2 * bw * w0 / std::sin (w0)));

    FilterDesign<RBJ::Design::BandShelf, 1, DirectFormII> bandShelf;
    FilterDesign<RBJ::Design::PeakVX, 1, DirectFormII> peak;
    bandShelf.setParams (makeParams ({ fs, fc, 7, bw }));
    peak.setParams (makeParams ({ fs, fc, 7, q }));

    const auto& a = bandShelf.getDesign().getBiquad();
    const auto& b = peak.getDesign().getBiquad();
    EXPECT_NEAR (a.b0, b.b0, 1e-12);
    EXPECT_NEAR (a.b1, b.b1, 1e-12);
    EXPECT_NEAR (a.b2, b.b2, 1e-12);
    EXPECT_NEAR (a.a1, b.a1, 1e-12);
    EXPECT_NEAR (a.a2, b.a2, 1e-12);
}

TEST (RBJ, OneChannelFilterProcessesChannelZeroOnly)
{
    const auto filter = makeMono (1);
    filter->setParams (makeParams ({ 48000, 1000, 1 }));

    std::vector<float> a (32, 1.0f), b (32, 1.0f);
    float* channels[] = { a.data(), b.data() };
    filter->process (32, 2, channels);
    // The section starts from rest, so a low pass has not settled to 1 after six samples of ones.
    EXPECT_NE (a[5], 1.0f);
    EXPECT_EQ (b, std::vector<float> (32, 1.0f));

    // The impulse response of the running section is its designed response.
    filter->reset();
    // The reset clears what the ones left behind, which would otherwise add to the impulse
    // response. The poles have a radius of about 0.94, so the tail has died out long before 4096
    // samples.
    const auto h = filtertest::impulseResponse (*filter, 4096);
    for (double f : { 0.0, 0.01, 1000.0 / 48000, 0.3 })
        EXPECT_NEAR (std::abs (filtertest::dftAt (h, f) - filter->response (f)), 0.0, 1e-9);
}
