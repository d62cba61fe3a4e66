#pragma once

#include "chrome/PresetBox.h"
#include "chrome/PresetFiles.h"
#include "chrome/PresetFolderScanner.h"
#include "foundation/ScopedChangeListener.h"
#include "gui/WaitComponent.h"

#include <atomic>
#include <functional>

namespace VxLib
{
class VXAudioProcessor;

/** The preset browser of an internal plug-in whose presets are files: the processor's state
    streams in its preset folder (see PresetFiles). A chosen preset loads on the thread
    "Preset setter" while a wait symbol covers the list, with fades around it.

    The list is read on a thread of its own (PresetFolderScanner), so that a large or slow
    preset folder never holds the message thread; until it arrives the box keeps the list it
    had (empty at first). A save or a deletion changes the list at once and reads the
    folder again behind it.

    Threads: everything on the message thread except the load and the scan. The lists are
    guarded by a recursive lock; the file to load is handed to the loader thread (a member)
    under its own lock, which is the only lock the load takes besides the processor's. A
    load that fails (damaged or vanished file) is reported on the editor's message page and
    the preset active before stays active. A scan that stopped at its limits is reported
    there too. The destructor stops the loader (ThreadStop: a load cannot be cut short, so
    it is waited for, and a wait past the bound is logged) before any member goes, and the
    scan stops before the box goes. The processor must outlive the box.
*/
class PluginPresetBox : public PresetBox
{
public:
    static constexpr int loadFinishedCommand = 10001;
    static constexpr float fadeOutSeconds = 0.1f;
    static constexpr float fadeInSeconds = 0.3f;
    /** Far beyond a preset's load; passing it is logged, the load is waited for still. */
    static constexpr int loaderStopBoundMs = 10000;

    explicit PluginPresetBox (VXAudioProcessor& processor);
    ~PluginPresetBox() override;

    //==============================================================================
    int getNumPresets() override;
    juce::String getPresetPath (int index) override;
    juce::String getPresetName (int index) override;
    bool isFactoryPreset (int index) override;
    bool isIdle() override;
    juce::String getActivePresetName() override;
    void setActivePresetName (const juce::String& name) override;
    bool isActivePresetModified() override;
    void setActivePresetModified (bool modified) override;
    void loadPreset (int index) override;
    void deletePreset (int index) override;
    SaveAnswer savePreset (juce::String& name, const juce::String& group) override;
    bool isNameAllowed (const juce::String& name) override;
    juce::String getPresetGroup (int index) override;
    bool hasEditButton() override { return true; }
    void editButtonPressed (juce::Button* button) override;
    juce::String getDisplayName (const juce::String& storedName) override;

    //==============================================================================
    /** Reads the folder again, off the message thread: every preset file below it, in list
        order. The list changes and the rows are rebuilt when the scan has ended. */
    void scanPresetFolder();

    /** True while a scan requested here has not yet delivered its list. */
    bool isScanning() const noexcept { return scanner.isBusy(); }

    /** For an editor taken apart in steps: asks the scan thread to leave, without waiting;
        true once it has left and no preset is loading, after which the box's deletion waits
        for nothing. Nothing is scanned after it. */
    bool letThreadsLeave() { return scanner.letThreadLeave() && ! loader.isThreadRunning(); }

    /** The message shown when a scan stopped at its limits. */
    static juce::String scanLimitMessage (const juce::File& folder);

    /** The active preset's name as shown: its last path element without the extension, in
        display form. */
    juce::String getActivePresetDisplayName();

    juce::File getPresetFolder() const;
    juce::File getPresetFile (int index);

    /** The options menu's entries. */
    void showPresetsFolder();
    bool canEditDescription();
    void editDescription();

    /** The message shown when a preset could not be read. */
    static juce::String loadFailureMessage (const juce::File& file);

    void resized() override;
    void handleCommandMessage (int commandId) override;

    WaitComponent& getWaitComponent() noexcept { return waitComponent; }

    /** Called by "Edit Preset Description" (the description component sets it). */
    std::function<void()> onEditDescription;

    /** How saving touches the disk; tests replace it. */
    PresetFiles::FileSystem fileSystem;

private:
    /** The thread "Preset setter": each start loads the pending file once. */
    class Loader : public juce::Thread
    {
    public:
        explicit Loader (PluginPresetBox& box) : juce::Thread ("Preset setter"), owner (box) {}
        void run() override { owner.loadPendingFile(); }

    private:
        PluginPresetBox& owner;
    };

    void loadPendingFile();

    VXAudioProcessor& processor;
    juce::CriticalSection listLock;
    juce::Array<PresetFiles::Entry> entries;

    juce::CriticalSection pendingFileLock;
    juce::File pendingFile;
    std::atomic<bool> lastLoadFailed { false };
    juce::String activeBeforeLoad;
    bool modifiedBeforeLoad = false;

    WaitComponent waitComponent;
    // The rows' ticks and "*" follow the processor's preset state.
    ScopedChangeListener presetStateListener;

    void takeScannedList (PresetFiles::ScanResult scanned);
    // Stopped by the destructor, before any member goes.
    Loader loader { *this };
    // Last: it stops its scan before any other member goes.
    PresetFolderScanner scanner { [this] (PresetFiles::ScanResult scanned) { takeScannedList (std::move (scanned)); } };

    JUCE_DECLARE_NON_COPYABLE (PluginPresetBox)
};
} // namespace VxLib
