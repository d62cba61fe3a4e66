#pragma once

// A small editor on the editor base and a settings file of its own, for the editor tests.

#include "foundation/PluginProperties.h"
#include "processor/TestProcessor.h"
#include "processor/editor/VXAudioProcessorEditor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace plakoris::test
{
/** The test processor with a settings file in a temporary folder. */
struct EditedProcessor : TestProcessor
{
    explicit EditedProcessor (const juce::File& folder, bool withSettingsFile = true)
    {
        if (withSettingsFile)
        {
            properties = std::make_unique<VxLib::PluginProperties> ("TestProduct", "Velmora", folder.getFullPathName(), false);
            pluginProperties = properties.get();
        }
    }

    bool storesGuiSize() const override { return guiSize; }
    bool isOpenGLEnabledByDefault() const override { return openGLByDefault; }

    VxLib::PluginProperties::SettingsFile& file() { return *properties->propertiesFile; }

    /** The value as written on disk, or "absent". */
    juce::String onDisk (const juce::String& key)
    {
        if (auto xml = juce::parseXML (file().getFile()))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
        return "absent";
    }

    std::unique_ptr<VxLib::PluginProperties> properties;
    bool guiSize = false;
    bool openGLByDefault = false;
};

/** An editor that records its hooks; it may place one renderer. */
struct TestEditor : VxLib::VXAudioProcessorEditor
{
    explicit TestEditor (juce::AudioProcessor& p) : VXAudioProcessorEditor (&p) {}
    ~TestEditor() override { detachOpenGL(); }

    juce::ComponentBoundsConstrainer* getBoundsConstrainer() override { return withConstrainer ? &constrainer : nullptr; }
    void saveEditorSize() override
    {
        ++sizeSaves;
        if (getMultiRenderer().size() > 0)
            getMultiRenderer().getComponent (0)->setBounds (glArea);
    }
    void renderersChanged() override { ++rendererChanges; }

    void addOpenGLRenderersForContext (VxLib::MultiRenderer& multi, juce::OpenGLContext&, ErrorCallback callback) override
    {
        errorCallback = callback;
        if (rendererToAdd != nullptr)
            multi.add (new juce::Component ("GL area"), true, true, rendererToAdd);
    }

    void addOpenGLRenderers (VxLib::MultiRenderer& multi) override
    {
        if (rendererToAdd != nullptr)
            multi.add (new juce::Component ("GL area"), true, true, rendererToAdd);
    }

    /** Puts the editor on the (virtual) screen, where a context can come up. */
    void showOnDesktop()
    {
        setBounds (100, 100, 300, 200);
        addToDesktop (0);
        setVisible (true);
    }

    juce::ComponentBoundsConstrainer constrainer;
    bool withConstrainer = true;
    int sizeSaves = 0, rendererChanges = 0;
    juce::OpenGLRenderer* rendererToAdd = nullptr;
    juce::Rectangle<int> glArea;  // where the renderer's component goes
    ErrorCallback errorCallback;
};

/** Every editor test starts and ends with no editor open in the process. */
struct EditorFixture : ::testing::Test
{
    void SetUp() override { ASSERT_EQ (openEditors(), 0); }
    void TearDown() override
    {
        runMessageLoopFor (20);
        EXPECT_EQ (openEditors(), 0);
    }

    int openEditors() { return shared->openEditorCount.load(); }

    juce::SharedResourcePointer<VxLib::VXAudioProcessor::Shared> shared;

    TemporaryFolder folder;
};
} // namespace plakoris::test
