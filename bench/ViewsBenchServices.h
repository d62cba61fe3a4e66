/*
 * Answers the editor's service interface from plain public members, so a benchmark sets the
 * selection and project directly on the object. Most getters return references into it, so it must
 * outlive the views that use them.
 */
#pragma once

// The application's global state as the views' benchmarks need it: a selection and a
// current project, nothing stored.

#include "engine/pool/PoolMemoryStatus.h"
#include "keyboard/KeyCodeLayer.h"
#include "views/editor/MainEditorServices.h"

struct ViewsBenchServices : public MainEditorServices
{
    // Same set as getMutableSelection returns, so an edit made there shows here at once.
    const juce::SortedSet<juce::int64>& getSelection() const override { return selection; }
    juce::SortedSet<juce::int64>& getMutableSelection() override { return selection; }
    Project* getProject() const override { return project; }
    int getStoredKeyboardLayout() const override { return 2; }
    void setStoredKeyboardLayout (int) override {}
    // Hands back the caller's default even after setSettingText, which drops its text.
    juce::String getSettingText (const juce::String&, const juce::String& defaultText) override { return defaultText; }
    void setSettingText (const juce::String&, const juce::String&) override {}
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }
    juce::Array<juce::ChangeListener*>& getProjectChangeListeners() override { return listeners; }
    juce::ChangeBroadcaster& getUpdateForNewProjectBroadcaster() override { return updates; }
    PoolMemoryStatus& getMemoryStatus() override { return status; }
    juce::Component* getAudioFileListWindow() override { return nullptr; }
    juce::Component* getEnvironmentWindow() override { return nullptr; }
    // Dereferenced without a check, so keyCodeLayer must hold a layer before this is called.
    KeyCodeLayer& getKeyCodeLayer() override { return *keyCodeLayer; }
    bool isAutoSelectOn() const override { return true; }

    juce::SortedSet<juce::int64> selection;
    // Not owned; getProject returns null until one is set.
    Project* project = nullptr;
    juce::ApplicationCommandManager commands;
    juce::Array<juce::ChangeListener*> listeners;
    juce::ChangeBroadcaster updates;
    PoolMemoryStatus status;
    std::unique_ptr<KeyCodeLayer> keyCodeLayer = KeyCodeLayer::createWithoutDisplay (nullptr);
};
