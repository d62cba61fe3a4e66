/*
 * Moves colours between the store's colour entries and skin trees, and keeps a client's named
 * presets as children of its "presets" tree, with the last selection and the changed flag as
 * properties of that same tree. createSkinTree writes entries out and applySkinTree reads them
 * back, matching them by id text. selectPreset applies a preset through it, and restoreState
 * replaces the preset list, selects the last preset and then lays the stored colours over it.
 * Presets are told apart by name, so adding one first removes those that have its name.
 */
#include "skins/SkinStore.h"

#include "foundation/IdentifierKeys.h"
#include "foundation/XmlText.h"

namespace VxLib::SkinDb
{
//==============================================================================
juce::String SkinStoreInternal::ClientEntry::getPresetName (int index) const
{
    // An index out of range gives an invalid child, whose name reads as an empty string.
    return presets.getChild (index).getProperty (Keys::name).toString();
}

// Returns the first match as a handle on the stored node, not a copy, so addFactoryPreset can mark
// the preset through it. An invalid tree means that no preset has this name.
juce::ValueTree SkinStoreInternal::ClientEntry::findPreset (const juce::String& presetName) const
{
    for (const auto& preset : presets)
        if (preset.getProperty (Keys::name).toString() == presetName)
            return preset;

    return {};
}

bool SkinStoreInternal::ClientEntry::hasPreset (const juce::String& presetName) const
{
    return findPreset (presetName).isValid();
}

bool SkinStoreInternal::ClientEntry::isFactoryPreset (const juce::String& presetName) const
{
    // An unknown name yields an invalid tree, and the default then makes the answer false.
    return (bool) findPreset (presetName).getProperty (Keys::factory, false);
}

void SkinStoreInternal::ClientEntry::addOrReplacePreset (const juce::ValueTree& skin, const juce::String& presetName)
{
    // Removal comes before the check of the skin, so an invalid skin leaves no preset of this name
    // behind.
    removePresetsNamed (presetName);

    if (! skin.isValid())
        return;

    // A tree node can have just one parent, and the name must not be written into the caller's
    // tree, so a copy is stored. It goes to the end: a replaced preset loses its old place.
    auto copy = skin.createCopy();
    copy.setProperty (Keys::name, presetName, nullptr);
    presets.appendChild (copy, nullptr);
}

void SkinStoreInternal::ClientEntry::removePresetsNamed (const juce::String& presetName)
{
    // Counts down because a removal shifts the indices of the children after it.
    for (int i = presets.getNumChildren(); --i >= 0;)
        if (presets.getChild (i).getProperty (Keys::name).toString() == presetName)
            presets.removeChild (i, nullptr);
}

juce::String SkinStoreInternal::ClientEntry::getLastPresetSelected() const
{
    return presets.getProperty (Keys::lastPresetSelected).toString();
}

void SkinStoreInternal::ClientEntry::setLastPresetSelected (const juce::String& presetName)
{
    presets.setProperty (Keys::lastPresetSelected, presetName, nullptr);
}

bool SkinStoreInternal::ClientEntry::getWasChanged() const
{
    return (bool) presets.getProperty (Keys::wasChanged, false);
}

void SkinStoreInternal::ClientEntry::setWasChanged (bool changed)
{
    presets.setProperty (Keys::wasChanged, changed, nullptr);
}

//==============================================================================
namespace
{
// Every hexadecimal digit counts, in either case; anything else is skipped; the last eight
// digits are the ARGB value (juce::String::getHexValue32 reads it exactly so).
juce::Colour readSkinColour (const juce::var& text)
{
    // Eight digits are needed for a visible colour: "#FF8000" reads as 0x00ff8000, which has alpha
    // 0.
    return juce::Colour ((juce::uint32) text.toString().getHexValue32());
}

juce::String writeSkinColour (juce::Colour colour)
{
    // Leading zeros are not written: 0x00ff8000 becomes "ff8000", which readSkinColour turns into
    // the same value again.
    return juce::String::toHexString (colour.getARGB());
}

// The toolkit's rule for a text read as a boolean: "1" and "true" are true, "0" is false.
bool readFlag (const juce::var& value)
{
    // A missing property arrives as void and counts as set, so a colour stored without the flag is
    // still applied.
    return value.isVoid() ? true : (bool) value;
}
} // namespace

SkinStoreInternal::ColourEntry* SkinStoreInternal::findColourEntryNamed (const juce::String& idText) noexcept
{
    for (auto& entry : colourEntries)
        if (entry->id.toString() == idText)
            return entry.get();

    return nullptr;
}

juce::ValueTree SkinStoreInternal::createSkinTree (const SkinDbClientDescription& description) const
{
    juce::ValueTree skin (Keys::Skin);
    juce::ValueTree colours (Keys::Colours);

    for (const auto& entry : colourEntries)
    {
        // Colours of groups that the client does not own stay out of its skin.
        if (! ownsGroup (description, entry->group))
            continue;

        juce::ValueTree c (Keys::c);
        c.setProperty (Keys::id, entry->id.toString(), nullptr);
        // The effective colour is written even where the entry is not initialised. The flag beside
        // it tells applySkinTree whether to take the value as a user colour.
        c.setProperty (Keys::colour, writeSkinColour (entry->getEffectiveColour()), nullptr);
        c.setProperty (Keys::colourInitialized, entry->colourInitialized, nullptr);
        c.setProperty (Keys::group, entry->group.toString(), nullptr);
        colours.appendChild (c, nullptr);
    }

    skin.appendChild (colours, nullptr);
    return skin;
}

void SkinStoreInternal::applySkinTree (const juce::ValueTree& skin, ApplyAs how)
{
    for (const auto& c : skin.getChildWithName (Keys::Colours))
    {
        // Found by text, so that ids from outside never enter the identifier pool.
        auto* entry = findColourEntryNamed (c.getProperty (Keys::id, Keys::unknown.toString()).toString());

        if (entry == nullptr)
            continue;

        const auto value = readSkinColour (c.getProperty (Keys::colour));

        if (how == ApplyAs::defaults)
        {
            // A juce::Identifier must not be made from empty text, so an empty group falls back to
            // the unknown group, as a missing one does.
            const auto groupText = c.getProperty (Keys::group, Keys::unknownGroup.toString()).toString();
            registerColour (entry->id, groupText.isEmpty() ? Keys::unknownGroup : juce::Identifier (groupText), value);
        }
        else if (readFlag (c.getProperty (Keys::colourInitialized)))
        {
            // Listeners hear of a colour here just when its value or its flag really changes.
            if (entry->colour != value || ! entry->colourInitialized)
            {
                entry->colour = value;
                entry->colourInitialized = true;
                applyAndNotify();
            }
        }
        else
        {
            // Drops the flag but leaves the entry's own colour value untouched.
            entry->colourInitialized = false;
        }
    }

    // Covers cleared flags too, for which the loop makes no call, and runs even if nothing
    // changed.
    applyAndNotify();
}

void SkinStoreInternal::selectPreset (const SkinDbClientDescription& description, const juce::String& presetName, ApplyAs how)
{
    auto& client = findOrCreateClient (description);
    const auto preset = client.findPreset (presetName);

    // An unknown name leaves the colours, the last selection and the changed flag as they were.
    if (! preset.isValid())
        return;

    applySkinTree (preset, how);

    // Applying a preset as defaults is no choice by the user, so the selection and the changed
    // flag stay.
    if (how == ApplyAs::userColours)
    {
        client.setLastPresetSelected (presetName);
        client.setWasChanged (false);
    }
}

void SkinStoreInternal::addFactoryPreset (const SkinDbClientDescription& description, const juce::String& presetName,
                                          const juce::String& skinXmlText)
{
    auto& client = findOrCreateClient (description);
    const auto xml = XmlText::parseDocument (skinXmlText);

    // Text that does not parse leaves an existing preset of this name in place.
    if (xml == nullptr)
        return;

    client.addOrReplacePreset (juce::ValueTree::fromXml (*xml), presetName);

    // addOrReplacePreset stored a copy, so the mark has to go on the stored node, found again by
    // name.
    if (auto preset = client.findPreset (presetName); preset.isValid())
        preset.setProperty (Keys::factory, true, nullptr);
}

void SkinStoreInternal::removePreset (const SkinDbClientDescription& description, const juce::String& presetName)
{
    findOrCreateClient (description).removePresetsNamed (presetName);
}

juce::ValueTree SkinStoreInternal::getCurrentState (const SkinDbClientDescription& description)
{
    juce::ValueTree state (Keys::CurrentState);
    state.appendChild (createSkinTree (description), nullptr);
    // A copy keeps later preset edits out of the snapshot.
    state.appendChild (findOrCreateClient (description).presets.createCopy(), nullptr);
    return state;
}

void SkinStoreInternal::restoreState (const SkinDbClientDescription& description, const juce::ValueTree& state)
{
    auto& client = findOrCreateClient (description);

    // Set aside before the stored list overwrites them: the factory presets present now win over
    // those in the state.
    juce::Array<juce::ValueTree> factoryPresets;

    for (const auto& preset : client.presets)
        if (client.isFactoryPreset (preset.getProperty (Keys::name).toString()))
            factoryPresets.add (preset.createCopy());

    if (const auto storedPresets = state.getChildWithName (Keys::Presets); storedPresets.isValid())
    {
        // Replaces the properties as well, so the last selection and the changed flag read below
        // are the stored ones.
        client.presets.copyPropertiesAndChildrenFrom (storedPresets, nullptr);

        // A preset without a name (damaged settings) could neither be shown nor chosen, and
        // it would match an empty "lastPresetSelected".
        for (int i = client.presets.getNumChildren(); --i >= 0;)
        {
            const auto preset = client.presets.getChild (i);

            if ((bool) preset.getProperty (Keys::factory, false) || preset.getProperty (Keys::name).toString().isEmpty())
                client.presets.removeChild (i, nullptr);
        }

        // Puts the factory presets back at the front in their old order, each displacing a stored
        // preset of the same name. Factory A, B and stored B, C give A, B, C, with B from the
        // factory.
        for (int i = 0; i < factoryPresets.size(); ++i)
        {
            client.removePresetsNamed (factoryPresets[i].getProperty (Keys::name).toString());
            client.presets.addChild (factoryPresets[i], i, nullptr);
        }
    }

    // Selecting the last preset clears "wasChanged"; the stored colours applied after it
    // may be edits of that preset, so the stored flag is put back at the end.
    const auto wasChanged = client.getWasChanged();
    const auto lastPreset = client.getLastPresetSelected();

    if (client.hasPreset (lastPreset))
        selectPreset (description, lastPreset, ApplyAs::userColours);

    // Applied after the preset, so that a stored colour wins over the preset's colour for the same
    // id.
    if (const auto skin = state.getChildWithName (Keys::Skin); skin.isValid())
        applySkinTree (skin.createCopy(), ApplyAs::userColours);

    client.setWasChanged (wasChanged);
}
} // namespace VxLib::SkinDb
