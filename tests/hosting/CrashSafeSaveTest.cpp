#include <gtest/gtest.h>

#include "hosting/MultiProcessPropertiesFileWrapper.h"
#include "model/ProjectTestSupport.h"
#include "support/TestHelpers.h"

#include <chrono>
#include <functional>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// A save killed at any moment leaves the file it replaces either as it was or as the
// complete new file. Each run forks a child that saves and kills it with SIGKILL after a
// random delay, spread from "at once" to beyond the time an uncut save takes.

using namespace plakoris::test;

namespace
{
constexpr int killedRuns = 12;

/** Runs save in a child process; without a delay it runs to its end (true when the child
    reported success), otherwise the child is killed after that many microseconds. */
bool runSaveInChild (const std::function<bool()>& save, std::optional<int> killAfterMicroseconds)
{
    const auto pid = ::fork();

    if (pid == 0)
        ::_exit (save() ? 0 : 1);

    if (pid < 0)
        return false;

    if (killAfterMicroseconds.has_value())
    {
        if (*killAfterMicroseconds > 0)
            ::usleep ((useconds_t) *killAfterMicroseconds);

        ::kill (pid, SIGKILL);
    }
    else
    {
        // A child that hangs (a lock another thread held at the fork) fails the run
        // instead of holding up the suite.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        int status = 0;

        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                return false;
            }

            ::usleep (1000);
        }

        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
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
    EXPECT_TRUE (runSaveInChild (save, std::nullopt)) << "an uncut save succeeds";
    const auto uncutMicroseconds = (int) std::chrono::duration_cast<std::chrono::microseconds> (
                                       std::chrono::steady_clock::now() - start).count();

    juce::MemoryBlock newBytes;
    EXPECT_TRUE (file.loadFileAsData (newBytes));
    EXPECT_NE (newBytes, oldBytes) << "the save changes the file";

    std::mt19937 random (29);
    std::uniform_int_distribution<int> delay (0, 2 * uncutMicroseconds);

    for (int run = 0; run < killedRuns; ++run)
    {
        EXPECT_TRUE (file.replaceWithData (oldBytes.getData(), oldBytes.getSize()));
        runSaveInChild (save, run == 0 ? 0 : delay (random));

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

    // What the killed saves left behind does not stop the next save.
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    juce::ValueTree tree;
    EXPECT_TRUE (ProjectContainer::parseProjectText (file.loadFileAsString(), tree).wasOk());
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
