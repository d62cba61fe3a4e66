#pragma once

#include "skins/SkinStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Gives every direct child of parent that is a juce::ComboBox its colours from the skin
    store, each lookup counting a use: background (fallback white), button (white), arrow
    and text (the text id, black) and outline (black). Other children are left alone.
    Message thread only. */
void applySkinColoursToComboBoxes (SkinDb::SkinStoreInternal& store, juce::Component& parent,
                                   const juce::String& backgroundId, const juce::String& buttonId,
                                   const juce::String& textId, const juce::String& outlineId);
} // namespace VxLib
