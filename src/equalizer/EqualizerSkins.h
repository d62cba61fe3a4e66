#pragma once

#include "foundation/PluginProperties.h"
#include "skins/SkinStore.h"

namespace VxLib
{
/** The equalizer editor's skin client in the process-wide skin store: its factory skins
    and the skin state saved as "Appearance" in the product settings.

    The store's client operations (factory skin presets, selecting and removing one, the
    client's state as a tree) are where the factory skins and the saved state go; until the
    store offers them, only the client is registered, and nothing is read or written under
    "Appearance" (so a saved state is never overwritten with an empty one).

    Message thread. */
namespace EqualizerSkins
{
/** One factory skin: its list name and its skin document (XML text). */
struct FactorySkin
{
    juce::String name;
    juce::String xmlText;
};

/** The five factory skins, in installation order: "Classic", "Jet Black", "Monochrome",
    "Pure Blue" and "Standard" ("Standard" is selected and then removed from the client's
    list, so its colours become the current ones without it being offered). */
const juce::Array<FactorySkin>& getFactorySkins();

/** Constructor: installs the factory skins and, for the first equalizer of the process,
    restores the client's state from "Appearance". */
void installAndRestore (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties& settings);

/** Destructor: stores the client's current state as XML under "Appearance". */
void storeAppearance (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties& settings);
} // namespace EqualizerSkins
} // namespace VxLib
