#pragma once

#include "foundation/ScopedChangeListener.h"
#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
class PluginPresetBox;
class VXAudioProcessor;

/** Beside the preset list: the active preset's name, its hash tags and its description
    ("PresetDescription" of the processor's preset data), editable in place by a double
    click. Hidden while the description is empty, and always for a processor without preset
    data. An edit goes into the preset data at once; closing the editor posts a notice that
    the preset must be saved under a new name to keep it.
    Message thread only; the processor and the preset box outlive the component.
*/
class PresetDescription : public juce::Component
{
public:
    static constexpr const char* saveReminder
        = "To save the new description, the preset must be saved under a new name.\nTo do this, click on \"Add Preset\"";

    /** A label whose editor takes several lines, Return starting a new one. */
    class DescriptionLabel : public juce::Label
    {
    public:
        juce::TextEditor* createEditorComponent() override;
    };

    PresetDescription (VXAudioProcessor& processor, PluginPresetBox& presetBox);
    ~PresetDescription() override;

    /** Reads the description and the active preset's name again. */
    void updateDescription();

    void resized() override;
    void paint (juce::Graphics&) override;

    juce::Label nameLabel, tagsLabel;
    DescriptionLabel descriptionLabel;

private:
    void applySkinColours();

    SkinColourReference backgroundColour { "FlatDesign__Default_Background" };
    SkinColourReference textColour { "FlatDesign__Text" };
    ScopedChangeListener listeners;
    VXAudioProcessor& processor;
    PluginPresetBox& presetBox;
    SkinDb::SharedSkinStore skinStore;

    JUCE_DECLARE_NON_COPYABLE (PresetDescription)
};
} // namespace VxLib
