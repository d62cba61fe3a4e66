#pragma once

#include "app/AudioDeviceWatch.h"
#include "app/OnlineHelp.h"
#include "foundation/AudioDeviceChoice.h"
#include "hosting/PluginHostEnvironment.h"
#include "processor/VersionCheckerNonModal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainProcessor;
class AudioDeviceNotice;
class Pk_AudioFileListWindow;
class Pk_Global;
class Pk_HostWindow;

/** The application's main document window. Its constructor builds the running system
    around the global state: the plug-in host environment with its formats (VST3, the
    graph's internal nodes, the maker's processors with the equalizer, the player's own),
    the player's processor, the audio device (from "audioDevice.xml"), the first project,
    the audio-file-list and environment windows and the player's editor as content; then
    it restores its bounds, full-screen mode and the player state ("filterState").

    It is also the menu-bar model (File, Edit, Project, Options, View, Help; the menu bar
    lives inside the window), the second command target (the window commands with F2, F3,
    F4, F11 and Escape), and the callback of the plug-in host environment.

    Audio device: opened once at construction, except in plug-in scan mode, which opens
    none. A stored choice that cannot be opened leaves the program without a device, never
    on another one. When no device opens, the window's device notice (AudioDeviceNotice,
    titled "Audio Device Problem") says why: the stored choice could not be opened and is
    tried again at the device watch's interval until it opens (AudioDeviceWatch; the
    settings key "AudioDeviceRetryInterval" changes the interval or, with 0, leaves it to
    the reset command), or the device manager's error, or that no device was found and
    where to choose one; the setup dialog stays in the Options menu. Two seconds after
    construction an open device is closed and reopened once. A device that stops on
    its own later (its server gone) is reported once in the same notice and reopened as
    soon as it can be, whatever resets or setup dialogs come meanwhile. Whenever else no
    device is open, the notice names the wanted choice the watch waits for (a reset or a
    choice in the setup dialog that opened nothing; a device type picked there whose server
    is away is waited for), or, with none wanted (none chosen in the setup dialog), says
    that nothing retries and where to choose a device. The notice is no dialog: keys, clicks and MIDI reach the player
    while it is up, and it goes by itself once a device runs.

    Full screen (the desktop's kiosk mode) keeps the menu bar above the content.

    Quitting (closeButtonPressed, also File > Exit) writes the window settings, full-screen
    mode included, before it leaves full screen; the teardown writes them when nothing did.

    Teardown order: voices stopped, window settings written, content deleted, plug-in
    windows closed, the device closed (writing "audioDevice.xml") while the project still
    exists, then the project deleted under the project lock, the player's state written,
    the environment and the processor deleted.

    Opening a project (openProjectFile) asks to save unsaved changes first; a cancel or a
    failed save keeps the current project.

    Threads: message thread only.
*/
class StandaloneFilterWindow : public juce::DocumentWindow,
                               public juce::MenuBarModel,
                               private juce::Value::Listener,
                               public juce::ApplicationCommandTarget,
                               private juce::ComponentListener,
                               private VxLib::PluginHostEnvironmentCallback,
                               private juce::Timer,
                               private juce::ChangeListener
{
public:
    /** Plain menu items (menuItemSelected). */
    enum MenuItemIds
    {
        audioMidiSetupItem = 1,
        onlineHelpItem = 2,
        keyboardLayoutItem = 5,
        exitItem = 6,
        autoSelectItem = 6,
        updateCheckItem = 8,
        skinEditorItem = 11,
        expertSettingsItem = 12,
        firstRecentFileItem = 100
    };

    enum MenuIndexes
    {
        fileMenu = 0,
        editMenu,
        projectMenu,
        optionsMenu,
        viewMenu,
        helpMenu
    };

    /** handleCommandMessage: an update check that asks first. */
    static constexpr int updateCheckCommandMessage = 20;

    /** The main editor's command message that opens its keyboard-layout chooser. */
    static constexpr int keyboardLayoutCommandMessage = 1;

    static constexpr int deviceRestartDelayMs = 2000;
    static constexpr int unsetBoundsValue = -100;
    static constexpr int numDeviceChannels = VxLib::AudioDeviceChoice::numChannelsNeeded;

    static constexpr const char* deviceProblemTitle = "Audio Device Problem";
    static constexpr const char* noDeviceMessage =
        "No audio device could be opened. Plakoris runs without sound until you choose a device "
        "in Options > Audio/Midi Setup.";
    static constexpr const char* expertSettingsTitle = "Advanced/Expert Settings";
    static constexpr const char* defaultOnlineHelpAddress = "https://www.velmora.com/plakoris/manual";

    /** Builds everything (see the class comment); showWindow is false in scan mode. */
    StandaloneFilterWindow (Pk_Global& global, const juce::String& title, bool showWindow);
    ~StandaloneFilterWindow() override;

    /** Opens a project file in place of the current project, after the save question
        (skipped with discardChanges), then shows or hides the environment window as the
        project stored it ("HostWindowOpen"). Returns true when the file was loaded; a
        cancel, a failed save or a failed load keep the current project. */
    bool openProjectFile (const juce::File& file, bool discardChanges);

    MainProcessor* getProcessor() const noexcept { return processor.get(); }
    VxLib::PluginHostEnvironment* getHostEnvironment() const noexcept { return hostEnvironment.get(); }
    Pk_AudioFileListWindow* getAudioFileListWindow() const noexcept { return audioFileListWindow.get(); }
    Pk_HostWindow* getHostWindow() const noexcept { return hostWindow.get(); }

    /** The message shown when no device opened at construction (empty when one did). */
    const juce::String& getDeviceProblem() const noexcept { return deviceProblem; }

    /** Watches the open device for a loss; null in scan mode. */
    AudioDeviceWatch* getDeviceWatch() const noexcept { return deviceWatch.get(); }

    /** The note about the audio device laid over the content. */
    const AudioDeviceNotice& getDeviceNotice() const noexcept { return *deviceNotice; }

    /** The one-shot device restart has run (or was not needed). */
    bool hasRestartedDevice() const noexcept { return ! isTimerRunning(); }

    /** The address "Online Help" opens for the stored "OnlineHelpAddress": that address
        when it is a plain http or https address, else the maker's manual page. */
    static juce::String getOnlineHelpAddress (const juce::String& stored);

    //==============================================================================
    /** In full screen the menu bar keeps its row above the content. */
    void resized() override;
    juce::BorderSize<int> getContentComponentBorder() override;
    void handleCommandMessage (int commandId) override;
    void closeButtonPressed() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int menuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemId, int menuIndex) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    /** Options > expert settings: the "MaxChannelsIntern" dialog (modal). */
    void showExpertSettings();

    /** The level meter of the content when it is the player's editor, else null. */
    juce::Component* findLevelMeter();

private:
    void openAudioDevice (bool scanMode);
    void restoreWindowBounds();
    void storeWindowSettings();
    void showDeviceProblem();
    void deleteContentComponent();
    void closeProjectPluginWindows();
    void deleteAllVoices();
    void setHostWindowVisible (bool shouldBeVisible);
    void bringToFront (juce::Component* window);
    static void leaveFullScreen();
    int getFullScreenMenuBarHeight();

    void valueChanged (juce::Value& value) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void audioSetupAboutToOpen (juce::Component* owner) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::unique_ptr<VxLib::VersionCheckerNonModal> updateChecker;
    std::unique_ptr<Pk_AudioFileListWindow> audioFileListWindow;
    std::unique_ptr<Pk_HostWindow> hostWindow;
    std::unique_ptr<MainProcessor> processor;
    std::unique_ptr<VxLib::PluginHostEnvironment> hostEnvironment;
    std::unique_ptr<AudioDeviceWatch> deviceWatch;
    std::unique_ptr<AudioDeviceNotice> deviceNotice;
    OnlineHelp onlineHelp;
    Pk_Global& global;
    juce::String deviceProblem;
    bool retryStoredDeviceChoice = false;
    int deviceRetryIntervalMs = AudioDeviceWatch::retryIntervalMs;
    bool windowSettingsStored = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};
