/*
 * Looks up four skin ids for each combo box directly inside a component and writes them to five
 * JUCE colour ids.
 */
#include "gui/ComboBoxSkinColours.h"

namespace VxLib
{
void applySkinColoursToComboBoxes (SkinDb::SkinStoreInternal& store, juce::Component& parent,
                                   const juce::String& backgroundId, const juce::String& buttonId,
                                   const juce::String& textId, const juce::String& outlineId)
{
    const auto white = juce::Colour (0xffffffff), black = juce::Colour (0xff000000);

    // The lookups run inside the loop, so three combo boxes cost fifteen of them and a parent
    // without combo boxes costs none. The text id is read twice per box, for the arrow and for the
    // text.
    for (auto* child : parent.getChildren())
    {
        auto* box = dynamic_cast<juce::ComboBox*> (child);
        if (box == nullptr)
            continue;

        box->setColour (juce::ComboBox::backgroundColourId, store.getColour (backgroundId, white, true));
        box->setColour (juce::ComboBox::buttonColourId, store.getColour (buttonId, white, true));
        box->setColour (juce::ComboBox::arrowColourId, store.getColour (textId, black, true));
        box->setColour (juce::ComboBox::textColourId, store.getColour (textId, black, true));
        box->setColour (juce::ComboBox::outlineColourId, store.getColour (outlineId, black, true));
    }
}
} // namespace VxLib
