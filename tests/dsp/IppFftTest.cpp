/*
 * Checks the real and complex FFT layer against a discrete Fourier transform summed term by term
 * in double precision. Random signals go forward and are compared with that reference, then go
 * back and are compared with the input. The transforms work in place, so the tests keep the
 * original signal or its constant value for the second comparison. The last test covers rejected
 * arguments and counts heap use during the transforms.
 */
#include <gtest/gtest.h>

#include "ConvolutionTestSupport.h"
#include "dsp/IppFft.h"

#include <complex>

using namespace VxLib;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Unscaled sum over t of x[t] e^(sign 2 pi i k t / n), with sign -1 for the forward direction. The
// cost grows with the square of n, so the tests that call it stay at 1024 points or fewer.
std::vector<std::complex<double>> naiveDft (const std::vector<std::complex<double>>& x, int sign)
{
    const auto n = x.size();
    std::vector<std::complex<double>> result (n);
    // Reducing k * t modulo n leaves the value unchanged, as whole turns cancel, and keeps the
    // angle below one turn, where the sine and cosine lose no accuracy to a large argument.
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t t = 0; t < n; ++t)
            result[k] += x[t] * std::polar (1.0, sign * 2.0 * pi * (double) ((k * t) % n) / (double) n);
    return result;
}

/** The Pack layout of a real signal's spectrum: R0, R1, I1, ..., R(N/2). */
std::vector<double> packOf (const std::vector<float>& x)
{
    std::vector<std::complex<double>> z (x.begin(), x.end());
    const auto spectrum = naiveDft (z, -1);
    const auto n = x.size();
    std::vector<double> pack (n);
    pack[0] = spectrum[0].real();
    // For n = 4 the loop runs for k = 1 alone and fills entries 1 and 2, and the last entry then
    // takes R2. For n = 2 it does not run and the result is R0, R1; for n = 1 just R0 remains.
    for (std::size_t k = 1; k < (n + 1) / 2; ++k)
    {
        pack[2 * k - 1] = spectrum[k].real();
        pack[2 * k] = spectrum[k].imag();
    }
    // With a single point the last entry is also entry 0, which is already set.
    if (n > 1)
        pack[n - 1] = spectrum[n / 2].real();
    return pack;
}

// Owns the memory of one real transform for the length of a scope: query the sizes, allocate, then
// initialise. The spec is set up from specMemory and is not freed by itself. A copy would free the
// same two blocks again, so the struct is used as a local in place.
struct RealFft
{
    RealFft (int order, int flag)
    {
        int specSize = 0, initSize = 0, workSize = 0;
        EXPECT_EQ (ippsFFTGetSize_R_32f (order, flag, ippAlgHintNone, &specSize, &initSize, &workSize), IppStatus::noErr);
        specMemory = static_cast<Ipp8u*> (ippMalloc (specSize));
        work = static_cast<Ipp8u*> (ippMalloc (workSize));
        EXPECT_EQ (ippsFFTInit_R_32f (&spec, order, flag, ippAlgHintNone, specMemory, nullptr), IppStatus::noErr);
    }
    ~RealFft()
    {
        ippFree (work);
        ippFree (specMemory);
    }

    IppsFFTSpec_R_32f* spec = nullptr;
    Ipp8u* specMemory = nullptr;
    Ipp8u* work = nullptr;
};
} // namespace

TEST (IppFft, RealForwardGivesThePackLayoutOfTheDft)
{
    for (int order = 0; order <= 10; ++order)
    {
        const int n = 1 << order;
        const auto x = plakoris::test::randomSignal ((std::size_t) n, (uint32_t) order + 1);
        const auto expected = packOf (x);

        // Scale factors that each flag puts on the two directions. An unscaled round trip
        // multiplies by n, so for n = 8 the first three flags give 8 * 1/8 = 1 and the last one
        // gives the signal back 8 times as large.
        const struct
        {
            int flag;
            double forwardScale, inverseScale;
        } flags[] = { { IPP_FFT_DIV_INV_BY_N, 1.0, 1.0 / n },
                      { IPP_FFT_DIV_FWD_BY_N, 1.0 / n, 1.0 },
                      { IPP_FFT_DIV_BY_SQRTN, 1.0 / std::sqrt (n), 1.0 / std::sqrt (n) },
                      { IPP_FFT_NODIV_BY_ANY, 1.0, 1.0 } };

        for (const auto& f : flags)
        {
            RealFft fft (order, f.flag);
            auto y = x;
            ASSERT_EQ (ippsFFTFwd_RToPack_32f_I (y.data(), fft.spec, fft.work), IppStatus::noErr);

            // The unscaled spectrum of noise grows like the square root of n, and the tolerance
            // grows with it.
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR (y[(std::size_t) i], expected[(std::size_t) i] * f.forwardScale, 1e-4 * std::sqrt (n)) << "order " << order << " i " << i;

            ASSERT_EQ (ippsFFTInv_PackToR_32f_I (y.data(), fft.spec, nullptr), IppStatus::noErr); // null work: allocates itself
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR (y[(std::size_t) i], x[(std::size_t) i] * n * f.forwardScale * f.inverseScale, 1e-4 * n) << "order " << order;
        }
    }
}

// Order 0 is the one-point case, where the transform leaves the value as it is. Real and imaginary
// parts use different seeds, so swapping them would show.
TEST (IppFft, ComplexTransformsAndMagnitude)
{
    for (const int order : { 0, 1, 3, 8 })
    {
        const int n = 1 << order;
        const auto re = plakoris::test::randomSignal ((std::size_t) n, 5);
        const auto im = plakoris::test::randomSignal ((std::size_t) n, 6);
        std::vector<Ipp32fc> x ((std::size_t) n);
        std::vector<std::complex<double>> z ((std::size_t) n);
        for (int i = 0; i < n; ++i)
        {
            x[(std::size_t) i] = { re[(std::size_t) i], im[(std::size_t) i] };
            z[(std::size_t) i] = { re[(std::size_t) i], im[(std::size_t) i] };
        }
        const auto expected = naiveDft (z, -1);

        const IPP::FFT_C_32fc fft (order);
        ASSERT_NE (fft.spec, nullptr);
        auto y = x;
        ASSERT_EQ (ippsFFTFwd_CToC_32fc_I (y.data(), fft.spec, fft.workBuffer), IppStatus::noErr);

        std::vector<Ipp32f> magnitude ((std::size_t) n);
        // The magnitudes have to be taken here, because the inverse below overwrites the spectrum
        // in y.
        ASSERT_EQ (ippsMagnitude_32fc (y.data(), magnitude.data(), n), IppStatus::noErr);

        for (int k = 0; k < n; ++k)
        {
            EXPECT_NEAR (y[(std::size_t) k].re, expected[(std::size_t) k].real(), 1e-4 * n);
            EXPECT_NEAR (y[(std::size_t) k].im, expected[(std::size_t) k].imag(), 1e-4 * n);
            EXPECT_NEAR (magnitude[(std::size_t) k], std::abs (expected[(std::size_t) k]), 1e-4 * n);
        }

        ASSERT_EQ (ippsFFTInv_CToC_32fc_I (y.data(), fft.spec, fft.workBuffer), IppStatus::noErr);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (y[(std::size_t) i].re, re[(std::size_t) i], 1e-5); // the inverse divides by N
    }
}

// Bad orders, flags and pointers must come back as status codes, and valid transforms must leave
// the heap alone.
TEST (IppFft, RejectsBadArgumentsAndTransformsWithoutAllocating)
{
    int specSize = 0, initSize = 0, workSize = 0;
    EXPECT_EQ (ippsFFTGetSize_R_32f (-1, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, &specSize, &initSize, &workSize), ippStsFftOrderErr);
    EXPECT_EQ (ippsFFTGetSize_R_32f (40, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, &specSize, &initSize, &workSize), ippStsFftOrderErr);
    EXPECT_EQ (ippsFFTGetSize_R_32f (4, 3, ippAlgHintNone, &specSize, &initSize, &workSize), ippStsFftFlagErr);
    EXPECT_EQ (ippsFFTGetSize_R_32f (4, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, nullptr, &initSize, &workSize), ippStsNullPtrErr);
    EXPECT_EQ (ippsFFTFwd_RToPack_32f_I (nullptr, nullptr, nullptr), ippStsNullPtrErr);
    EXPECT_EQ (ippMalloc (0), nullptr);

    // An impossible order leaves the object with a null spec, and a transform given that spec
    // reports a null pointer error even though the signal itself is valid.
    const IPP::FFT_R_32 invalid (-3);
    EXPECT_EQ (invalid.spec, nullptr);
    std::vector<float> x (16, 1.0f);
    EXPECT_EQ (ippsFFTFwd_RToPack_32f_I (x.data(), invalid.spec, invalid.workBuffer), ippStsNullPtrErr);

    // Every size up to the largest the audio path uses: neither the layer nor FFTW under it
    // touches the heap once the set-up and the work buffer exist.
    for (int order = 0; order <= 18; ++order)
    {
        const int n = 1 << order;
        // Set-ups and signals are built before the counter starts, since their own allocations
        // would otherwise be counted.
        const IPP::FFT_R_32 real (order);
        const IPP::FFT_C_32fc complex (order);
        std::vector<float> signal ((std::size_t) n, 0.5f);
        std::vector<Ipp32fc> pairs ((std::size_t) n, Ipp32fc { 0.5f, -0.25f });

        const plakoris::test::ScopedAllocationCounter counter;
        ippsFFTFwd_RToPack_32f_I (signal.data(), real.spec, real.workBuffer);
        ippsFFTInv_PackToR_32f_I (signal.data(), real.spec, real.workBuffer);
        ippsFFTFwd_CToC_32fc_I (pairs.data(), complex.spec, complex.workBuffer);
        ippsFFTInv_CToC_32fc_I (pairs.data(), complex.spec, complex.workBuffer);
        // Read before the checks below, so that the count covers just the four transforms.
        EXPECT_EQ (counter.getAllocationsAndFrees(), 0) << "order " << order;
        // Getting the constant back shows that the default scaling of both classes makes a round
        // trip multiply by one.
        EXPECT_NEAR (signal[(std::size_t) n / 2], 0.5f, 1e-5f) << "order " << order;
        EXPECT_NEAR (pairs[(std::size_t) n - 1].im, -0.25f, 1e-5f) << "order " << order;
    }
}
