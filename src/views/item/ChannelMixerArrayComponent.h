#pragma once

#include "model/ChannelMixerArray.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Edits a routing matrix: a grid with one column per input channel and one row per output
    channel, each cell showing the gain from that input to that output. The cell under the
    mouse is highlighted; a press on a cell opens a menu of the allowed values, and choosing
    a value the cell does not have yet writes it into the matrix and sends a change message.

    The component edits its own copy of a matrix: the owner puts one in with setMatrix() and
    reads it back with getMatrix() after a change message.

    Threads: message thread only.
*/
template <typename GainType>
class ChannelMixerArrayComponent : public juce::Component,
                                   public juce::ChangeBroadcaster
{
public:
    /** A value a cell can be given, or a display text for a particular value. */
    struct ValueText
    {
        juce::String text;
        GainType value;
    };

    /** A grid cell; (-1, -1) is none. */
    struct Cell
    {
        int input = -1;
        int output = -1;

        bool isValid() const noexcept { return input >= 0 && output >= 0; }
        bool operator== (const Cell& other) const noexcept { return input == other.input && output == other.output; }
        bool operator!= (const Cell& other) const noexcept { return ! operator== (other); }
    };

    static constexpr int defaultHeaderSize = 25;
    static constexpr const char* defaultInputCaption = "Input";
    static constexpr const char* defaultOutputCaption = "Output";

    ChannelMixerArrayComponent (int numInputs, int numOutputs);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Takes a copy of the matrix; the grid grows (never shrinks) to show all of its cells. */
    void setMatrix (const ChannelMixerArray<GainType>& newMatrix);

    /** Takes a copy of the matrix and sizes the grid for it anew: the inputs and outputs
        asked for at construction, or more where the matrix has more. */
    void showMatrix (const ChannelMixerArray<GainType>& newMatrix);
    const ChannelMixerArray<GainType>& getMatrix() const noexcept { return matrix; }

    void setValueOptions (const juce::Array<ValueText>& options) { valueOptions = options; }
    void setValueLabels (const juce::Array<ValueText>& labels) { valueLabels = labels; repaint(); }
    void setValueOffset (GainType offset) { valueOffset = offset; repaint(); }

    int getNumColumns() const noexcept { return numColumns; }
    int getNumRows() const noexcept { return numRows; }
    Cell getHoveredCell() const noexcept { return hovered; }

    /** The cell at a position in this component, or none outside the grid. */
    Cell getCellAt (juce::Point<int> position) const noexcept;

    /** Where a cell of the grid is drawn. */
    juce::Rectangle<int> getCellBounds (Cell cell) const noexcept;

    /** The text a cell shows: a label for its value, else the value plus the offset. */
    juce::String getCellText (Cell cell) const;

    /** The menu a press on a cell opens: one item per value option, ids from 1. */
    juce::PopupMenu createValueMenu() const;

    /** Applies an item chosen from the value menu of a cell: writes the option's value when
        the cell has another one, repaints and sends a change message. 0 (the menu dismissed)
        or an unknown id changes nothing. */
    void applyMenuChoice (Cell cell, int itemId);

private:
    void updateHoveredCell (const juce::MouseEvent&);
    int gridWidth() const noexcept { return getWidth() - headerSize; }
    int gridHeight() const noexcept { return getHeight() - headerSize; }

    int numInputs;
    int numOutputs;
    int numColumns;
    int numRows;
    int headerSize = defaultHeaderSize;
    juce::String inputCaption { defaultInputCaption };
    juce::String outputCaption { defaultOutputCaption };
    juce::Array<ValueText> valueOptions;
    juce::Array<ValueText> valueLabels;
    GainType valueOffset = (GainType) 0;
    juce::Colour lineColour { 0xffffffff };
    ChannelMixerArray<GainType> matrix { 0 };
    Cell hovered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelMixerArrayComponent)
};

extern template class ChannelMixerArrayComponent<float>;
} // namespace VxLib
