#pragma once

#include "foundation/PluginProperties.h"
#include "skins/SkinStore.h"

namespace VxLib
{
/** The equalizer editor's skin client in the process-wide skin store: its factory skins
    and the skin state kept as "Appearance" (XML text) in the product settings.

    Message thread. */
namespace EqualizerSkins
{
/** Construction: installs the five factory skins for the client ("Standard" becomes the
    current colours and is removed from the list) and, for the first equalizer of the
    process, restores the client's state from "Appearance". A missing or damaged value
    leaves the colours as they are. `known` (kept by the owner of the settings, beside
    them) is set to what the file holds. */
void installAndRestore (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties& settings,
                        juce::ValueTree& known);

/** Destruction: stores the client's current state under "Appearance", unless the file holds
    that state already (`known`: as this process last read or wrote it). */
void storeAppearance (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& client, PluginProperties& settings,
                      juce::ValueTree& known);
} // namespace EqualizerSkins
} // namespace VxLib
