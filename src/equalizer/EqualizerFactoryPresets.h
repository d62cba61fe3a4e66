#pragma once

#include "processor/VXAudioProcessor.h"

#include <functional>
#include <vector>

namespace VxLib
{
class EqualizerPlugin;

/** The equalizer's factory presets: the ordered list of embedded state streams, their
    installation into the preset folder, and the recipes the streams are generated from
    (MakeFactoryPresets/Main.cpp writes EqualizerFactoryPresetData.cpp from them).

    Message thread (construction and the generator). */
namespace EqualizerFactoryPresets
{
constexpr const char* removeMarkerPrefix = "remove__";

/** The list: the embedded streams and the one-byte "remove__" markers, in order. */
FactoryPresetList makeList();

/** The lower-case hexadecimal MD5 of every entry's data, concatenated in list order. */
juce::String fingerprint (const FactoryPresetList& list);

/** Whether the folder may be written into (the real check; tests pass their own). */
bool folderIsWritable (const juce::File& folder);

/** Installs the list into presetFolder/"Factory Presets" when presetFolder is a writable
    folder (canWrite), else does nothing:
    - when the fingerprint differs from the settings' "FactoryPresetHash", the files the
      list names (its entries and the names after "remove__", with the extension) are
      deleted from "Factory Presets" itself; links are removed, never followed; other files
      stay;
    - every entry not beginning with "remove__" is written as name + "." + extension unless
      a file of that name and size exists; each file goes to a temporary file first and is
      renamed into place, so an interrupted write never leaves a short preset;
    - an empty "Default." + extension is created when missing;
    - the fingerprint is stored only once every file was written.
    Returns whether every file is in place. */
bool install (const juce::File& presetFolder, const juce::String& extension, const FactoryPresetList& list,
              juce::PropertiesFile& settings, const std::function<bool (const juce::File&)>& canWrite);

//==============================================================================
/** One band of a recipe (band numbers from 1; values not given keep the band's defaults). */
struct BandRecipe
{
    int band = 1;
    int type = 0;
    double frequency = 0.0;
    double gain = 0.0;
    double q = 0.0;
    double bandwidth = 0.0;
    double slope = 0.0;
    int order = 0;
    int msMode = 0;
    bool bypass = false;
};

struct PresetRecipe
{
    const char* name;
    float placeholderValue;
    float displayMinDb, displayMaxDb;
    std::vector<BandRecipe> bands;
};

/** The recipes of the eight presets, in list order. */
const std::vector<PresetRecipe>& getRecipes();

/** The state stream of a recipe, written by a fresh equalizer set up from it. */
juce::MemoryBlock generateStream (const PresetRecipe& recipe);

/** The embedded (compressed) stream of the recipe with this index, uncompressed. */
juce::MemoryBlock getEmbeddedStream (int recipeIndex);
} // namespace EqualizerFactoryPresets
} // namespace VxLib
