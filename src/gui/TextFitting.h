#pragma once

#include <juce_graphics/juce_graphics.h>

namespace VxLib
{
/** Draws text in the current font fitted into an area on at most maximumLines lines, breaking
    lines only between words: a text that fits on one line (squeezed down to
    minimumHorizontalScale at most) stays on one line; otherwise the
    words fill the lines in turn (what does not fit joins the last line), the font gets smaller
    when the lines need it, and a line still too long is squeezed down to
    minimumHorizontalScale and then cut with an ellipsis. Message thread (any thread that
    paints into an image). */
void drawFittedTextAtWordBreaks (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                 juce::Justification justification, int maximumLines, float minimumHorizontalScale);

/** The lines and font drawFittedTextAtWordBreaks draws a text in, starting from a font. */
struct WordBreakLayout
{
    juce::Font font;
    juce::StringArray lines;
};

WordBreakLayout layOutTextAtWordBreaks (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                                        int maximumLines, float minimumHorizontalScale);

/** The text itself when it is at most maxWidth wide in the font, else its longest start that
    fits with "..." appended (just "..." or less when nothing more fits). */
juce::String ellipsisedToFit (const juce::String& text, const juce::Font& font, float maxWidth);
} // namespace VxLib
