#include <gtest/gtest.h>

#include "hosting/MultiProcessPropertiesFileWrapper.h"
#include "model/ProjectTestSupport.h"
#include "support/ForkedChild.h"
#include "support/TestHelpers.h"

#include <chrono>
#include <functional>
#include <random>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

// A save killed at any moment leaves the file it replaces either as it was or as the
// complete new file. Each run forks a child that saves and kills it with SIGKILL after a
// random delay, spread from "at once" to beyond the time an uncut save takes, or the
// moment its temporary file appears.

using namespace plakoris::test;

namespace
{
constexpr int killedRuns = 12;

// Runs killed the moment the save makes its first file in the folder, its temporary file:
// a kill there leaves the temporary file behind.
constexpr int killedAsTheTemporaryAppears = 3;

/** Watches a folder for new files, from construction on. */
class NewFileWatch
{
public:
    explicit NewFileWatch (const juce::File& folder) : descriptor (::inotify_init1 (IN_CLOEXEC))
    {
        if (descriptor >= 0)
            ::inotify_add_watch (descriptor, folder.getFullPathName().toRawUTF8(), IN_CREATE);
    }

    ~NewFileWatch()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    /** Returns once a file was made in the folder (or after a bound against hangs). */
    void waitForTheFirst() const
    {
        pollfd entry { descriptor, POLLIN, 0 };
        ::poll (&entry, 1, 60000);
    }

private:
    const int descriptor;
};

/** Runs an uncut save in a child process; true when it reported success. */
bool saveInChild (const std::function<bool()>& save)
{
    const auto outcome = runInChild ([&] { return save() ? juce::String() : juce::String ("the save failed"); });
    return outcome.finished && outcome.exitCode == 0 && outcome.report.isEmpty();
}

struct KillOutcome
{
    int oldFile = 0, newFile = 0, other = 0;
};

/** file holds oldBytes; save writes the new content. Returns how the killed saves left it. */
KillOutcome killSavesAtRandomPoints (const juce::File& file, const juce::MemoryBlock& oldBytes,
                                     const std::function<bool()>& save)
{
    KillOutcome outcome;

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE (saveInChild (save)) << "an uncut save succeeds";
    const auto uncutMicroseconds = (int) std::chrono::duration_cast<std::chrono::microseconds> (
                                       std::chrono::steady_clock::now() - start).count();

    juce::MemoryBlock newBytes;
    EXPECT_TRUE (file.loadFileAsData (newBytes));
    EXPECT_NE (newBytes, oldBytes) << "the save changes the file";

    std::mt19937 random (29);
    std::uniform_int_distribution<int> delay (0, 2 * uncutMicroseconds);

    for (int run = 0; run < killedRuns + killedAsTheTemporaryAppears; ++run)
    {
        EXPECT_TRUE (file.replaceWithData (oldBytes.getData(), oldBytes.getSize()));

        if (run < killedRuns)
        {
            const auto microseconds = run == 0 ? 0 : delay (random);
            runInChildAndKill ([&] { save(); }, [microseconds] { ::usleep ((useconds_t) microseconds); });
        }
        else
        {
            const NewFileWatch watch (file.getParentDirectory());
            runInChildAndKill ([&] { save(); }, [&watch] { watch.waitForTheFirst(); });
        }

        juce::MemoryBlock now;
        file.loadFileAsData (now);

        if (now == oldBytes)
            ++outcome.oldFile;
        else if (now == newBytes)
            ++outcome.newFile;
        else
            ++outcome.other;
    }

    // Where the kills fell, for the log: before the rename, or after it.
    ::testing::Test::RecordProperty ("keptOldFile", outcome.oldFile);
    ::testing::Test::RecordProperty ("gotNewFile", outcome.newFile);
    return outcome;
}
} // namespace

TEST (CrashSafeSave, AKilledProjectSaveLeavesTheOldOrTheNewCompleteFile)
{
    TemporaryFolder folder;
    RecordingProjectServices services;
    std::unique_ptr<ProjectContainer> container;
    ProjectContainer::newProject (services.services, container, nullptr);
    auto& project = *container->getProject();

    const auto file = folder.getChildFile ("show.plakor");
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (file.loadFileAsData (oldBytes));

    // A project big enough that a save takes a while to write.
    for (int q = 0; q < 8; ++q)
    {
        const auto queueId = project.createQueue ("Queue " + juce::String (q));

        for (int i = 0; i < 60; ++i)
            project.getKeyMapping().setActionForTrigger (VxLib::Trigger::forQueueItem (queueId, i),
                                                         makeSampleAction (i + 1), juce::Colours::blue);
    }

    project.setMasterVolume (-4.5, false);

    const auto outcome = killSavesAtRandomPoints (file, oldBytes, [&] { return container->saveDocument (file).wasOk(); });

    EXPECT_EQ (outcome.other, 0) << "never a truncated or mixed file";
    EXPECT_GT (outcome.oldFile, 0) << "a kill at once leaves the old file";

    // Whatever a killed save left behind, the open dialog lists the project alone.
    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false, "*.plakor"), juce::Array<juce::File> { file });

    // What the killed saves left behind does not stop the next save.
    const auto lastSave = container->saveDocument (file);
    ASSERT_TRUE (lastSave.wasOk()) << lastSave.getErrorMessage();
    juce::ValueTree tree;
    EXPECT_TRUE (ProjectContainer::parseProjectText (file.loadFileAsString(), tree).wasOk());

    // It also clears away the temporary files the killed saves left.
    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false, "*"), juce::Array<juce::File> { file });
}

TEST (CrashSafeSave, AKilledSettingsSaveLeavesTheOldOrTheNewCompleteFile)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");

    MultiProcessPropertiesFileWrapper settings (file);
    ASSERT_TRUE (settings.setValue ("numInputChannels", 8));
    ASSERT_TRUE (settings.setValue ("recentFiles", "3.\n/home/user/show.plakor"));
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (file.loadFileAsData (oldBytes));

    // A long value (as a big known-plug-in list is) so that writing takes a while.
    juce::String list;

    for (int i = 0; i < 500; ++i)
        list << "<PLUGIN name=\"Plug-in " << i << "\" file=\"/usr/lib/vst3/P" << i << ".vst3\"/>";

    const auto outcome = killSavesAtRandomPoints (file, oldBytes, [&]
    {
        // Each child takes up the file as the parent left it for this run.
        settings.reload();
        return settings.setValue ("pluginList", list);
    });

    EXPECT_EQ (outcome.other, 0) << "never a truncated or mixed file";
    EXPECT_GT (outcome.oldFile, 0) << "a kill at once leaves the old file";

    MultiProcessPropertiesFileWrapper reader (file);
    EXPECT_EQ (reader.getValue ("numInputChannels"), "8");
}

TEST (CrashSafeSave, AFailedSettingsSaveSaysSoAndKeepsTheValuePending)
{
    TemporaryFolder folder;

    // A folder where the file should be: nothing can be renamed over it.
    const auto file = folder.getChildFile ("Plakoris.settings");
    ASSERT_TRUE (file.createDirectory());
    ASSERT_TRUE (file.getChildFile ("keep").replaceWithText ("old content"));

    MultiProcessPropertiesFileWrapper settings (file);
    EXPECT_FALSE (settings.setValue ("numInputChannels", 8));
    EXPECT_TRUE (settings.hasUnsavedChanges()) << "the value waits for the next save";
    EXPECT_EQ (settings.getValue ("numInputChannels"), "8");
    EXPECT_FALSE (settings.saveIfNeeded());

    EXPECT_EQ (file.getChildFile ("keep").loadFileAsString(), "old content");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1 + (folder.getChildFile ("Plakoris.settings.lock").exists() ? 1 : 0))
        << "no temporary file is left";
}
