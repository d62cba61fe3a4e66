#pragma once

#include "app/Pk_Global.h"
#include "app/Pk_MainCommands.h"
#include "engine/player/MainProcessor.h"
#include "engine/player/PlakorPluginFormat.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "hosting/PluginHostEnvironment.h"
#include "support/AudioTestFiles.h"
#include "support/TestHelpers.h"

#include "ModalTestSupport.h"

#include <gtest/gtest.h>

namespace plakoris::test
{
/** The global state with a host environment, the player and a first project. With
    `withDevices` the environment (and so every project) uses the global state's audio
    device manager, which the caller opens; otherwise projects have no device. */
struct ProjectFixture
{
    explicit ProjectFixture (bool withDevices = false) : usesDevices (withDevices)
    {
        global.setHostEnvironment (environment);
        processor = std::make_unique<MainProcessor> (*global.getPlayerServices());
        PlakorPluginFormat::installPlayer (environment, *processor);
        newProject();
    }

    /** A new project, with the messages its graph posts delivered (as before any edit). */
    void newProject()
    {
        global.newProject (nullptr);
        runMessageLoopFor (20);
    }

    ~ProjectFixture()
    {
        closeAlertWindows();
        global.deleteProject();
    }

    Pk_MainCommands& commands() { return *global.mainCommands; }
    Project& project() { return *global.getProject(); }
    ProjectContainer& document() { return *global.getProjectContainer(); }

    juce::String shortNameOf (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        commands().getCommandInfo (id, info);
        return info.shortName;
    }

    /** Saves the current project as a file and gives the document a new project again. */
    juce::File saveProjectFile (const juce::String& name)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_EQ (document().saveAs (file, false, false, false), juce::FileBasedDocument::savedOk);
        newProject();
        return file;
    }

    /** A project with unsaved work (a queue) whose file cannot be written: its folder
        would have to be made below a regular file. */
    void makeUnsavableChanges()
    {
        const auto plain = folder.getChildFile ("plain.txt");
        plain.replaceWithText ("a file, not a folder");
        document().setFile (plain.getChildFile ("sub").getChildFile ("show.plakor"));
        ASSERT_GE (project().createQueue ("unsaved"), 0);
    }

    TemporaryFolder folder;
    Pk_Global global { folder.getChildFile ("Plakoris.settings") };
    const bool usesDevices;
    VxLib::PluginHostEnvironment environment { usesDevices ? &global.getDeviceManager() : nullptr, &global.getSettings(), nullptr };
    std::unique_ptr<MainProcessor> processor;
};

/** A 16-bit WAV file of test samples (its folder made when missing). */
inline juce::File writeWav (const juce::File& file, int channels, int samples, double rate)
{
    file.getParentDirectory().createDirectory();
    writeIntegerTestFile (file, channels, samples, 16, rate);
    return file;
}
} // namespace plakoris::test
