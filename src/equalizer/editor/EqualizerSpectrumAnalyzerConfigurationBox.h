#pragma once

#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace VxLib
{
class ComponentSwitcher;
class EqualizerPlugin;
class EqualizerPluginGUI;
class SpectrumAnalyzerConfiguration;
class SpectrumSetupComponent;

/** The equalizer editor's page with the analyser settings: the setup panel of the
    processor's analyser configuration and the buttons "Close", "Reset All Settings" and
    "Save Current State as Default". A page of the chrome's switcher; "Close" hides it.
    Message thread only. */
class EqualizerSpectrumAnalyzerConfigurationBox : public juce::Component,
                                                  public juce::Button::Listener
{
public:
    EqualizerSpectrumAnalyzerConfigurationBox (EqualizerPlugin& processor, EqualizerPluginGUI& editor, ComponentSwitcher& pageSwitcher);
    ~EqualizerSpectrumAnalyzerConfigurationBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::TextButton closeButton { "Close" };
    juce::TextButton resetButton { "Reset All Settings" };
    juce::TextButton saveDefaultButton { "Save Current State as Default" };

private:
    EqualizerPlugin& processor;
    EqualizerPluginGUI& editor;
    ComponentSwitcher& pageSwitcher;
    SpectrumAnalyzerConfiguration& analyzerConfiguration;
    SkinColourReference backgroundColour { "FlatDesign__Default_Background" };
    std::unique_ptr<SpectrumSetupComponent> setupComponent;

    JUCE_DECLARE_NON_COPYABLE (EqualizerSpectrumAnalyzerConfigurationBox)
};
} // namespace VxLib
