/*
 * Drives a real equalizer offline for the tests: it is prepared without filters, fed a computed
 * signal block by block, and the collected output can be measured as an RMS level. Signals are
 * functions of channel and absolute sample index, so they run on across block boundaries and
 * across separate renders. A processor must be prepared for the longest block before it is
 * rendered.
 */
#include "EqualizerTestSupport.h"

#include "support/ProgramHome.h"

#include <cmath>

namespace plakoris::test
{
namespace
{
// Every equalizer of this program writes its settings and factory presets below a
// temporary HOME, never into the real one.
[[maybe_unused]] const bool homeMade = (programTestHome(), true);
} // namespace

juce::AudioBuffer<float> renderThrough (VxLib::EqualizerPlugin& processor, int numChannels, int numSamples,
                                        const std::vector<int>& blockSizes,
                                        const std::function<float (int, juce::int64)>& signal, juce::int64 startSample)
{
    juce::AudioBuffer<float> output (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, *std::max_element (blockSizes.begin(), blockSizes.end()));
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int done = 0; done < numSamples;)
    {
        // The block lengths repeat in turn and the last is cut to fit: 1000 samples in blocks of
        // 512 give 512 and 488.
        const auto length = juce::jmin (blockSizes[next++ % blockSizes.size()], numSamples - done);
        // The view shares the memory of block, so changing lengths need no new sample storage.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, length);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                view.setSample (c, i, signal (c, startSample + done + i));

        {
            // The lock is held as a host would hold it during a callback.
            const juce::ScopedLock sl (processor.getCallbackLock());
            processor.processBlock (view, midi);
        }

        for (int c = 0; c < numChannels; ++c)
            output.copyFrom (c, done, view, c, 0, length);

        done += length;
    }

    return output;
}

std::function<float (int, juce::int64)> sine (double hz, double sampleRate)
{
    return [hz, sampleRate] (int, juce::int64 i)
    {
        return (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / sampleRate);
    };
}

double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;

    for (int i = start; i < start + length; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);

    return std::sqrt (sum / length);
}

void prepareWithoutFilters (VxLib::EqualizerPlugin& processor, double sampleRate, int maxBlockSize, int oversamplingFactor)
{
    // The factor must be set before prepareToPlay, which sizes the processing for it.
    processor.clearBands();
    processor.getOversamplingConfiguration().factor = oversamplingFactor;
    processor.prepareToPlay (sampleRate, maxBlockSize);
}
} // namespace plakoris::test
