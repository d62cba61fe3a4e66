#pragma once

#include "engine/player/MainProcessor.h"
#include "engine/pool/AudioPool.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "hosting/PluginHostEnvironment.h"
#include "keyboard/KeyCodeLayer.h"
#include "model/Project.h"
#include "model/ProjectContainer.h"
#include "model/ProjectServices.h"
#include "support/PlayerStack.h"
#include "support/TestHelpers.h"
#include "views/editor/MainEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace plakoris::test
{
/** The component painted into an image of its size. */
juce::Image paintComponent (juce::Component& component);

/** Saves a picture for a person to look at when PLAKORIS_SNAPSHOT_DIR names a folder. */
void keepSnapshot (const juce::Image& image, const juce::String& name);

/** The application's global state as the main editor sees it, with its settings in a
    properties file of its own. */
struct TestEditorServices : public MainEditorServices
{
    explicit TestEditorServices (const juce::File& settingsFile);

    const juce::SortedSet<juce::int64>& getSelection() const override { return selection; }
    juce::SortedSet<juce::int64>& getMutableSelection() override { return selection; }
    Project* getProject() const override { return project; }
    int getStoredKeyboardLayout() const override { return storedLayout; }
    void setStoredKeyboardLayout (int layout) override { storedLayout = layout; }
    juce::String getSettingText (const juce::String& key, const juce::String& defaultText) override;
    void setSettingText (const juce::String& key, const juce::String& text) override;
    juce::ApplicationCommandManager& getCommandManager() override { return commandManager; }
    juce::Array<juce::ChangeListener*>& getProjectChangeListeners() override { return changeListeners; }
    juce::ChangeBroadcaster& getUpdateForNewProjectBroadcaster() override { return updateForNewProject; }
    PoolMemoryStatus& getMemoryStatus() override { return memoryStatus; }
    juce::Component* getAudioFileListWindow() override { return audioFileListWindow; }
    juce::Component* getEnvironmentWindow() override { return environmentWindow; }
    KeyCodeLayer& getKeyCodeLayer() override { return *keyCodeLayer; }
    bool isAutoSelectOn() const override { return autoSelect; }
    VxLib::ChoiceKeepingDeviceManager* getApplicationDeviceManager() override { return applicationDevices; }

    juce::File settingsFile;
    juce::SortedSet<juce::int64> selection;
    Project* project = nullptr;
    int storedLayout = 2;
    juce::ApplicationCommandManager commandManager;
    juce::Array<juce::ChangeListener*> changeListeners;
    juce::ChangeBroadcaster updateForNewProject;
    PoolMemoryStatus memoryStatus;
    juce::Component* audioFileListWindow = nullptr;
    juce::Component* environmentWindow = nullptr;

    /** The keys the layer reports down. */
    std::vector<PhysicalKey> keysDown;
    std::unique_ptr<KeyCodeLayer> keyCodeLayer = KeyCodeLayer::createWithoutDisplay ([this] { return keysDown; });
    bool autoSelect = true;
    VxLib::ChoiceKeepingDeviceManager* applicationDevices = nullptr;
};

/** A current project with a real pool and the player's processor, the editor's services
    and, made on demand, a main editor on them; the project's changes reach the editor as
    in the application. */
struct EditorTest : public ::testing::Test, public PlayerStack
{
    EditorTest();
    ~EditorTest() override;

    Project& project() { return *container->getProject(); }
    VxLib::AudioPool& pool();

    /** A new editor (the old one deleted first) at the given size. */
    MainEditor& makeEditor (int width = 1200, int height = 800);

    /** Takes a made editor (a test's subclass) as the editor, wired as makeEditor wires it. */
    MainEditor& installEditor (std::unique_ptr<MainEditor> newEditor, int width, int height);
    void deleteEditor();

    /** Adds queues to the project (the last `numMinimised` minimised) and tells the views. */
    void addQueues (int numQueues, int numMinimised = 0);

    /** Writes a sine WAV file and registers it with the pool; returns its id. */
    int addToneFile (const juce::String& name, int channels = 1, int numSamples = 4410);

    /** Puts an item on a trigger. */
    void map (const VxLib::Trigger& trigger, const VxLib::PlayPlanAction& action, juce::Colour colour);

    TemporaryFolder folder;
    std::unique_ptr<TestEditorServices> services;
    std::unique_ptr<MainEditor> editor;
};
} // namespace plakoris::test
