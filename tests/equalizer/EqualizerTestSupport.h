#pragma once

#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"
#include "support/TestHelpers.h"

#include <functional>
#include <vector>

namespace plakoris::test
{
/** Renders `numSamples` of numChannels channels through the processor offline, in blocks of
    the given sizes (cycled), holding the callback lock around each block as the host does.
    The input is signal (channel, sample index). Returns the output. */
juce::AudioBuffer<float> renderThrough (VxLib::EqualizerPlugin& processor, int numChannels, int numSamples,
                                        const std::vector<int>& blockSizes,
                                        const std::function<float (int channel, juce::int64 sample)>& signal,
                                        juce::int64 startSample = 0);

/** A sine of amplitude 1 at hz. */
std::function<float (int, juce::int64)> sine (double hz, double sampleRate);

/** RMS of a channel over [start, start + length). */
double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length);

/** The equalizer with every band cleared (no filters), prepared at the rate, block size and
    oversampling factor. */
void prepareWithoutFilters (VxLib::EqualizerPlugin& processor, double sampleRate, int maxBlockSize, int oversamplingFactor = 1);
} // namespace plakoris::test
