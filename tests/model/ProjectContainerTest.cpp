/*
 * Drives ProjectContainer against real files: New, saving, loading, refusing bad files and
 * tracking unsaved changes. The fixture starts each test with a fresh project, services that log
 * what the audio pools do, and a temporary folder. Typical tests note the state, act on the
 * container, then compare the project, the log and the disk with their notes. Parameterised suites
 * run one body over a table of cases, and cases that may need mounts save in a child process that
 * sends its findings back as text. Change messages arrive only while the message loop runs, so
 * tests that count them run it first.
 */
#include <gtest/gtest.h>

#include "ProjectTestSupport.h"
#include "foundation/IdentifierKeys.h"
#include "model/ProjectKeys.h"
#include "support/ForkedChild.h"
#include "support/TestHelpers.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plakoris::test;
using VxLib::Trigger;
namespace Keys = VxLib::ProjectKeys;

namespace
{
// Keeps the broadcasters in order of arrival. The pointers are compared by address and not
// followed, because a project may be gone by the time a test looks at them.
struct ChangeLog : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override { sources.push_back (source); }
    std::vector<juce::ChangeBroadcaster*> sources;
};

// Owns everything the container points at. The services receive plain pointers to the listener and
// the recent files list, so those members have to outlive the container.
class ContainerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both pointers go in before the first project is made, so that this project already
        // reports to the listener.
        services.services.changeListener = &listener;
        services.services.recentFiles = &recentFiles;
        ProjectContainer::newProject (services.services, container, nullptr);
    }

    void TearDown() override
    {
        // Destroys the container while the services, listener and folder still exist, since the
        // project uses them until it ends.
        container.reset();
    }

    // Looks the project up on each call, because newProject swaps the container itself and a
    // reference kept across it would dangle.
    Project& project() { return *container->getProject(); }

    /** A project file written by the container from a project with some content. */
    juce::File saveSample (const juce::String& name = "sample.plakor")
    {
        const auto queueId = project().createQueue ("Q");
        // The action plays pool item 3, the id under which the loading test later looks for cue
        // positions.
        project().getKeyMapping().setActionForTrigger (Trigger::forQueueItem (queueId, 0), makeSampleAction (3),
                                                       juce::Colours::blue);
        // -4.5 is exact both in binary and in the six digits of the file, so tests can compare it
        // with EXPECT_EQ after a round trip.
        project().setMasterVolume (-4.5, false);
        const auto file = folder.getChildFile (name);
        // An ASSERT would not compile here, as it returns without a value and this method returns
        // the file.
        EXPECT_TRUE (container->saveDocument (file).wasOk());
        return file;
    }

    // Goes through a real file so that the text takes the same path as a project the user opens;
    // each call overwrites the last text.
    juce::Result loadText (const juce::String& text)
    {
        const auto file = folder.getChildFile ("text.plakor");
        file.replaceWithText (text);
        return container->loadDocument (file);
    }

    RecordingProjectServices services;
    ChangeLog listener;
    juce::RecentlyOpenedFilesList recentFiles;
    TemporaryFolder folder;
    std::unique_ptr<ProjectContainer> container;
};

//==============================================================================
TEST_F (ContainerFixture, ANewProjectReplacesTheOldOneInOrder)
{
    auto* firstProject = container->getProject();
    // The number of pools made so far is also the number of the newest pool, which is how the log
    // names it.
    const auto firstPool = services.poolsMade;
    // Drops the entries SetUp caused, so that the log holds only what the second newProject does.
    services.log.events.clear();

    auto* oldContainer = container.get();
    ProjectContainer::newProject (services.services, container, nullptr);

    EXPECT_NE (container.get(), oldContainer);
    // Comparing addresses is meaningful here because the old and new objects are alive at the same
    // time, so memory cannot have been reused.
    EXPECT_NE (container->getProject(), firstProject);
    EXPECT_TRUE (RecordingProjectServices::poolOf (project()).isThreadRunning());

    // The new pool runs before the old container goes; the old pool stops before its project.
    const auto newPool = juce::String (firstPool + 1);
    EXPECT_EQ (services.log.events, (std::vector<juce::String> { "start " + newPool, "stop " + juce::String (firstPool) }));
    EXPECT_EQ (services.services.currentProjectFile.toString(), "");
    EXPECT_EQ (project().getNumUndoSteps(), 0);
}

TEST_F (ContainerFixture, TheGlobalListenerHearsTheCurrentProjectOnly)
{
    // sendChangeMessage delivers later through the message loop, so nothing is in the list until
    // the loop has run.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.sources.size() >= 3; }));
    // Runs on for a moment after the third message, as a fourth one would otherwise arrive unseen
    // after the count.
    runMessageLoopFor (20);
    EXPECT_EQ (listener.sources.size(), 3u) << "mapping, pool and project each announce themselves";

    auto* oldMapping = &project().getKeyMapping();
    ProjectContainer::newProject (services.services, container, nullptr);
    // Lets the new project's own first announcements arrive before the list is cleared, else they
    // would mix with the message sent below.
    runMessageLoopFor (50);
    listener.sources.clear();

    project().sendChangeMessage();
    runMessageLoopFor (50);
    // A message from the old project's mapping or pool, or a second one from the new project,
    // would show up as an extra entry.
    EXPECT_EQ (listener.sources, std::vector<juce::ChangeBroadcaster*> { &project() });
    EXPECT_NE (oldMapping, &project().getKeyMapping());
}

//==============================================================================
TEST_F (ContainerFixture, SavingWritesTheNameAndMarksTheProjectUnchanged)
{
    const auto file = saveSample();

    EXPECT_EQ (project().getDocumentName(), "sample.plakor");
    EXPECT_EQ (container->getDocumentTitle(), "sample.plakor");
    // Counts one update for the successful save; the failure test below expects none.
    EXPECT_EQ (services.log.relativePathUpdates, 1);
    EXPECT_FALSE (project().hasChangedSinceSavedState());
    EXPECT_EQ (recentFiles.getFile (0), file);
    EXPECT_EQ (services.services.currentProjectFile.toString(), file.getFullPathName());

    // Compares the very start of the file, with its CRLF line ends, the blank line after the
    // declaration and documentName as the first attribute, so that a change of layout is noticed.
    ASSERT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<projectRoot documentName=\"sample.plakor\""));
    // A save that writes beside the target and then moves the result over it has to clear its
    // helper file away.
    EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*temp*").isEmpty());
}

// Builds the target through a function instead of holding a path, because the temporary folder
// belongs to the fixture and does not exist yet when the table is written.
struct WriteFailure
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> makeTarget;
};

class SaveFailureTest : public ContainerFixture, public ::testing::WithParamInterface<WriteFailure>
{
};

TEST_P (SaveFailureTest, LeavesTheFileAndTheProjectAsTheyWere)
{
    const auto target = GetParam().makeTarget (folder.get());
    // When the target lies below a plain file it does not exist and the text stays empty; when it
    // is a folder, the file inside stands for its old content.
    const auto before = target.exists() ? target.getChildFile ("keep").loadFileAsString() : juce::String();
    project().setMasterVolume (-7.0, false);
    // Takes the hash after the edit, so that the comparison below starts from a known value for
    // exactly this state.
    project().updateSavedStateHash();
    const auto hash = project().savedStateHash;

    const auto result = container->saveDocument (target);

    EXPECT_EQ (result.getErrorMessage(), ProjectContainer::writeError);
    // The file carries the document name, so a save that has put the new name on the project
    // before failing must take it back.
    EXPECT_EQ (project().getDocumentName(), "NewProject");
    EXPECT_EQ (services.log.relativePathUpdates, 0);
    EXPECT_EQ (project().savedStateHash, hash);
    EXPECT_EQ (recentFiles.getNumFiles(), 0);

    if (target.isDirectory())
        EXPECT_EQ (target.getChildFile ("keep").loadFileAsString(), before) << "the target is untouched";
}

INSTANTIATE_TEST_SUITE_P (Targets, SaveFailureTest, ::testing::Values (
    WriteFailure { "FolderIsAFile", [] (const juce::File& folder)
    {
        // A path below a plain file cannot be created by any user, so the case also fails as
        // expected when the tests run as administrator.
        const auto notAFolder = folder.getChildFile ("plain");
        notAFolder.replaceWithText ("x");
        return notAFolder.getChildFile ("p.plakor");
    } },
    WriteFailure { "TargetCannotBeReplaced", [] (const juce::File& folder)
    {
        // A file cannot be renamed onto a folder, and the file inside keeps the folder from being
        // removed as an empty one. Its text also shows whether the save cleared the target.
        const auto target = folder.getChildFile ("taken.plakor");
        target.createDirectory();
        target.getChildFile ("keep").replaceWithText ("old content");
        return target;
    } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Saving to the places projects really lie: behind a link, private, on a read-only or a
// full file system. Each save runs in a child process with a mount namespace of its own,
// so the file systems it mounts vanish with it; the child checks and reports.
namespace
{
// Has to be called straight after the call that failed, because errno holds only the latest error
// and a further system call may overwrite it.
juce::String mountError (const char* what)
{
    return juce::String (what) + ": " + juce::String (std::strerror (errno));
}

/** Gives this (child) process mounts of its own. */
juce::String enterPrivateMounts()
{
    // From here on the process has its own copy of the mount table.
    if (::unshare (CLONE_NEWNS) != 0)
        return mountError ("unshare");

    // The copied mounts may still be shared with the parent's and pass new mounts on to it.
    // Marking all of them private, from the root down, stops that; without it the mounts below
    // could appear outside the child.
    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return mountError ("private mounts");

    // An empty string means success in each of these mount helpers, and any other text names the
    // step that failed.
    return {};
}

// Takes the private mounts first, then puts a tmpfs of limited size over the folder. Whatever the
// folder held before is hidden by it, so callers write their files afterwards.
juce::String mountSmallFileSystem (const juce::File& at, int kibibytes)
{
    if (auto problem = enterPrivateMounts(); problem.isNotEmpty())
        return problem;

    at.createDirectory();
    // 256 becomes "size=256k", the limit the kernel then enforces for the whole mount.
    const auto options = "size=" + juce::String (kibibytes) + "k";

    if (::mount ("tmpfs", at.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) != 0)
        return mountError ("tmpfs");

    return {};
}

/** Makes the folder read-only for everyone, the administrator too (who ignores the
    permission bits). */
juce::String mountReadOnly (const juce::File& folder)
{
    if (auto problem = enterPrivateMounts(); problem.isNotEmpty())
        return problem;

    // Points into the path string the File object itself holds, so it stays valid as long as the
    // folder argument does.
    const auto path = folder.getFullPathName().toRawUTF8();

    // Two calls are needed: the first binds the folder onto itself to make it a mount point, and
    // only a remount can turn that bind read-only, since the kernel ignores the flag on the bind
    // itself.
    if (::mount (path, path, nullptr, MS_BIND, nullptr) != 0 || ::mount (nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return mountError ("read-only bind");

    return {};
}

/** Every file and folder below the folder, hidden ones too, by relative path. */
juce::StringArray entriesBelow (const juce::File& folder)
{
    juce::StringArray entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        entries.add (entry.getFile().getRelativePathFrom (folder));

    // Directory iteration has no fixed order, so the lists are sorted to make two of them
    // comparable with a plain test for equality.
    entries.sort (false);
    return entries;
}

/** Writes until the file system is full. */
void fillUp (const juce::File& file)
{
    // If the file cannot be opened the descriptor is -1, both writes below fail at once and the
    // loop ends.
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<char> block (4096, 'x');

    // Writes whole blocks while they fit and falls back to one byte when a block is refused. The
    // loop ends only when not even a byte fits, so no small remainder is left for the save to use.
    while (::write (descriptor, block.data(), block.size()) > 0 || ::write (descriptor, block.data(), 1) > 0)
    {
    }

    ::close (descriptor);
}

// The mask drops the file type and keeps the permission bits: a regular file with mode 0100600
// gives 0600. Zero also stands for a file that could not be examined.
mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}
} // namespace

// One place to save to. The test body runs prepare, the save and check in that order, all in the
// child process, so mounts made by prepare are still there for check.
struct SaveTarget
{
    const char* name;
    // Cases with this set are skipped unless the test runs as administrator.
    bool needsMount;
    // True when the save has to succeed; false when it has to fail with writeError and leave the
    // old bytes alone.
    bool saves;

    /** Puts the old project file in place below the folder and returns the file to save
        to; sets problem when the place cannot be made. */
    std::function<juce::File (const juce::File& folder, const juce::MemoryBlock& oldProject, juce::String& problem)> prepare;

    /** What is wrong after the save beyond the checks every case makes; empty when right. */
    std::function<juce::String (const juce::File& folder, const juce::File& target)> check;
};

class SaveTargetTest : public ContainerFixture, public ::testing::WithParamInterface<SaveTarget>
{
};

TEST_P (SaveTargetTest, WritesTheRealFileOrKeepsTheOldOneWhole)
{
    const auto& target = GetParam();

    // Decided in the parent before anything is prepared, because a skip reported in the child
    // would not reach the test runner.
    if (target.needsMount && ::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs the administrator";

    const auto oldFile = saveSample ("old.plakor");
    juce::MemoryBlock oldProject;
    ASSERT_TRUE (oldFile.loadFileAsData (oldProject));
    // Only the bytes are needed: each case puts them where its old project file should lie, and
    // the original would just be in the way.
    ASSERT_TRUE (oldFile.deleteFile());
    // The sample was saved at -4.5, so the new text has to differ from the old bytes. That is what
    // lets the child tell a real save from one that wrote nothing.
    project().setMasterVolume (-9.0, false);

    const auto place = folder.getChildFile ("place");
    ASSERT_TRUE (place.createDirectory());

    const auto outcome = runInChild ([&]() -> juce::String
    {
        juce::String problem;
        // Runs inside the child so that its mounts hold for this process alone and end with it.
        const auto file = target.prepare (place, oldProject, problem);

        if (problem.isNotEmpty())
            return "the place could not be made: " + problem;

        // Listed after prepare, so the old project, the link or the filler file count as expected
        // and only what the save adds or removes makes a difference.
        const auto before = entriesBelow (place);
        const auto result = container->saveDocument (file);
        juce::String report;

        // An unexpected outcome is reported with its error; the message itself is checked only
        // where failing was the right result.
        if (result.wasOk() != target.saves)
            report << "the save " << (result.wasOk() ? juce::String ("succeeded") : "failed: " + result.getErrorMessage()) << "\n";
        else if (! target.saves && result.getErrorMessage() != ProjectContainer::writeError)
            report << "the message is " << result.getErrorMessage() << "\n";

        // Opening the path follows a symbolic link, so these are the bytes of the file the link
        // leads to.
        juce::MemoryBlock now;
        file.loadFileAsData (now);
        juce::ValueTree tree;

        // A failed save must leave the old file byte for byte. A successful one must both differ
        // from it and parse as a project, which rules out a half-written file.
        if (! target.saves && now != oldProject)
            report << "the old project file changed\n";
        else if (target.saves && (now == oldProject || ProjectContainer::parseProjectText (now.toString(), tree).failed()))
            report << "the file holds no new project\n";

        if (const auto after = entriesBelow (place); after != before)
            report << "left behind: before " << before.joinIntoString (", ") << "; after " << after.joinIntoString (", ") << "\n";

        return report + target.check (place, file);
    });

    // Checks the exit as well as the report, because a child that died early could leave an empty
    // report that looks like success.
    EXPECT_TRUE (outcome.finished && outcome.exitCode == 0) << "exit code " << outcome.exitCode;
    // Shows the child's findings as the failure text, one per line.
    EXPECT_EQ (outcome.report, "");
}

INSTANTIATE_TEST_SUITE_P (Places, SaveTargetTest, ::testing::Values (
    SaveTarget { "ThroughASymbolicLink", false, true,
        [] (const juce::File& place, const juce::MemoryBlock& old, juce::String&)
        {
            const auto shared = place.getChildFile ("synced/show.plakor");
            shared.getParentDirectory().createDirectory();
            shared.replaceWithData (old.getData(), old.getSize());
            // The link stores a relative target, which is resolved from the folder that holds the
            // link.
            const auto link = place.getChildFile ("show.plakor");
            ::symlink ("synced/show.plakor", link.getFullPathName().toRawUTF8());
            return link;
        },
        [] (const juce::File& place, const juce::File& link) -> juce::String
        {
            // Needed besides the check of the content: a save that moved a new file over the link
            // would read back correctly here while the synced file stayed old.
            if (! link.isSymbolicLink() || link.getLinkedTarget() != place.getChildFile ("synced/show.plakor"))
                return "the link was replaced";

            return {};
        } },
    SaveTarget { "OverAPrivateFile", false, true,
        [] (const juce::File& place, const juce::MemoryBlock& old, juce::String&)
        {
            const auto file = place.getChildFile ("private.plakor");
            file.replaceWithData (old.getData(), old.getSize());
            ::chmod (file.getFullPathName().toRawUTF8(), 0600);
            return file;
        },
        [] (const juce::File&, const juce::File& file) -> juce::String
        {
            // A save that replaces the file with a new one gets default permissions, commonly
            // 0644, which would open a private project to other users.
            const auto mode = permissionsOf (file);
            // The mode is printed in hexadecimal, so 0644 would read 1a4.
            return mode == 0600 ? juce::String() : "the mode became " + juce::String::toHexString ((int) mode);
        } },
    SaveTarget { "OnAReadOnlyFileSystem", true, false,
        [] (const juce::File& place, const juce::MemoryBlock& old, juce::String& problem)
        {
            // The old project has to be in place before the mount, as nothing can be written below
            // the folder afterwards.
            const auto file = place.getChildFile ("show.plakor");
            file.replaceWithData (old.getData(), old.getSize());
            problem = mountReadOnly (place);
            return file;
        },
        [] (const juce::File&, const juce::File&) { return juce::String(); } },
    SaveTarget { "OnAFullFileSystem", true, false,
        [] (const juce::File& place, const juce::MemoryBlock& old, juce::String& problem)
        {
            // Mounts first, because the new file system covers the folder and would hide a file
            // written earlier.
            problem = mountSmallFileSystem (place, 256);
            const auto file = place.getChildFile ("show.plakor");
            file.replaceWithData (old.getData(), old.getSize());
            // Fills the space only after the old project is stored, so that the old file is whole
            // and the save finds no room for a new one.
            fillUp (place.getChildFile ("everything else"));
            return file;
        },
        [] (const juce::File&, const juce::File&) { return juce::String(); } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct BadFile
{
    const char* name;
    const char* text;
    const char* message;
};

class LoadFailureTest : public ContainerFixture, public ::testing::WithParamInterface<BadFile>
{
};

TEST_P (LoadFailureTest, IsRejectedWithItsMessageAndTheProjectUntouched)
{
    // Gives the project a queue, an entry and undo steps, so that a load which disturbs it has
    // something to damage.
    saveSample();
    auto* current = container->getProject();
    const auto text = project().createXmlText (true);
    const auto steps = project().getNumUndoSteps();
    // Each project brings a pool of its own, so an unchanged count shows that the text was refused
    // before a project was built from it.
    const auto pools = services.poolsMade;

    const auto result = loadText (GetParam().text);

    EXPECT_EQ (result.getErrorMessage(), GetParam().message);
    EXPECT_EQ (container->getProject(), current);
    EXPECT_EQ (project().createXmlText (true), text);
    EXPECT_EQ (project().getNumUndoSteps(), steps);
    EXPECT_TRUE (RecordingProjectServices::poolOf (project()).isThreadRunning());
    EXPECT_EQ (services.poolsMade, pools) << "no project was even made";
}

// The rows also fix which of the two messages appears. A foreign root name is "not a project",
// while the right name in capitals gets as far as parseError. The entity row is refused although
// its root name is right.
INSTANTIATE_TEST_SUITE_P (Files, LoadFailureTest, ::testing::Values (
    BadFile { "NotXml", "just some text", ProjectContainer::notAProjectError },
    BadFile { "Empty", "", ProjectContainer::notAProjectError },
    BadFile { "OtherRoot", "<PlayList listID=\"1\"/>", ProjectContainer::notAProjectError },
    BadFile { "Truncated", "<?xml version=\"1.0\"?>\n<projectRoot documentName=\"x\">\n  <KeyMapping>\n    <KeyMappingList>",
              ProjectContainer::notAProjectError },
    BadFile { "WithEntities", "<!DOCTYPE projectRoot [<!ENTITY x \"y\">]><projectRoot documentName=\"&x;\"/>",
              ProjectContainer::notAProjectError },
    BadFile { "Capitals", "<PROJECTROOT documentName=\"x\"/>", ProjectContainer::parseError }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ContainerFixture, AnUnreadableFileIsNotAProject)
{
    // Neither a missing path nor a folder yields any text, so both get the same answer as a file
    // that holds something else.
    EXPECT_EQ (container->loadDocument (folder.getChildFile ("missing.plakor")).getErrorMessage(), ProjectContainer::notAProjectError);
    EXPECT_EQ (container->loadDocument (folder.get()).getErrorMessage(), ProjectContainer::notAProjectError);
}

//==============================================================================
TEST_F (ContainerFixture, LoadingInstallsTheFileWithOneEmptyUndoStep)
{
    const auto file = saveSample();
    const auto savedText = file.loadFileAsString();
    // Puts an empty project in place, so that the queue and volume found after the load can only
    // have come from the file.
    ProjectContainer::newProject (services.services, container, nullptr);
    services.log.events.clear();
    const auto oldPool = juce::String (services.poolsMade);

    ASSERT_TRUE (container->loadDocument (file).wasOk());

    // The old pool stops and lets go of its audio before the new one starts.
    const auto newPool = juce::String (services.poolsMade);
    // The order differs from New, where the new pool already runs when the old one stops.
    EXPECT_EQ (services.log.events, (std::vector<juce::String> { "stop " + oldPool, "release " + oldPool, "start " + newPool }));

    EXPECT_EQ (project().getDocumentName(), "sample.plakor");
    EXPECT_EQ (project().getMasterVolume().decibels, -4.5);
    ASSERT_EQ (project().getQueues().size(), 1);
    // The load itself files this step, and its empty description marks it as no edit of the
    // user's.
    EXPECT_EQ (project().getNumUndoSteps(), 1);
    EXPECT_EQ (project().getUndoDescription(), "");
    EXPECT_FALSE (project().hasChangedSinceSavedState());
    EXPECT_EQ (services.services.currentProjectFile.toString(), file.getFullPathName());

    // The only pool file an entry plays gets its cue positions.
    EXPECT_EQ (RecordingProjectServices::poolOf (project()).cuePositions.count (3), 1u);

    const auto queueId = project().getQueues()[0]->getListId();
    project().deleteQueue (queueId);
    // Deleting the queue made two steps; the first undo brings the queue back and the second steps
    // over the baseline, leaving none.
    project().undo();
    project().undo();
    EXPECT_EQ (project().getNumUndoSteps(), 0);
    EXPECT_EQ (project().createXmlText (true), savedText) << "undoing the baseline keeps the loaded state";
}

// The first step of a loaded project is the file's own tree: undoing to it brings back the
// loaded entries and queues, also those of a file without queues, after edits filed in a
// step and made without one.
TEST_F (ContainerFixture, UndoingToTheFirstStepOfALoadedProjectBringsBackTheFile)
{
    for (const bool withQueue : { true, false })
    {
        SCOPED_TRACE (withQueue ? "a file with a queue" : "a file without queues");
        // Each pass starts from an empty project, so the second file holds nothing of the first
        // pass.
        ProjectContainer::newProject (services.services, container, nullptr);
        auto file = saveSample();

        if (! withQueue)
        {
            // Leaves the saved project without queues, so restoring it has to remove a queue that
            // the file does not mention.
            project().deleteQueue (project().getQueues()[0]->getListId());
            project().getKeyMapping().setActionForTrigger (Trigger::forKey (7), makeSampleAction (3), juce::Colours::green);
            file = folder.getChildFile ("no queues.plakor");
            ASSERT_TRUE (container->saveDocument (file).wasOk());
        }

        ASSERT_TRUE (container->loadDocument (file).wasOk());
        ASSERT_EQ (project().getQueues().size(), withQueue ? 1 : 0);

        // Queue ids are never handed out twice: the counter stays where the edits left it.
        const auto entriesAndQueues = [this]
        {
            auto text = project().getKeyMapping().createXmlText (false);

            for (auto* queue : project().getQueues())
                text << queue->getListId() << " " << queue->getListName() << "\n";

            return text;
        };

        // Taken straight after the load and before any edit, as the state both undos have to lead
        // back to.
        const auto loaded = entriesAndQueues();

        // An edit of the mapping alone files no step: the first step's state has to bring
        // the entries back.
        project().getKeyMapping().setActionForTrigger (Trigger::forKey (9), makeSampleAction (3), juce::Colours::red);
        // The load filed step one and this files step two, so two undos reach zero. The key entry
        // made just above belongs to neither step.
        project().createQueue ("made after the load");
        project().undo();
        project().undo();

        EXPECT_EQ (project().getNumUndoSteps(), 0);
        EXPECT_EQ (project().getQueues().size(), withQueue ? 1 : 0);
        EXPECT_EQ (project().getKeyMapping().findActionForTrigger (Trigger::forKey (9)), nullptr);
        EXPECT_EQ (entriesAndQueues(), loaded);
    }
}

TEST_F (ContainerFixture, AFileWithoutGraphGetsTheDefaultGraphWithThePlayer)
{
    const auto file = saveSample();
    auto xml = juce::parseXML (file);
    // Cuts the graph out of a valid file, so that its absence is the only thing the load has to
    // deal with.
    xml->removeChildElement (xml->getChildByName (VxLib::Keys::PluginHost.toString()), true);
    xml->writeTo (file);

    ASSERT_TRUE (container->loadDocument (file).wasOk());

    auto& graph = project().getPluginHostDocument().getPluginGraph().graph;
    // The nodes are added later through the message loop, so the count is awaited, not read at
    // once.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumNodes() == 4; }));
    EXPECT_EQ (graph.getNodeForId (juce::AudioProcessorGraph::NodeID (4))->getProcessor()->getName(), "Project Test Player");

    // The default graph came after the load: the project still counts as just opened.
    runMessageLoopFor (50);
    // Compares afresh after the graph has had time to settle, so a graph counted as an edit would
    // show here.
    container->updateChangedFlag();
    EXPECT_FALSE (container->hasChangedSinceSaved());
}

TEST_F (ContainerFixture, TheIssuesDialogComesWithTheLockFreeAndThePoolRunning)
{
    const auto file = saveSample();
    int calls = 0;

    services.services.showAudioFileIssues = [&] (const auto& issues, VxLib::ProjectAudioPool& pool, const juce::File& projectFolder,
                                                int width, int height)
    {
        ++calls;
        bool lockFree = false;
        // The lock is re-entrant, so trying it on this thread would succeed even if the load still
        // held it. Only another thread can tell, and the join makes its answer ready before it is
        // read.
        std::thread other ([&] { lockFree = services.services.projectLock.tryEnter(); if (lockFree) services.services.projectLock.exit(); });
        other.join();

        EXPECT_TRUE (lockFree);
        EXPECT_TRUE (static_cast<RecordingAudioPool&> (pool).isThreadRunning());
        // The project is already installed when the dialog comes, so the pool handed over is the
        // current project's.
        EXPECT_EQ (&pool, &project().getAudioPool());
        // Both entries are passed on, the file that opened as well as the one that did not.
        EXPECT_EQ (issues.size(), 2u);
        EXPECT_EQ (projectFolder, folder.get());
        EXPECT_EQ (width, 600);
        EXPECT_EQ (height, 300);
    };

    // Pools made from now on report one file that opened and one that did not.
    services.services.createAudioPool = [make = services.services.createAudioPool]
    {
        auto pool = make();
        static_cast<RecordingAudioPool&> (*pool).issues = { { 1, "/a.wav", "a.wav", 2 }, { 2, "/b.wav", "b.wav", 3 } };
        return pool;
    };

    ASSERT_TRUE (container->loadDocument (file).wasOk());
    // The expectations in the callback count only if it runs, so the number of calls is checked
    // too.
    EXPECT_EQ (calls, 1);
}

//==============================================================================
TEST_F (ContainerFixture, TheChangedFlagFollowsEditsAndSaves)
{
    container->updateChangedFlag();
    EXPECT_FALSE (container->hasChangedSinceSaved()) << "right after New";

    auto& graph = project().getPluginHostDocument().getPluginGraph().graph;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumNodes() == 4; })) << "the graph's nodes arrive";
    runMessageLoopFor (50);  // a fixed window: a late change the complete graph should not make is no event to wait for
    container->updateChangedFlag();
    EXPECT_FALSE (container->hasChangedSinceSaved()) << "still unchanged once the graph is complete";

    // One edit that surely alters the saved text, made once the graph is quiet, so the flag can
    // have no other cause.
    project().setMasterVolume (-1.0, false);
    container->updateChangedFlag();
    EXPECT_TRUE (container->hasChangedSinceSaved());

    const auto file = folder.getChildFile ("c.plakor");
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    container->updateChangedFlag();
    EXPECT_FALSE (container->hasChangedSinceSaved());

    // A queue step moves the stored position.
    const auto queueId = project().createQueue ("Q");
    project().getKeyMapping().setActionForTrigger (Trigger::forQueueItem (queueId, 1), makeSampleAction (1), juce::Colours::red);
    // Saves again first, so that the queue's movement is the only difference the flag can report.
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    project().triggerQueue (queueId, 44100.0);
    container->updateChangedFlag();
    EXPECT_TRUE (container->hasChangedSinceSaved());

    // Loads over the unsaved change, which must not survive into the fresh state.
    ASSERT_TRUE (container->loadDocument (file).wasOk());
    container->updateChangedFlag();
    EXPECT_FALSE (container->hasChangedSinceSaved()) << "right after a load";
}

TEST_F (ContainerFixture, TheLastDocumentIsNeverOneInsideTheApplicationsFolder)
{
    const auto file = folder.getChildFile ("recent.plakor");
    container->setLastDocumentOpened (file);
    EXPECT_EQ (container->getLastDocumentOpened(), file);

    // The path need not exist; its position below the applications folder is enough for an empty
    // File to come back.
    container->setLastDocumentOpened (juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory).getChildFile ("x/y.plakor"));
    EXPECT_EQ (container->getLastDocumentOpened(), juce::File());
}

TEST_F (ContainerFixture, FindsTheEntriesOfTheCurrentMapping)
{
    // Code 156 belongs to one of the two entries a new project starts with, while key 3 has none.
    EXPECT_NE (container->findTriggerAction ({ Trigger::KeyTrigger, 156 }), nullptr);
    EXPECT_EQ (container->findTriggerAction (Trigger::forKey (3)), nullptr);
}
} // namespace
