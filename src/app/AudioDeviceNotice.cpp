/*
 * Shows a text box over its parent's content and sizes it to fit that text. The placement measures
 * the text with layoutText, and paint lays it out again at the same inner width, so the drawn
 * lines match the measured height. The last area is kept, so a new text can be placed without the
 * owner's help.
 */
#include "app/AudioDeviceNotice.h"

namespace
{
/** Room left below the box: the content's status line stays readable. */
constexpr int bottomGap = 48;
constexpr float titleHeight = 16.0f, textHeight = 14.0f;
} // namespace

AudioDeviceNotice::AudioDeviceNotice()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setVisible (false);
}

void AudioDeviceNotice::show (const juce::String& newTitle, const juce::String& newText)
{
    title = newTitle;
    text = newText;
    placeWithin (lastArea);
    setVisible (true);
    toFront (false);
    repaint();
}

void AudioDeviceNotice::hide()
{
    setVisible (false);
}

juce::TextLayout AudioDeviceNotice::layoutText (float width) const
{
    juce::AttributedString content;
    content.append (title + "\n", juce::Font (titleHeight, juce::Font::bold), juce::Colours::black);
    content.append (text, juce::Font (textHeight), juce::Colours::black);
    content.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    // In a very narrow area the inner width can fall below zero, so it is held at 1.
    layout.createLayout (content, juce::jmax (1.0f, width));
    return layout;
}

void AudioDeviceNotice::placeWithin (juce::Rectangle<int> area)
{
    lastArea = area;

    if (area.isEmpty())
        return;

    const int width = juce::jmin (maxWidth, area.getWidth() - 2 * margin);
    const auto layout = layoutText ((float) (width - 2 * margin));
    const int height = (int) std::ceil (layout.getHeight()) + 2 * margin;
    // A low area would push the top out: 100 high with a box of 80 gives -28, which becomes the
    // area's top.
    setBounds (area.getCentreX() - width / 2, juce::jmax (area.getY(), area.getBottom() - bottomGap - height), width, height);
}

void AudioDeviceNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.setColour (juce::Colours::darkorange);
    g.drawRect (getLocalBounds(), 2);
    layoutText ((float) (getWidth() - 2 * margin)).draw (g, getLocalBounds().reduced (margin).toFloat());
}
