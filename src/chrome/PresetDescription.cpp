/*
 * Shows one preset's name, tags and description as three labels on a rounded panel, and carries
 * edits back to the preset data. Broadcasters registered in the constructor drive it: preset
 * changes and loaded states rerun the text refresh, skin changes the recolouring. An edit runs the
 * other way, from the label's callback into the data.
 */
#include "chrome/PresetDescription.h"

#include "chrome/PluginPresetBox.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/Settings.h"
#include "gui/SkinFunctions.h"
#include "processor/VXAudioProcessor.h"

namespace VxLib
{
juce::TextEditor* PresetDescription::DescriptionLabel::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    editor->setMultiLine (true, true);
    editor->setReturnKeyStartsNewLine (true);
    return editor;
}

PresetDescription::PresetDescription (VXAudioProcessor& processorToShow, PluginPresetBox& box)
    : processor (processorToShow), presetBox (box)
{
    nameLabel.setFont (juce::Font (30.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    tagsLabel.setAlpha (0.7f);
    descriptionLabel.setJustificationType (juce::Justification::topLeft);
    // A double click opens the editor, a single click doesn't; the last argument keeps the typed
    // text when focus is lost.
    descriptionLabel.setEditable (false, true, false);

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (tagsLabel);
    addAndMakeVisible (descriptionLabel);
    setVisible (false);

    // Runs when an edit is committed, not per keystroke. updateDescription() sets the text without
    // notification, so a refresh never writes back through here.
    descriptionLabel.onTextChange = [this]
    {
        if (auto* data = processor.getPresetData())
            data->setString (Keys::PresetDescription, descriptionLabel.getText());
    };

    descriptionLabel.onEditorHide = [this]
    {
        if (processor.getPresetData() != nullptr)
            processor.postMessage (saveReminder);
    };

    listeners.addCallbackAndCallNow (processor.presetStateBroadcaster, [this] { updateDescription(); });
    listeners.addCallback (processor.stateLoadedBroadcaster, [this] { updateDescription(); });
    listeners.addCallbackAndCallNow (*skinStore, [this] { applySkinColours(); });

    presetBox.onEditDescription = [this]
    {
        updateDescription();
        descriptionLabel.showEditor();
    };
}

PresetDescription::~PresetDescription()
{
    // The callbacks capture this, and skinStore, declared after listeners, is destroyed before it,
    // so they are detached while everything still exists. The box outlives this component, so its
    // callback is cleared too.
    listeners.removeAllCallbacks();
    presetBox.onEditDescription = nullptr;
}

void PresetDescription::updateDescription()
{
    auto* data = processor.getPresetData();

    if (data == nullptr)
        return;

    juce::String description;
    {
        // The lock covers only the copy; labels are updated after its release.
        const juce::ScopedLock sl (data->settingsLock);
        description = data->state[Keys::PresetDescription].toString();
    }

    if (description.isEmpty())
    {
        setVisible (false);
        return;
    }

    setVisible (true);
    const auto [name, tags] = PresetBox::splitNameAndTags (presetBox.getActivePresetDisplayName());
    nameLabel.setText (name, juce::dontSendNotification);
    tagsLabel.setText (tags, juce::dontSendNotification);
    descriptionLabel.setText (description, juce::dontSendNotification);
}

void PresetDescription::resized()
{
    auto area = getLocalBounds();
    // Takes a strip off the top, cut to the height left: at height 60 the name gets 50, the tags
    // 10 and the description 0, where inner() stops sizes going negative.
    const auto band = [&area] (int most) { return area.removeFromTop (juce::jmin (most, area.getHeight())); };
    const auto inner = [] (juce::Rectangle<int> r)
    {
        return juce::Rectangle<int> (r.getX() + 10, r.getY() + 10, juce::jmax (0, r.getWidth() - 20), juce::jmax (0, r.getHeight() - 20));
    };

    nameLabel.setBounds (inner (band (50)));
    tagsLabel.setBounds (inner (band (30)));
    band (20);
    descriptionLabel.setBounds (inner (area));
}

void PresetDescription::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour.getColour().withAlpha ((juce::uint8) 0xf2));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 14.0f);
    g.setColour (textColour);
    // The rule is centred in the 20-pixel gap that resized() leaves below the name and tags (50 +
    // 30 = 80, so 80 to 100). Change both together.
    g.fillRect (10, 90, getWidth() - 20, 2);
}

void PresetDescription::applySkinColours()
{
    applySkinTextColourToChildren (*skinStore, *this, "FlatDesign__Text");
    // Read from the store: the colour references may hear of this change after us.
    const auto background = skinStore->getColour (backgroundColour.getId(), juce::Colour (SkinColourReference::defaultFallback), false);
    const auto text = skinStore->getColour (textColour.getId(), juce::Colour (SkinColourReference::defaultFallback), false);
    // The label hands these colours to each editor it creates. Selected text swaps the pair:
    // background colour on text colour.
    descriptionLabel.setColour (juce::TextEditor::backgroundColourId, background);
    descriptionLabel.setColour (juce::TextEditor::highlightedTextColourId, background);
    descriptionLabel.setColour (juce::TextEditor::textColourId, text);
    descriptionLabel.setColour (juce::TextEditor::outlineColourId, text);
    descriptionLabel.setColour (juce::TextEditor::focusedOutlineColourId, text);
    descriptionLabel.setColour (juce::TextEditor::highlightColourId, text);
    descriptionLabel.setColour (juce::CaretComponent::caretColourId, text);
    repaint();
}
} // namespace VxLib
