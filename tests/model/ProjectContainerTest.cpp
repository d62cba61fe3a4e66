#include <gtest/gtest.h>

#include "ProjectTestSupport.h"
#include "foundation/IdentifierKeys.h"
#include "model/ProjectKeys.h"
#include "support/TestHelpers.h"

#include <thread>

using namespace plakoris::test;
using VxLib::Trigger;
namespace Keys = VxLib::ProjectKeys;

namespace
{
struct ChangeLog : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override { sources.push_back (source); }
    std::vector<juce::ChangeBroadcaster*> sources;
};

class ContainerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.services.changeListener = &listener;
        services.services.recentFiles = &recentFiles;
        ProjectContainer::newProject (services.services, container, nullptr);
    }

    void TearDown() override
    {
        container.reset();
    }

    Project& project() { return *container->getProject(); }

    /** A project file written by the container from a project with some content. */
    juce::File saveSample (const juce::String& name = "sample.plakor")
    {
        const auto queueId = project().createQueue ("Q");
        project().getKeyMapping().setActionForTrigger (Trigger::forQueueItem (queueId, 0), makeSampleAction (3),
                                                       juce::Colours::blue);
        project().setMasterVolume (-4.5, false);
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (container->saveDocument (file).wasOk());
        return file;
    }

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
    const auto firstPool = services.poolsMade;
    services.log.events.clear();

    auto* oldContainer = container.get();
    ProjectContainer::newProject (services.services, container, nullptr);

    EXPECT_NE (container.get(), oldContainer);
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
    ASSERT_TRUE (runMessageLoopUntil ([&] { return listener.sources.size() >= 3; }));
    runMessageLoopFor (20);
    EXPECT_EQ (listener.sources.size(), 3u) << "mapping, pool and project each announce themselves";

    auto* oldMapping = &project().getKeyMapping();
    ProjectContainer::newProject (services.services, container, nullptr);
    runMessageLoopFor (50);
    listener.sources.clear();

    project().sendChangeMessage();
    runMessageLoopFor (50);
    EXPECT_EQ (listener.sources, std::vector<juce::ChangeBroadcaster*> { &project() });
    EXPECT_NE (oldMapping, &project().getKeyMapping());
}

//==============================================================================
TEST_F (ContainerFixture, SavingWritesTheNameAndMarksTheProjectUnchanged)
{
    const auto file = saveSample();

    EXPECT_EQ (project().getDocumentName(), "sample.plakor");
    EXPECT_EQ (container->getDocumentTitle(), "sample.plakor");
    EXPECT_EQ (services.log.relativePathUpdates, 1);
    EXPECT_FALSE (project().hasChangedSinceSavedState());
    EXPECT_EQ (recentFiles.getFile (0), file);
    EXPECT_EQ (services.services.currentProjectFile.toString(), file.getFullPathName());

    ASSERT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<projectRoot documentName=\"sample.plakor\""));
    EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*temp*").isEmpty());
}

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
    const auto before = target.exists() ? target.getChildFile ("keep").loadFileAsString() : juce::String();
    project().setMasterVolume (-7.0, false);
    project().updateSavedStateHash();
    const auto hash = project().savedStateHash;

    const auto result = container->saveDocument (target);

    EXPECT_EQ (result.getErrorMessage(), ProjectContainer::writeError);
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
        const auto notAFolder = folder.getChildFile ("plain");
        notAFolder.replaceWithText ("x");
        return notAFolder.getChildFile ("p.plakor");
    } },
    WriteFailure { "TargetCannotBeReplaced", [] (const juce::File& folder)
    {
        const auto target = folder.getChildFile ("taken.plakor");
        target.createDirectory();
        target.getChildFile ("keep").replaceWithText ("old content");
        return target;
    } }),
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
    saveSample();
    auto* current = container->getProject();
    const auto text = project().createXmlText (true);
    const auto steps = project().getNumUndoSteps();
    const auto pools = services.poolsMade;

    const auto result = loadText (GetParam().text);

    EXPECT_EQ (result.getErrorMessage(), GetParam().message);
    EXPECT_EQ (container->getProject(), current);
    EXPECT_EQ (project().createXmlText (true), text);
    EXPECT_EQ (project().getNumUndoSteps(), steps);
    EXPECT_TRUE (RecordingProjectServices::poolOf (project()).isThreadRunning());
    EXPECT_EQ (services.poolsMade, pools) << "no project was even made";
}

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
    EXPECT_EQ (container->loadDocument (folder.getChildFile ("missing.plakor")).getErrorMessage(), ProjectContainer::notAProjectError);
    EXPECT_EQ (container->loadDocument (folder.get()).getErrorMessage(), ProjectContainer::notAProjectError);
}

//==============================================================================
TEST_F (ContainerFixture, LoadingInstallsTheFileWithOneEmptyUndoStep)
{
    const auto file = saveSample();
    const auto savedText = file.loadFileAsString();
    ProjectContainer::newProject (services.services, container, nullptr);
    services.log.events.clear();
    const auto oldPool = juce::String (services.poolsMade);

    ASSERT_TRUE (container->loadDocument (file).wasOk());

    // The old pool stops and lets go of its audio before the new one starts.
    const auto newPool = juce::String (services.poolsMade);
    EXPECT_EQ (services.log.events, (std::vector<juce::String> { "stop " + oldPool, "release " + oldPool, "start " + newPool }));

    EXPECT_EQ (project().getDocumentName(), "sample.plakor");
    EXPECT_EQ (project().getMasterVolume().decibels, -4.5);
    ASSERT_EQ (project().getQueues().size(), 1);
    EXPECT_EQ (project().getNumUndoSteps(), 1);
    EXPECT_EQ (project().getUndoDescription(), "");
    EXPECT_FALSE (project().hasChangedSinceSavedState());
    EXPECT_EQ (services.services.currentProjectFile.toString(), file.getFullPathName());

    // The only pool file an entry plays gets its cue positions.
    EXPECT_EQ (RecordingProjectServices::poolOf (project()).cuePositions.count (3), 1u);

    const auto queueId = project().getQueues()[0]->getListId();
    project().deleteQueue (queueId);
    project().undo();
    project().undo();
    EXPECT_EQ (project().getNumUndoSteps(), 0);
    EXPECT_EQ (project().createXmlText (true), savedText) << "undoing the baseline keeps the loaded state";
}

TEST_F (ContainerFixture, AFileWithoutGraphGetsTheDefaultGraphWithThePlayer)
{
    const auto file = saveSample();
    auto xml = juce::parseXML (file);
    xml->removeChildElement (xml->getChildByName (VxLib::Keys::PluginHost.toString()), true);
    xml->writeTo (file);

    ASSERT_TRUE (container->loadDocument (file).wasOk());

    auto& graph = project().getPluginHostDocument().getPluginGraph().graph;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumNodes() == 4; }));
    EXPECT_EQ (graph.getNodeForId (juce::AudioProcessorGraph::NodeID (4))->getProcessor()->getName(), "Project Test Player");

    // The default graph came after the load: the project still counts as just opened.
    runMessageLoopFor (50);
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
        std::thread other ([&] { lockFree = services.services.projectLock.tryEnter(); if (lockFree) services.services.projectLock.exit(); });
        other.join();

        EXPECT_TRUE (lockFree);
        EXPECT_TRUE (static_cast<RecordingAudioPool&> (pool).isThreadRunning());
        EXPECT_EQ (&pool, &project().getAudioPool());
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
    EXPECT_EQ (calls, 1);
}

//==============================================================================
TEST_F (ContainerFixture, TheChangedFlagFollowsEditsAndSaves)
{
    container->updateChangedFlag();
    EXPECT_FALSE (container->hasChangedSinceSaved()) << "right after New";

    runMessageLoopFor (50);  // the graph's nodes arrive
    container->updateChangedFlag();
    EXPECT_FALSE (container->hasChangedSinceSaved()) << "still unchanged once the graph is complete";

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
    ASSERT_TRUE (container->saveDocument (file).wasOk());
    project().triggerQueue (queueId, 44100.0);
    container->updateChangedFlag();
    EXPECT_TRUE (container->hasChangedSinceSaved());

    ASSERT_TRUE (container->loadDocument (file).wasOk());
    container->updateChangedFlag();
    EXPECT_FALSE (container->hasChangedSinceSaved()) << "right after a load";
}

TEST_F (ContainerFixture, TheLastDocumentIsNeverOneInsideTheApplicationsFolder)
{
    const auto file = folder.getChildFile ("recent.plakor");
    container->setLastDocumentOpened (file);
    EXPECT_EQ (container->getLastDocumentOpened(), file);

    container->setLastDocumentOpened (juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory).getChildFile ("x/y.plakor"));
    EXPECT_EQ (container->getLastDocumentOpened(), juce::File());
}

TEST_F (ContainerFixture, FindsTheEntriesOfTheCurrentMapping)
{
    EXPECT_NE (container->findTriggerAction ({ Trigger::KeyTrigger, 156 }), nullptr);
    EXPECT_EQ (container->findTriggerAction (Trigger::forKey (3)), nullptr);
}
} // namespace
