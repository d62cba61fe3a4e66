#pragma once

#include "engine/pool/AudioPool.h"
#include "keyboard/KeyboardEditor.h"
#include "model/ProjectAudioPool.h"
#include "keyboard/pk_VirtualKeyboard.h"
#include "skins/SkinColourReference.h"
#include "skins/SkinStore.h"
#include "views/editor/EditorPanels.h"
#include "views/editor/MainEditorServices.h"
#include "views/editor/StatusLine.h"
#include "views/item/QCellEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class MainProcessor;
class Project;

namespace VxLib
{
class ComponentContainer;
class FileTreeBrowser;
class PluginHostEnvironment;
class VolumeFaderAndMeter;
} // namespace VxLib

/** One queue's panel in the top area. This base is the empty place a queue takes until
    its panel shows entries; a panel lists the entry keys it has now (those in its view),
    in entry order, so the editor refreshes their captions, play states and selection
    marks. Keys a panel makes later get theirs through showNewQueueEntries. */
class QueuePanelSlot : public juce::Component
{
public:
    explicit QueuePanelSlot (int queueId) : listID (queueId) {}

    int getQueueId() const noexcept { return listID; }

    /** The entry keys the panel has now, in entry order (not owned by the caller). */
    virtual const juce::Array<Pk_keyb*>& getEntries() const { return noEntries; }

    /** Brings the entries in line with the queue's size and lays the panel out again. */
    virtual void refreshEntries() {}

private:
    const int listID;
    const juce::Array<Pk_keyb*> noEntries;

    JUCE_DECLARE_NON_COPYABLE (QueuePanelSlot)
};

/** The player's editor and the main window's content: the top area with the on-screen
    keyboard and the queue panels, the resizable bottom area with the item property editor,
    the master volume fader and the tabs with the file browser and the elements panel, the
    status line, and two notices over the keyboard.

    The vertical split (top area, bar, bottom area, status line) is kept in the settings as
    "MainStretchableLayout": read at the first real layout, written when the editor goes -
    unless it never had a real layout, in which case the stored value stays as it was.
    The split is kept with the height it was chosen at and follows every other height in
    proportion; only a move of the bar changes it, so the sizes the window passes through
    at start and at teardown (menu bar, full screen) never change what is stored.

    A 100 ms timer refreshes queue auto-resets, the key play states from one snapshot of the
    pool's voices per tick and, every 16 ticks, the status line and the no-focus notice.

    Key presses of the main window, its audio-file-list window and its environment window
    reach keyPressed before the command key mappings. The key handlers, the action-message
    handler and the command handler are the places where triggering, drops and the editing
    commands come in; this class keeps them minimal.

    Threads: message thread only. The services, the processor and the main window outlive
    the editor.
*/
class MainEditor : public juce::AudioProcessorEditor,
                   public juce::KeyListener,
                   public juce::DragAndDropContainer,
                   public juce::ActionListener,
                   public juce::ChangeListener,
                   public juce::FocusChangeListener,
                   public juce::Timer,
                   public juce::Button::Listener,
                   public juce::ApplicationCommandTarget,
                   public KeyboardEditor
{
public:
    static constexpr const char* layoutSettingsKey = "MainStretchableLayout";
    static constexpr int keyboardLayoutCommandMessage = 1;
    static constexpr int refreshPeriodMs = 100;
    static constexpr int slowRefreshTicks = 16;
    static constexpr int noFocusNoticeAfterMs = 10001;
    static constexpr int statusLineHeight = 24;
    static constexpr int resizerBarSize = 8;
    static constexpr int volumeWidth = 190;
    static constexpr const char* audioFileWildcard = "*.wav;*.bwf;*.aiff;*.aif;*.flac;*.ogg;*.mp3;*.mov;*.mp4;*.m4a";

    /** The top area: the keyboard in its frame, a bar and one frame per queue panel. */
    class TopComponent : public juce::Component
    {
    public:
        TopComponent (MainEditorServices& services, MainEditor& editor);
        ~TopComponent() override;

        void resized() override;

        /** Sets the layout items for the current queue frames (does not lay out). */
        void updateLayout();

        /** The preferred size of the keyboard frame and of each open queue frame (negative:
            proportions) for a number of open queues. */
        static double keyboardProportion (int numOpenQueues);
        static double openQueueProportion (int numOpenQueues);

        std::unique_ptr<pk_VirtualKeyboard> keyboard;
        std::unique_ptr<VxLib::ComponentContainer> keyboardContainer;
        juce::OwnedArray<QueuePanelSlot> queuePanels;
        juce::OwnedArray<VxLib::ComponentContainer> queueContainers;
        std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
        std::unique_ptr<juce::StretchableLayoutManager> layout;

    private:
        MainEditorServices& services;
        MainEditor& editor;

        JUCE_DECLARE_NON_COPYABLE (TopComponent)
    };

    /** The bottom area: item property editor, volume, bar and tabs from left to right. */
    class BottomComponentPlaceHolder : public juce::Component
    {
    public:
        BottomComponentPlaceHolder() = default;
        void resized() override;

        juce::Component* cellEditorContainer = nullptr;
        juce::Component* bottomResizerBar = nullptr;
        juce::Component* volumeContainer = nullptr;
        juce::Component* tabsContainer = nullptr;
        juce::StretchableLayoutManager* bottomLayout = nullptr;
    };

    /** Makes the queue panel of a queue; by default the queue's QueueComponent. */
    using QueuePanelFactory = std::function<std::unique_ptr<QueuePanelSlot> (int queueId, MainEditor&)>;

    MainEditor (MainEditorServices& services, MainProcessor& processor, VxLib::PluginHostEnvironment* hostEnvironment,
                int numInputChannels, int numOutputChannels, bool scanMode);
    ~MainEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void handleCommandMessage (int commandId) override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;

    /** A trigger was pressed: its item plays once per press (a trigger stays held, and
        further presses are ignored, until a key release finds its key up); a trigger
        group plays all its members, a "Trigger Queue" item its queue's current entry.
        With "autoSelect" on the trigger then becomes the selection. */
    void handleTrigger (const VxLib::Trigger& trigger);

    /** The level meter beside the master volume fader, which shows the project's output. */
    juce::Component& getLevelMeter();

    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button*) override {}
    void timerCallback() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    //==============================================================================
    // KeyboardEditor
    int getNumSelectedBrowserFiles() override;
    void selectTrigger (const VxLib::Trigger& trigger, bool add, bool range) override;
    void refreshQueuePanels() override;

    //==============================================================================
    /** Shows the item of the key's trigger on the key: caption, colour and kind. */
    void updateKeyContent (Project* project, Pk_keyb& key);

    /** Gives the key its play state from the first voice of its trigger, which it takes
        out of `voices`, and its file's load progress. */
    void updateKeyPlayState (Pk_keyb& key, std::vector<VxLib::AudioPool::PlayingVoiceInfo>& voices,
                             const std::vector<VxLib::AudioPool::ItemLoadingProgress>& loadProgress);

    /** Marks the entries whose trigger id is in the selection. */
    static void showSelectedQueueEntries (const juce::Array<Pk_keyb*>& entries, const juce::SortedSet<juce::int64>& selection);

    /** Shows on entries a queue panel has just made what the refreshes show on the others:
        item, selection mark and play state (from one snapshot of the pool's voices). */
    void showNewQueueEntries (const juce::Array<Pk_keyb*>& entries);

    /** Rebuilds the queue panels for the current project's queues. */
    void rebuildQueueArea();

    /** The refresh timer runs (the hidden shift+alt+F9 key stops and restarts it). */
    void setRefreshRunning (bool shouldRun);
    bool isRefreshRunning() const noexcept { return isTimerRunning(); }

    /** While the keyboard focus is outside the program's windows, key releases reach no
        window of it: a held trigger whose key is up by now is released as a key release
        would release it, and while triggers stay held the keys are looked at again every
        heldKeyPollMs until the focus is back (a key still down then stays held). Called
        at every focus change; the press of a mouse button holding a key keeps it held. */
    void followHeldKeysWhileAway();
    void globalFocusChanged (juce::Component*) override { followHeldKeysWhileAway(); }
    static constexpr int heldKeyPollMs = 20;

    /** The clock the refresh reads (milliseconds); replaceable for tests. */
    std::function<juce::int64()> clockMs = [] { return juce::Time::currentTimeMillis(); };

    QueuePanelFactory queuePanelFactory;

    /** One refresh tick's key-state work with given snapshots (the timer's step 6). */
    void refreshKeyPlayStates (std::vector<VxLib::AudioPool::PlayingVoiceInfo>& voices,
                               const std::vector<VxLib::AudioPool::ItemLoadingProgress>& loadProgress);

    /** Every queue panel's entry keys, panels in order. */
    juce::Array<Pk_keyb*> getAllQueueEntries() const;

    //==============================================================================
    // Action messages, drops and the editing commands (MainEditorActions.cpp,
    // MainEditorCommands.cpp).

    /** Undo descriptions of the messages and commands that change items. */
    static constexpr const char* fileDroppedUndoText = "File Dropped";
    static constexpr const char* filesDroppedUndoText = "Files Dropped";
    static constexpr const char* deleteUndoText = "Delete";
    static constexpr const char* newElementUndoText = "new Element";
    static constexpr const char* cutUndoText = "Cut";
    static constexpr const char* pasteUndoText = "Paste";

    /** Size of the "Audio File Issues" dialog for a file that could not be placed. */
    static constexpr int fileIssueDialogWidth = 600;
    static constexpr int fileIssueDialogHeight = 150;

    /** Most keys a file placement skips (keys without a key code or holding an item)
        before it gives up on the remaining files. */
    static constexpr int maxKeySkipsPerFile = 100;

    /** Places the audio files, sorted by path regardless of case, on new items from
        `start` on: the first on `start`, each next one on the next code - on the keyboard
        the next key that has a key code and no item. A path that is no file places
        nothing; the files the pool cannot open are reported together in one "Audio File
        Issues" dialog at the end. `start` ends holding the code after the last one used.
        In a queue the placement ends at the queue's last position. */
    void assignFilesToTriggers (VxLib::Trigger& start, const juce::StringArray& files);

    /** The same, adding the files the pool cannot open to `issues` for the caller to
        report (after its undo step). */
    void assignFilesToTriggers (VxLib::Trigger& start, const juce::StringArray& files,
                                std::vector<VxLib::AudioFileIssue>& issues);

    /** The commands on the selected items: delete, cut, copy (to the system clipboard)
        and paste (from it, onto the first selected trigger and the codes after it). */
    void deleteSelectedItems();
    void copySelectedItems (bool removeAfterCopy);
    void pasteItems();

    //==============================================================================
    // Members, in their order of construction.
    VxLib::SkinColourReference buttonColour;
    VxLib::SkinColourReference tabulatorBackgroundColour;
    VxLib::SkinColourReference editorBackgroundColour;
    std::unique_ptr<NoFocusComponent> noFocusOverlay;
    std::unique_ptr<NumLockComponent> numLockOverlay;
    std::unique_ptr<VxLib::FileTreeBrowser> fileBrowser;
    std::unique_ptr<QElements> elementsPanel;
    std::unique_ptr<juce::TabbedComponent> tabs;
    std::unique_ptr<VxLib::ComponentContainer> tabsContainer;
    std::unique_ptr<StatusLine> statusLine;
    std::unique_ptr<VxLib::ComponentContainer> statusContainer;
    /** The item property editor. */
    std::unique_ptr<QCellEditor> cellEditor;
    std::unique_ptr<VxLib::ComponentContainer> cellEditorContainer;
    std::unique_ptr<VxLib::VolumeFaderAndMeter> volumeFader;
    std::unique_ptr<VxLib::ComponentContainer> volumeContainer;
    std::unique_ptr<juce::StretchableLayoutManager> bottomLayout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> bottomResizerBar;
    std::unique_ptr<TopComponent> topComponent;
    std::unique_ptr<juce::StretchableLayoutManager> mainLayout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> mainResizerBar;
    juce::SortedSet<juce::int64> heldTriggers;
    std::unique_ptr<BottomComponentPlaceHolder> bottomPlaceHolder;
    int timerTicks = 0;
    int noFocusTime = 0;
    VxLib::PluginHostEnvironment* hostEnvironment = nullptr;
    juce::WeakReference<juce::Component> mainWindow;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    MainEditorServices& global;
    bool scanMode = false;
    juce::ValueTree layoutState;

private:
    void followMainSplit (const std::function<void()>& layOut);

    /** The height the main layout was last fitted to, and its state right after that fit:
        a pass at the same height that ends elsewhere means the bar was moved. */
    int splitAppliedHeight = 0;
    juce::ValueTree splitAsApplied;

    Project* getProject() const;
    void forEachKeyAndEntry (const std::function<void (Pk_keyb&)>& function);
    void refreshSelectionMarks();
    void slowRefresh();
    void updateStatusText();
    bool isFocusInside() const;
    void updateNoFocusNotice();
    void showProjectVolume();
    void takeVolumeFromFader();
    void refreshTabColours();
    void showKeyboardLayoutDialog();
    void addWindowKeyListeners (bool add);
    bool runHiddenKey (const juce::KeyPress& key, juce::ModifierKeys mods);
    void releaseTrigger (Project& project, const VxLib::Trigger& trigger);

    /** Releases the held triggers whose keys the key-code layer reports up and shows the
        held ones on the keys. */
    void releaseTriggersOfKeysUp();

    /** Looks at the held keys while the focus is away (followHeldKeysWhileAway). */
    struct HeldKeyPoll : public juce::Timer
    {
        explicit HeldKeyPoll (MainEditor& e) : editor (e) {}
        void timerCallback() override { editor.followHeldKeysWhileAway(); }
        MainEditor& editor;
    };

    VxLib::AudioPool* getEnginePool() const;
    double getPlayerSampleRate() const;

    /** Registers a file in the pool; -1, and the failure added to `issues`, when it does
        not open. */
    int registerFileCollectingIssues (const juce::String& path, std::vector<VxLib::AudioFileIssue>& issues);

    /** Shows the collected failures in one "Audio File Issues" dialog, if there are any. */
    void reportFileIssues (Project& project, const std::vector<VxLib::AudioFileIssue>& issues);

    void placeFileItem (Project& project, const VxLib::Trigger& trigger, int poolItemId);
    void dropFiles (const juce::String& undoText, const juce::var& target, const juce::StringArray& files);
    void dropElement (const juce::var& actionType, const juce::var& target, const juce::var& colour);
    void playItemOnce (const VxLib::Trigger& trigger);
    void pauseOrResume (const VxLib::Trigger& trigger);
    void deleteItem (const VxLib::Trigger& trigger);
    void invokeCommandLater (juce::CommandID command);

    MainProcessor& player;
    VxLib::SkinDb::SharedSkinStore skinStore;
    juce::int64 loaderRunStartMs = -1;
    juce::Array<void*> watchedWindows;
    int lastVoiceCount = 0;
    HeldKeyPoll heldKeyPoll { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainEditor)
};
