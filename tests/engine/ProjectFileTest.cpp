/*
 * Saves project files, loads them again after moving, damaging or deleting things on disk, and
 * checks what the project, its audio pool and the file then hold. The fixture's container owns the
 * current project, and the tests reach the pool through that project, so lookups follow a load.
 * Real WAV files are written to a temporary folder, registered with the pool and placed on
 * triggers. Issues reported for audio files arrive through a services callback and collect in
 * shownIssues. The plugin graph fills while the message loop runs, so tests that need its nodes
 * wait for them before saving.
 */
#include <gtest/gtest.h>

#include "EngineTestFiles.h"
#include "engine/pool/PoolKeys.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/IdentifierKeys.h"
#include "model/ProjectKeys.h"
#include "model/ProjectTestSupport.h"
#include "support/TestHelpers.h"

#include <cstdio>
#include <string>

using namespace plakoris::test;
using VxLib::AudioPool;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
/** Projects on the engine's real audio pool, with the two-channel test player. */
class ProjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.recentFiles = &recentFiles;
        // Stands in for the issue window. Each call adds one list, so the size of shownIssues
        // tells how often the user would have been shown something.
        services.showAudioFileIssues = [this] (const std::vector<VxLib::AudioFileIssue>& issues, VxLib::ProjectAudioPool&,
                                               const juce::File&, int, int)
        {
            shownIssues.push_back (issues);
        };
        ProjectContainer::newProject (services, container, nullptr);
    }

    // The container goes while the services, the environment and the folder it works with still
    // exist.
    void TearDown() override { container.reset(); }

    Project& project() { return *container->getProject(); }
    AudioPool& pool() { return *ProjectAudioPoolAdapter::getEnginePool (project().getAudioPool()); }

    juce::File writeAudio (const juce::String& relativePath, int samples = 44100)
    {
        auto file = folder.getChildFile (relativePath);
        // The relative path may name folders that do not exist yet, such as "show/audio/kick.wav",
        // so they are created before the file is written.
        file.getParentDirectory().createDirectory();
        writeIntegerTestFile (file, 2, samples, 16, 44100.0);
        return file;
    }

    /** Registers the file and places an item playing it on the trigger. */
    int placeFile (const juce::File& file, const Trigger& trigger, int playMode = PlayPlanAction::PlayOnce)
    {
        int status = 0;
        const auto id = pool().registerFile (file.getFullPathName(), status);
        // Ids of registered files are positive; a refused file gives -1. The status is printed to
        // show the reason.
        EXPECT_GT (id, 0) << status;
        auto action = makeSampleAction (id, playMode);
        action.routing = VxLib::ChannelMixerArray<float> (2);
        project().getKeyMapping().setActionForTrigger (trigger, action, juce::Colours::orange);
        return id;
    }

    /** Queues, items on keys and queue entries, a muted master, an open host window. */
    void buildProject (const juce::String& audioFolder = "audio")
    {
        const auto first = project().createQueue ("Opening");
        const auto second = project().createQueue ("Encore");
        project().editQueue (second, "change auto-reset queue", [] (Queue& q) { q.setAutoReset (6); });
        placeFile (writeAudio (audioFolder + "/kick.wav"), Trigger::forKey (3));
        placeFile (writeAudio (audioFolder + "/pad.wav"), Trigger::forQueueItem (first, 0), PlayPlanAction::LoopToggle);
        placeFile (writeAudio (audioFolder + "/hit.wav"), Trigger::forQueueItem (second, 2));
        project().setMasterVolume (-3.25, true);
        project().getHostWindowState().setProperty (VxLib::Keys::HostWindowOpen, true, nullptr);
        // The nodes arrive through the message loop. A project saved before that would hold an
        // incomplete graph.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return project().getPluginHostDocument().getPluginGraph().graph.getNumNodes() == 4; }));
    }

    // The services refer to the environment, and their pool factory is made from the memory
    // status, so both are declared before them. Members are destroyed in reverse order, which
    // keeps the same rule at the end.
    PoolMemoryStatus memoryStatus;
    std::unique_ptr<VxLib::PluginHostEnvironment> environment { makeProjectTestEnvironment (true) };
    ProjectServices services { *environment, ProjectAudioPoolAdapter::makeFactory (memoryStatus) };
    juce::RecentlyOpenedFilesList recentFiles;
    std::vector<std::vector<VxLib::AudioFileIssue>> shownIssues;
    TemporaryFolder folder;
    std::unique_ptr<ProjectContainer> container;
};

//==============================================================================
TEST_F (ProjectFileTest, ANewProjectsFileTextIsExactlyTheFileFormat)
{
    const auto file = folder.getChildFile ("new.plakor");
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    const auto text = file.loadFileAsString();

    // Gives the text of one key mapping entry. The two entries of a new project differ only in the
    // trigger's code, which goes in near the end.
    const auto stopItem = [] (int code)
    {
        return juce::String ("      <TriggerAction Colour=\"ffccc59c\">\r\n"
                             "        <Action codeNum=\"-1\" atype=\"3\" playMode=\"0\" queueBehaviour=\"1\" volume=\"0\"\r\n"
                             "                attackTime=\"0.0\" releaseTime=\"0.25\" pitch=\"1.0\" pan=\"0.0\" startPosition=\"0.0\"\r\n"
                             "                endPosition=\"1.0\" lowPassFrequency=\"1.0\" highPassFrequency=\"0.0\"\r\n"
                             "                internalIdentChannelNumber=\"0\" preDelay=\"0.0\" textDesc=\"\" muteGroup=\"-1\"\r\n"
                             "                triggerGroup=\"-1\" triggerQueueID=\"-1\" xFadeTime=\"0.0\" xFadeConstantPower=\"0\">\r\n"
                             "          <ChannelMixerArray sizeIns=\"0\"/>\r\n"
                             "          <metronome on=\"0\" bpm=\"120.0\" offset=\"0.0\" beat=\"4\" bar=\"4\" volume=\"0\" lowPassFrequency=\"1.0\">\r\n"
                             "            <mixConfig sizeIns=\"1\" 0=\"1;1\"/>\r\n"
                             "          </metronome>\r\n"
                             "          <midiNote on=\"0\" channelNumber=\"-1\" noteNumber=\"-1\"/>\r\n"
                             "        </Action>\r\n"
                             "        <Trigger codeNum=\"")
             + juce::String (code) + "\" ttype=\"1\"/>\r\n      </TriggerAction>\r\n";
    };

    // Written out in full, with the line breaks, indentation and attribute order, so that a change
    // to any of them fails here. The document name is already that of the file being saved.
    const auto expectedStart = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                             "<projectRoot documentName=\"new.plakor\" colourrotator=\"500\" masterVolume=\"0\"\r\n"
                                             "             queueUniqueIdCounter=\"0\">\r\n"
                                             "  <AudioPool uniqueIdCounter=\"0\"/>\r\n"
                                             "  <KeyMapping>\r\n"
                                             "    <KeyMappingList>\r\n")
                               + stopItem (176) + stopItem (156)
                               + "    </KeyMappingList>\r\n"
                                 "  </KeyMapping>\r\n"
                                 "  <data/>\r\n"
                                 "  <PluginHost>\r\n";

    // Only the start and the end are compared as text, because the graph between them is written
    // in its own format.
    EXPECT_EQ (text.substring (0, expectedStart.length()), expectedStart);
    EXPECT_TRUE (text.endsWith ("  </PluginHost>\r\n</projectRoot>\r\n"));

    // The graph (its own format) holds the device nodes and the player once they have arrived.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return project().getPluginHostDocument().getPluginGraph().graph.getNumNodes() == 4; }));
    // The first save may have come before the nodes, so the file is written again once all four
    // are there.
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    const auto xml = juce::parseXML (file);
    const auto* graph = xml->getChildByName ("PluginHost")->getChildByName ("FILTERGRAPH");
    ASSERT_NE (graph, nullptr);
    int nodes = 0, connections = 0;

    for (const auto* child : graph->getChildIterator())
    {
        nodes += child->hasTagName ("FILTER") ? 1 : 0;
        connections += child->hasTagName ("CONNECTION") ? 1 : 0;
    }

    EXPECT_EQ (nodes, 4);
    // A child with another tag would count in neither number and leave the sum below the number of
    // children.
    EXPECT_EQ (nodes + connections, graph->getNumChildElements()) << "the graph holds only its nodes and connections";
}

TEST_F (ProjectFileTest, SaveLoadAndSaveAgainGiveIdenticalBytes)
{
    buildProject();
    const auto first = folder.getChildFile ("first.plakor");
    ASSERT_TRUE (container->saveDocument (first).wasOk());

    // A second container, as after a restart, opens it.
    std::unique_ptr<ProjectContainer> other;
    // The second container uses the same services, so issues from its load would also land in
    // shownIssues.
    ProjectContainer::newProject (services, other, nullptr);
    ASSERT_TRUE (other->loadDocument (first).wasOk());
    EXPECT_TRUE (shownIssues.empty()) << "every file opened";

    const auto second = folder.getChildFile ("first.plakor");
    ASSERT_TRUE (other->saveDocument (second).wasOk());
    const auto firstBytes = first.loadFileAsString();
    EXPECT_EQ (second.loadFileAsString(), firstBytes);

    auto& loaded = *other->getProject();
    EXPECT_TRUE (loaded.getMasterVolume().silent);
    // The master was saved at -3.25 but muted. Muting wins over the level, so the gain is exactly
    // zero.
    EXPECT_EQ (loaded.getMasterGain(), 0.0f);
    EXPECT_EQ (loaded.getQueues().size(), 2);
    EXPECT_EQ (loaded.getQueues()[1]->getAutoReset(), 6);
    EXPECT_TRUE ((bool) loaded.getHostWindowState()[VxLib::Keys::HostWindowOpen]);
    other.reset();
}

// The file is written while the objects store themselves: its bytes must be those of the
// project's tree written as the toolkit writes a tree, whatever the items hold.
TEST_F (ProjectFileTest, TheSavedBytesAreTheTextOfTheProjectsTree)
{
    buildProject ("set/audio");
    project().getKeyMapping().editActionForTrigger (Trigger::forKey (3), [] (VxLib::TriggerAction& entry)
    {
        // Covers what an XML attribute has to escape: an ampersand, quotes, angle brackets, a line
        // break and a tab, plus a letter that takes two bytes in UTF-8.
        entry.action.textDesc = juce::String (juce::CharPointer_UTF8 ("Kick & \"snare\" <caf\xc3\xa9>\r\n\ttab"));
        entry.action.volume = -12.041234;
        // One third has no finite decimal form, so both ways of writing must shorten it alike.
        entry.action.pitch = 1.0 / 3.0;
        entry.action.routing = VxLib::ChannelMixerArray<float> (4);
        entry.action.midiNote.on = true;
        entry.action.metronome.on = true;
    });

    const auto file = folder.getChildFile ("set/show.plakor");
    ASSERT_TRUE (container->saveDocument (file).wasOk());

    // Saved: the project holds the file's name and the paths relative to its folder.
    std::string fromTree;
    // The tree is taken after the save, because saving changes the document name and the relative
    // paths. A tree taken earlier would give different text.
    ASSERT_TRUE (VxLib::RestoreableObject::writeXmlText (project().saveToValueTree (project().getName()), true, fromTree));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Compares raw bytes including the length, so no text conversion can hide a difference in line
    // ends or encoding.
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), fromTree);
    // The project lies in "set" and the audio in "set/audio", so the path from the project's
    // folder is "audio/kick.wav".
    EXPECT_TRUE (bytes.toString().contains ("fileNameRelative=\"audio/kick.wav\""));
    // The saved-state hash has to belong to the very text in the file, since it is what later
    // tells whether the project has changed.
    EXPECT_EQ (project().savedStateHash, VxLib::RestoreableObject::hashOfText (fromTree.data(), fromTree.size()));
}

TEST_F (ProjectFileTest, AMovedProjectFindsItsAudioByRelativePaths)
{
    buildProject ("show/audio");
    const auto projectFile = folder.getChildFile ("show/set.plakor");
    ASSERT_TRUE (container->saveDocument (projectFile).wasOk());
    // Saving fills in the relative path: seen from "show", the file "show/audio/kick.wav" is
    // "audio/kick.wav".
    EXPECT_EQ (pool().getItemAt (0)->fileNameRelative, "audio/kick.wav");

    const auto moved = folder.getChildFile ("elsewhere");
    // The project and its audio move together. The stored absolute paths now name nothing, so the
    // files can be found only through the relative ones.
    ASSERT_TRUE (folder.getChildFile ("show").moveFileTo (moved));
    ASSERT_TRUE (container->loadDocument (moved.getChildFile ("set.plakor")).wasOk());

    EXPECT_TRUE (shownIssues.empty());
    EXPECT_EQ (pool().getNumItems(), 3);

    // The list can also hold files without a problem, so each entry's status is checked. The
    // absolute paths must point into the new folder, not to where the files used to be.
    for (const auto& issue : pool().getFileIssues())
    {
        EXPECT_EQ (issue.openStatus, VxLib::AudioPoolItem::fileOpened) << issue.fileNameAbsolute;
        EXPECT_TRUE (juce::File (issue.fileNameAbsolute).isAChildOf (moved));
    }
}

// The project file stores names as UTF-8 text. A name that is not UTF-8 is refused when it
// is registered (saved, it would come back changed and name no file); any UTF-8 name plays
// after a save and a load.
TEST_F (ProjectFileTest, NamesThatAreNotUtf8AreRefusedAndUtf8NamesSurviveSaveAndLoad)
{
    const auto valid = writeAudio (juce::CharPointer_UTF8 ("audio/t\xc3\xb6n \xe2\x99\xaa.wav"));
    const auto source = writeAudio ("audio/latin.wav");
    // The bytes ff and fe cannot occur in UTF-8. The name is built as a std::string and given to
    // the C rename function, so the bytes reach the file system unchanged.
    const std::string rawName = folder.getChildFile ("audio").getFullPathName().toStdString() + "/tone\xff\xfe.wav";
    ASSERT_EQ (std::rename (source.getFullPathName().toRawUTF8(), rawName.c_str()), 0);

    // The name as a drop or a folder listing gives it: juce::String keeps the bytes, and
    // the file opens by it.
    const auto rawPath = juce::String::fromUTF8 (rawName.data(), (int) rawName.size());
    // Makes sure the file can be found under this name, so the refusal below is due to the name
    // and not to a missing file.
    ASSERT_TRUE (juce::File (rawPath).existsAsFile());

    const int validId = placeFile (valid, Trigger::forKey (3));
    int status = 0;
    EXPECT_EQ (pool().registerFile (rawPath, status), -1);
    EXPECT_EQ (status, VxLib::AudioPoolItem::nameNotUtf8);
    // The refused file must not leave an entry behind; the one item is the file with the valid
    // name.
    EXPECT_EQ (pool().getNumItems(), 1);

    // A refused name uses up no id.
    const int nextId = placeFile (writeAudio ("audio/next.wav"), Trigger::forKey (4));
    EXPECT_EQ (nextId, validId + 1);

    const auto file = folder.getChildFile ("set.plakor");
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    ASSERT_TRUE (container->loadDocument (file).wasOk());

    EXPECT_TRUE (shownIssues.empty());
    ASSERT_EQ (pool().getNumItems(), 2);
    // Looking the item up by the id it had before the save also shows that ids survive a load,
    // which the mapped items rely on to find their file.
    EXPECT_EQ (pool().getItem (validId)->fileNameAbsolute, valid.getFullPathName());
    EXPECT_EQ (pool().getItem (validId)->openStatus, VxLib::AudioPoolItem::fileOpened);
    EXPECT_GT (pool().getItemLengthInSamples (validId), 0);
}

TEST_F (ProjectFileTest, AMissingAudioFileIsListedOnceAfterTheLoad)
{
    buildProject();
    const auto file = folder.getChildFile ("set.plakor");
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    // Deleted after the save, so the project still names the file but neither its absolute nor its
    // relative path leads to one.
    folder.getChildFile ("audio/hit.wav").deleteFile();

    ASSERT_TRUE (container->loadDocument (file).wasOk());

    // One list for the whole load, not one call for each file. The list may also contain files
    // that opened, so the loop picks out the problems.
    ASSERT_EQ (shownIssues.size(), 1u);
    int missing = 0;

    for (const auto& issue : shownIssues[0])
        if (issue.isProblem())
        {
            ++missing;
            EXPECT_TRUE (issue.fileNameAbsolute.endsWith ("hit.wav"));
            EXPECT_EQ (issue.openStatus, VxLib::AudioPoolItem::fileNotFound);
        }

    EXPECT_EQ (missing, 1);
}

TEST_F (ProjectFileTest, AFailedSaveLeavesTheRelativePathsAsTheyWere)
{
    buildProject();
    const auto good = folder.getChildFile ("good.plakor");
    ASSERT_TRUE (container->saveDocument (good).wasOk());
    const auto relative = pool().getItemAt (0)->fileNameRelative;
    const auto goodBytes = good.loadFileAsString();

    const auto blocked = folder.getChildFile ("deeper/plain");
    // Here "plain" is a file, so nothing can be created beneath it and the save has to fail.
    blocked.create();
    const auto result = container->saveDocument (blocked.getChildFile ("x.plakor"));

    EXPECT_EQ (result.getErrorMessage(), ProjectContainer::writeError);
    // Seen from the failed target's folder, the path would have been "../../audio/kick.wav". The
    // project must keep "audio/kick.wav", which fits the last file that was saved.
    EXPECT_EQ (pool().getItemAt (0)->fileNameRelative, relative);
    EXPECT_EQ (project().getDocumentName(), "good.plakor");
    // The failed attempt must not alter the document name or anything else that counts as a
    // change, or the project would ask to be saved again.
    EXPECT_FALSE (project().hasChangedSinceSavedState());
    EXPECT_EQ (good.loadFileAsString(), goodBytes);
}

TEST_F (ProjectFileTest, ADamagedFileIsRejectedAndNothingIsLost)
{
    buildProject();
    const auto file = folder.getChildFile ("set.plakor");
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    const auto text = file.loadFileAsString();
    auto* current = container->getProject();

    // The last cut is the hardest to notice. The closing root tag with its line break takes 16
    // characters, so removing 20 also breaks the end of the PluginHost tag, while almost all of
    // the content is still there.
    for (const auto cut : { text.length() / 3, text.length() / 2, text.length() - 20 })
    {
        const auto damaged = folder.getChildFile ("damaged.plakor");
        damaged.replaceWithText (text.substring (0, cut));
        EXPECT_EQ (container->loadDocument (damaged).getErrorMessage(), ProjectContainer::notAProjectError) << cut;
    }

    // The same project object must still be in place: a rejected file may not replace it, change
    // its content or stop its pool's thread.
    EXPECT_EQ (container->getProject(), current);
    EXPECT_EQ (pool().getNumItems(), 3);
    EXPECT_EQ (project().createXmlText (true), text);
    EXPECT_TRUE (pool().isThreadRunning());
}

//==============================================================================
TEST_F (ProjectFileTest, UndoKeepsTheVoicesOfItemsThatStillExist)
{
    // 441000 samples are ten seconds at 44100 Hz, far more than this test renders, so a voice
    // cannot end by reaching the end of its file.
    const auto kick = placeFile (writeAudio ("a/kick.wav", 441000), Trigger::forKey (1));
    placeFile (writeAudio ("a/snare.wav", 441000), Trigger::forKey (2));
    project().getKeyMapping().releaseUnusedEntries();

    {
        // The scope groups the registration and the mapping into one undo step, so a single undo
        // takes back the whole drop and leaves the kick and the snare alone.
        const Project::ScopedUndo undo (project(), "drop file");
        placeFile (writeAudio ("a/new.wav", 441000), Trigger::forKey (3));
    }

    // Starts the kick, which was there before the drop, and the dropped file. The snare stays
    // silent, so exactly two voices play.
    for (const auto key : { 1, 3 })
    {
        const auto entry = project().getKeyMapping().getActionForTrigger (Trigger::forKey (key));
        pool().executePlayPlanAction (entry.action, entry.trigger, 44100.0);
    }

    ASSERT_EQ (pool().getNumVoices(), 2);
    project().undo();

    // The dropped item is gone again: its voice fades out; the kick plays on.
    juce::AudioBuffer<float> block (2, 4410);

    // Three blocks of 4410 samples are 0.3 seconds, which gives the removed item's voice time to
    // fade out.
    for (int i = 0; i < 3; ++i)
    {
        block.clear();
        pool().renderVoices (block, 44100.0);
    }

    // Rendering only retires finished voices; they are freed here, before the remaining ones are
    // listed.
    pool().freeRetiredVoices();
    const auto voices = pool().getPlayingVoicesInfo();
    ASSERT_EQ (voices.size(), 1u);
    EXPECT_EQ (voices[0].trigger, Trigger::forKey (1));
    EXPECT_EQ (voices[0].itemId, kick);
    // A progress of zero shows that the kick was not released by the undo, not merely that it is
    // still audible.
    EXPECT_EQ (voices[0].releaseProgress, 0.0f);
}
} // namespace
