#pragma once

#include "skins/SkinStore.h"

#include <array>

namespace VxLib
{
/** One built-in skin: the preset name it is installed under and its XML text. */
struct FactorySkin
{
    juce::String presetName;
    juce::String xmlText;
};

/** The five built-in skins in installation order: "Classic", "Jet Black", "Monochrome",
    "Pure Blue" and "Standard". Any thread. */
const std::array<FactorySkin, 5>& getFactorySkins();

/** The preset name under which "Standard" is installed for a moment: its colours become the
    registered defaults of their ids, then the preset is removed again. */
extern const juce::String hiddenStandardPresetName;

/** Installs the built-in skins as factory presets of the client ("Standard" as the hidden
    preset), makes the hidden preset's colours the registered defaults of the whole process
    and removes it, so that the client sees the other four. Each call installs them again,
    after the client's other presets. Message thread. */
void installFactorySkins (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& description);

/** Restores the client's stored skin state, but only the first time a client of that name
    asks in this process (the store's restoredClients list). An invalid state restores
    nothing but still counts. Returns whether this call was the first. Message thread. */
bool restoreStateOncePerProcess (SkinDb::SkinStoreInternal& store, const SkinDbClientDescription& description,
                                 const juce::ValueTree& state);
} // namespace VxLib
