/*
 * Maps a strip of captions plus a grid of cells to pixels and back, and turns mouse presses into
 * matrix edits. Mouse events go through updateHoveredCell(), which keeps the current cell in
 * hovered. A press opens the value menu for that cell, and the result comes back later through
 * applyMenuChoice(), which changes the matrix and notifies the owner. Painting reads the same
 * matrix, hovered cell and cell bounds, so each change of these asks for a repaint.
 */
#include "views/item/ChannelMixerArrayComponent.h"

namespace VxLib
{
template <typename GainType>
ChannelMixerArrayComponent<GainType>::ChannelMixerArrayComponent (int inputs, int outputs)
    : numInputs (inputs),
      numOutputs (outputs),
      numColumns (juce::jmax (inputs, 0)),
      numRows (juce::jmax (outputs, 0))
{
}

template <typename GainType>
typename ChannelMixerArrayComponent<GainType>::Cell
ChannelMixerArrayComponent<GainType>::getCellAt (juce::Point<int> position) const noexcept
{
    const int w = gridWidth();
    const int h = gridHeight();
    const int x = position.x - headerSize;
    const int y = position.y - headerSize;

    // The comparison with 0 leaves out the header strips and also the first pixel line of the
    // grid.
    if (w <= 0 || h <= 0 || x <= 0 || y <= 0)
        return {};

    // The product is formed in 64 bits so that a large position cannot overflow. With a width of
    // 225 and two columns, w is 200: position 125 gives 100 * 2 / 200 = column 1, while position
    // 225 gives column 2, which the check below rejects.
    const int column = (int) ((juce::int64) x * numColumns / w);
    const int row = (int) ((juce::int64) y * numRows / h);

    if (column < 0 || column >= numColumns || row < 0 || row >= numRows)
        return {};

    return { column, row };
}

template <typename GainType>
juce::Rectangle<int> ChannelMixerArrayComponent<GainType>::getCellBounds (Cell cell) const noexcept
{
    if (numColumns <= 0 || numRows <= 0)
        return {};

    const int w = gridWidth();
    const int h = gridHeight();
    // Both edges are computed from the full width, so the rounding is spread and neighbours meet
    // without gaps. Three columns over 100 pixels start at 0, 33 and 66 and are 33, 33 and 34
    // wide.
    const int left = w * cell.input / numColumns;
    const int top = h * cell.output / numRows;
    return { headerSize + left, headerSize + top,
             w * (cell.input + 1) / numColumns - left, h * (cell.output + 1) / numRows - top };
}

template <typename GainType>
void ChannelMixerArrayComponent<GainType>::updateHoveredCell (const juce::MouseEvent& e)
{
    const auto cell = getCellAt (e.getPosition());

    // Mouse moves arrive far more often than the cell changes, so moving within a cell costs no
    // repaint.
    if (cell != hovered)
    {
        hovered = cell;
        repaint();
    }
}

template <typename GainType>
void ChannelMixerArrayComponent<GainType>::mouseMove (const juce::MouseEvent& e)
{
    updateHoveredCell (e);
}

template <typename GainType>
void ChannelMixerArrayComponent<GainType>::mouseEnter (const juce::MouseEvent& e)
{
    updateHoveredCell (e);
}

template <typename GainType>
void ChannelMixerArrayComponent<GainType>::mouseExit (const juce::MouseEvent& e)
{
    // A position outside the grid yields the invalid cell, which removes the highlight.
    updateHoveredCell (e);
}

template <typename GainType>
juce::PopupMenu ChannelMixerArrayComponent<GainType>::createValueMenu() const
{
    juce::PopupMenu menu;

    // Ids start at 1 because the menu reports 0 when it is dismissed; applyMenuChoice() subtracts
    // the 1 again.
    for (int i = 0; i < valueOptions.size(); ++i)
        menu.addItem (i + 1, valueOptions.getReference (i).text, true, false);

    return menu;
}

template <typename GainType>
void ChannelMixerArrayComponent<GainType>::mouseDown (const juce::MouseEvent& e)
{
    // Looks the cell up afresh, so the press does not depend on an earlier move event.
    updateHoveredCell (e);
    const auto cell = hovered;

    if (! cell.isValid() || valueOptions.isEmpty())
        return;

    // The cell is kept from the press: the mouse may hover elsewhere while the menu is open.
    juce::Component::SafePointer<ChannelMixerArrayComponent> safeThis (this);
    createValueMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safeThis, cell] (int result)
    {
        // The menu outlives this call, and the component may be deleted before an item is chosen.
        if (safeThis != nullptr)
            safeThis->applyMenuChoice (cell, result);
    });
}

template <typename GainType>
void ChannelMixerArrayComponent<GainType>::applyMenuChoice (Cell cell, int itemId)
{
    // The id is checked against the options as they are now, since setValueOptions() may have
    // replaced them while the menu was open.
    if (! cell.isValid() || itemId < 1 || itemId > valueOptions.size())
        return;

    const auto value = valueOptions.getReference (itemId - 1).value;

    // Written as a plain comparison so that a NaN on either side counts as a change.
    if (! (value == matrix.getGain (cell.input, cell.output)))
    {
        matrix.setGain (cell.input, cell.output, value);
        repaint();
        sendChangeMessage();
    }
}

template <typename GainType>
void ChannelMixerArrayComponent<GainType>::setMatrix (const ChannelMixerArray<GainType>& newMatrix)
{
    matrix = newMatrix;
    numColumns = juce::jmax (numColumns, matrix.getNumInputs());
    numRows = juce::jmax (numRows, matrix.getNumOutputs());
    repaint();
}

template <typename GainType>
void ChannelMixerArrayComponent<GainType>::showMatrix (const ChannelMixerArray<GainType>& newMatrix)
{
    // Resetting the counts first lets the grid shrink: after a matrix with 4 inputs, a 2-input one
    // in a component built for 2 gives 2 columns again, where setMatrix() alone would keep 4.
    numColumns = juce::jmax (numInputs, 0);
    numRows = juce::jmax (numOutputs, 0);
    setMatrix (newMatrix);
}

template <typename GainType>
juce::String ChannelMixerArrayComponent<GainType>::getCellText (Cell cell) const
{
    const auto value = matrix.getGain (cell.input, cell.output);

    // Labels are matched exactly against the stored gain, before the offset is added; the first
    // match wins.
    for (const auto& label : valueLabels)
        if (label.value == value)
            return label.text;

    return juce::String (value + valueOffset);
}

template <typename GainType>
void ChannelMixerArrayComponent<GainType>::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const auto captionHeight = (float) headerSize * 0.6f;

    g.setColour (lineColour);
    g.setFont (captionHeight);
    g.drawFittedText (inputCaption, headerSize, 0, width - headerSize, headerSize,
                      juce::Justification::centred, 1, 0.7f);

    // Laid out along the bottom edge, then turned a quarter anticlockwise about the
    // bottom-left corner so that it reads upwards in the left column.
    juce::GlyphArrangement outputText;
    outputText.addFittedText (juce::Font (captionHeight), outputCaption, 0.0f, (float) height,
                              (float) (height - headerSize), (float) headerSize, juce::Justification::centred, 1);
    outputText.draw (g, juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 0.0f, (float) height));

    if (numColumns <= 0 || numRows <= 0)
        return;

    for (int i = 0; i < numColumns; ++i)
    {
        for (int j = 0; j < numRows; ++j)
        {
            const Cell cell { i, j };
            const auto bounds = getCellBounds (cell);

            // Filled first, so that the outline and text stay on top of the highlight.
            if (cell == hovered)
            {
                g.setColour (juce::Colour (0xff87cefa));
                g.fillRect (bounds);
            }

            g.setColour (lineColour);
            g.drawRect (bounds, 1);
            g.setFont ((float) bounds.getHeight() * 0.8f);
            g.drawFittedText (getCellText (cell), bounds, juce::Justification::centred, 1);
        }
    }
}

// The member bodies live here, so another gain type needs its own instantiation beside this one
// and an extern declaration in the header.
template class ChannelMixerArrayComponent<float>;
} // namespace VxLib
