/*
 * Splits each audio block into fractional-octave bands and reduces each band in view to one
 * magnitude, plus an optional mean-square power, per channel. layoutBands fixes the band edges,
 * the constructor gives each band its filter and sizes the result buffers, and analyse walks the
 * same list, so index k names the same band in bands, binLogFrequencies, magnitudes and rmsPowers.
 * Bands rise in frequency with the high-pass band last; the constructor and the loops in analyse
 * rely on that order. Filter histories, magnitudes and powers carry over between blocks.
 */
#include "analyser/SpectrumAnalyzerAnalog.h"

#include "analyser/AnalyzerLimits.h"
#include "filters/core/FilterDesign.h"
#include "filters/designs/Butterworth.h"

#include <cmath>

namespace VxLib
{
namespace
{
constexpr double ln2 = 0.6931471805599453;
constexpr double lnLowestCentre = 2.6210388241125804;  // ln 13.75 Hz
constexpr int maxOctaves = 20;
constexpr int reservedScratchSamples = 16384;

template <int Channels>
using BandPassFilter = Dsp::FilterDesign<Dsp::Butterworth::Design::BandPass<50>, Channels, Dsp::DirectFormII>;
template <int Channels>
using HighPassFilter = Dsp::FilterDesign<Dsp::Butterworth::Design::HighPass_new<50>, Channels, Dsp::DirectFormII>;

// The channel count is a template argument, so the run-time count can only choose between two
// compiled sizes: 6 channels get the 8-channel filter, 12 the 16-channel one.
template <template <int> class Design>
std::unique_ptr<Dsp::Filter> makeFilter (int numChannels)
{
    if (numChannels <= 8)
        return std::make_unique<Design<8>>();

    return std::make_unique<Design<16>>();
}

// Reads the filter's index cache, so buildParamIndexCache must have run first. An id with a
// negative position leaves p unchanged.
void setParameter (Dsp::Filter& filter, Dsp::Params& p, Dsp::ParamID id, double value)
{
    if (const int position = filter.paramIndex[(size_t) id]; position >= 0)
        p[position] = value;
}
} // namespace

// Band j of octave l is centred at 13.75 * 2^(l + j/b) Hz and reaches 1/(2w) octave to each side,
// so neighbours touch when w equals b. With b = w = 1 at 48000 Hz the last centre is 14080 Hz; the
// next band would span 19912 to 39824 Hz, past the 24000 Hz limit, so the high-pass band starts at
// 19912 Hz.
std::vector<SpectrumAnalyzerAnalog::Band> SpectrumAnalyzerAnalog::layoutBands (double sampleRate, int b, int bandWidth)
{
    std::vector<Band> result;
    const double lnNyquist = std::log (sampleRate * 0.5);
    const int w = bandWidth >= 1 ? bandWidth : b;
    double highPassFrom = 0.0;  // 1 Hz when there are no band-pass bands
    bool stopped = false;

    for (int l = 0; l < maxOctaves && b >= 1 && ! stopped; ++l)
    {
        for (int j = 0; j < b; ++j)
        {
            Band band;
            band.lnCentre = ((double) j / (double) b + (double) l) * ln2 + lnLowestCentre;
            band.lnLower = band.lnCentre - ln2 / (2.0 * w);
            band.lnUpper = band.lnCentre + ln2 / (2.0 * w);
            // Set before the fit test, so after a stop it holds the lower edge of the rejected
            // band and the high-pass band joins on there.
            highPassFrom = band.lnLower;

            if (! (band.lnLower <= lnNyquist && band.lnUpper < lnNyquist))
            {
                stopped = true;
                break;
            }

            result.push_back (std::move (band));
        }
    }

    if (! stopped && b >= 1)
        highPassFrom = (double) maxOctaves * ln2 + lnLowestCentre - ln2 / (2.0 * w);

    Band highPass;
    highPass.lnLower = highPassFrom;
    highPass.lnUpper = highPass.lnCentre = lnNyquist;
    result.push_back (std::move (highPass));
    return result;
}

SpectrumAnalyzerAnalog::SpectrumAnalyzerAnalog (SpectrumAnalyzerConfiguration& configuration, const DisplayTransformer& transformer,
                                                double rate)
    : SpectrumAnalyzerAbstract (configuration, transformer, rate)
{
    const int b = AnalyzerLimits::bandsPerOctave (configuration.getBandsPerOctave());
    const int w = AnalyzerLimits::bandWidth (configuration.getBandWidth());
    const int order = AnalyzerLimits::steepness (configuration.getFilterSteepness());

    bands = layoutBands (sampleRate, b, w);

    for (size_t i = 0; i < bands.size(); ++i)
    {
        auto& band = bands[i];
        const bool isHighPass = i + 1 == bands.size();
        band.filter = isHighPass ? makeFilter<HighPassFilter> (numInputChannels) : makeFilter<BandPassFilter> (numInputChannels);
        band.filter->buildParamIndexCache();

        const double lower = std::exp (band.lnLower), upper = std::exp (band.lnUpper);
        Dsp::Params p;
        setParameter (*band.filter, p, Dsp::idSampleRate, sampleRate);
        setParameter (*band.filter, p, Dsp::idOrder, order);
        // The arithmetic mean goes with a width in Hz: edges of 12.25 and 15.43 Hz give 13.84 and
        // 3.18, and the centre plus or minus half the width gives the edges back.
        setParameter (*band.filter, p, Dsp::idFrequency, isHighPass ? lower : (lower + upper) * 0.5);

        if (! isHighPass)
            setParameter (*band.filter, p, Dsp::idBandwidthHz, upper - lower);

        band.filter->reset();
        band.filter->setParams (p);
    }

    const int numBands = (int) bands.size();
    prepareBinBuffers (numBands, true);

    binLogFrequencies.setSize (1, numBands);

    for (int k = 0; k < numBands; ++k)
        binLogFrequencies.setSample (0, k, (float) bands[(size_t) k].lnCentre);

    scratch.reserve (numInputChannels, reservedScratchSamples);
}

SpectrumAnalyzerAnalog::~SpectrumAnalyzerAnalog()
{
    while (! bands.empty())
        bands.pop_back();
}

void SpectrumAnalyzerAnalog::reset()
{
    const juce::ScopedLock sl (lock);

    for (auto& band : bands)
        if (band.filter != nullptr)
            band.filter->reset();
}

bool SpectrumAnalyzerAnalog::analyse (juce::AudioBuffer<float>& input)
{
    const int a = input.getNumSamples();
    const int channels = juce::jmin (input.getNumChannels(), magnitudes.getNumChannels());
    const int numBands = juce::jmin ((int) bands.size(), magnitudes.getNumSamples());
    const bool withRms = rmsActive && rmsPowers.getNumChannels() >= channels && rmsPowers.getNumSamples() >= numBands;

    scratch.reserve (channels, juce::jmax (a, reservedScratchSamples));

    // Speeds in dB per second become one gain factor per block: 512 samples at 48000 Hz with
    // releaseSpeed 18 allow a fall of 0.192 dB, a factor of 0.978.
    const float blockSeconds = (float) a / (float) sampleRate;
    const float up = attackOn ? std::pow (10.0f, blockSeconds * attackSpeed / 20.0f) : 0.0f;
    const float down = releaseOn ? 1.0f / std::pow (10.0f, blockSeconds * releaseSpeed / 20.0f) : 0.0f;
    const double lnMin = displayTransformer.lnMinHz, lnMax = displayTransformer.lnMaxHz;
    const bool silent = input.hasBeenCleared();

    auto setBandSilent = [&] (int k)
    {
        for (int ch = 0; ch < channels; ++ch)
            magnitudes.setSample (ch, k, 0.0f);
    };

    // One index runs through three loops, so each band is written once: zero below the displayed
    // range, measured inside it, zero above. Bands outside the range do not run their filters.
    int k = 0;

    for (; k < numBands && bands[(size_t) k].lnUpper < lnMin; ++k)
        setBandSilent (k);

    for (; k < numBands; ++k)
    {
        auto& band = bands[(size_t) k];

        if (band.lnLower > lnMax || band.lnLower > (double) lnNyquist)
            break;

        if (band.filter == nullptr)
        {
            setBandSilent (k);
            continue;
        }

        // The filter works in place, so each band needs a fresh copy of the input; otherwise it
        // would filter the previous band's output.
        auto& buffer = scratch.getBuffer (channels, a);

        for (int ch = 0; ch < channels; ++ch)
        {
            if (silent)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), a);
            else
                juce::FloatVectorOperations::copy (buffer.getWritePointer (ch), input.getReadPointer (ch), a);
        }

        if (! silent)
            band.filter->process (a, channels, buffer.getArrayOfWritePointers());

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = buffer.getReadPointer (ch);
            float peak = silent || a == 0 ? 0.0f : juce::FloatVectorOperations::findMaximum (x, a);

            if (! silent && a > 0)
                peak = std::max (peak, -juce::FloatVectorOperations::findMinimum (x, a));

            const float p = magnitudes.getSample (ch, k);

            if (attackOrReleaseOn)
            {
                // Release lets the level fall no faster than p * down, and attack lets it rise no
                // faster than p * up. The floor gets a rise from 0 started, since 0 * up would
                // stay 0.
                if (peak <= p)
                    peak = releaseOn ? std::max (peak, p * down) : peak;
                else if (attackOn)
                    peak = std::max (std::min (peak, p * up), magnitudeFloor);
            }

            magnitudes.setSample (ch, k, peak);

            if (withRms)
            {
                float e = rmsPowers.getSample (ch, k);
                const float d = rmsDecayPerSample;

                for (int i = 0; i < a; ++i)
                {
                    const float x2 = silent ? 0.0f : x[i] * x[i];
                    // One-pole average of the squares: with d = 0.9, an x2 of 1 moves e from 0 to
                    // 0.1. In silence x2 is 0, so e shrinks by the factor d per sample.
                    e = x2 + d * (e - x2);
                }

                rmsPowers.setSample (ch, k, e);
            }
        }
    }

    for (; k < numBands; ++k)
        setBandSilent (k);

    magnitudes.setNotClear();
    return true;
}
} // namespace VxLib
