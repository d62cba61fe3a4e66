/*
 * Keeps the colour entries, toolkit bindings and clients, and spreads their changes. Registration,
 * binding, reset and transform edit this state and then call applyAndNotify, which posts messages,
 * writes bound colours into the default look-and-feel and restarts the repaint timer. Readers get
 * an entry's effective colour: the user colour while colourInitialized is true, otherwise the
 * default. Clients pick out entries through their group lists.
 */
#include "skins/SkinStore.h"

#include "foundation/IdentifierKeys.h"
#include "skins/SkinDefaultColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib::SkinDb
{
SkinStoreInternal::SkinStoreInternal()
{
    using namespace SkinColourGroups;
    registerSkinColourGroup (*this, *findSkinColourGroup (ToolTipColourGroup));
    registerSkinColourGroup (*this, *findSkinColourGroup (HostColourGroup));
    registerFlatDesignDefaults();
    registerSkinColourGroup (*this, *findSkinColourGroup (SpectrumDisplayColourGroup));
    registerSkinColourGroup (*this, *findSkinColourGroup (DiagramColourGroup));
    registerSkinColourGroup (*this, *findSkinColourGroup (ScrollingWaveform_DisplayGroup));
}

SkinStoreInternal::~SkinStoreInternal()
{
    // A repaint still pending is dropped, not run.
    stopTimer();
}

void SkinStoreInternal::registerFlatDesignDefaults()
{
    registerSkinColourGroup (*this, *findSkinColourGroup (SkinColourGroups::FlatDesignColourGroup));
}

void SkinStoreInternal::registerColourId (const juce::Identifier& colourId, const juce::Identifier& groupKey)
{
    // Catalogued ids always have a default; anything else keeps the zero colour.
    registerColour (colourId, groupKey, findDefaultSkinColour (colourId).value_or (juce::Colour()));
}

void SkinStoreInternal::registerColour (const juce::Identifier& id, const juce::Identifier& group, juce::Colour defaultColour)
{
    auto& entry = findOrCreateColourEntry (id);

    // Repeating a registration posts nothing and leaves the repaint timer alone.
    if (entry.defaultColour == defaultColour && entry.group == group)
        return;

    entry.defaultColour = defaultColour;
    entry.group = group;
    applyAndNotify();
}

SkinStoreInternal::ColourEntry* SkinStoreInternal::findColourEntry (const juce::Identifier& id) noexcept
{
    for (auto& entry : colourEntries)
        if (entry->id == id)
            return entry.get();

    return nullptr;
}

SkinStoreInternal::ColourEntry& SkinStoreInternal::findOrCreateColourEntry (const juce::Identifier& id)
{
    if (auto* entry = findColourEntry (id))
        return *entry;

    auto entry = std::make_unique<ColourEntry>();
    entry->id = id;
    entry->group = Keys::none;
    entry->defaultColour = juce::Colour (0x00000000);
    entry->colour = juce::Colour (0x00000000);
    // Each entry has its own heap block, so growth of the vector moves only the pointers, and
    // references handed out earlier stay valid.
    colourEntries.push_back (std::move (entry));
    return *colourEntries.back();
}

juce::Colour SkinStoreInternal::getColour (const juce::Identifier& id, juce::Colour fallback, bool countUse)
{
    auto* entry = findColourEntry (id);

    if (entry == nullptr)
        return fallback;

    if (countUse)
        ++entry->useCount;

    return entry->getEffectiveColour();
}

void SkinStoreInternal::bindJuceColourId (int toolkitColourId, const juce::Identifier& skinColourId)
{
    auto existing = std::find_if (juceColourBindings.begin(), juceColourBindings.end(),
                                  [&] (const ColourBinding& b) { return b.toolkitColourId == toolkitColourId; });

    if (existing != juceColourBindings.end())
        existing->skinColourId = skinColourId;
    else
        juceColourBindings.push_back ({ toolkitColourId, skinColourId });

    if (auto* entry = findColourEntry (skinColourId))
        ++entry->useCount;

    applyAndNotify();
}

void SkinStoreInternal::applyAndNotify()
{
    // A broadcaster without listeners posts nothing.
    colourBroadcaster.sendChangeMessage();
    // Both messages are delivered later and merged, so listeners run after the caller's whole
    // burst and see its final colours.
    sendChangeMessage();

    if (! juceColourBindings.empty())
    {
        auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();

        for (auto& binding : juceColourBindings)
        {
            auto colour = juce::Colour (unregisteredBindingColour);

            if (auto* entry = findColourEntry (binding.skinColourId))
            {
                // Every pass counts a use per binding, so useCount also grows with changes: one
                // bind of a registered id, with no other bindings, adds 2.
                ++entry->useCount;
                colour = entry->getEffectiveColour();
            }

            lookAndFeel.setColour (binding.toolkitColourId, colour);
        }
    }

    // Restarting a running timer pushes the repaint back: changes at 0 and 300 ms give one repaint
    // at about 800 ms.
    startTimer (repaintDelayMs);
}

namespace
{
std::function<void()>& windowRepainter()
{
    static std::function<void()> repainter;
    return repainter;
}
} // namespace

void SkinStoreInternal::setWindowRepainter (std::function<void()> repainter)
{
    windowRepainter() = std::move (repainter);
}

void SkinStoreInternal::timerCallback()
{
    // Makes the timer one-shot. It is stopped before the call because a colour change made by the
    // repainter restarts it, and a later stop would cancel that repaint.
    stopTimer();

    if (auto& repaint = windowRepainter())
        repaint();
}

SkinStoreInternal::ClientEntry& SkinStoreInternal::findOrCreateClient (const SkinDbClientDescription& description)
{
    // Only the name is compared. The description's info text and groups are not stored, so each
    // operation uses the groups its caller passes.
    for (auto& client : clientEntries)
        if (client->name == description.clientName)
            return *client;

    auto client = std::make_unique<ClientEntry>();
    client->name = description.clientName;
    client->presets = juce::ValueTree (Keys::Presets);
    clientEntries.push_back (std::move (client));
    return *clientEntries.back();
}

bool SkinStoreInternal::ownsGroup (const SkinDbClientDescription& description, const juce::Identifier& group)
{
    return description.colourGroups.contains (group);
}

void SkinStoreInternal::resetToDefault (const SkinDbClientDescription& description)
{
    // Only the flag is cleared; the old user colour stays in the entry, out of force.
    for (auto& entry : colourEntries)
        if (ownsGroup (description, entry->group))
            entry->colourInitialized = false;

    auto& presets = findOrCreateClient (description).presets;
    presets.setProperty (Keys::lastPresetSelected, juce::String(), nullptr);
    presets.setProperty (Keys::wasChanged, false, nullptr);

    applyAndNotify();
}

namespace
{
template <typename ChannelFunction>
juce::Colour eachChannel (juce::Colour c, ChannelFunction f)
{
    // Clamped before the narrowing cast, which would wrap an out-of-range result.
    auto channel = [&] (juce::uint8 value) { return (juce::uint8) juce::jlimit (0, 255, f ((int) value)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

std::optional<juce::Colour> transformColour (int mode, juce::Colour c)
{
    switch (mode)
    {
        // Darker and brighter by a fifth, as in juce::Colour::darker and brighter, worked out
        // in double precision so that every channel is truncated the same way.
        case 0: return eachChannel (c, [] (int ch) { return (int) (ch * 0.8333333); });
        // For a channel of 200, mode 0 gives 166 (166.67 cut off) and this one 209, from 255 - 55
        // * 0.8333333 = 209.17.
        case 1: return eachChannel (c, [] (int ch) { return (int) (255 - (255 - ch) * 0.8333333); });
        // The complement: 200 becomes 55, and a second inversion restores 200.
        case 2: return eachChannel (c, [] (int ch) { return juce::roundToInt ((1.0 - ch / 255.0) * 255.0); });
        // The amount is a fraction of a full turn, so 1/12 is 30 degrees. A grey has no saturation
        // and stays as it is.
        case 3: return c.withRotatedHue (1.0f / 12.0f);
        case 4: return c.withRotatedHue (1.0f / 360.0f);
        case 5: return c.withRotatedHue (-1.0f / 360.0f);
        default: return std::nullopt;
    }
}
} // namespace

void SkinStoreInternal::transformClientColours (int mode, const SkinDbClientDescription& description)
{
    for (auto& entry : colourEntries)
    {
        if (! ownsGroup (description, entry->group))
            continue;

        // Starts from the colour in force, so repeated calls add up: darker takes a channel from
        // 200 to 166, then to 138.
        const auto transformed = transformColour (mode, entry->getEffectiveColour());

        if (! transformed.has_value())
            continue;

        // darker and brighter keep alpha already; the hue rotation keeps it too.
        const auto n = transformed->withAlpha (entry->getEffectiveColour().getAlpha());

        // The flag is tested too because a reset leaves the old value stored. A default channel of
        // 212 darkened to 176, reset and darkened again gives the stored 176, which still has to
        // be put back in force.
        if (n != entry->colour || ! entry->colourInitialized)
        {
            entry->colour = n;
            entry->colourInitialized = true;
            applyAndNotify();
        }
    }

    // Set whatever the mode; the menu shows it as the star.
    findOrCreateClient (description).presets.setProperty (Keys::wasChanged, true, nullptr);
    applyAndNotify();
}
} // namespace VxLib::SkinDb
