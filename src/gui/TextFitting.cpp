/*
 * Fits text into limited space by measuring it in the font. layOutTextAtWordBreaks decides between
 * one line and wrapped lines and chooses the font height; drawFittedTextAtWordBreaks draws that
 * result and leaves the final squeezing to JUCE's drawFittedText. ellipsisedToFit stands apart and
 * shortens a single string.
 */
#include "gui/TextFitting.h"

namespace VxLib
{
namespace
{
/** The words of a text filled greedily into lines at most width wide (a word wider than the
    width gets a line of its own); lines beyond maximumLines join the last one. */
juce::StringArray wrapAtWords (const juce::StringArray& words, const juce::Font& font, float width, int maximumLines)
{
    juce::StringArray lines;
    juce::String line;

    for (auto& word : words)
    {
        const auto candidate = line.isEmpty() ? word : line + " " + word;

        // The check for an empty line lets a word wider than the width start a line without adding
        // an empty one first.
        if (line.isNotEmpty() && font.getStringWidthFloat (candidate) > width)
        {
            lines.add (line);
            line = word;
        }
        else
        {
            line = candidate;
        }
    }

    // Added even when there are no words, so the result has at least one line and a caller can
    // divide by its size.
    lines.add (line);

    while (lines.size() > juce::jmax (1, maximumLines))
    {
        const int last = juce::jmax (1, maximumLines) - 1;
        // With a limit of 2, the lines "a", "b", "c", "d" become "a", "b c", "d" and then "a", "b
        // c d".
        lines.set (last, lines[last] + " " + lines[last + 1]);
        lines.remove (last + 1);
    }

    return lines;
}

float widestLine (const juce::StringArray& lines, const juce::Font& font)
{
    float widest = 0.0f;
    for (auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidthFloat (line));
    return widest;
}
} // namespace

WordBreakLayout layOutTextAtWordBreaks (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                                        int maximumLines, float minimumHorizontalScale)
{
    const auto width = (float) area.getWidth();
    auto words = juce::StringArray::fromTokens (text, " ", {});
    words.removeEmptyStrings();

    // One line while squeezing it is enough, as the toolkit's fitted text does.
    if (maximumLines <= 1 || words.size() <= 1 || font.getStringWidthFloat (text.trim()) * minimumHorizontalScale < width)
        return { font, juce::StringArray (text.trim()) };

    auto lines = wrapAtWords (words, font, width, maximumLines);

    // Smaller, down to 60 %, where the lines are too tall or a line too long to squeeze.
    auto height = juce::jmin (font.getHeight(), (float) area.getHeight() / (float) lines.size());
    const auto widest = widestLine (lines, font);

    // A widest line of 300 in a width of 100 at a minimum scale of 0.7 still needs 210, so a font
    // 20 high would drop to about 9.5; the 60 % limit below then holds it at 12.
    if (widest * minimumHorizontalScale > width)
        height = juce::jmin (height, font.getHeight() * width / (widest * minimumHorizontalScale));

    height = juce::jmax (height, font.getHeight() * 0.6f);

    if (height >= font.getHeight())
        return { font, lines };

    const auto smaller = font.withHeight (height);
    // The words are wrapped again because more of them may fit on a line in the smaller font.
    return { smaller, wrapAtWords (words, smaller, width, maximumLines) };
}

void drawFittedTextAtWordBreaks (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                 juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    if (area.isEmpty() || text.trim().isEmpty())
        return;

    const auto layout = layOutTextAtWordBreaks (text, g.getCurrentFont(), area, maximumLines, minimumHorizontalScale);

    if (layout.lines.size() == 1)
    {
        g.drawFittedText (layout.lines[0], area, justification, 1, minimumHorizontalScale);
        return;
    }

    g.setFont (layout.font);
    const int lineHeight = juce::roundToInt (layout.font.getHeight());
    const int total = lineHeight * layout.lines.size();
    int top = area.getY();

    if (justification.testFlags (juce::Justification::verticallyCentred))
        top += (area.getHeight() - total) / 2;
    else if (justification.testFlags (juce::Justification::bottom))
        top += area.getHeight() - total;

    // The block as a whole is already placed vertically, so each line keeps only the horizontal
    // flags and is centred in its own strip.
    const auto horizontal = juce::Justification (justification.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred);

    for (int i = 0; i < layout.lines.size(); ++i)
        g.drawFittedText (layout.lines[i], { area.getX(), top + i * lineHeight, area.getWidth(), lineHeight }, horizontal, 1,
                          minimumHorizontalScale);
}

juce::String ellipsisedToFit (const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (font.getStringWidthFloat (text) <= maxWidth)
        return text;

    const juce::String ellipsis ("...");

    // Tries the longest start first and trims trailing spaces, so a cut after "Hello " gives
    // "Hello...".
    for (int length = text.length(); --length >= 0;)
    {
        const auto shortened = text.substring (0, length).trimEnd() + ellipsis;

        if (font.getStringWidthFloat (shortened) <= maxWidth)
            return shortened;
    }

    // Reached when even the dots are wider than maxWidth; they are returned all the same.
    return ellipsis;
}
} // namespace VxLib
