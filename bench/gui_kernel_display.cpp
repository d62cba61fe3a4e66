// The filter-kernel display's computation for the oversampling window's 32768-sample
// kernel in spectrum mode (zero padding to the transform size, the pooled packed real FFT,
// magnitudes and the curve in unit coordinates), against juce::dsp::FFT's frequency-only
// transform of the same kernel in the same run (the magnitudes alone, no curve).
// Counters: "display_us" and "juce_us" (CPU time per kernel) and "ratio" (display / JUCE).
// Before timing, the run checks that the curve's points are the JUCE magnitudes' levels.

#include "gui/FilterKernelDisplay.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using VxLib::FilterKernelDisplay;
constexpr int kernelLength = 32768;
constexpr int order = 15;

/** A windowed-sinc low-pass kernel with a little noise, so no bin is exactly zero. */
FilterKernelDisplay::Kernel makeKernel()
{
    FilterKernelDisplay::Kernel kernel (1, kernelLength);
    std::mt19937 engine (7);
    std::uniform_real_distribution<float> noise (-1.0e-4f, 1.0e-4f);
    const double centre = kernelLength / 2.0;

    for (int i = 0; i < kernelLength; ++i)
    {
        const double x = (i - centre) * 0.25;
        const double sinc = x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (kernelLength - 1));
        kernel.setSample (0, i, (float) (0.25 * sinc * window) + noise (engine));
    }

    return kernel;
}

bool curveMatches (const juce::Path& path, const std::vector<float>& magnitudes)
{
    int bin = 1;
    for (juce::Path::Iterator it (path); it.next(); ++bin)
    {
        const float expected = FilterKernelDisplay::levelToY (magnitudes[(size_t) bin]);
        // A level 60 dB below the grid's top may differ by more in relative terms.
        if (std::abs (it.y1 - expected) > 2.0e-3f)
            return false;
    }
    return bin == kernelLength / 2 + 1;
}

void BM_KernelSpectrum (benchmark::State& state)
{
    const auto kernel = makeKernel();
    juce::dsp::FFT fft (order);
    std::vector<float> work ((size_t) (2 * kernelLength));
    const auto stop = [] { return false; };

    const auto runDisplay = [&] (juce::Path& path)
    {
        FilterKernelDisplay::Kernel copy (kernel);
        int fftSize = 0;
        return FilterKernelDisplay::CalcFreqResponseThread::computeFrequencyResponse (copy, path, fftSize, stop)
               && fftSize == kernelLength;
    };
    const auto runJuce = [&]
    {
        std::copy (kernel.getReadPointer (0), kernel.getReadPointer (0) + kernelLength, work.begin());
        std::fill (work.begin() + kernelLength, work.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
    };

    juce::Path path;
    if (! runDisplay (path))
    {
        state.SkipWithError ("the display computed no curve");
        return;
    }
    runJuce();
    if (! curveMatches (path, work))
    {
        state.SkipWithError ("the display's curve differs from JUCE's magnitudes");
        return;
    }

    double displaySeconds = 0.0, juceSeconds = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        double start = PlakorisBench::threadCpuSeconds();
        runDisplay (path);
        displaySeconds += PlakorisBench::threadCpuSeconds() - start;
        benchmark::DoNotOptimize (path);

        start = PlakorisBench::threadCpuSeconds();
        runJuce();
        juceSeconds += PlakorisBench::threadCpuSeconds() - start;
        benchmark::DoNotOptimize (work.data());
        ++runs;
    }

    state.counters["display_us"] = displaySeconds / juce::jmax (1, runs) * 1.0e6;
    state.counters["juce_us"] = juceSeconds / juce::jmax (1, runs) * 1.0e6;
    state.counters["ratio"] = displaySeconds / juce::jmax (1.0e-12, juceSeconds);
}
} // namespace

BENCHMARK (BM_KernelSpectrum);
