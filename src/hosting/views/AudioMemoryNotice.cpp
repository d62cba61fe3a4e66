#include "hosting/views/AudioMemoryNotice.h"

#include "foundation/AudioMemoryLock.h"

namespace VxLib
{
AudioMemoryNotice::AudioMemoryNotice() : juce::Label ("audioMemoryNotice")
{
    setJustificationType (juce::Justification::centredLeft);
    setMinimumHorizontalScale (1.0f);
    setColour (juce::Label::backgroundColourId, juce::Colour (0xfffff3c4));
    setColour (juce::Label::textColourId, juce::Colours::black);
    setVisible (false);
    check();
    startTimer (checkIntervalMs);
}

AudioMemoryNotice::~AudioMemoryNotice()
{
    stopTimer();
}

int AudioMemoryNotice::heightFor (int width) const
{
    // Wrapped as the label draws it: the lines the text takes at the font's height, plus
    // the border and a few pixels, so that the label's own count of lines that fit (the
    // text area's height over the font's) never comes out one short.
    const auto border = getBorderSize();
    const auto font = getFont();
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, getText(), 0.0f, 0.0f, (float) juce::jmax (1, width - border.getLeftAndRight()),
                             juce::Justification::left);
    const auto lines = juce::jmax (1, juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getHeight() / font.getHeight()));
    return juce::jmax (minimumHeight, (int) std::ceil ((float) lines * font.getHeight()) + border.getTopAndBottom() + 4);
}

void AudioMemoryNotice::check()
{
    const auto message = AudioMemoryLock::getShortfallMessage();

    if (message.isEmpty() || isVisible())
        return;

    // The text does not change once told: the timer has nothing more to do.
    stopTimer();
    setText (message, juce::dontSendNotification);
    setTooltip (message);
    setVisible (true);

    if (onShown != nullptr)
        onShown();
}
} // namespace VxLib
