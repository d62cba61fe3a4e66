#pragma once

#include "skins/SkinStore.h"

#include <optional>

namespace VxLib
{
/** The registered default of a catalogued skin colour id, or nullopt for any other id. */
std::optional<juce::Colour> findDefaultSkinColour (const juce::Identifier& colourId);

/** The two skin clients: the application ("plakoris") and the equalizer editor
    ("EqualizerPluginGUI"), with the colour groups each owns. */
SkinDbClientDescription getApplicationSkinClient();
SkinDbClientDescription getEqualizerEditorSkinClient();

/** Registers the application's own colours ("plakorisSkinGroup") with their defaults, then
    binds the toolkit's combo-box and text-button colours to "Button_Colour" and the tab
    outline and window background to "Tabulator_Background_Colour". The application calls
    it once at start-up, on the message thread, before any view exists. */
void registerApplicationSkinColours (SkinDb::SkinStoreInternal& store);
} // namespace VxLib
