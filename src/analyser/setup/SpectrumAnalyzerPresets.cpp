/*
 * Keeps one owner's analyser presets in a value tree and stores the user's own as encoded text in
 * that owner's settings file. openForOwner comes first: it saves the previous list, starts an
 * empty one, reads the stored user presets and appends those built in code. User presets therefore
 * stand before factory presets, an order addPreset and readUserPresets keep. The isFactory flag on
 * each tree decides what encodeUserPresets leaves out.
 */
#include "analyser/setup/SpectrumAnalyzerPresets.h"

#include "foundation/IdentifierKeys.h"
#include "foundation/ValueTreeStream.h"

namespace VxLib::SpectrumAnalyzerConfigurationSharedProperties
{
namespace
{
const juce::Identifier presetName { "PresetName" };
const juce::Identifier isFactory { "IsFactory" };
const char* const makerName = "Velmora";

// A juce::var can hold an array of vars but not an array of ints, so each number is wrapped.
juce::Array<juce::var> ints (std::initializer_list<int> values)
{
    juce::Array<juce::var> list;
    for (auto v : values)
        list.add (v);
    return list;
}
} // namespace

SpectrumAnalyzerProperties::~SpectrumAnalyzerProperties()
{
    savePresets();
}

juce::StringArray SpectrumAnalyzerProperties::getFactoryPresetNames()
{
    // The position of a name is the index makeFactoryPreset takes, so the two must change
    // together.
    return { "FFT Left (Blue) / Right (Red)", "FFT Mid (Red) / Side (Green)",
             "Analog Stereo, 8 Bands/Octave, Steepness 12dB + Hold",
             "Analog Mid, 24 Bands/Octave, Steepness 6dB + Hold + Smoothing" };
}

juce::ValueTree SpectrumAnalyzerProperties::makeFactoryPreset (int index)
{
    // Each case states only what differs from a default configuration; index 0 gets the defaults
    // unchanged.
    SpectrumAnalyzerConfiguration config;

    switch (index)
    {
        case 1:
            // Row 0 shows Mid (2) and row 1 Side (3), both made from channel 0 with channel 1 as
            // partner.
            config.setProperty (Keys::IsMidOrSideProcessing, ints ({ 2, 3 }));
            config.setProperty (Keys::WhichInputChannelsToUse, ints ({ 0, 0 }));
            config.setProperty (Keys::CorrespondingMidOrSideChannelID, ints ({ 1, 1 }));
            config.setChannelColour (0, 0xffff0000);
            config.setChannelColour (1, 0xff00ff00);
            break;

        case 2:
        case 3:
            config.setProperty (Keys::AnalzerMode, 2);
            config.setProperty (Keys::HoldOn, true);
            config.setProperty (Keys::BandsPerOctave, index == 2 ? 8 : 24);
            // One step is 6 dB per octave, so 2 is the 12dB and 1 the 6dB in the names.
            config.setProperty (Keys::FilterSteepness, index == 2 ? 2 : 1);
            config.setProperty (Keys::NumberOfPeakFrequenciesToDetect, 0);

            if (index == 3)
            {
                config.setProperty (Keys::NumInputChannels, 1);
                config.setProperty (Keys::IsMidOrSideProcessing, ints ({ 2 }));
                config.setProperty (Keys::WhichInputChannelsToUse, ints ({ 0, 1 }));
                config.setProperty (Keys::CorrespondingMidOrSideChannelID, ints ({ 1 }));
                config.setProperty (Keys::Smoothing, (double) 0.1f);
                config.setProperty (Keys::SmoothingAvg, (double) 0.1f);
            }
            break;

        default:
            break;
    }

    const juce::ScopedLock sl (config.lock);
    return config.copyState();
}

void SpectrumAnalyzerProperties::addFactoryPresets()
{
    const auto names = getFactoryPresetNames();

    for (int i = 0; i < names.size(); ++i)
        addPreset (makeFactoryPreset (i), names[i], true);
}

void SpectrumAnalyzerProperties::openForOwner (const juce::String& owner)
{
    // The null test lets even an empty owner name open its file the first time.
    if (properties != nullptr && owner == ownerName)
        return;

    // Must run before the owner, file and list change, while all three still belong together.
    savePresets();
    ownerName = owner;
    properties = std::make_unique<PluginProperties> (getFileNameFor (owner), makerName, "~", false);

    // Each owner's list starts empty: nothing of a previous owner's presets carries over.
    presets = juce::ValueTree (Keys::Presets);
    // A false answer needs no handling: the list stays empty and the factory presets still follow.
    readUserPresets (properties->propertiesFile->getValue (Keys::Presets.toString(), {}));
    addFactoryPresets();
}

bool SpectrumAnalyzerProperties::readUserPresets (const juce::String& encoded)
{
    auto tree = ValueTreeStream::readBase64 (encoded);

    if (! tree.isValid() || ! tree.hasType (Keys::Presets))
        return false;

    // Only configuration trees are presets; factory presets are rebuilt in code, never read.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        // Going from the end keeps the indices still to be visited right after a removal.
        const auto child = tree.getChild (i);

        if (! child.hasType (Keys::SpectrumAnalyzerConfiguration) || (bool) child.getProperty (isFactory, false))
            tree.removeChild (i, nullptr);
    }

    juce::ValueTree kept ("Presets");

    for (const auto& child : tree)
        kept.appendChild (child.createCopy(), nullptr);

    // Factory presets already listed go behind those read: U, F1, F2 with A, B read becomes A, B,
    // F1, F2.
    for (const auto& child : presets)
        if ((bool) child.getProperty (isFactory, false))
            kept.appendChild (child.createCopy(), nullptr);

    presets = kept;
    return true;
}

juce::String SpectrumAnalyzerProperties::encodeUserPresets() const
{
    // Removal works on a copy, so the live list keeps its factory presets.
    auto copy = presets.createCopy();

    for (int i = copy.getNumChildren(); --i >= 0;)
        if ((bool) copy.getChild (i).getProperty (isFactory, false))
            copy.removeChild (i, nullptr);

    return ValueTreeStream::writeBase64 (copy);
}

void SpectrumAnalyzerProperties::savePresets()
{
    if (properties == nullptr)
        return;

    // An empty user list is written too, so deleting the last user preset replaces the older text.
    properties->propertiesFile->setValue (Keys::Presets.toString(), encodeUserPresets());
}

void SpectrumAnalyzerProperties::addPreset (const juce::ValueTree& tree, const juce::String& name, bool factory)
{
    // A tree node can have only one parent, and the caller's tree stays free of the name and flag.
    auto copy = tree.createCopy();
    copy.setProperty (presetName, name, nullptr);
    copy.setProperty (isFactory, factory, nullptr);

    // -1 appends; with two user presets in front of the factory ones, a new user preset gets
    // position 2.
    int position = -1;

    if (! factory)
    {
        for (int i = 0; i < presets.getNumChildren(); ++i)
        {
            if (isFactoryPresetAt (i))
            {
                position = i;
                break;
            }
        }
    }

    presets.addChild (copy, position, nullptr);

    if (! factory)
        savePresets();
}

void SpectrumAnalyzerProperties::deletePresetAt (int index)
{
    if (! juce::isPositiveAndBelow (index, presets.getNumChildren()))
        return;

    presets.removeChild (index, nullptr);
    savePresets();
}

bool SpectrumAnalyzerProperties::isFactoryPresetAt (int index) const
{
    // An index out of range gives an invalid tree, which answers with the default, false.
    return (bool) presets.getChild (index).getProperty (isFactory, false);
}

juce::String SpectrumAnalyzerProperties::getPresetNameAt (int index) const
{
    return presets.getChild (index).getProperty (presetName).toString();
}
} // namespace VxLib::SpectrumAnalyzerConfigurationSharedProperties
