/*
 * Builds what the editor tests stand on: a fresh project with settings in a temporary folder and,
 * once asked for, a main editor. installEditor registers the editor with three sources of changes,
 * the key mapping, the project and the audio pool's broadcaster, and deleteEditor removes it from
 * the same three, so the two lists must stay in step. Settings go through the file on every call.
 * Queues and tone files are made through the project and its pool, as tests need them.
 */
#include "EditorTestSupport.h"

#include "engine/project/ProjectAudioPoolAdapter.h"
#include "support/AudioTestFiles.h"

#include <cmath>

namespace plakoris::test
{
juce::Image paintComponent (juce::Component& component)
{
    // An image needs at least one pixel each way, so a component without a size gives a 1 x 1
    // picture.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

void keepSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("PLAKORIS_SNAPSHOT_DIR", {});

    if (folder.isEmpty())
        return;

    juce::FileOutputStream out (juce::File (folder).getChildFile (name + ".png"));
    // The stream opens an existing file at its end; without these two calls a second run would
    // append to the old picture instead of replacing it.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

TestEditorServices::TestEditorServices (const juce::File& file) : settingsFile (file)
{
}

juce::String TestEditorServices::getSettingText (const juce::String& key, const juce::String& defaultText)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (settingsFile, options);
    return settings.getValue (key, defaultText);
}

void TestEditorServices::setSettingText (const juce::String& key, const juce::String& text)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (settingsFile, options);
    settings.setValue (key, text);
    // Saved at once, because getSettingText builds a new PropertiesFile and sees only what is on
    // disk.
    settings.saveIfNeeded();
}

//==============================================================================
EditorTest::EditorTest() : PlayerStack (2)
{
    services = std::make_unique<TestEditorServices> (folder.getChildFile ("settings.xml"));
    ProjectContainer::newProject (*projectServices, container, nullptr);
    services->project = container->getProject();
}

EditorTest::~EditorTest()
{
    // The editor goes first: deleting it needs the container's project for the listeners, and it
    // was built on the processor.
    deleteEditor();
    container.reset();
    processor.reset();
}

VxLib::AudioPool& EditorTest::pool()
{
    return *ProjectAudioPoolAdapter::getEnginePool (project().getAudioPool());
}

MainEditor& EditorTest::makeEditor (int width, int height)
{
    deleteEditor();
    return installEditor (std::make_unique<MainEditor> (*services, *processor, environment.get(), 2, 2, false), width, height);
}

MainEditor& EditorTest::installEditor (std::unique_ptr<MainEditor> newEditor, int width, int height)
{
    deleteEditor();
    editor = std::move (newEditor);
    project().getKeyMapping().addChangeListener (editor.get());
    project().addChangeListener (editor.get());
    project().getAudioPool().getChangeBroadcaster().addChangeListener (editor.get());
    editor->setSize (width, height);
    return *editor;
}

void EditorTest::deleteEditor()
{
    if (editor == nullptr)
        return;

    // Without a container or project there is nothing left to unregister from, and the editor is
    // just deleted.
    if (auto* p = container != nullptr ? container->getProject() : nullptr)
    {
        p->getKeyMapping().removeChangeListener (editor.get());
        p->removeChangeListener (editor.get());
        p->getAudioPool().getChangeBroadcaster().removeChangeListener (editor.get());
    }

    editor.reset();
}

void EditorTest::addQueues (int numQueues, int numMinimised)
{
    for (int i = 0; i < numQueues; ++i)
    {
        const int id = project().createQueue ("Queue " + juce::String (i));

        // With 5 queues and 2 minimised, the indices 3 and 4 pass.
        if (i >= numQueues - numMinimised)
            project().editQueue (id, "minimise", [] (Queue& q) { q.setMinimized (true); });
    }

    if (editor != nullptr)
        editor->rebuildQueueArea();
}

int EditorTest::addToneFile (const juce::String& name, int channels, int numSamples)
{
    const auto file = folder.getChildFile (name);
    // 441 Hz at 44100 Hz is a period of 100 samples; every channel gets the same wave with a peak
    // of 0.5.
    writeFloatTestFile (file, channels, numSamples, 44100.0,
                        [] (int, int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0); });
    int openStatus = 0;
    return pool().registerFile (file.getFullPathName(), openStatus);
}

void EditorTest::map (const VxLib::Trigger& trigger, const VxLib::PlayPlanAction& action, juce::Colour colour)
{
    project().getKeyMapping().setActionForTrigger (trigger, action, colour);
}
} // namespace plakoris::test
