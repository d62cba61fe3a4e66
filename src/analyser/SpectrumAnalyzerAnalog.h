#pragma once

#include "analyser/SpectrumAnalyzerAbstract.h"
#include "dsp/oversampling/AudioBufferBackup.h"
#include "filters/core/Filter.h"

#include <memory>
#include <vector>

namespace VxLib
{
/** The analyser of "AnalzerMode" 2, after an analogue filter-bank analyser: Butterworth
    band-pass filters spaced in fractions of an octave from 13.75 Hz up, and a final
    high-pass band up to the Nyquist frequency. Each band reports the peak of its filtered
    block (with attack and release) and, with RMS on, a running mean-square power.

    Threads as SpectrumAnalyzerAbstract: built on the message or the builder thread, analyse
    and reset run under the analyser lock. The bands and their filters are made at construction; the
    scratch buffer reserves 16384 samples, so only a longer block allocates.
*/
class SpectrumAnalyzerAnalog : public SpectrumAnalyzerAbstract
{
public:
    /** One band: its filter (none when the settings allow none) and its edges and centre
        as natural logs of Hz. */
    struct Band
    {
        std::unique_ptr<Dsp::Filter> filter;
        double lnLower = 0.0, lnUpper = 0.0, lnCentre = 0.0;
    };

    SpectrumAnalyzerAnalog (SpectrumAnalyzerConfiguration& configuration, const DisplayTransformer& transformer, double sampleRate);
    ~SpectrumAnalyzerAnalog() override;

    int getBlockSize() const override { return 1; }
    bool hasLinearFrequencyBins() const override { return false; }
    void reset() override;

    const std::vector<Band>& getBands() const noexcept { return bands; }

    /** The band layout for a sample rate, bands per octave and band width (1/n octave,
        below 1 for the band spacing), without filters. */
    static std::vector<Band> layoutBands (double sampleRate, int bandsPerOctave, int bandWidth);

protected:
    bool analyse (juce::AudioBuffer<float>& input) override;

private:
    AudioBufferBackup<float> scratch;
    std::vector<Band> bands;
};
} // namespace VxLib
