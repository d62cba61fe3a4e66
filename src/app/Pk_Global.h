#pragma once

#include "app/Pk_AppOptions.h"
#include "engine/player/PlayerServices.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "foundation/AudioDeviceChoice.h"
#include "hosting/MultiProcessPropertiesFileWrapper.h"
#include "model/ProjectContainer.h"
#include "model/ProjectServices.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CommandKeyListener;
class KeyCodeLayer;
class MainProcessor;
class Pk_MainCommands;

namespace VxLib
{
class PluginHostEnvironment;
}

/** Sent whenever the views must take up the current project anew (new or loaded
    project, undo, new queue). */
class UpdateForNewProjectMessage : public juce::ChangeBroadcaster
{
};

/** The application's one global state: the settings file and its wrapper, the audio
    device manager, the recent files, the options, the command manager, the current
    project document with the lock that guards its replacement, the selection, the sample
    rate and the internal channel counts.

    It also fills in what the lower libraries ask of the application: one ProjectServices
    for every project (built once the plug-in host environment is handed over with
    setHostEnvironment; its project lock is the project lock) and the player's
    PlayerServices, which follow the current project container.

    Start-up makes it and keeps it in globalStateHolder; shutdown deletes it.

    Threads: message thread, except that the player's audio callback try-locks the
    project lock, and the status values are atomics the pool threads write.
*/
class Pk_Global : public juce::ChangeListener
{
public:
    /** Audio device manager, application properties and the settings-file wrapper, in
        that order of declaration; deleted wrapper first. */
    struct DeviceAndSettingsHolder
    {
        explicit DeviceAndSettingsHolder (const juce::File& settingsFileOverride);
        ~DeviceAndSettingsHolder();

        std::unique_ptr<VxLib::ChoiceKeepingDeviceManager> deviceManager;
        std::unique_ptr<juce::ApplicationProperties> appProperties;
        std::unique_ptr<MultiProcessPropertiesFileWrapper> settings;

        juce::File getSettingsFile() const;
        void deleteSettings();

        JUCE_DECLARE_NON_COPYABLE (DeviceAndSettingsHolder)
    };

    /** The settings file's options: "Plakoris.settings" in ".config/Plakoris" of the home
        folder, key names without regard to case, written only through the wrapper. */
    static juce::PropertiesFile::Options makeSettingsOptions();

    /** The internal channel count a stored "MaxChannelsIntern" gives: 8 or 16, else 8. */
    static int channelCountFromSetting (int stored) noexcept;

    /** With no file given, the user's settings file. */
    explicit Pk_Global (const juce::File& settingsFileOverride = {});
    ~Pk_Global() override;

    /** The one object, or null before start-up and after shutdown. */
    static Pk_Global* getInstance() noexcept;

    //==============================================================================
    MultiProcessPropertiesFileWrapper& getSettings() { return *devicesAndSettings.settings; }
    VxLib::ChoiceKeepingDeviceManager& getDeviceManager() { return *devicesAndSettings.deviceManager; }

    /** Hands over the plug-in host environment (the main window makes it) and builds the
        project and player services on it. Once only; the environment must outlive every
        project, so the window empties the project first and then clears it. */
    void setHostEnvironment (VxLib::PluginHostEnvironment& environment);
    VxLib::PluginHostEnvironment* getHostEnvironment() const noexcept { return hostEnvironment; }

    /** Drops the services and the environment link again (the window, before its
        environment goes); the project and the player must be gone already. Afterwards a
        new environment may be handed over. */
    void clearHostEnvironment();

    /** Null until setHostEnvironment. */
    ProjectServices* getProjectServices() noexcept { return projectServices.get(); }
    PlayerServices* getPlayerServices() noexcept { return playerServices.get(); }

    /** Held while a project is created, loaded or replaced; the player try-locks it.
        Exists once the services are built. */
    juce::CriticalSection& getProjectLock();

    /** Replaces the current project by a new one (services needed). */
    void newProject (juce::Component* levelMeter);

    /** Deletes the current project under the project lock. Close the audio device first:
        the graph must not be running while it goes. */
    void deleteProject();

    ProjectContainer* getProjectContainer() const noexcept { return projectContainer.get(); }
    Project* getProject() const noexcept { return projectContainer != nullptr ? projectContainer->getProject() : nullptr; }

    /** The physical keys behind key presses: the display's, or (without a display) a
        layer that reports no key down. Made on first use. */
    KeyCodeLayer& getKeyCodeLayer();

    /** The command key mappings as the windows' key listener; keypad keys run no command. */
    CommandKeyListener& getCommandKeys();

    /** Writes "AppOptions" through the wrapper now. */
    void storeAppOptions();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    DeviceAndSettingsHolder devicesAndSettings;
    juce::RecentlyOpenedFilesList recentFiles;
    juce::Value projectFileValue;

    /** Audio memory of every pool, shown by the status read-out. */
    PoolMemoryStatus memoryStatus;

    /** Percentage of the cache budget in use; 0 while there is no budget. */
    static int cachePercentage (juce::int64 used, juce::int64 budget) noexcept;

    juce::Array<juce::ChangeListener*> projectChangeListeners;
    juce::ApplicationCommandManager commandManager;

    /** The first command target, its commands registered with commandManager. */
    std::unique_ptr<Pk_MainCommands> mainCommands;
    std::unique_ptr<UpdateForNewProjectMessage> updateForNewProject;
    juce::ChangeBroadcaster undoChangedBroadcaster;
    Pk_AppOptions appOptions;
    MainProcessor* processor = nullptr;
    bool scanMode = false;
    juce::SortedSet<juce::int64> selection;
    double sampleRate = 44100.0;
    int numInputChannels = PlayerServices::defaultInternalChannels;
    int numOutputChannels = PlayerServices::defaultInternalChannels;

private:
    VxLib::PluginHostEnvironment* hostEnvironment = nullptr;
    std::unique_ptr<ProjectServices> projectServices;
    std::unique_ptr<PlayerServices> playerServices;
    std::unique_ptr<ProjectContainer> projectContainer;
    std::unique_ptr<KeyCodeLayer> keyCodeLayer;
    std::unique_ptr<CommandKeyListener> commandKeys;

    JUCE_DECLARE_NON_COPYABLE (Pk_Global)
};

/** Owns the one Pk_Global from start-up until shutdown (also for the time the
    installation step needs it); empty otherwise. Message thread only. */
inline std::unique_ptr<Pk_Global> globalStateHolder;
