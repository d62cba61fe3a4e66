/*
 * Tests Project directly, without a container: its defaults, the order and text of its saved tree,
 * and how it reads damaged or incomplete trees. Restore tests mostly save one project, change a
 * copy of its tree through restoreEdited and restore that into a second project, so the change is
 * the only thing wrong with the input. Tables list the volumes, counters and cue positions with
 * their expected results. Graph nodes appear only while the message loop runs, so the test of the
 * default graph waits for them.
 */
#include <gtest/gtest.h>

#include "ProjectTestSupport.h"
#include "foundation/IdentifierKeys.h"
#include "model/ProjectKeys.h"
#include "support/TestHelpers.h"

#include <cmath>
#include <set>

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;
namespace Keys = VxLib::ProjectKeys;

namespace
{
using Connection = juce::AudioProcessorGraph::Connection;
using NodeID = juce::AudioProcessorGraph::NodeID;

// Each test holds its projects as locals, so they are destroyed before the services they refer to.
class ProjectFixture : public ::testing::Test
{
protected:
    std::unique_ptr<Project> makeProject (bool defaultGraph = false)
    {
        // Without the default graph a test has no nodes to wait for and needs no message loop.
        return std::make_unique<Project> (services.services, nullptr, defaultGraph);
    }

    /** The project restored from a copy of `source`'s tree with the root changed. */
    void restoreEdited (Project& target, Project& source, const std::function<void (juce::ValueTree&)>& edit)
    {
        // Copies of a ValueTree handle share one tree, so the edit works on a deep copy and cannot
        // reach back into the source.
        auto tree = source.saveToValueTree (source.getName()).createCopy();
        edit (tree);
        target.restoreFromValueTree (tree);
    }

    RecordingProjectServices services;
};

// Gathers the graph's connections and the host's separate list into one set, so the comparison
// depends neither on order nor on which of the two holds a connection; one found in both counts
// once.
std::set<Connection> connectionsOf (VxLib::PluginHostDocument& host)
{
    std::set<Connection> all;

    for (const auto& c : host.getPluginGraph().graph.getConnections())
        all.insert (c);

    for (const auto& c : host.getShadowConnections())
        all.insert (c);

    return all;
}

Connection connect (juce::uint32 source, int sourceChannel, juce::uint32 destination, int destinationChannel)
{
    return { { NodeID (source), sourceChannel }, { NodeID (destination), destinationChannel } };
}

//==============================================================================
TEST_F (ProjectFixture, ANewProjectHasItsDefaultContents)
{
    auto project = makeProject (true);

    EXPECT_EQ (project->getDocumentName(), "NewProject");
    EXPECT_EQ (project->getColourRotator(), 500);
    EXPECT_EQ (project->getMasterVolume().decibels, 0.0);
    EXPECT_FALSE (project->getMasterVolume().silent);
    EXPECT_EQ (project->getMasterGain(), 1.0f);
    EXPECT_TRUE (project->getQueues().isEmpty());
    EXPECT_EQ (project->getQueueUniqueIdCounter(), 0);
    EXPECT_EQ (project->getNumUndoSteps(), 0);

    auto& mapping = project->getKeyMapping();
    ASSERT_EQ (mapping.getNumEntries(), 2);

    for (const auto code : { 176, 156 })
    {
        const auto entry = mapping.findActionForTrigger ({ Trigger::KeyTrigger, code });
        ASSERT_NE (entry, nullptr) << code;
        EXPECT_EQ (entry->action.atype, PlayPlanAction::StopAllFadeOutAction);
        EXPECT_EQ (entry->action.releaseTime, 0.25);
        EXPECT_EQ (entry->colour, juce::Colour ((juce::uint8) 204, (juce::uint8) 197, (juce::uint8) 156, (juce::uint8) 255));
    }

    // Device nodes 1 to 3 and the player as node 4, wired channel for channel and by MIDI.
    auto& host = project->getPluginHostDocument();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return host.getPluginGraph().graph.getNumNodes() == 4; }));
    EXPECT_NE (host.getPluginGraph().graph.getNodeForId (NodeID (4)), nullptr);

    constexpr auto midi = juce::AudioProcessorGraph::midiChannelIndex;
    // Audio runs from node 1 through the player, node 4, to node 3 on channels 0 and 1; MIDI goes
    // from node 2 to the player on its special channel index.
    const std::set<Connection> expected { connect (1, 0, 4, 0), connect (1, 1, 4, 1), connect (4, 0, 3, 0),
                                          connect (4, 1, 3, 1), connect (2, midi, 4, midi) };
    EXPECT_EQ (connectionsOf (host), expected);
}

TEST_F (ProjectFixture, TheRootTreeHoldsItsPropertiesAndChildrenInFileOrder)
{
    auto project = makeProject();
    project->createQueue ("one");
    // Gives the "data" child a property that can be recognised after saving.
    project->getHostWindowState().setProperty (VxLib::Keys::HostWindowOpen, true, nullptr);
    const auto tree = project->saveToValueTree (project->getName());

    EXPECT_EQ (tree.getType(), Keys::projectRoot);
    ASSERT_EQ (tree.getNumProperties(), 4);
    EXPECT_EQ (tree.getPropertyName (0), Keys::documentName);
    EXPECT_EQ (tree.getPropertyName (1), Keys::colourrotator);
    EXPECT_EQ (tree.getPropertyName (2), Keys::masterVolume);
    EXPECT_EQ (tree.getPropertyName (3), Keys::queueUniqueIdCounter);
    // The first queue took id 0, so the counter stands at 1, the next id to hand out.
    EXPECT_EQ (tree[Keys::queueUniqueIdCounter].toString(), "1");

    const std::vector<juce::String> expected { "AudioPool", "KeyMapping", "QueueArray", "data", "PluginHost" };
    std::vector<juce::String> children;

    for (const auto& child : tree)
        children.push_back (child.getType().toString());

    EXPECT_EQ (children, expected);
    EXPECT_TRUE ((bool) tree.getChildWithName (Keys::data)[VxLib::Keys::HostWindowOpen]);
    EXPECT_EQ (tree.getChildWithName (Keys::QueueArray).getChild (0).getType(), Keys::PlayList);

    auto withoutQueues = makeProject();
    // A project without queues writes no QueueArray at all, which is why a restore has to read its
    // absence as no queues.
    EXPECT_FALSE (withoutQueues->saveToValueTree (withoutQueues->getName()).getChildWithName (Keys::QueueArray).isValid());
}

//==============================================================================
struct VolumeText
{
    double decibels;
    bool silent;
    const char* text;
};

class MasterVolumeTextTest : public ProjectFixture, public ::testing::WithParamInterface<VolumeText>
{
};

// Saves a volume, compares the text, then restores it into another project and checks the gain
// that results.
TEST_P (MasterVolumeTextTest, IsWrittenWithSixSignificantDigitsAndReadBack)
{
    const auto& c = GetParam();
    auto project = makeProject();
    project->setMasterVolume (c.decibels, c.silent);
    const auto tree = project->saveToValueTree (project->getName());
    EXPECT_EQ (tree[Keys::masterVolume].toString(), c.text);

    auto restored = makeProject();
    restored->restoreFromValueTree (tree);
    EXPECT_EQ (restored->getMasterVolume().silent, c.silent);
    // The expectation starts from the written text and narrows it to float, as exact equality
    // demands: -12.041234 is saved as -12.0412 and the restored gain follows the shorter number.
    // Silence is picked first, so "-oo" is not parsed.
    EXPECT_EQ (restored->getMasterGain(), c.silent ? 0.0f : (float) std::pow (10.0, (double) (float) std::stod (c.text) / 20.0));
}

// Very small values switch to the exponent form, and silence is written as "-oo" whatever decibels
// are set beside it.
INSTANTIATE_TEST_SUITE_P (Volumes, MasterVolumeTextTest, ::testing::Values (
    VolumeText { 0.0, false, "0" },
    VolumeText { -6.5, false, "-6.5" },
    VolumeText { -12.041234, false, "-12.0412" },
    VolumeText { -0.00001, false, "-1e-05" },
    VolumeText { -3.0, true, "-oo" }));

struct StoredVolumeCase
{
    const char* text;  // null: no property
    double decibels;
    bool silent;
};

class MasterVolumeRestoreTest : public ProjectFixture, public ::testing::WithParamInterface<StoredVolumeCase>
{
};

TEST_P (MasterVolumeRestoreTest, ReadsTheStoredText)
{
    const auto& c = GetParam();
    auto source = makeProject();
    auto project = makeProject();
    // Starts away from unity, so a row that expects 0 proves the restore set the value and did not
    // merely leave it.
    project->setMasterVolume (-20.0, false);

    restoreEdited (*project, *source, [&] (juce::ValueTree& tree)
    {
        if (c.text == nullptr)
            tree.removeProperty (Keys::masterVolume, nullptr);
        else
            tree.setProperty (Keys::masterVolume, c.text, nullptr);
    });

    EXPECT_EQ (project->getMasterVolume().decibels, c.decibels);
    EXPECT_EQ (project->getMasterVolume().silent, c.silent);
    EXPECT_FLOAT_EQ (project->getMasterGain(), c.silent ? 0.0f : (float) std::pow (10.0, c.decibels / 20.0));
}

// Leading blanks and trailing text are tolerated, as "  -3.5dB" gives -3.5. Text without a usable
// number gives 0, and 5000 is held at 60. The stored value passes through float, hence the cast of
// -6.02f.
INSTANTIATE_TEST_SUITE_P (Volumes, MasterVolumeRestoreTest, ::testing::Values (
    StoredVolumeCase { nullptr, 0.0, false },  // a file that never stored one plays at unity
    StoredVolumeCase { "-oo", 0.0, true },
    StoredVolumeCase { "-6.02", (double) -6.02f, false },
    StoredVolumeCase { "  -3.5dB", -3.5, false },
    StoredVolumeCase { "loud", 0.0, false },
    StoredVolumeCase { "1e999", 0.0, false },
    StoredVolumeCase { "5000", 60.0, false }));

TEST_F (ProjectFixture, MinusSixDecibelsIsAboutHalfTheGain)
{
    auto project = makeProject();
    project->setMasterVolume (-6.02, false);
    // 10 to the power of -6.02 / 20 is about 0.50003.
    EXPECT_NEAR (project->getMasterGain(), 0.5f, 0.001f);
}

//==============================================================================
TEST_F (ProjectFixture, MissingChildrenKeepOrClearAsTheFileFormatSays)
{
    auto source = makeProject();
    auto project = makeProject();
    project->createQueue ("gone");
    project->getKeyMapping().setActionForTrigger (Trigger::forKey (1), makeSampleAction (4), juce::Colours::red);

    // Without "QueueArray" the queues go; without "KeyMapping" the mapping stays as it is.
    restoreEdited (*project, *source, [] (juce::ValueTree& tree)
    {
        tree.removeChild (tree.getChildWithName (Keys::KeyMapping), nullptr);
    });

    EXPECT_TRUE (project->getQueues().isEmpty());
    // The two default entries and the one for key 1 are still there.
    EXPECT_EQ (project->getKeyMapping().getNumEntries(), 3);

    auto fresh = makeProject();
    restoreEdited (*fresh, *source, [] (juce::ValueTree& tree)
    {
        tree.removeChild (tree.getChildWithName (Keys::KeyMapping), nullptr);
    });
    EXPECT_EQ (fresh->getKeyMapping().getNumEntries(), 2) << "the default entries";
}

TEST_F (ProjectFixture, ADamagedQueueCounterNeverHandsOutAnIdInUse)
{
    auto source = makeProject();
    source->createQueue ("a");
    source->createQueue ("b");

    auto project = makeProject();
    restoreEdited (*project, *source, [] (juce::ValueTree& tree) { tree.removeProperty (Keys::queueUniqueIdCounter, nullptr); });

    // Queues a and b hold ids 0 and 1, so without a stored counter the next id has to be worked
    // out from the queues themselves.
    EXPECT_EQ (project->createQueue ("c"), 2);
}

TEST_F (ProjectFixture, QueueIdsStayAddressableAndAFullRangeRefusesNewQueues)
{
    struct Case
    {
        const char* storedCounter;
        int storedQueueId;        // of a stored queue; -1 for none
        std::vector<int> newIds;  // what the next "New Queue" commands get, -1 refused
    };

    // Ids run from 0 to 9999. A counter of 9998 therefore gives two more ids and then refusals,
    // one of 10000 or above refuses at once, and a negative one starts again at 0.
    const Case cases[] {
        { "9998", -1, { 9998, 9999, -1, -1 } },
        { "10000", -1, { -1 } },
        { "2147483646", -1, { -1, -1 } },
        { "2147483647", -1, { -1 } },
        { "-5", -1, { 0, 1 } },
        { "3", 9999, { -1 } },              // a stored queue takes the last id
        { "0", 123456, { 0 } },             // a queue beyond the range takes none
    };

    for (const auto& c : cases)
    {
        auto source = makeProject();

        if (c.storedQueueId >= 0)
            source->createQueue ("stored");

        auto project = makeProject();
        restoreEdited (*project, *source, [&c] (juce::ValueTree& tree)
        {
            // Set as text, the form in which a file delivers it.
            tree.setProperty (Keys::queueUniqueIdCounter, c.storedCounter, nullptr);

            // Renumbers the queue itself, so its id and the stored counter can contradict each
            // other.
            if (c.storedQueueId >= 0)
                tree.getChildWithName (Keys::QueueArray).getChild (0).setProperty (Keys::listID, c.storedQueueId, nullptr);
        });

        // Holding the counter at one past the last id marks the range as full and keeps a stored
        // value near the top of int from overflowing on the next increment.
        EXPECT_LE (project->getQueueUniqueIdCounter(), Project::maxQueueId + 1) << c.storedCounter;

        for (const auto expected : c.newIds)
        {
            // Read anew before each call, since every queue that is accepted changes both numbers.
            const auto steps = project->getNumUndoSteps();
            const auto queuesBefore = project->getQueues().size();
            EXPECT_EQ (project->createQueue ("new"), expected) << c.storedCounter;

            if (expected < 0)
            {
                EXPECT_EQ (project->getNumUndoSteps(), steps) << "a refused queue files no step";
                EXPECT_EQ (project->getQueues().size(), queuesBefore);
            }
            else
            {
                EXPECT_NE (project->findQueue (expected), nullptr);
            }
        }
    }
}

//==============================================================================
struct CueCase
{
    // Positions are fractions of the file's length, from 0 to 1.
    double start, end;
    int playMode;
    // A further position to include; a negative value adds none.
    double extra;
    std::vector<double> expected;
};

class CuePositionTest : public ProjectFixture, public ::testing::WithParamInterface<CueCase>
{
};

TEST_P (CuePositionTest, CoversStartsAndLoopCrossFades)
{
    const auto& c = GetParam();
    auto project = makeProject();
    auto& pool = RecordingProjectServices::poolOf (*project);
    // Length and rate have to be known before the update, because the cross-fade is given in
    // seconds: 1 s of 10 s is 0.1 of the file.
    pool.itemSampleRate = 44100.0;
    pool.itemLength = 441000;  // 10 s

    auto action = makeSampleAction (5, c.playMode);
    action.startPosition = c.start;
    action.endPosition = c.end;
    action.xFadeTime = 1.0;
    project->getKeyMapping().setActionForTrigger (Trigger::forKey (0), action, juce::Colours::red);
    // An entry for another pool item, which must add nothing to the positions of item 5.
    project->getKeyMapping().setActionForTrigger (Trigger::forKey (1), makeSampleAction (6), juce::Colours::red);

    project->updateCuePositionsOfPoolItem (5, c.extra);

    const auto& positions = pool.cuePositions[5];
    ASSERT_EQ ((size_t) positions.size(), c.expected.size());

    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_NEAR (positions[(int) i], c.expected[i], 1.0e-12) << i;
}

// A loop also gets a cue one cross-fade before its start: 0.5 - 0.1 = 0.4. Starting at 0.05 this
// would fall below zero and becomes 0. A loop only 0.05 long shortens the fade, giving 0.45.
// Without a loop just the start remains, and the extra 1.5 is held at 1.
INSTANTIATE_TEST_SUITE_P (Cues, CuePositionTest, ::testing::Values (
    CueCase { 0.5, 0.9, PlayPlanAction::LoopToggle, -1.0, { 0.5, 0.4 } },
    CueCase { 0.05, 0.9, PlayPlanAction::LoopWhileHeld, -1.0, { 0.05, 0.0 } },
    CueCase { 0.5, 0.55, PlayPlanAction::LoopToggle, -1.0, { 0.5, 0.45 } },  // cross-fade limited by the loop
    CueCase { 0.5, 0.9, PlayPlanAction::PlayOnce, 1.5, { 0.5, 1.0 } }));

TEST_F (ProjectFixture, TheColourRotatorWrapsPastTheTopOfTheHueCircle)
{
    auto project = makeProject();
    auto source = makeProject();
    restoreEdited (*project, *source, [] (juce::ValueTree& tree) { tree.setProperty (Keys::colourrotator, 980, nullptr); });

    // Each call moves on by 60 of 1000: 980 becomes 1040, which wraps to 40, or hue 0.040, and the
    // next gives 100. The tolerance is there because a Colour stores 8-bit components, so its hue
    // is not exact.
    EXPECT_NEAR (project->takeNextItemColour().getHue(), 0.040f, 0.002f);
    EXPECT_NEAR (project->takeNextItemColour().getHue(), 0.100f, 0.002f);
    EXPECT_EQ (project->getColourRotator(), 100);
}
} // namespace
