#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class Pk_Global;

/** A notice that stays up while a document command works: an alert window titled with
    the command, with a full progress bar, in front of the main window. It is on screen
    when the constructor returns (the message loop runs briefly for that) and goes with
    the object. Message thread. */
class ScopedBusyNotice
{
public:
    ScopedBusyNotice (const juce::String& title, juce::Component* associatedComponent);
    ~ScopedBusyNotice();

    /** How long the constructor lets the message loop run. */
    static constexpr int showTimeMs = 50;

    juce::AlertWindow& getWindow() noexcept { return *window; }

private:
    double progress = 1.0;
    std::unique_ptr<juce::AlertWindow> window;

    JUCE_DECLARE_NON_COPYABLE (ScopedBusyNotice)
};

/** The About box: the logo above the about text and the version line. Owns its children. */
class AboutBox : public juce::Component
{
public:
    AboutBox();
    ~AboutBox() override;

    static constexpr int width = 500;
    static constexpr int height = 300;

    /** The label's text: the about text, a line break and "Version " + the version. */
    static juce::String getAboutText();

    /** Shows a box in a modal dialog with a "Close" button; returns when it closes. */
    static void showModal();

    JUCE_DECLARE_NON_COPYABLE (AboutBox)
};

/** The application's first command target: the document commands (New, Open, Save,
    Save As), New Queue, Undo and Redo, Reset Audio Device and About. The global state
    object owns it and registers its commands; the main window follows it in the chain.

    The document commands never run inside one another: their busy notice runs the message
    loop, which may deliver another key press or menu choice; such a command is ignored.

    Threads: message thread only.
*/
class Pk_MainCommands : public juce::ApplicationCommandTarget
{
public:
    enum CommandIDs : juce::CommandID
    {
        newProjectCommand = 0x200010,
        openCommand = 0x200020,
        saveCommand = 0x200040,
        saveAsCommand = 0x200050,
        aboutCommand = 0x900001,
        newQueueCommand = 0x300010,
        undoCommand = juce::StandardApplicationCommandIDs::undo,
        redoCommand = juce::StandardApplicationCommandIDs::redo,
        resetAudioDeviceCommand = 0x400080
    };

    /** One row of the command table. */
    struct CommandEntry
    {
        juce::CommandID id;
        const char* shortName;
        const char* description;
        char key;          ///< lower-case letter with the command key, 0 for none
        bool withShift;
    };

    /** The nine commands in the order getAllCommands lists them. */
    static const std::array<CommandEntry, 9>& getCommandTable();

    static constexpr const char* category = "General";

    explicit Pk_MainCommands (Pk_Global& global);
    ~Pk_MainCommands() override;

    /** The main window, once built: its commands follow these in the chain, and the busy
        notices and dialogs belong to it. Null (both) when it goes. */
    void setWindow (juce::Component* windowComponent, juce::ApplicationCommandTarget* windowCommands);

    template <typename Window>
    void setWindow (Window* w)
    {
        setWindow (static_cast<juce::Component*> (w), static_cast<juce::ApplicationCommandTarget*> (w));
    }

    /** The level meter the content shows, handed to each new project; the window sets
        it. Null or empty: new projects get no meter. */
    std::function<juce::Component*()> findLevelMeter;

    //==============================================================================
    /** Whether to go on after asking about unsaved changes. */
    enum class UnsavedChanges
    {
        ask,    ///< the changed flag is refreshed and the user asked to save
        discard ///< the changes are dropped without asking (a hand-over at start-up)
    };

    /** Refreshes the document's changed flag and, when it has changed, asks the user
        whether to save. True when the work may go on: nothing to save, saved, or the
        changes discarded. False when the user cancelled or the save failed (the document
        has told the user why): New, Open, recent files and the hand-over all stop then. */
    bool saveIfNeededAndUserAgrees (UnsavedChanges mode = UnsavedChanges::ask);

    /** The body of Open. True when the project file at `path` was loaded and installed;
        false when the user cancelled, a save failed, loading failed (the document showed
        why and the current project stays) or another document command is running.
        An empty path asks the user for a file in a chooser that opens asynchronously and
        returns false: the chosen file is loaded when the chooser closes. */
    bool openProject (const juce::String& path, UnsavedChanges mode = UnsavedChanges::ask);

    /** The body of New: false when the user cancelled, a save failed or another document
        command is running. */
    bool newProject();

    /** True while New, Open, Save or Save As runs, Open's file chooser included. */
    bool isDocumentCommandRunning() const noexcept { return documentCommandRunning || chooserOpen; }

    /** Called each time New, Open, Save or Save As ends, as the command returns, and when
        Open's file chooser closes without a choice: work that needs the command to have
        finished is posted from here. */
    std::function<void()> onDocumentCommandEnded;

    /** When the current project plays on the application's device manager: closes the
        audio device and opens it again with the last setup when it is the wanted device
        choice, otherwise (none runs, or another device) opens the wanted choice, never
        another type's device (VxLib::AudioDeviceChoice::restart). */
    void resetAudioDevice();

    /** "Undo " and, when the current project has a step, its description in double
        quotes. */
    juce::String getUndoShortName() const;

    //==============================================================================
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    class DocumentCommandScope;

    void save();
    void saveAs();
    void newQueue();
    void undo();

    Pk_Global& global;
    juce::Component* window = nullptr;
    juce::ApplicationCommandTarget* windowCommands = nullptr;
    bool documentCommandRunning = false;
    bool chooserOpen = false;
    // Says in Open's dialog why a file whose name is not UTF-8 cannot be opened; outlives
    // the dialog, which shows it.
    std::unique_ptr<juce::FilePreviewComponent> chooserNotice;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE (Pk_MainCommands)
};
