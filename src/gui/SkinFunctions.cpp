/*
 * Copies colours from the skin store into JUCE components by setting their colour ids. Both
 * functions read the store at the moment of the call and keep no link to it, so they have to be
 * called again after a skin change to show the new colours.
 */
#include "gui/SkinFunctions.h"

namespace VxLib
{
void applySkinTextColourToChildren (SkinDb::SkinStoreInternal& store, juce::Component& parent, const juce::String& colourId)
{
    for (auto* child : parent.getChildren())
    {
        // The lookup sits inside the branches, so a child of another type does not count as a use
        // of the colour.
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            child->setColour (juce::Label::textColourId, store.getColour (colourId, juce::Colours::black, true));
        else if (dynamic_cast<juce::ToggleButton*> (child) != nullptr)
            child->setColour (juce::ToggleButton::textColourId, store.getColour (colourId, juce::Colours::black, true));
    }
}

void applySkinColoursToTextButton (SkinDb::SkinStoreInternal& store, juce::Component& button,
                                   const juce::String& buttonId, const juce::String& buttonOnId,
                                   const juce::String& textId, const juce::String& toggleTextId)
{
    button.setColour (juce::TextButton::buttonColourId, store.getColour (buttonId, juce::Colour (0xfff2f2f2), true));
    button.setColour (juce::TextButton::buttonOnColourId, store.getColour (buttonOnId, juce::Colour (0xffa6a6a6), true));
    // Both states take textId, so toggling changes the background but not the text colour.
    button.setColour (juce::TextButton::textColourOnId, store.getColour (textId, juce::Colours::black, true));
    button.setColour (juce::TextButton::textColourOffId, store.getColour (textId, juce::Colours::black, true));
    button.setColour (juce::ToggleButton::textColourId, store.getColour (toggleTextId, juce::Colours::black, true));
}
} // namespace VxLib
