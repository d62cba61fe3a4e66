/*
 * Draws a key from its stored state, layer by layer: the box, then the texts and symbols, then the
 * marks, and the bars on top. The order matters, since later layers cover earlier ones. A disabled
 * key gets a plain box and no texts but shares the marks and bars. Nearly all text and symbol
 * sizes are fractions of the height, so keys and wide queue entries use the same code.
 */
#include "keyboard/Pk_keyb.h"

#include "gui/VXLookAndFeel.h"

namespace
{
constexpr int queueItemType = VxLib::Trigger::QueueItemTrigger;

void drawFitted (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h, juce::Justification j,
                 int lines, float minScale)
{
    g.drawFittedText (text, x, y, w, h, j, lines, minScale);
}
} // namespace

void Pk_keyb::paint (juce::Graphics& g)
{
    const int wi = getWidth(), hi = getHeight();
    const auto w = (float) wi, h = (float) hi;

    if (displayMode == disabledKey)
    {
        paintDisabled (g, w, h);
        // A disabled key still takes desktop files, so it has to show the drag mark too.
        paintMarks (g, w, h, false);
        paintBars (g, wi, hi);
        return;
    }

    bool dashedBorder = false;

    // Pressed goes before everything else: the box is plain red whether or not there is an item,
    // and it gets no dashed border.
    if (pressed)
    {
        g.setColour (juce::Colours::red);
        g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 6.0f);
    }
    else if (caption.isNotEmpty())
    {
        // The box shrinks evenly towards its centre. At width 104 and level 0.5, dx is 25, so the
        // box starts at 26 and is 52 wide; at level 0 a box of 2 pixels remains.
        const auto level = playState.envelopeLevel;
        const auto dx = (w - 4.0f) / 2.0f * (1.0f - level);
        const auto dy = (h - 4.0f) / 2.0f * (1.0f - level);
        VxLib::VXLookAndFeel::drawShinyButtonShape (g, 1.0f + dx, 1.0f + dy, w - 2.0f - 2.0f * dx, h - 2.0f - 2.0f * dy,
                                                    5.0f, itemColour, true, false, false, false, false, false);
        dashedBorder = playState.playPosition >= 0.0f;
    }
    else
    {
        VxLib::VXLookAndFeel::drawShinyButtonShape (g, 1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f,
                                                    unassignedInsideColour.getColour(), true, false, false, false,
                                                    false, false);
    }

    paintTexts (g, wi, hi);
    paintMarks (g, w, h, dashedBorder);
    paintBars (g, wi, hi);
}

void Pk_keyb::paintDisabled (juce::Graphics& g, float w, float h)
{
    // The line is centred on 1.5 and covers pixels 1 to 2; the fill starts at 2.5 and so leaves it
    // visible.
    g.setColour (disabledLineColour.getColour());
    g.drawRoundedRectangle (1.5f, 1.5f, w - 3.0f, h - 3.0f, 6.0f, 1.0f);
    g.setColour (disabledInsideColour.getColour());
    g.fillRoundedRectangle (2.5f, 2.5f, w - 5.0f, h - 5.0f, 6.0f);
}

void Pk_keyb::paintTexts (juce::Graphics& g, int w, int h)
{
    const auto hf = (float) h, wf = (float) w;
    const auto label = getLabel (displayMode, keyCode, trigger);
    const auto captionColour = getCaptionColour (itemColour);
    // The layout goes by the trigger's type, while the label's text goes by displayMode.
    const bool isQueueEntry = trigger.getType() == queueItemType;

    if (caption.isEmpty())
    {
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font ((hf - 6.0f) * 0.4f));
        // The area runs from 0.3 to 0.7 of the height, which centres the label on the key. A
        // minimum scale of 0 makes JUCE use its default.
        drawFitted (g, label, 3, (int) (0.3f * hf), w - 6, (int) (0.4f * hf), juce::Justification::centred, 1, 0.0f);
        return;
    }

    g.setColour (captionColour);
    g.setFont (juce::Font (0.3f * hf, juce::Font::bold));

    // An entry's number has a column of 15% of the width at the left; a key's name has a strip
    // along the top.
    if (isQueueEntry)
        g.drawText (label, 3, 3, (int) (0.15f * wf), h - 6, juce::Justification::centred, false);
    else
        g.drawText (label, 3, (int) (0.0333333f * hf), w - 6, (int) (0.3f * hf), juce::Justification::centred, false);

    const auto text = caption.substring (0, maxCaptionLength);

    // While active, the caption is cut to one line to make room below. On a key 100 high it ends
    // at 56, where the remaining time starts, and the bar follows at 80.
    if (isActive())
    {
        g.setFont (juce::Font (0.2f * hf));

        if (isQueueEntry)
            drawFitted (g, text, 3, 3, w - 6, (int) (0.5f * hf), juce::Justification::centred, 1, 0.9f);
        else
            drawFitted (g, text, 3, (int) (0.31f * hf), w - 6, (int) (0.25f * hf), juce::Justification::centred, 1, 0.9f);
    }
    else if (isQueueEntry)
    {
        g.setFont (juce::Font (0.3f * hf, nonSampleAction ? juce::Font::italic : juce::Font::plain));
        // Starts where the number's column ends, so the two do not overlap.
        drawFitted (g, text, (int) (0.15f * wf), 3, (int) (0.85f * wf) - 3, h - 6, juce::Justification::centredLeft, 3,
                    0.9f);
    }
    else if (nonSampleAction)
    {
        g.setFont (juce::Font (0.3f * hf, juce::Font::italic));
        drawFitted (g, text, 3, (int) (0.31f * hf), w - 7, (int) (0.68f * hf), juce::Justification::centred, 2, 0.7f);
    }
    else
    {
        g.setFont (juce::Font (0.2f * hf));
        drawFitted (g, text, 3, (int) (0.31f * hf), w - 6, (int) (0.68f * hf), juce::Justification::centred, 3, 0.7f);
    }

    // Reached only with a caption, because an empty key returns above: symbols never show without
    // an item.
    paintSymbols (g, hf);
}

void Pk_keyb::paintSymbols (juce::Graphics& g, float h)
{
    if (playState.showPauseSymbol)
    {
        const auto fill = playState.pauseInverted ? juce::Colours::black : juce::Colours::white;
        const auto line = playState.pauseInverted ? juce::Colours::white : juce::Colours::black;

        // Both positions are measured from the left by the height: at height 100 the bars cover 75
        // to 81 and 84 to 90. On a wide queue entry they are thus not at the right edge.
        for (const auto x : { 0.75f * h, 0.84f * h })
        {
            const juce::Rectangle<float> bar (x, 0.1f * h, 0.06f * h, 0.2f * h);
            g.setColour (fill);
            g.fillRect (bar);
            g.setColour (line);
            g.drawRect (bar, 1.0f);
        }
    }

    if (playState.showPlaySymbol)
    {
        juce::Path triangle;
        triangle.addTriangle (0.1f * h, 0.1f * h, 0.25f * h, 0.2f * h, 0.1f * h, 0.3f * h);
        g.setColour (juce::Colours::white);
        g.fillPath (triangle);
        g.setColour (juce::Colours::black);
        g.strokePath (triangle, juce::PathStrokeType (1.0f));
    }

    // Uses the same corner as the play symbol and is drawn after it, so it covers the triangle if
    // both are set.
    if (playState.showStopSymbol)
    {
        const juce::Rectangle<float> square (0.1f * h, 0.1f * h, 0.2f * h, 0.2f * h);
        g.setColour (juce::Colours::white);
        g.fillRect (square);
        g.setColour (juce::Colours::black);
        g.drawRect (square, 1.0f);
    }
}

void Pk_keyb::paintMarks (juce::Graphics& g, float w, float h, bool withDashedBorder)
{
    // Selection and drag-over look the same; the white line inside the red one keeps the mark
    // visible on red boxes.
    if (selected || dragOver)
    {
        g.setColour (juce::Colours::red);
        g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 3.0f, 3.0f);
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (3.0f, 3.0f, w - 6.0f, h - 6.0f, 3.0f, 1.5f);
    }

    if (! withDashedBorder)
        return;

    // 4 pixels drawn, 4 left out, moving one pixel per tenth of a second played.
    static const float dashes[] = { 1.0f, 0.01f, 1.0f, 0.01f, 1.0f, 0.01f, 1.0f, 0.01f,
                                    0.01f, 1.0f, 0.01f, 1.0f, 0.01f, 1.0f, 0.01f, 1.0f };
    // Dash lengths alternate between drawn and left out, and 0.01 stands in for none, as JUCE does
    // not allow zero. A quarter of 8 seconds gives 20 tenths, 20 % 8 is 4, and the start index is
    // 6. The index stays even, from 14 down to 0; an odd one would swap dashes and gaps.
    const int tenths = (int) (playState.playPosition * playState.playLength * 1000.0f) / 100;
    const int startIndex = 14 - 2 * (tenths % 8);

    // Each edge starts where the one before it ends, so the dashes run clockwise. The inset of 1.5
    // keeps the 3-pixel line inside the key.
    const juce::Line<float> edges[] = { { 1.5f, 1.5f, w - 1.5f, 1.5f },
                                        { w - 1.5f, 1.5f, w - 1.5f, h - 1.5f },
                                        { w - 1.5f, h - 1.5f, 1.5f, h - 1.5f },
                                        { 1.5f, h - 1.5f, 1.5f, 1.5f } };
    g.setColour (juce::Colours::white);

    for (const auto& edge : edges)
        if (edge.getLength() >= 0.1f)
            g.drawDashedLine (edge, dashes, juce::numElementsInArray (dashes), 3.0f, juce::jlimit (0, 15, startIndex));
}

void Pk_keyb::paintBars (juce::Graphics& g, int w, int h)
{
    const auto hf = (float) h;
    // At height 100 the bar is 10 pixels high once playing has moved past 0, and 3 before that.
    const int barHeight = playState.playPosition > 0.0f ? (int) (hf * 0.1f) : (int) (hf * 0.03f);
    const int barTop = (int) (0.8f * hf);

    if (isActive())
    {
        const bool faded = playState.playPosition <= 0.0f;

        // The load bar is half transparent until playing has begun. The layer must be closed under
        // the same condition.
        if (faded)
            g.beginTransparencyLayer (0.5f);

        g.setColour (juce::Colours::white);
        g.fillRect (2, barTop - 1, w - 4, barHeight + 2);
        g.setColour (juce::Colour (0xffd3d3d3));
        // The 2 added makes full progress as wide as the white bar, w - 4. A progress of -1 gives
        // a negative width, which becomes 0.
        g.fillRect (2, barTop - 1, juce::jmax ((int) ((float) (w - 6) * playState.loadProgress) + 2, 0), barHeight + 2);

        if (faded)
            g.endTransparencyLayer();
    }

    // Position 0 counts as playing: the black bar is still empty, but the remaining time shows.
    if (playState.playPosition < 0.0f)
        return;

    g.setColour (juce::Colours::black);
    g.fillRect (3, barTop, (int) ((float) (w - 6) * playState.playPosition), barHeight);

    // At a quarter of 8 seconds, 6 seconds remain.
    const auto remaining = (1.0 - playState.playPosition) * playState.playLength;
    g.setColour (getCaptionColour (itemColour));
    g.setFont (juce::Font (0.24f * hf, juce::Font::bold));
    g.drawText (formatRemainingTime (remaining), 3, (int) (0.55f * hf) + 1, w - 6, (int) (0.2f * hf) - 1,
                juce::Justification::centred, false);
}
