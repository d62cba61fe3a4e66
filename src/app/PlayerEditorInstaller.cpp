/*
 * Supplies the processor with a factory that builds its editors on the global state and the main
 * window. The factory wraps both in an adapter, which answers the editor's requests by forwarding
 * them, and hands that adapter to the new editor, which owns it. The adapter and the factory hold
 * plain references, so the global state and the window must outlive them.
 */
#include "app/PlayerEditorInstaller.h"

#include "app/Pk_AudioFileListWindow.h"
#include "app/Pk_Global.h"
#include "app/Pk_HostWindow.h"
#include "app/StandaloneFilterWindow.h"
#include "engine/player/MainProcessor.h"
#include "views/editor/MainEditor.h"

namespace
{
/** The global state and the main window as the main editor sees them. */
class GlobalEditorServices : public MainEditorServices
{
public:
    GlobalEditorServices (Pk_Global& g, StandaloneFilterWindow& w) : global (g), window (w) {}

    // This and the mutable getter below return the same set, so a change made through one shows in
    // the other.
    const juce::SortedSet<juce::int64>& getSelection() const override { return global.selection; }
    juce::SortedSet<juce::int64>& getMutableSelection() override { return global.selection; }
    Project* getProject() const override { return global.getProject(); }
    int getStoredKeyboardLayout() const override { return global.appOptions.getKeyboardLayout(); }
    void setStoredKeyboardLayout (int layout) override { global.appOptions.setKeyboardLayout (layout); }

    juce::String getSettingText (const juce::String& key, const juce::String& defaultText) override
    {
        return global.getSettings().getValue (key, defaultText);
    }

    void setSettingText (const juce::String& key, const juce::String& text) override
    {
        global.getSettings().setValue (key, text);
    }

    juce::ApplicationCommandManager& getCommandManager() override { return global.commandManager; }
    juce::Array<juce::ChangeListener*>& getProjectChangeListeners() override { return global.projectChangeListeners; }
    // Dereferenced without a check: the broadcaster must exist before an editor asks for it.
    juce::ChangeBroadcaster& getUpdateForNewProjectBroadcaster() override { return *global.updateForNewProject; }
    PoolMemoryStatus& getMemoryStatus() override { return global.memoryStatus; }
    // Looked up in the window at each call rather than kept here, as is the environment window
    // below.
    juce::Component* getAudioFileListWindow() override { return window.getAudioFileListWindow(); }
    juce::Component* getEnvironmentWindow() override { return window.getHostWindow(); }
    KeyCodeLayer& getKeyCodeLayer() override { return global.getKeyCodeLayer(); }
    bool isAutoSelectOn() const override { return global.appOptions.getAutoSelect(); }

    VxLib::ChoiceKeepingDeviceManager* getApplicationDeviceManager() override { return &global.getDeviceManager(); }

private:
    Pk_Global& global;
    StandaloneFilterWindow& window;
};

/** Holds the services; a base before the editor, so it goes after the editor. */
struct EditorServicesHolder
{
    std::unique_ptr<GlobalEditorServices> services;
};

/** The main editor together with the services it is built on. */
class PlayerEditor : private EditorServicesHolder,
                     public MainEditor
{
public:
    PlayerEditor (std::unique_ptr<GlobalEditorServices> s, MainProcessor& processor, Pk_Global& global)
        : EditorServicesHolder { std::move (s) },
          MainEditor (*services, processor, processor.getServices().hostEnvironment,
                      processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), global.scanMode)
    {
    }
};
} // namespace

void installPlayerEditor (MainProcessor& processor, Pk_Global& global, StandaloneFilterWindow& window)
{
    // Captures references only and takes the processor as the argument p, so each call makes a
    // separate editor with its own services.
    processor.setEditorFactory ([&global, &window] (MainProcessor& p) -> juce::AudioProcessorEditor*
    {
        return new PlayerEditor (std::make_unique<GlobalEditorServices> (global, window), p, global);
    });
}
