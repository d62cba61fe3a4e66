/*
 * Lays out a decibel fader, its value label and a level meter, and keeps the label's text in step
 * with the fader. The constructor writes the first text itself, since it registers as the fader's
 * listener only at the end; later changes arrive through faderValueChanged.
 */
#include "gui/VolumeFaderAndMeter.h"

namespace VxLib
{
VolumeFaderAndMeter::VolumeFaderAndMeter()
{
    auto* scale = new FaderDBScale_00_minus64dB_plus24dB();
    scale->rebuildTicks();

    fader = std::make_unique<StyleFader> (Fader::Options (true, true, 42, juce::Colours::white, 3), scale);

    valueLabel = std::make_unique<juce::Label> ("ValueLabelText");
    valueLabel->setJustificationType (juce::Justification::centred);
    valueLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    valueLabel->setFont (juce::Font (13.0f));
    valueLabel->setText (scale->valueToText (fader->getValue(), true), juce::dontSendNotification);

    meter = std::make_unique<VuMeterArrayComponent> (false, 0, 0, juce::Colours::white, false, false, nullptr, false, true);

    addAndMakeVisible (*fader);
    addAndMakeVisible (*valueLabel);
    addAndMakeVisible (*meter);
    fader->addListener (this);
}

VolumeFaderAndMeter::~VolumeFaderAndMeter()
{
    fader->removeListener (this);
    meter.reset();
    fader.reset();
    valueLabel.reset();
}

void VolumeFaderAndMeter::resized()
{
    const int w = getWidth(), h = getHeight();
    // The fader takes a third of the width but at least 75 pixels: a width of 300 gives 100, a
    // width of 210 gives 75.
    const int faderWidth = w / 3 >= 76 ? w / 3 : 75;
    meter->setBounds (faderWidth, 4, w - faderWidth, h - 7);

    // A visible label takes 30 pixels, and a fader left with under 100 is hidden: height 120
    // leaves 90.
    const int faderHeight = valueLabel->isVisible() ? h - 30 : h;
    fader->setVisible (faderHeight >= 100);
    fader->setBounds (0, 0, faderWidth, faderHeight);

    if (valueLabel->isVisible())
        valueLabel->setBounds (0, faderHeight, w / 2 + 3, 30);
}

void VolumeFaderAndMeter::faderValueChanged (Fader* changed)
{
    if (valueLabel->isVisible())
        valueLabel->setText (changed->getScale().valueToText (changed->getValue(), true), juce::dontSendNotification);
}
} // namespace VxLib
