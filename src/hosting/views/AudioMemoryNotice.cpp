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
