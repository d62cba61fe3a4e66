#pragma once

#include "hosting/AudioMidiSetupComponent.h"
#include "hosting/MultiProcessPropertiesFileWrapper.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace VxLib
{
/** Told before the "Audio/Midi Setup" dialog opens (the main window stops all voices). */
class PluginHostEnvironmentCallback
{
public:
    virtual ~PluginHostEnvironmentCallback() = default;
    virtual void audioSetupAboutToOpen (juce::Component* owner) = 0;
};

/** The application-wide half of plug-in hosting: the plug-in formats every project's graph
    creates its nodes with, the known-plug-in list (kept in the settings file as
    "pluginList", so that a scanning child process can hand its results back), the
    out-of-process scan and the "Audio/Midi Setup" dialog.

    Formats on this platform: VST3 and "Internal" from the start; the maker's format and
    the player's format are added with addFormat. Audio Unit and VST2 hosting do not exist
    here.

    Scanning runs in a child process: the program itself started with "-pluginscan" and
    the format name (see runScanProcess). The child records the plug-in it is scanning in
    "RecentlyCrashedPluginsList" beside the settings file. When a child crashes, or is
    ended because it fell silent or spent too long on one plug-in, the parent moves the
    plug-ins that list names onto the known list's blacklist, empties the list and starts
    the next child, until a child completes. So the crash record never outlives the scan
    that made it: a plug-in taken off the blacklist gets a real second chance. While the
    child scans a plug-in it writes a heartbeat line, so that a slow but healthy plug-in is
    not mistaken for a hung child; a plug-in that keeps the child busy longer than the
    per-plug-in limit is ended whatever the child prints.

    Threads: message thread only. The settings (may be null), the device manager (may be
    null) and the callback (may be null) must outlive the environment, which outlives
    every project.
*/
class PluginHostEnvironment : public juce::ChangeListener
{
public:
    static constexpr const char* scanOption = "-pluginscan";
    static constexpr const char* scanningLinePrefix = "PLUGINSCAN SCANNING ";
    static constexpr const char* scanFinishedLine = "PLUGINSCAN FINISHED";
    static constexpr const char* heartbeatLine = "PLUGINSCAN ALIVE";
    static constexpr int heartbeatIntervalMs = 2000;
    static constexpr int maxScanRuns = 32;
    static constexpr int defaultScanTimeoutMs = 120000;
    static constexpr int defaultPluginScanTimeLimitMs = 300000;

    PluginHostEnvironment (juce::AudioDeviceManager* deviceManager, MultiProcessPropertiesFileWrapper* settings,
                           PluginHostEnvironmentCallback* callback);
    ~PluginHostEnvironment() override;

    /** Adds a format (the maker's, the player's); the manager owns it. */
    void addFormat (std::unique_ptr<juce::AudioPluginFormat> format);

    /** The player node's description, which a new project's graph starts with; without
        one a new graph has only its three device nodes. */
    void setPlayerDescription (const juce::PluginDescription& description) { playerDescription = description; }
    const std::optional<juce::PluginDescription>& getPlayerDescription() const noexcept { return playerDescription; }

    /** Rebuilds the known list from "pluginList" when the settings file has it. */
    void reloadKnownPluginsIfChanged();

    /** Start-up repair: drops an old, file-less equalizer entry and lists the internal
        equalizer once. */
    void repairKnownPluginList();
    static juce::PluginDescription makeEqualizerDescription();

    //==============================================================================
    struct ScanOutcome
    {
        bool completed = false;  // a child (or the in-process scan) ran to its end
        int childRuns = 0;
        int timeOuts = 0;
        juce::String output;     // what the children wrote
    };

    /** Scans one format: in a child process (outOfProcess), or here (in the child). */
    ScanOutcome scanPluginsOfFormat (juce::AudioPluginFormat& format, bool outOfProcess);

    /** The program started as scanning child; by default the running executable. */
    void setScanExecutable (const juce::File& executable) { scanExecutable = executable; }

    /** A child that writes nothing for this long is ended; its plug-in is then treated
        like one that crashed. */
    void setScanTimeout (int milliseconds) { scanTimeoutMs = juce::jmax (100, milliseconds); }

    /** A child that spends longer than this on one plug-in (from its "scanning" line on)
        is ended, however much it writes; the plug-in is treated like one that crashed. */
    void setPluginScanTimeLimit (int milliseconds) { pluginScanTimeLimitMs = juce::jmax (100, milliseconds); }

    /** The scanning child's work, for the program's start-up when the command line has
        "-pluginscan <format>": scans that format into the settings file's "pluginList".
        Returns the process exit code (0 when the scan completed, 2 for a format that
        cannot be hosted here). */
    static int runScanProcess (const juce::String& commandLine, MultiProcessPropertiesFileWrapper* settings);

    //==============================================================================
    /** Shows the modal "Audio/Midi Setup" dialog over the device manager. */
    void showAudioMidiSetup (juce::Component* owner);

    /** The dialog's content, sized; null without a device manager. */
    std::unique_ptr<AudioMidiSetupComponent> createAudioMidiSetup() const;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;

    juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager; }
    juce::PropertiesFile* getSettingsFile() const noexcept { return settings != nullptr ? &settings->getPropertiesFile() : nullptr; }
    MultiProcessPropertiesFileWrapper* getSettings() const noexcept { return settings; }
    const juce::File& getDeadMansPedalFile() const noexcept { return deadMansPedalFile; }

    const int maxInputChannels = 32, maxOutputChannels = 32;
    const int minInputChannels = 2, minOutputChannels = 2;

private:
    struct ChildRun;
    ChildRun runScanChild (const juce::String& formatName);
    void scanInProcess (juce::AudioPluginFormat& format);
    void storeKnownPluginList();
    juce::StringArray moveCrashRecordToBlacklist();

    juce::AudioDeviceManager* deviceManager;
    MultiProcessPropertiesFileWrapper* settings;
    juce::File deadMansPedalFile;
    PluginHostEnvironmentCallback* callback;
    std::optional<juce::PluginDescription> playerDescription;
    juce::File scanExecutable;
    int scanTimeoutMs = defaultScanTimeoutMs;
    int pluginScanTimeLimitMs = defaultPluginScanTimeLimitMs;

    JUCE_DECLARE_NON_COPYABLE (PluginHostEnvironment)
};

/** Writes the device manager's explicitly chosen settings to "audioDevice.xml" beside
    the settings file (when there is one), then closes the device. Chosen channel lists are
    written as the open device now reports them active, unless it reports none. Message thread. */
void saveAudioDeviceState (juce::AudioDeviceManager& deviceManager, const juce::File& settingsFile);

/** Largest "audioDevice.xml" read; a device's settings take a few hundred bytes. */
constexpr juce::int64 maxAudioDeviceStateBytes = 1024 * 1024;

/** Reads what saveAudioDeviceState wrote beside the settings file: null when there is
    nothing, or when it is no regular file, too large or no XML (the reason is logged). */
std::unique_ptr<juce::XmlElement> loadAudioDeviceState (const juce::File& settingsFile);
} // namespace VxLib
