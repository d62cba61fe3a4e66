#pragma once

#include "chrome/PluginPresetBox.h"
#include "chrome/PresetDescription.h"

namespace VxLib
{
class ComponentSwitcher;
class StandardBasicGuiElements;

/** The panel of the preset page: the file-based preset browser on a translucent fill. */
class PresetTreeContainerInside : public juce::Component
{
public:
    explicit PresetTreeContainerInside (VXAudioProcessor& processor);
    void paint (juce::Graphics&) override;
    void resized() override;

    PluginPresetBox presetBox;

private:
    SkinColourReference backgroundColour { "FlatDesign__Default_Background" };
};

/** The preset page of the standard editor frame: it covers the editor while shown and holds
    the preset panel at its right and the preset description left of it. A click beside the
    panel closes the page; the top bar's previous, Presets and next buttons stay usable
    through it. Message thread only; the switcher and the frame outlive the page.
*/
class PresetTreeContainer : public juce::Component
{
public:
    PresetTreeContainer (ComponentSwitcher* switcher, VXAudioProcessor& processor, StandardBasicGuiElements* elements);
    ~PresetTreeContainer() override;

    PluginPresetBox& getPresetBox() noexcept { return inside.presetBox; }

    void mouseDown (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void resized() override;

    PresetTreeContainerInside inside;
    PresetDescription description;

private:
    int getTopBarHeight() const;
    /** The top bar's preset navigation in this page's coordinates; empty without a frame. */
    juce::Rectangle<int> getNavigationArea();

    ComponentSwitcher* switcher;
    StandardBasicGuiElements* elements;

    JUCE_DECLARE_NON_COPYABLE (PresetTreeContainer)
};
} // namespace VxLib
