#include "model/ChannelMixerArray.h"

#include "model/ModelKeys.h"
#include "model/StoredValue.h"

#include <cmath>
#include <string>
#include <vector>

namespace VxLib
{
template <typename GainType>
ChannelMixerArray<GainType>::ChannelMixerArray()
{
    setGain (0, 0, (GainType) 1);
    setGain (0, 1, (GainType) 1);
}

template <typename GainType>
ChannelMixerArray<GainType>::ChannelMixerArray (int numChannels)
{
    for (int i = 0; i < juce::jmin (numChannels, maxChannels); ++i)
        setGain (i, i, (GainType) 1);
}

template <typename GainType>
void ChannelMixerArray<GainType>::setGain (int row, int column, GainType gain)
{
    if (! juce::isPositiveAndBelow (row, maxChannels) || ! juce::isPositiveAndBelow (column, maxChannels))
        return;

    while (rows.size() <= row)
        rows.add ({});

    auto& cells = rows.getReference (row);
    while (cells.size() <= column)
        cells.add (defaultGain);

    cells.set (column, gain);
}

template <typename GainType>
GainType ChannelMixerArray<GainType>::getGain (int row, int column) const noexcept
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return defaultGain;

    const auto& cells = rows.getReference (row);
    return juce::isPositiveAndBelow (column, cells.size()) ? cells.getUnchecked (column) : defaultGain;
}

template <typename GainType>
int ChannelMixerArray<GainType>::getNumOutputs() const noexcept
{
    int longest = 0;
    for (const auto& row : rows)
        longest = juce::jmax (longest, row.size());
    return longest;
}

template <typename GainType>
bool ChannelMixerArray<GainType>::operator== (const ChannelMixerArray& other) const noexcept
{
    return defaultGain == other.defaultGain && rows == other.rows;
}

namespace
{
/** The property name of row `index` ("0", "1", ...), made once per row number. */
const juce::Identifier& rowKey (int index)
{
    static const auto keys = []
    {
        std::vector<juce::Identifier> made;
        for (int i = 0; i < ChannelMixerArray<float>::maxChannels; ++i)
            made.emplace_back (juce::String (i));
        return made;
    }();

    return keys[(size_t) index];
}
} // namespace

template <typename GainType>
juce::String ChannelMixerArray<GainType>::rowToText (const juce::Array<GainType>& row)
{
    // Made in one buffer, then one string: every entry of a project stores its rows.
    std::string text;
    char number[32];

    // Negative zero would be written "-0" and read back as a zero of either sign: one text for both.
    for (int i = 0; i < row.size(); ++i)
    {
        const auto gain = row.getUnchecked (i);
        if (i > 0)
            text += ';';

        if (gain == GainType (0))
            text += '0';
        else
            text.append (number, StoredValue::writeNumberText ((double) gain, number));
    }

    return juce::String (text.data(), text.size());
}

template <typename GainType>
juce::Array<GainType> ChannelMixerArray<GainType>::rowFromText (const juce::String& text)
{
    juce::Array<GainType> row;
    if (text.isEmpty())
        return row;

    // Walks the text instead of splitting it, so an absurdly long row costs no more
    // than maxChannels cells.
    auto start = text.getCharPointer();
    while (row.size() < maxChannels)
    {
        auto end = start;
        while (! end.isEmpty() && *end != ';')
            ++end;

        const auto value = StoredValue::parseDouble (juce::String (start, end));
        const auto finite = std::isfinite (value) ? value : 0.0;
        // + 0 turns a negative zero into a positive one.
        row.add ((GainType) juce::jlimit (-(double) maxGain, (double) maxGain, finite) + GainType (0));

        if (end.isEmpty())
            break;
        start = end + 1;
    }
    return row;
}

template <typename GainType>
juce::Identifier ChannelMixerArray<GainType>::getName() const
{
    return ModelKeys::ChannelMixerArray;
}

template <typename GainType>
void ChannelMixerArray<GainType>::store()
{
    storeProperty (ModelKeys::sizeIns, rows.size());
    for (int i = 0; i < rows.size(); ++i)
        storeProperty (rowKey (i), rowToText (rows.getReference (i)));
}

template <typename GainType>
void ChannelMixerArray<GainType>::restore()
{
    rows.clearQuick();

    // A negative count gives no rows; a huge one would allocate a row per count.
    const auto numRows = juce::jlimit (0, maxChannels, StoredValue::getInt (*state, ModelKeys::sizeIns, 0));
    for (int i = 0; i < numRows; ++i)
        rows.add (rowFromText (StoredValue::getText (*state, rowKey (i), {})));
}

template class ChannelMixerArray<float>;
} // namespace VxLib
