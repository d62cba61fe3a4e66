/*
 * Keeps a sliding stretch of each channel's signal and turns it into one smoothed linear magnitude
 * per frequency bin. The constructor sizes the buffers and tables from the FFT size. Each analyse
 * call shifts new samples into history, writes a windowed copy to work and hands the channels in
 * pairs to transformPair. That overwrites magnitudes using their previous values, so results
 * depend on the sequence of blocks.
 */
#include "analyser/SpectrumAnalyzerFFT.h"

#include "analyser/AnalyzerLimits.h"

#include <cmath>
#include <cstring>

namespace VxLib
{
SpectrumAnalyzerFFT::SpectrumAnalyzerFFT (SpectrumAnalyzerConfiguration& configuration, const DisplayTransformer& transformer, double rate)
    : SpectrumAnalyzerAbstract (configuration, transformer, rate),
      window (&getAudioWindow (configuration.getFFTWindow())),
      fftOrder (AnalyzerLimits::fftOrder (configuration.getFFTSizePowerOfTwo())),
      fftSize (1 << fftOrder)
{
    const int channels = numInputChannels;
    const int N = fftSize;

    history.setSize (channels, N);
    history.clear();
    work.setSize (channels, N);
    work.clear();
    windowTable.setSize (1, N);
    // Applying the window to a row of ones leaves its bare coefficients, ready for one
    // multiplication per sample.
    juce::FloatVectorOperations::fill (windowTable.getWritePointer (0), 1.0f, N);
    window->applyTo (windowTable);
    spectrum.setSize (1, 2 * N);
    spectrum.clear();

    prepareBinBuffers (N / 2, false);

    fftMemory = std::make_unique<TERLON4::MemoryManager>();
    fftTables = std::make_unique<TERLON4::FftTables> (*fftMemory, 2 * N);
    fftTables->allocate();
    // Build the tables now, so no transform on the analyser thread sets them up.
    fftTableSize = TERLON4::prepareTables (2 * N, fftTables->getWorkArea(), fftTables->getSineTable());

    if (binLogFrequencies.getNumSamples() != N / 2 || frequencyTable.sampleRate != sampleRate)
    {
        binLogFrequencies.setSize (1, N / 2);
        auto* lnF = binLogFrequencies.getWritePointer (0);
        const float half = (float) (N / 2);

        // Index k stands for bin k + 1, which avoids the logarithm of zero. With N = 4096 at 48000
        // Hz, k = 0 gives ln 11.72 and k = 2047 gives ln 24000.
        for (int k = 0; k < N / 2; ++k)
            lnF[k] = std::log ((float) (k + 1) / half * (float) sampleRate * 0.5f);

        frequencyTable = { sampleRate, fftOrder };
    }
}

SpectrumAnalyzerFFT::~SpectrumAnalyzerFFT()
{
    fftTables->release();
}

void SpectrumAnalyzerFFT::reset()
{
    const juce::ScopedLock sl (lock);

    if (! history.hasBeenCleared())
        history.clear();
}

bool SpectrumAnalyzerFFT::analyse (juce::AudioBuffer<float>& input)
{
    if (input.getNumChannels() != history.getNumChannels())
        return false;

    const int N = fftSize;
    const int a = input.getNumSamples();

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        if (a <= N)
        {
            // Silence shifted into silence changes nothing. This test must precede
            // getWritePointer, which drops the history's cleared flag.
            if (input.hasBeenCleared() && history.hasBeenCleared())
                continue;

            auto* h = history.getWritePointer (ch);

            // The ranges overlap when a < N / 2, hence memmove. With N = 4096 and a = 512, 3584
            // samples move to the front and the new ones fill the last 512.
            if (a < N)
                std::memmove (h, h + a, sizeof (float) * (size_t) (N - a));

            if (input.hasBeenCleared())
                juce::FloatVectorOperations::clear (h + N - a, a);
            else
                juce::FloatVectorOperations::copy (h + N - a, input.getReadPointer (ch), a);
        }
        else if (input.hasBeenCleared())
        {
            history.clear (ch, 0, N);
        }
        else
        {
            history.copyFrom (ch, 0, input, ch, 0, N);
        }
    }

    for (int ch = 0; ch < work.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (work.getWritePointer (ch), history.getReadPointer (ch), windowTable.getReadPointer (0), N);

    const float blockSeconds = (float) a / (float) sampleRate;
    // Speeds act as decibels per second, whatever the block length: 60 over 0.1 s is 6 dB, a
    // factor of about 1.995 up or 0.501 down.
    const float up = attackOn ? std::pow (10.0f, blockSeconds * attackSpeed / 20.0f) : 0.0f;
    const float down = releaseOn ? 1.0f / std::pow (10.0f, blockSeconds * releaseSpeed / 20.0f) : 0.0f;
    // A sine of amplitude A centred on a bin below N / 2 sums to A * N / 2, so 2 / N restores A.
    const float scale = 2.0f / (float) N * window->getAmplitudeCorrection();

    const int channels = work.getNumChannels();

    for (int ch = 0; ch < channels; ch += 2)
        transformPair (ch, ch + 1 < channels ? ch + 1 : -1, up, down, scale);

    magnitudes.setNotClear();
    return true;
}

void SpectrumAnalyzerFFT::transformPair (int first, int second, float up, float down, float scale)
{
    const int N = fftSize;
    const int half = N / 2;
    float* z = spectrum.getWritePointer (0);
    const float* x = work.getReadPointer (first);
    const float* y = second >= 0 ? work.getReadPointer (second) : nullptr;

    for (int n = 0; n < N; ++n)
    {
        z[2 * n] = x[n];
        z[2 * n + 1] = y != nullptr ? y[n] : 0.0f;
    }

    TERLON4::cftfsub (2 * N, z, fftTables->getWorkArea(), fftTableSize, fftTables->getSineTable());

    const auto applySpeeds = [&] (float m, float p)
    {
        if (! attackOrReleaseOn)
            return m;

        // Here p is the bin's previous result. A drop from 1.0 to 0.1 with down = 0.5 yields 0.5,
        // 0.25, 0.125, then 0.1.
        if (m <= p)
            return releaseOn ? std::max (m, p * down) : m;

        // Multiplying cannot lift a level off zero, since 0 * up stays 0; the floor gives the rise
        // a starting point.
        return attackOn ? std::max (std::min (m, p * up), magnitudeFloor) : m;
    };

    float* mx = magnitudes.getWritePointer (first);
    float* my = y != nullptr ? magnitudes.getWritePointer (second) : nullptr;

    // Magnitude index k is bin k + 1. With Z the transform of x + iy:
    // X[k] = (Z[k] + conj Z[N-k]) / 2, Y[k] = (Z[k] - conj Z[N-k]) / 2i.
    for (int k = 0; k < half; ++k)
    {
        const int bin = k + 1;
        const float re = z[2 * bin], im = z[2 * bin + 1];

        if (my == nullptr)
        {
            mx[k] = applySpeeds (std::sqrt (re * re + im * im) * scale, mx[k]);
            continue;
        }

        // Bin N / 2 is its own mirror and both real inputs have real values there, so re belongs
        // to x and im to y.
        if (bin == half)
        {
            mx[k] = applySpeeds (std::abs (re) * scale, mx[k]);
            my[k] = applySpeeds (std::abs (im) * scale, my[k]);
            continue;
        }

        const float reM = z[2 * (N - bin)], imM = z[2 * (N - bin) + 1];
        // For example, Z[k] = 3 + i and Z[N-k] = 1 + i give X = 2 and Y = 1 - i.
        const float xr = (re + reM) * 0.5f, xi = (im - imM) * 0.5f;
        const float yr = (im + imM) * 0.5f, yi = (reM - re) * 0.5f;
        mx[k] = applySpeeds (std::sqrt (xr * xr + xi * xi) * scale, mx[k]);
        my[k] = applySpeeds (std::sqrt (yr * yr + yi * yi) * scale, my[k]);
    }
}
} // namespace VxLib
