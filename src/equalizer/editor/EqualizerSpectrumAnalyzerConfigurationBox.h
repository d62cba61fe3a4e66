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
    processor's analyser configuration and the buttons "Save Current State as Default",
    "Reset All Settings" and "Close".

    "Save Current State as Default" stores the analyser settings and the display range in
    the equalizer's product settings, where every equalizer made later starts from them; the
    running one is not changed. "Reset All Settings" returns the configuration to the
    built-in state the processor recorded when it was made. "Close" hides the page.

    A page of the chrome's switcher, hidden until the switcher shows it. Message thread
    only; the processor, the editor and the switcher outlive the box. */
class EqualizerSpectrumAnalyzerConfigurationBox : public juce::Component,
                                                  public juce::Button::Listener
{
public:
    static constexpr juce::uint32 buttonColour = 0xffd3d3d3;
    static constexpr juce::uint8 backgroundAlpha = 0xe6;

    EqualizerSpectrumAnalyzerConfigurationBox (EqualizerPlugin& processor, EqualizerPluginGUI& editor, ComponentSwitcher& pageSwitcher);
    ~EqualizerSpectrumAnalyzerConfigurationBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    SpectrumSetupComponent& getSetupComponent() const noexcept { return *setupComponent; }

    juce::TextButton closeButton { "Close" };
    juce::TextButton resetButton { "Reset All Settings" };
    juce::TextButton saveDefaultButton { "Save Current State as Default" };

private:
    void saveCurrentStateAsDefault();

    EqualizerPlugin& processor;
    EqualizerPluginGUI& editor;
    ComponentSwitcher& pageSwitcher;
    SpectrumAnalyzerConfiguration& analyzerConfiguration;
    SkinColourReference backgroundColour { "FlatDesign__Default_Background" };
    std::unique_ptr<SpectrumSetupComponent> setupComponent;

    JUCE_DECLARE_NON_COPYABLE (EqualizerSpectrumAnalyzerConfigurationBox)
};
} // namespace VxLib
