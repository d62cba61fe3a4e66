#pragma once

#include "analyser/SpectrumAnalyzerAbstract.h"
#include "dsp/analysis/AudioWindow.h"
#include "dsp/convolution/ConvolutionFft.h"

namespace VxLib
{
/** The analyser of "AnalzerMode" 1: a sliding history of the last N samples per channel,
    windowed and transformed every block with the convolution engine's FFT (two real
    channels per complex transform), one linear magnitude per FFT bin 1 .. N/2 with the
    attack and release speeds applied. Everything after the magnitudes is the shared
    process of SpectrumAnalyzerAbstract.

    Threads as SpectrumAnalyzerAbstract: built on the message or the builder thread, analyse
    and reset run under the analyser lock. Every buffer and table is made at construction; a block
    allocates nothing here.
*/
class SpectrumAnalyzerFFT : public SpectrumAnalyzerAbstract
{
public:
    SpectrumAnalyzerFFT (SpectrumAnalyzerConfiguration& configuration, const DisplayTransformer& transformer, double sampleRate);
    ~SpectrumAnalyzerFFT() override;

    int getBlockSize() const override { return fftSize; }
    bool hasLinearFrequencyBins() const override { return true; }
    void reset() override;

    const AudioWindow& getWindow() const noexcept { return *window; }

protected:
    bool analyse (juce::AudioBuffer<float>& input) override;

private:
    void transformPair (int firstChannel, int secondChannel, float up, float down, float scale);

    const AudioWindow* window;
    int fftOrder;
    int fftSize;
    juce::AudioBuffer<float> history, work, windowTable, spectrum;
    std::unique_ptr<TERLON4::MemoryManager> fftMemory;
    std::unique_ptr<TERLON4::FftTables> fftTables;
    int fftTableSize = 0;

    /** The sample rate and order binLogFrequencies was built for. */
    struct LogFrequencyTableFFT
    {
        double sampleRate = -1.0;
        int order = 0;
    } frequencyTable;
};
} // namespace VxLib
