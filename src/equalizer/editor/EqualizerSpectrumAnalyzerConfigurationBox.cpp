#include "equalizer/editor/EqualizerSpectrumAnalyzerConfigurationBox.h"

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "analyser/setup/SpectrumSetupComponent.h"
#include "equalizer/EqualizerPlugin.h"
#include "gui/ComponentSwitcher.h"

namespace VxLib
{
EqualizerSpectrumAnalyzerConfigurationBox::EqualizerSpectrumAnalyzerConfigurationBox (EqualizerPlugin& p, EqualizerPluginGUI& e,
                                                                                      ComponentSwitcher& switcher)
    : processor (p), editor (e), pageSwitcher (switcher), analyzerConfiguration (p.getAnalyzerConfiguration())
{
    for (auto* b : { &closeButton, &resetButton, &saveDefaultButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d3d3));
    }

    setupComponent = std::make_unique<SpectrumSetupComponent> (analyzerConfiguration, "Tovenna Equalizer", true, true, nullptr);
    addAndMakeVisible (*setupComponent);
}

EqualizerSpectrumAnalyzerConfigurationBox::~EqualizerSpectrumAnalyzerConfigurationBox()
{
    setupComponent.reset();
}

void EqualizerSpectrumAnalyzerConfigurationBox::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void EqualizerSpectrumAnalyzerConfigurationBox::resized()
{
    auto area = getLocalBounds().reduced (5);
    auto buttons = area.removeFromBottom (24);
    area.removeFromBottom (5);
    closeButton.setBounds (buttons.removeFromRight (80));
    buttons.removeFromRight (5);
    saveDefaultButton.setBounds (buttons.removeFromRight (200));
    buttons.removeFromRight (5);
    resetButton.setBounds (buttons.removeFromRight (140));
    setupComponent->setBounds (area);
}

void EqualizerSpectrumAnalyzerConfigurationBox::buttonClicked (juce::Button* button)
{
    if (button == &closeButton && pageSwitcher.getCurrentComponent() == this)
        pageSwitcher.showComponent (this);
}
} // namespace VxLib
