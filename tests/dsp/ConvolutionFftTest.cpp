/*
 * Checks the float FFT and the real-block transforms of the convolution against a slow
 * double-precision DFT, and checks the tables they run on. The complex cases pack noise as
 * interleaved pairs, fill the tables with prepareTables, transform in place and compare with
 * naiveDft. The real-block cases transform two blocks forward, read the spectra through
 * blockedBin, then go back and divide by the number of points. Sizes given to the transforms count
 * floats, so 256 means 128 complex points.
 */
#include "dsp/convolution/ConvolutionFft.h"

#include "ConvolutionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using namespace TERLON4;
using cd = std::complex<double>;

/** Naive DFT with the given sign of the exponent, in double. Above 4096 points only every
    bin of a stride that is prime to the size is computed (the others stay NaN), which keeps
    the test quick and still reaches every part of the transform. */
std::vector<cd> naiveDft (const std::vector<cd>& x, int sign)
{
    const auto size = x.size();
    std::vector<double> cosines (size), sines (size);
    for (std::size_t i = 0; i < size; ++i)
    {
        const double angle = 2.0 * M_PI * static_cast<double> (i) / static_cast<double> (size);
        cosines[i] = std::cos (angle);
        // The sign goes into the sine table, so the loop below serves both directions: with sign
        // -1 it multiplies by exp (-2 pi i j k / size).
        sines[i] = sign * std::sin (angle);
    }

    // At 16384 points this leaves 269 bins to compute. Callers must skip the NaN bins.
    const std::size_t stride = size > 4096 ? 61 : 1;
    std::vector<cd> result (size, cd (std::nan (""), 0.0));
    for (std::size_t k = 0; k < size; k += stride)
    {
        double re = 0.0, im = 0.0;
        // Tracks j * k modulo size. Since k is below size, index + k stays below 2 * size and one
        // subtraction brings it back into the table.
        std::size_t index = 0;
        for (std::size_t j = 0; j < size; ++j)
        {
            const double xr = x[j].real(), xi = x[j].imag();
            re += xr * cosines[index] - xi * sines[index];
            im += xr * sines[index] + xi * cosines[index];
            index += k;
            if (index >= size)
                index -= size;
        }
        result[k] = cd (re, im);
    }
    return result;
}

/** Tables of their own for every case, so lazy set-up is part of what is tested. */
struct Tables
{
    explicit Tables (int n) : tables (manager, n) { tables.allocate(); }
    ~Tables() { tables.release(); }
    int32_t* ip() { return tables.getWorkArea(); }
    float* w() { return tables.getSineTable(); }

    // Declared before tables because tables is constructed with it. Members are destroyed in
    // reverse order, so the manager also outlives the tables.
    MemoryManager manager;
    FftTables tables;
};

/** Relative RMS error of a float spectrum against the double reference. */
double relativeError (const float* interleaved, const std::vector<cd>& reference)
{
    double error = 0.0, energy = 0.0;
    for (std::size_t k = 0; k < reference.size(); ++k)
    {
        // Bins that naiveDft left out are dropped from both sums. A single NaN let through would
        // make the whole result NaN.
        if (std::isnan (reference[k].real()))
            continue;
        error += std::norm (cd (interleaved[2 * k], interleaved[2 * k + 1]) - reference[k]);
        energy += std::norm (reference[k]);
    }
    return std::sqrt (error / energy);
}

class ConvolutionFftSizes : public ::testing::TestWithParam<int>
{
};

// Every size from 4 floats up to the third stage's 32768, both directions.
TEST_P (ConvolutionFftSizes, ComplexTransformsMatchANaiveDft)
{
    // n counts floats, so there are n / 2 complex points: 2 for the smallest case and 16384 for
    // the largest.
    const int n = GetParam();
    const auto noise = plakoris::test::randomSignal (static_cast<std::size_t> (n), static_cast<uint32_t> (n));
    std::vector<cd> x (static_cast<std::size_t> (n / 2));
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = cd (noise[2 * k], noise[2 * k + 1]);

    for (const int sign : { -1, +1 })
    {
        Tables tables (n);
        std::vector<float> a (noise);
        // Has to run before the transform, which needs the filled tables as well as the returned
        // nw.
        const int nw = prepareTables (n, tables.ip(), tables.w());
        // cftbsub has the negative exponent and cftfsub the positive one. Swapping them would
        // compare each result with the DFT of the other direction.
        if (sign < 0)
            cftbsub (n, a.data(), tables.ip(), nw, tables.w());
        else
            cftfsub (n, a.data(), tables.ip(), nw, tables.w());

        EXPECT_LT (relativeError (a.data(), naiveDft (x, sign)), 2.0e-6) << "n " << n << " sign " << sign;
    }
}

INSTANTIATE_TEST_SUITE_P (AllPowersOfTwo, ConvolutionFftSizes,
                          ::testing::Values (4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768));

TEST (ConvolutionFft, SmallerTransformsReuseTablesBuiltForALargerSize)
{
    Tables tables (2048);
    EXPECT_EQ (tables.ip()[0], 0);
    EXPECT_EQ (tables.w()[0], 0.0f);

    std::vector<float> big (2048, 0.0f);
    // prepareTables is called as an argument, so the tables are complete before cftbsub starts.
    cftbsub (2048, big.data(), tables.ip(), prepareTables (2048, tables.ip(), tables.w()), tables.w());
    // The table size is a quarter of the float count: 2048 / 4 = 512.
    EXPECT_EQ (tables.ip()[0], 512);
    EXPECT_EQ (tables.ip()[1], 1);
    EXPECT_EQ (tables.ip()[2], 0);
    EXPECT_EQ (tables.ip()[3], 16);

    // A copy of the sine table, held against the table after the smaller transforms to show that
    // none of them rebuilt or changed it.
    const std::vector<float> before (tables.w(), tables.w() + 2048);
    for (const int n : { 256, 64, 32, 16 })
    {
        const auto noise = plakoris::test::randomSignal (static_cast<std::size_t> (n), 3);
        std::vector<cd> x (static_cast<std::size_t> (n / 2));
        for (std::size_t k = 0; k < x.size(); ++k)
            x[k] = cd (noise[2 * k], noise[2 * k + 1]);

        std::vector<float> a (noise);
        const int nw = prepareTables (n, tables.ip(), tables.w());
        // Still the size built for 2048 floats, not n / 4. The transform must therefore find its
        // factors in a table larger than it needs.
        EXPECT_EQ (nw, 512);
        cftbsub (n, a.data(), tables.ip(), nw, tables.w());
        EXPECT_LT (relativeError (a.data(), naiveDft (x, -1)), 2.0e-6) << n;
    }
    EXPECT_EQ (tables.ip()[0], 512);
    EXPECT_EQ (std::vector<float> (tables.w(), tables.w() + 2048), before);
}

TEST (ConvolutionFft, FourPointTransformsHaveTheDocumentedSigns)
{
    Tables tables (8);
    // Takes the input by value, so the in-place transform works on a copy that is then returned.
    auto run = [&] (std::vector<float> a, bool negative)
    {
        const int nw = prepareTables (8, tables.ip(), tables.w());
        if (negative)
            cftbsub (8, a.data(), tables.ip(), nw, tables.w());
        else
            cftfsub (8, a.data(), tables.ip(), nw, tables.w());
        return a;
    };

    EXPECT_EQ (run ({ 1, 0, 0, 0, 0, 0, 0, 0 }, true), (std::vector<float> { 1, 0, 1, 0, 1, 0, 1, 0 }));
    // An impulse at point 1 gives exp (-2 pi i k / 4), which is 1, -i, -1, i for k = 0 to 3. The
    // positive sign below swaps -i and i. These factors are exact, so the test compares without a
    // tolerance.
    EXPECT_EQ (run ({ 0, 0, 1, 0, 0, 0, 0, 0 }, true), (std::vector<float> { 1, 0, 0, -1, -1, 0, 0, 1 }));
    EXPECT_EQ (run ({ 0, 0, 1, 0, 0, 0, 0, 0 }, false), (std::vector<float> { 1, 0, 0, 1, -1, 0, 0, -1 }));
}

TEST (ConvolutionFft, TablesComeFromTheManagerUnderTheirNamesAndGoBack)
{
    MemoryManager manager;
    FftTables tables (manager, 256);
    tables.allocate();
    ASSERT_EQ (manager.getCount(), 2u);
    EXPECT_EQ (manager.getFirstRecord()->name, "Workarea, Singles: 256");
    EXPECT_EQ (manager.getFirstRecord()->next->name, "Sintable, Singles: 256");
    // 256 values of 4 bytes each. This is already a multiple of 16, so nothing is added by
    // rounding.
    EXPECT_EQ (manager.getFirstRecord()->usableBytes, 1024);

    tables.release();
    EXPECT_EQ (manager.getCount(), 0u);
    tables.release(); // nothing left to return
    EXPECT_EQ (manager.getCount(), 0u);
}

//==============================================================================
/** Bin k of a half spectrum in blocked layout. */
cd blockedBin (const float* a, int k)
{
    // Each group of 8 floats holds four real parts followed by their four imaginary parts. Bin 6
    // is in group 1, lane 2, so it is read from floats 10 and 14.
    const int group = k / 4, lane = k % 4;
    return { a[8 * group + lane], a[8 * group + 4 + lane] };
}

class ConvolutionFftRealBlocks : public ::testing::TestWithParam<int>
{
};

// The sizes the stages use: 128, 1024 and 16384 samples.
TEST_P (ConvolutionFftRealBlocks, TwoRealBlocksGiveTheirOwnSpectraAndComeBackScaled)
{
    const int n = GetParam();
    const int points = n / 2;
    const auto x = plakoris::test::randomSignal (static_cast<std::size_t> (points), 11);
    const auto y = plakoris::test::randomSignal (static_cast<std::size_t> (points), 12);

    std::vector<float> a (static_cast<std::size_t> (n), 0.0f), b (static_cast<std::size_t> (n), 0.0f);
    // A real block has one sample in every even position. The odd positions of a stay zero.
    for (int m = 0; m < points; ++m)
    {
        a[2 * m] = x[m];
        b[2 * m] = y[m];
        b[2 * m + 1] = 99.0f; // odd positions of b are not read
    }

    Tables tables (n);
    twoRealForward (n, a.data(), b.data(), tables.ip(), tables.w());

    for (const auto& [block, spectrum] : { std::pair { &x, &a }, std::pair { &y, &b } })
    {
        // The samples become complex values with a zero imaginary part. Bins 0 to points / 2 are
        // enough, as the rest of a real signal's spectrum is their mirrored conjugate.
        std::vector<cd> signal (block->begin(), block->end());
        const auto reference = naiveDft (signal, -1);
        double error = 0.0, energy = 0.0;
        for (int k = 0; k <= points / 2; ++k)
        {
            if (std::isnan (reference[static_cast<std::size_t> (k)].real()))
                continue;
            error += std::norm (blockedBin (spectrum->data(), k) - reference[static_cast<std::size_t> (k)]);
            energy += std::norm (reference[static_cast<std::size_t> (k)]);
        }
        EXPECT_LT (std::sqrt (error / energy), 2.0e-6);
        // DC and Nyquist of a real signal have no imaginary part. Exact zeros are expected here,
        // not just small values.
        EXPECT_EQ (blockedBin (spectrum->data(), 0).imag(), 0.0);
        EXPECT_EQ (blockedBin (spectrum->data(), points / 2).imag(), 0.0);
    }

    // Works in place on the spectra just checked. The inverse does not scale, so each sample comes
    // back multiplied by points and is divided again below.
    twoRealInverse (n, a.data(), b.data(), tables.ip(), tables.w());
    double worst = 0.0;
    for (int m = 0; m < points; ++m)
    {
        worst = std::max (worst, static_cast<double> (std::abs (a[2 * m] / points - x[m])));
        worst = std::max (worst, static_cast<double> (std::abs (b[2 * m] / points - y[m])));
    }
    EXPECT_LT (worst, 1.0e-5);

    // One block alone takes the same way through the single-block entry points.
    std::vector<float> single (static_cast<std::size_t> (n), 0.0f);
    for (int m = 0; m < points; ++m)
        single[2 * m] = x[m];
    // Runs on the tables that the pair transform has already built for the same n.
    oneRealForward (n, single.data(), tables.ip(), tables.w());
    oneRealInverse (n, single.data(), tables.ip(), tables.w());
    worst = 0.0;
    for (int m = 0; m < points; ++m)
        worst = std::max (worst, static_cast<double> (std::abs (single[2 * m] / points - x[m])));
    EXPECT_LT (worst, 1.0e-5);
}

INSTANTIATE_TEST_SUITE_P (StageSizes, ConvolutionFftRealBlocks, ::testing::Values (256, 2048, 32768));

TEST (ConvolutionFft, ImpulseAndConstantGiveFlatAndDcOnlySpectra)
{
    const int n = 256, points = 128;
    std::vector<float> a (n, 0.0f), b (n, 0.0f);
    a[0] = 1.0f;
    for (int m = 0; m < points; ++m)
        b[2 * m] = 1.0f;

    Tables tables (n);
    twoRealForward (n, a.data(), b.data(), tables.ip(), tables.w());

    for (int k = 0; k <= points / 2; ++k)
    {
        EXPECT_NEAR (blockedBin (a.data(), k).real(), 1.0, 1e-6) << k;
        EXPECT_NEAR (blockedBin (a.data(), k).imag(), 0.0, 1e-6) << k;
        // 128 ones add up to 128 in bin 0 and cancel in the others. The limit is wider than for
        // the impulse because the values summed are larger in total.
        EXPECT_NEAR (std::abs (blockedBin (b.data(), k)), k == 0 ? points : 0.0, 1e-4) << k;
    }
    EXPECT_EQ (b[0], static_cast<float> (points)); // DC real part in float 0,
    EXPECT_EQ (b[4], 0.0f);                        // its imaginary part in float 4
}
} // namespace
