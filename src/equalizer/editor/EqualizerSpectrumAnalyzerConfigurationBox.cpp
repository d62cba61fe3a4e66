/*
 * Shows the analyser's setup panel above a row of three buttons and turns their clicks into calls
 * on the processor's analyser configuration. The setup panel edits that shared configuration
 * directly, so this page keeps no copy of the settings. Storing defaults goes through the
 * processor class, and closing goes through the page switcher, which owns the question of what is
 * shown.
 */
#include "equalizer/editor/EqualizerSpectrumAnalyzerConfigurationBox.h"

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "analyser/setup/SpectrumSetupComponent.h"
#include "equalizer/EqualizerPlugin.h"
#include "equalizer/editor/EqualizerPluginGUI.h"
#include "gui/ComponentSwitcher.h"
#include "gui/ContrastColour.h"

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
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (buttonColour));
    }

    setupComponent = std::make_unique<SpectrumSetupComponent> (analyzerConfiguration, "Tovenna Equalizer", true, true, nullptr);
    addAndMakeVisible (*setupComponent);
}

EqualizerSpectrumAnalyzerConfigurationBox::~EqualizerSpectrumAnalyzerConfigurationBox()
{
    for (auto* b : { &closeButton, &resetButton, &saveDefaultButton })
        b->removeListener (this);

    setupComponent.reset();
}

void EqualizerSpectrumAnalyzerConfigurationBox::paint (juce::Graphics& g)
{
    // The skin colour is read afresh at each paint. The border contrasts with the opaque colour,
    // not with the blended result: alpha 0xe6 is 230 of 255, so about a tenth of what lies behind
    // shows through.
    const juce::Colour background = backgroundColour;
    g.fillAll (background.withAlpha (backgroundAlpha));

    g.setColour (contrastColourFor (background));
    g.drawRect (getLocalBounds(), 1);
}

void EqualizerSpectrumAnalyzerConfigurationBox::resized()
{
    const auto w = getWidth(), h = getHeight();

    // The button row works in 21sts of the width. At 420 by 300 the buttons span 20 to 180, 200 to
    // 320 and 340 to 400, with gaps of 20, and start at y 275, five pixels below the setup panel's
    // end at 270.
    setupComponent->setBounds (10, 10, w - 20, h - 40);
    saveDefaultButton.setBounds (w / 21, h - 25, 8 * w / 21, 20);
    resetButton.setBounds (10 * w / 21, h - 25, 6 * w / 21, 20);
    closeButton.setBounds (17 * w / 21, h - 25, w / 7, 20);
}

void EqualizerSpectrumAnalyzerConfigurationBox::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        // Showing the shown page hides it; a click can only come while the page is shown.
        if (pageSwitcher.getCurrentComponent() == this)
            pageSwitcher.showComponent (this);
    }
    else if (button == &resetButton)
    {
        analyzerConfiguration.resetToDefault();
    }
    else if (button == &saveDefaultButton)
    {
        saveCurrentStateAsDefault();
    }
}

// Two stores are needed because the display range is saved by its own call, which the settings
// menu also uses alone.
void EqualizerSpectrumAnalyzerConfigurationBox::saveCurrentStateAsDefault()
{
    EqualizerPlugin::storeAnalyzerDefaultSettings (processor);
    EqualizerPlugin::storeDisplayRangeAsDefault (processor);

    if (processor.wrapperType == juce::AudioProcessor::wrapperType_AAX)
        EqualizerPluginGUI::showRestartHostMessage (editor.getChrome());
}
} // namespace VxLib
