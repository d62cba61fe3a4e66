#pragma once

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "foundation/PluginProperties.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace VxLib::SpectrumAnalyzerConfigurationSharedProperties
{
/** The analyser presets of one product: the user presets kept in the product's analyser
    settings file under "Presets", followed by the factory presets built in code (never
    written). One store serves the whole process; the preset selectors share it through
    SharedStore, the first creating it and the last deleting it.

    The file is opened lazily, by the first question about the list. Every user preset
    added or deleted is written into the settings file at once (which saves itself shortly
    after), so a crash loses nothing.

    Message thread only.
*/
class SpectrumAnalyzerProperties
{
public:
    SpectrumAnalyzerProperties() = default;
    virtual ~SpectrumAnalyzerProperties();

    /** Makes the store serve the presets file of this owner; nothing when it does already.
        Another owner's file starts from an empty list. */
    void openForOwner (const juce::String& owner);
    /** Writes the user presets into the open file; nothing when no file is open. */
    void savePresets();

    /** A deep copy of the tree named and flagged; a factory preset goes to the end, a user
        preset in front of the first factory preset. A user preset is written at once. */
    void addPreset (const juce::ValueTree& tree, const juce::String& name, bool factory);
    /** Removes one preset (nothing when out of range) and writes the list. */
    void deletePresetAt (int index);

    int getNumPresets() const { return presets.getNumChildren(); }
    bool isFactoryPresetAt (int index) const;
    juce::String getPresetNameAt (int index) const;
    /** The preset's tree (invalid when out of range). */
    juce::ValueTree getPresetAt (int index) const { return presets.getChild (index); }
    const juce::String& getOwnerName() const noexcept { return ownerName; }

    /** Replaces the user presets by those an encoded "Presets" value holds. A value that is
        missing, not Base64, not a readable tree or not a preset list changes nothing and
        answers false. Factory presets are kept out of the list read. */
    bool readUserPresets (const juce::String& encoded);
    /** The user presets in the form stored under "Presets". */
    juce::String encodeUserPresets() const;

    /** The four presets built in code, each a configuration tree; names in order. */
    static juce::StringArray getFactoryPresetNames();
    static juce::ValueTree makeFactoryPreset (int index);

    /** The settings file's name for an owner. */
    static juce::String getFileNameFor (const juce::String& owner) { return owner + " Spectrum Analyzer Module"; }
    /** The open settings file, or nullptr. */
    PluginProperties* getProperties() const noexcept { return properties.get(); }

private:
    void addFactoryPresets();

    std::unique_ptr<PluginProperties> properties;
    juce::ValueTree presets { "Presets" };
    juce::String ownerName;

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyzerProperties)
};

/** The process-wide store: created by the first holder, deleted (and saved) by the last. */
using SharedStore = juce::SharedResourcePointer<SpectrumAnalyzerProperties>;
} // namespace VxLib::SpectrumAnalyzerConfigurationSharedProperties
