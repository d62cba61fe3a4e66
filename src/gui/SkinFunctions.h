#pragma once

#include "skins/SkinStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Gives every direct child of parent that is a juce::Label (its text colour) or a
    juce::ToggleButton (its text colour) the skin colour colourId, black when the store has
    no such id. Other children are left alone. Each lookup counts a use of the colour. */
void applySkinTextColourToChildren (SkinDb::SkinStoreInternal& store, juce::Component& parent, const juce::String& colourId);

/** Fills a button's text-button colours from skin colours, each lookup counting a use:
    background (fallback 0xfff2f2f2), background while on (0xffa6a6a6), the text colours on
    and off (black) and the toggle-button text colour (black). */
void applySkinColoursToTextButton (SkinDb::SkinStoreInternal& store, juce::Component& button,
                                   const juce::String& buttonId, const juce::String& buttonOnId,
                                   const juce::String& textId, const juce::String& toggleTextId);
} // namespace VxLib
