#pragma once

#include "foundation/SkinColourIds.h"

#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace VxLib
{
/** What a skin client (the application, the equalizer editor) passes to the store's client
    operations: its name, a text the store carries without reading, and the colour groups
    the client owns. Copied by value. */
struct SkinDbClientDescription
{
    juce::Identifier clientName;
    juce::String clientInfo;
    juce::Array<juce::Identifier> colourGroups;
};

namespace SkinDb
{
/** The one process-wide database of skin colours.

    For each skin colour id it keeps a registered default, a group, an optional user colour
    that overrides the default while colourInitialized is true, and a use count. Clients own
    whole groups. After every change the store posts one change message to the colour
    references (colourBroadcaster) and one to the listeners of the store itself (the base
    broadcaster), writes the colours bound to toolkit colour ids into the default
    look-and-feel, and repaints every top-level window 500 ms after the last change of a burst.

    One instance per process, held through juce::SharedResourcePointer<SkinStoreInternal>:
    the first holder creates it (with its 110 default colours), the last holder deletes it.

    Threads: the store has no lock. Every operation, the change messages and the repaint
    timer run on the message thread; only the shared handle's creation and release are
    guarded (by the handle's spin lock).
*/
class SkinStoreInternal : public juce::ChangeBroadcaster,
                          private juce::Timer,
                          public SkinColourRegistry
{
public:
    struct ColourEntry
    {
        juce::Identifier id;
        juce::Identifier group;
        bool colourInitialized = false;
        juce::Colour defaultColour;
        juce::Colour colour;
        int useCount = 0;

        juce::Colour getEffectiveColour() const noexcept { return colourInitialized ? colour : defaultColour; }
    };

    /** One skin client: its name and its "Presets" tree, which holds one skin tree per
        preset (each with its "name", factory presets with "factory" = true) and the
        properties "lastPresetSelected" and "wasChanged". Presets are found by name, compared
        exactly; the first of equal names counts. No undo manager is involved. */
    struct ClientEntry
    {
        juce::Identifier name;
        juce::ValueTree presets;

        /** The "name" of preset number index; empty when out of range or unnamed. */
        juce::String getPresetName (int index) const;
        bool hasPreset (const juce::String& presetName) const;
        /** "factory" of the first preset of that name; false when there is none. */
        bool isFactoryPreset (const juce::String& presetName) const;
        /** The first preset of that name, or an invalid tree. */
        juce::ValueTree findPreset (const juce::String& presetName) const;
        /** Removes the presets of that name, then appends a deep copy of a valid skin tree
            under that name. */
        void addOrReplacePreset (const juce::ValueTree& skin, const juce::String& presetName);
        void removePresetsNamed (const juce::String& presetName);

        juce::String getLastPresetSelected() const;
        void setLastPresetSelected (const juce::String& presetName);
        bool getWasChanged() const;
        void setWasChanged (bool changed);
    };

    /** How applySkinTree takes a skin's colours: as user colours (each colour's
        "colourInitialized" says whether it is put in force or its default is brought back),
        or as the registered defaults and groups of the ids. */
    enum class ApplyAs
    {
        userColours,
        defaults
    };

    /** The skin editor window as the skin menu uses it. The GUI kit supplies both calls when
        its first look-and-feel is made; until then "Custom" opens nothing. */
    struct EditorWindowCalls
    {
        /** Deletes the open skin editor window, if any. */
        std::function<void()> closeCurrentWindow;
        /** Opens a skin editor window for the client over the target, replacing an open one. */
        std::function<void (const SkinDbClientDescription&, juce::Component* target)> show;
    };

    struct ColourBinding
    {
        int toolkitColourId;
        juce::Identifier skinColourId;
    };

    /** Registers the store's own default colours; nobody listens yet. */
    SkinStoreInternal();
    ~SkinStoreInternal() override;

    /** Finds or creates the entry; when its default and group already equal the arguments
        nothing happens, otherwise both are stored and applyAndNotify runs. The user colour
        and its flag are never touched. */
    void registerColour (const juce::Identifier& id, const juce::Identifier& group, juce::Colour defaultColour);

    /** SkinColourRegistry: registers a catalogued id with its default from the default table. */
    void registerColourId (const juce::Identifier& colourId, const juce::Identifier& groupKey) override;

    /** The entry of the id, appended (group "none", zero colours) when missing; no notification. */
    ColourEntry& findOrCreateColourEntry (const juce::Identifier& id);

    /** The entry of a registered id, or nullptr. Never creates one. */
    ColourEntry* findColourEntry (const juce::Identifier& id) noexcept;

    /** The effective colour of a registered id (its use counted when asked), else the fallback;
        a lookup never creates an entry. */
    juce::Colour getColour (const juce::Identifier& id, juce::Colour fallback, bool countUse);

    /** Binds a toolkit colour id of the default look-and-feel to a skin colour id (replacing
        an earlier binding of that toolkit id), counts a use of the skin id, then applyAndNotify. */
    void bindJuceColourId (int toolkitColourId, const juce::Identifier& skinColourId);

    /** Posts both change messages, writes the bound colours into the default look-and-feel
        and (re)starts the 500 ms repaint timer. */
    void applyAndNotify();

    ClientEntry& findOrCreateClient (const SkinDbClientDescription& description);

    /** Puts the defaults back in force for the client's groups and clears its preset flags. */
    void resetToDefault (const SkinDbClientDescription& description);

    /** Makes every colour of the client's groups darker (0), brighter (1), inverted (2), or
        turns its hue by +30 (3), +1 (4) or -1 (5) degrees; other modes change no colour. */
    void transformClientColours (int mode, const SkinDbClientDescription& description);

    //==============================================================================
    // Skins and client skin state. A skin is a tree "Skin" (with "name" in presets) whose
    // child "Colours" holds one "c" per colour: "id", "colour" (lower-case hexadecimal ARGB
    // without leading zeros), "colourInitialized" and "group".

    /** The current colours of the client's groups, in store order, as a skin tree without name. */
    juce::ValueTree createSkinTree (const SkinDbClientDescription& description) const;

    /** Applies the colours of a skin tree (ids of any group; unregistered ids are ignored),
        then applyAndNotify. The tree is outside input: any content is read safely. */
    void applySkinTree (const juce::ValueTree& skin, ApplyAs how);

    /** Applies the client's first preset of that name; as user colours it also becomes the
        selected preset, unchanged. An unknown name does nothing. */
    void selectPreset (const SkinDbClientDescription& description, const juce::String& presetName, ApplyAs how);

    /** Adds a built-in skin text as the client's factory preset of that name (replacing
        presets of that name). A text that does not parse adds nothing. */
    void addFactoryPreset (const SkinDbClientDescription& description, const juce::String& presetName,
                           const juce::String& skinXmlText);

    void removePreset (const SkinDbClientDescription& description, const juce::String& presetName);

    /** "CurrentState": the client's current colours and a copy of its presets tree. */
    juce::ValueTree getCurrentState (const SkinDbClientDescription& description);

    /** Restores a state from getCurrentState: the stored presets (the factory presets of
        this run first, in their order, then the stored user presets not named like one),
        the stored last preset, the stored colours and the stored "wasChanged". */
    void restoreState (const SkinDbClientDescription& description, const juce::ValueTree& state);

    /** The skin menu of a client: "Default", one item per preset, "Custom". Each item acts
        when chosen, unless target has been deleted by then. */
    juce::PopupMenu createPopup (const SkinDbClientDescription& description, juce::Component* target);

    /** Sets how the skin menu reaches the skin editor window. Message thread only. */
    static void setEditorWindowCalls (EditorWindowCalls calls);
    static const EditorWindowCalls& getEditorWindowCalls();

    /** The broadcaster colour references listen to. */
    juce::ChangeBroadcaster& getColourBroadcaster() noexcept { return colourBroadcaster; }

    const std::vector<std::unique_ptr<ColourEntry>>& getColourEntries() const noexcept { return colourEntries; }
    const std::vector<std::unique_ptr<ClientEntry>>& getClientEntries() const noexcept { return clientEntries; }
    const std::vector<ColourBinding>& getJuceColourBindings() const noexcept { return juceColourBindings; }

    /** Sets how the store repaints every top-level window after a burst of changes. The GUI
        kit installs the desktop walk when its first look-and-feel is made, so a process
        without a GUI (a headless processor) never touches the desktop; without a repainter
        the repaint does nothing. Message thread only. */
    static void setWindowRepainter (std::function<void()> repainter);

    /** Whether the repaint of all windows is still to come. */
    bool isRepaintPending() const noexcept { return isTimerRunning(); }

    /** Names of the clients whose stored skin state was already restored in this process. */
    juce::StringArray restoredClients;

    /** The colour a binding writes while its skin id is not registered. */
    static constexpr juce::uint32 unregisteredBindingColour = 0xff008000;

    /** How long after the last change of a burst every top-level window is repainted. */
    static constexpr int repaintDelayMs = 500;

private:
    void timerCallback() override;
    void registerFlatDesignDefaults();
    ColourEntry* findColourEntryNamed (const juce::String& idText) noexcept;
    static bool ownsGroup (const SkinDbClientDescription& description, const juce::Identifier& group);

    juce::ChangeBroadcaster colourBroadcaster;
    std::vector<std::unique_ptr<ColourEntry>> colourEntries;
    std::vector<std::unique_ptr<ClientEntry>> clientEntries;
    std::vector<ColourBinding> juceColourBindings;

    JUCE_DECLARE_NON_COPYABLE (SkinStoreInternal)
};

/** The shared handle every holder keeps. */
using SharedSkinStore = juce::SharedResourcePointer<SkinStoreInternal>;
} // namespace SkinDb
} // namespace VxLib
