#pragma once

#include "model/ChannelMixerArray.h"
#include "model/MetroNomeInfo.h"

#include <vector>

namespace VxLib
{
/** A voice's copy of a routing matrix: the gain from each source channel (row) to each
    output channel (column), held flat so that the audio thread can read it, and copy one
    into another of enough capacity, without allocating. A cell outside the stored rows
    and columns reads as the default gain, as in ChannelMixerArray.

    Threads: owned by its voice and guarded like it (pool lock). assign allocates (message
    thread); getGain and copyFrom into a reserved matrix are real-time safe.
*/
class VoiceRoutingMatrix
{
public:
    VoiceRoutingMatrix() = default;
    explicit VoiceRoutingMatrix (const ChannelMixerArray<float>& source) { assign (source); }

    /** Takes every row of the matrix; reuses the storage when it is large enough. */
    void assign (const ChannelMixerArray<float>& source);

    /** Makes room for rows x columns cells. */
    void reserve (int rows, int columns);

    /** Copies at most `maxRows` rows of another matrix, and as many columns as the
        reserved storage holds, without allocating. Returns false when columns had to be
        left out. Real-time safe. */
    bool copyFrom (const VoiceRoutingMatrix& other, int maxRows) noexcept;

    float getGain (int row, int column) const noexcept
    {
        if (juce::isPositiveAndBelow (row, numRows) && juce::isPositiveAndBelow (column, numColumns))
            return gains[(size_t) (row * numColumns + column)];

        return defaultGain;
    }

    /** Whether any gain from the row to the first `numOutputs` outputs is above 0. */
    bool rowReachesAnyOutput (int row, int numOutputs) const noexcept;

    int getNumRows() const noexcept { return numRows; }
    int getNumColumns() const noexcept { return numColumns; }
    float getDefaultGain() const noexcept { return defaultGain; }

private:
    int numRows = 0;
    int numColumns = 0;
    float defaultGain = 0.0f;
    std::vector<float> gains;
};

/** A voice's copy of an item's click-track settings (see MetroNomeInfo), held so that the
    audio thread can read it without allocation. Guarded like its voice (pool lock). */
struct VoiceClickTrack
{
    VoiceClickTrack() = default;
    explicit VoiceClickTrack (const MetroNomeInfo& info) { assign (info); }

    /** Takes every setting; allocates for the routing (message thread). */
    void assign (const MetroNomeInfo& info);

    /** Whether the settings describe a click grid: finite positive tempo and note value,
        at least one click per bar. */
    bool hasValidGrid() const noexcept;

    /** Gain of a bar's first click: 10^(volume / 20), 0 when silent. */
    float getGain() const noexcept;

    bool on = false;
    double bpm = 120.0;
    double volume = 0.0;
    bool volumeIsMinusInfinity = false;
    int bar = 4;
    int beat = 4;
    double offset = 0.0;
    double lowPassFrequency = 1.0;
    VoiceRoutingMatrix mixConfig;
};
} // namespace VxLib
