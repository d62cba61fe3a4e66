/*
 * Keeps flat, row-by-row copies of routing gains and click settings for a voice. Storage only ever
 * grows, in assign and reserve; copyFrom works within what is there and narrows the matrix if it
 * must. A target therefore has to be reserved large enough before copyFrom is used on it.
 */
#include "engine/voices/VoiceRoutingMatrix.h"

#include <cmath>

namespace VxLib
{
void VoiceRoutingMatrix::assign (const ChannelMixerArray<float>& source)
{
    const int rows = juce::jlimit (0, ChannelMixerArray<float>::maxChannels, source.getNumInputs());
    const int columns = juce::jlimit (0, ChannelMixerArray<float>::maxChannels, source.getNumOutputs());

    reserve (rows, columns);
    numRows = rows;
    numColumns = columns;
    defaultGain = source.defaultGain;

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            gains[(size_t) (r * columns + c)] = source.getGain (r, c);
}

void VoiceRoutingMatrix::reserve (int rows, int columns)
{
    const auto cells = (size_t) juce::jmax (0, rows) * (size_t) juce::jmax (0, columns);

    if (gains.size() < cells)
        gains.resize (cells);
}

bool VoiceRoutingMatrix::copyFrom (const VoiceRoutingMatrix& other, int maxRows) noexcept
{
    if (&other == this)
        return true;

    const int rows = juce::jlimit (0, other.numRows, maxRows);
    int columns = other.numColumns;

    // Columns are cut for all rows alike: 2 rows of 6 columns into 8 cells keep 4 columns each.
    // The cut cells then read as the default gain.
    if (rows > 0 && (size_t) rows * (size_t) columns > gains.size())
        columns = (int) (gains.size() / (size_t) rows);

    numRows = rows;
    numColumns = columns;
    defaultGain = other.defaultGain;

    // The two strides differ once columns were cut, so the cells cannot be copied as one block.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            gains[(size_t) (r * columns + c)] = other.gains[(size_t) (r * other.numColumns + c)];

    // Reports lost columns only; rows dropped through maxRows still give true.
    return columns == other.numColumns;
}

bool VoiceRoutingMatrix::rowReachesAnyOutput (int row, int numOutputs) const noexcept
{
    // Outputs beyond the stored columns count with the default gain, so a positive default is
    // enough to reach them.
    for (int c = 0; c < numOutputs; ++c)
        if (getGain (row, c) > 0.0f)
            return true;

    return false;
}

//==============================================================================
void VoiceClickTrack::assign (const MetroNomeInfo& info)
{
    on = info.on;
    bpm = info.bpm;
    volume = info.volume;
    volumeIsMinusInfinity = info.volumeIsMinusInfinity;
    bar = info.bar;
    beat = info.beat;
    offset = info.offset;
    lowPassFrequency = info.lowPassFrequency;
    mixConfig.assign (info.mixConfig);
}

bool VoiceClickTrack::hasValidGrid() const noexcept
{
    // Says nothing about whether the click is on. The finite checks reject NaN and infinity; a
    // negative offset is accepted.
    return std::isfinite (bpm) && bpm > 0.0 && beat > 0 && bar >= 1 && std::isfinite (offset);
}

float VoiceClickTrack::getGain() const noexcept
{
    // The flag overrides volume. Otherwise 0 gives 1.0 and -20 gives 0.1.
    return volumeIsMinusInfinity ? 0.0f : (float) std::pow (10.0, volume / 20.0);
}
} // namespace VxLib
