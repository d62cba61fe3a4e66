/*
 * Checks two helpers that copy colours from the skin store into JUCE components: one sets the text
 * colour of a parent's labels and toggle buttons, the other sets five colours of a text button.
 * Each test calls its helper twice on the same components, first with ids the store resolves and
 * then with ids it does not, so the second call has to overwrite what the first one left.
 */
#include <gtest/gtest.h>

#include "gui/SkinFunctions.h"

TEST (SkinFunctions, TextColoursReachLabelsAndToggleButtonsOnly)
{
    VxLib::SkinDb::SharedSkinStore store;
    juce::Component parent;
    juce::Label label;
    juce::ToggleButton toggle;
    juce::TextButton other;
    for (auto* c : std::initializer_list<juce::Component*> { &label, &toggle, &other })
        parent.addAndMakeVisible (c);

    // A baseline, so the check below holds whatever count the entry starts with.
    const int usesBefore = store->findColourEntry ("Diagram_Marker")->useCount;
    VxLib::applySkinTextColourToChildren (*store, parent, "Diagram_Marker");

    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xffff0000u);
    EXPECT_EQ (toggle.findColour (juce::ToggleButton::textColourId).getARGB(), 0xffff0000u);
    EXPECT_FALSE (other.isColourSpecified (juce::ToggleButton::textColourId));
    EXPECT_FALSE (other.isColourSpecified (juce::Label::textColourId));
    // One use for the label and one for the toggle button; the skipped text button adds none.
    EXPECT_EQ (store->findColourEntry ("Diagram_Marker")->useCount, usesBefore + 2);

    VxLib::applySkinTextColourToChildren (*store, parent, "Not_A_Skin_Colour");
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::black);
    // Asking for an unknown id must not create an entry for it.
    EXPECT_EQ (store->findColourEntry ("Not_A_Skin_Colour"), nullptr);
}

TEST (SkinFunctions, TextButtonColoursComeFromTheSkinOrTheirFallbacks)
{
    VxLib::SkinDb::SharedSkinStore store;
    juce::TextButton button;

    // The ids go, in order, to the normal face, the "on" face, both text colours together, and the
    // toggle button's text colour.
    VxLib::applySkinColoursToTextButton (*store, button, "FlatDesign__Surface_Button_2", "FlatDesign__Top_Button_Active",
                                         "Diagram_Marker", "FlatDesign__Foldable_Panel_Selection");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), 0xffbfbfbfu);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffa6a6a6u);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId).getARGB(), 0xffff0000u);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffff0000u);
    EXPECT_EQ (button.findColour (juce::ToggleButton::textColourId).getARGB(), 0xff0000ffu);

    VxLib::applySkinColoursToTextButton (*store, button, "No_1", "No_2", "No_3", "No_4");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), 0xfff2f2f2u);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffa6a6a6u);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff000000u);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff000000u);
    EXPECT_EQ (button.findColour (juce::ToggleButton::textColourId).getARGB(), 0xff000000u);
}
