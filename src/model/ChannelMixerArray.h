#pragma once

#include "foundation/RestoreableObject.h"

namespace VxLib
{
/** A matrix of gains from input channels (rows) to output channels (columns).

    Rows may differ in length; a cell that does not exist reads as defaultGain. Both
    dimensions are limited to maxChannels: a file or a damaged channel count can never
    make a matrix allocate more than maxChannels x maxChannels cells.

    Not locked by itself: guarded by whatever guards its owner (the key mapping's lock
    for mapped items, the voice-list lock for voices). getGain() and the size queries
    allocate nothing and are audio-thread safe; setGain(), copies and restore allocate.
*/
template <typename GainType>
class ChannelMixerArray : public RestoreableObject
{
public:
    static constexpr int maxChannels = 256;

    /** One input routed with unity gain to outputs 0 and 1. */
    ChannelMixerArray();

    /** Unity gain from input i to output i for i < numChannels; no rows when numChannels <= 0. */
    explicit ChannelMixerArray (int numChannels);

    ChannelMixerArray (const ChannelMixerArray&) = default;
    ChannelMixerArray& operator= (const ChannelMixerArray&) = default;
    ~ChannelMixerArray() override = default;

    /** Lengthens the matrix with empty rows and defaultGain cells as needed, then sets
        the cell. A negative index, or one of maxChannels or more, changes nothing. */
    void setGain (int row, int column, GainType gain);

    /** The cell, or defaultGain when it does not exist. */
    GainType getGain (int row, int column) const noexcept;

    int getNumInputs() const noexcept { return rows.size(); }

    /** The length of the longest row. */
    int getNumOutputs() const noexcept;

    /** Same rows and cells, and the same defaultGain. */
    bool operator== (const ChannelMixerArray& other) const noexcept;
    bool operator!= (const ChannelMixerArray& other) const noexcept { return ! operator== (other); }

    /** One row's stored text: its gains joined by ";". */
    static juce::String rowToText (const juce::Array<GainType>& row);

    /** The inverse of rowToText: "" gives no cells, every ";" separates two cells, a
        token that is no finite number gives 0, gains are limited to +-maxGain and at
        most maxChannels cells are read. */
    static juce::Array<GainType> rowFromText (const juce::String& text);

    juce::Identifier getName() const override;

    /** Bound of restored gains: +60 dB, far beyond the 0 and 1 the editors set. */
    static constexpr GainType maxGain = (GainType) 1000;

    juce::Array<juce::Array<GainType>> rows;
    GainType defaultGain = (GainType) 0;

protected:
    void store() override;
    void restore() override;
};

extern template class ChannelMixerArray<float>;
} // namespace VxLib
