/*
 * Sends the main editor the text messages that keys, queues and drops produce, and checks what
 * each one does to the mapping, the pool, the selection and the undo history. The tests use the
 * send helper or call the listener callback directly. Drops, clicks and the play, stop and delete
 * verbs have taken effect when the call returns. Cut, copy and paste run later from the message
 * loop, so those tests wait for the result. Triggers travel as text inside the messages, so a
 * malformed target can be sent just as easily as a good one.
 */
#include "ItemEditingTestSupport.h"
#include "support/DisplayInput.h"

#include "engine/pool/AudioPoolItem.h"
#include "foundation/XMLMessage.h"
#include "gui/FileTreeBrowser.h"
#include "keyboard/KeyDragDescription.h"
#include "model/PlayPlanAction.h"
#include "support/AudioTestFiles.h"
#include "foundation/FileNameText.h"
#include "views/pool/AudioFileIssuesComponent.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
//==============================================================================
struct FileDropCase
{
    const char* name;
    const char* verb;
    Place target;
    // Places filled before the drop; they must keep their items, and the dropped files go around
    // them.
    std::vector<Place> occupied;
    std::vector<juce::String> files;

    // A dropped file and where it should end up, which depends on the sorted names and not on the
    // order of the drop.
    struct Placed
    {
        Place place;
        juce::String file;
    };

    std::vector<Placed> placed;          ///< in order of placement
    std::vector<juce::String> reported;  ///< files in the issues dialog, in order
    juce::String badTarget = {};          ///< sent instead of the target's text
};

// Joins the action fixture with the case table, so each row runs as a test of its own with a fresh
// project.
struct FileDrops : public ActionTest, public ::testing::WithParamInterface<FileDropCase>
{
};

// Files are sorted by name, then placed from the target onwards. In the first case mono.wav takes
// key 0, stereo.wav skips the occupied key 1 and takes 2, and ten.wav takes 3. A file the pool
// cannot open still uses up a key: four of them sort before mono.wav, which lands on key 4. A
// missing file is not reported, and a.wav and c.wav end on queue positions 3 and 5 around the
// occupied 4. Placing stops at the end of the keys or the queue without wrapping round.
const FileDropCase fileDropCases[] = {
    { "three files skip the occupied next key", "OSFileDropped", { Place::key, 0 }, { { Place::key, 1 } },
      { "ten.wav", "mono.wav", "stereo.wav" },
      { { { Place::key, 0 }, "mono.wav" }, { { Place::key, 2 }, "stereo.wav" }, { { Place::key, 3 }, "ten.wav" } }, {} },
    { "names sort regardless of case", "OSFileDropped", { Place::key, 4 }, {}, { "b.wav", "A.wav" },
      { { { Place::key, 4 }, "A.wav" }, { { Place::key, 5 }, "b.wav" } }, {} },
    { "a missing file keeps its queue position", "OSFileDropped", { Place::queue, 3 }, { { Place::queue, 4 } },
      { "c.wav", "b-missing.wav", "a.wav" }, { { { Place::queue, 3 }, "a.wav" }, { { Place::queue, 5 }, "c.wav" } }, {} },
    { "files the pool cannot open are reported together", "OSFileDropped", { Place::key, 0 }, {},
      { "mono.wav", "clip.mp4", "junk.wav", "clip.mov", "clip.m4a" },
      { { { Place::key, 4 }, "mono.wav" } }, { "clip.m4a", "clip.mov", "clip.mp4", "junk.wav" } },
    { "a folder and an empty path place nothing", "OSFileDropped", { Place::key, 0 }, {}, { "sub", "" }, {}, {} },
    { "a queue ends at its last position", "OSFileDropped", { Place::queue, 9998 }, {}, { "a.wav", "b.wav", "c.wav" },
      { { { Place::queue, 9998 }, "a.wav" }, { { Place::queue, 9999 }, "b.wav" } }, {} },
    { "files past the last free key are not placed", "OSFileDropped", { Place::key, -1 }, {}, { "a.wav", "b.wav" },
      { { { Place::key, -1 }, "a.wav" } }, {} },
    { "a target that does not parse takes nothing", "OSFileDropped", { Place::key, 0 }, {}, { "mono.wav" }, {}, {},
      "<Trigger codeNum=\"1" },
    { "a target no view shows takes nothing", "OSFileDropped", { Place::key, 0 }, {}, { "mono.wav" }, {}, {},
      "<Trigger codeNum=\"3\" ttype=\"50\"/>" },
};

TEST_P (FileDrops, PlaceItemsForTheFiles)
{
    const auto& c = GetParam();
    // A type no dropped file produces, so an occupied place that was overwritten would show by its
    // type.
    const PlayPlanAction kept (PlayPlanAction::StopAllNowAction);

    for (const auto& p : c.occupied)
        map (triggerOf (p), kept, juce::Colours::red);

    // Counted after the occupied places are filled, so the differences below belong to the drop
    // alone.
    const int entriesBefore = mapping().getNumEntries();
    const int undoStepsBefore = project().getNumUndoSteps();

    juce::StringArray paths;
    for (const auto& f : c.files)
        paths.add (path (f));

    const auto target = c.badTarget.isNotEmpty() ? c.badTarget : text (triggerOf (c.target));
    send (c.verb, target, KeyDragDescription::encodeFileList (paths));

    // Comparing the total also catches an item put on a place the case does not list.
    EXPECT_EQ (mapping().getNumEntries(), entriesBefore + (int) c.placed.size());

    for (size_t i = 0; i < c.placed.size(); ++i)
    {
        const auto& expected = c.placed[i];
        SCOPED_TRACE (expected.file);
        const auto trigger = triggerOf (expected.place);
        const auto entry = mapping().getActionForTrigger (trigger);
        const auto& a = entry.action;
        // Looking up an unused trigger gives a default entry, so the trigger is compared first;
        // otherwise a missing item would show up as a row of confusing value mismatches.
        ASSERT_EQ (entry.trigger, trigger);

        EXPECT_EQ (a.atype, PlayPlanAction::PlaySampleAction);
        EXPECT_EQ (a.codeNum, poolIdOf (pool(), path (expected.file)));
        EXPECT_EQ (a.playMode, PlayPlanAction::PlayOnceToggle);
        EXPECT_EQ (a.attackTime, 0.001);
        EXPECT_EQ (a.releaseTime, 0.1);
        EXPECT_TRUE (a.xFadeConstantPower);
        EXPECT_EQ (a.volume, 0.0);
        EXPECT_FALSE (a.volumeIsMinusInfinity);

        // The routing follows the file's channels; a mono file feeds both first outputs.
        const auto shown = shownFor (expected.file);
        EXPECT_EQ (pool().getItemNumChannels (a.codeNum), shown.channels);
        // The matrix size is compared before its gains, because the loops below run over the size
        // actually found and an empty matrix would pass them unseen.
        EXPECT_EQ (a.routing.getNumInputs(), shown.matrixInputs);
        EXPECT_EQ (a.routing.getNumOutputs(), shown.matrixOutputs);

        for (int in = 0; in < a.routing.getNumInputs(); ++in)
            for (int out = 0; out < a.routing.getNumOutputs(); ++out)
                EXPECT_EQ (a.routing.getGain (in, out), (in == out || shown.channels == 1) ? 1.0f : 0.0f) << in << " " << out;

        // Each new item takes the next colour of the project's rotator: 0.56, 0.62 ...
        const float hue = (float) (500 + 60 * (int) (i + 1)) / 1000.0f;
        // The index counts placed items, not dropped files. The mono.wav that follows four refused
        // files still expects 0.56, so a refused file takes no colour from the rotator.
        EXPECT_EQ (entry.colour, juce::Colour::fromHSV (hue, 1.0f, 1.0f, 1.0f));
    }

    for (const auto& p : c.occupied)
        EXPECT_EQ (mapping().getActionForTrigger (triggerOf (p)).action.atype, PlayPlanAction::StopAllNowAction);

    // All files that did not open in one dialog, at the end of the drop.
    ASSERT_EQ (dialogs.size(), c.reported.empty() ? 0u : 1u);

    if (! dialogs.empty())
    {
        // The sizes must match before the loop below indexes the dialog's issues.
        ASSERT_EQ (dialogs[0].issues.size(), c.reported.size());
        EXPECT_EQ (dialogs[0].width, 600);
        EXPECT_EQ (dialogs[0].height, 150);
    }

    for (size_t i = 0; i < c.reported.size(); ++i)
    {
        const auto& issue = dialogs[0].issues[i];
        EXPECT_EQ (issue.fileNameAbsolute, path (c.reported[i]));
        // A refused file has no pool item, and its issue carries -1 in place of an id.
        EXPECT_EQ (issue.uniqueId, -1);
        EXPECT_EQ (issue.fileNameRelative, "");
        EXPECT_EQ (issue.openStatus, VxLib::AudioPoolItem::formatNotSupported);
    }

    // A drop that places nothing must leave no undo step behind. The return is also needed because
    // the checks below take the last element of the placed list, which must not be empty.
    if (c.placed.empty())
    {
        EXPECT_EQ (project().getNumUndoSteps(), undoStepsBefore);
        return;
    }

    // The last placed item is the selection; the drop is one undo step that takes it back.
    EXPECT_EQ (services->selection.size(), 1);
    EXPECT_EQ (services->selection[0], triggerOf (c.placed.back().place).getTriggerId());

    // The queue extends ten past the last placed position: c.wav on position 5 gives 15, and b.wav
    // on 9999 gives 10009, so the size may exceed the last usable position.
    if (c.target.kind == Place::queue)
        EXPECT_EQ (queueSize(), c.placed.back().place.index + 10);

    ASSERT_EQ (project().getNumUndoSteps(), undoStepsBefore + 1);
    EXPECT_EQ (project().getUndoDescription(), "Files Dropped");
    // A single undo has to remove the whole drop, however many files it placed. The occupied
    // places were filled earlier and stay.
    project().undo();
    EXPECT_EQ (mapping().getNumEntries(), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P (ActionMessages, FileDrops, ::testing::ValuesIn (fileDropCases),
                          [] (const auto& info)
                          {
                              // The test framework accepts only letters, digits and underscores in
                              // a case name. Other characters are dropped before the blanks become
                              // underscores, so two names that differ only in punctuation would
                              // clash.
                              auto name = juce::String (info.param.name).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return name.replaceCharacter (' ', '_').toStdString();
                          });

//==============================================================================
TEST_F (ActionTest, FileBrowserDropPlacesTheSelectedFilesAndReusesPoolItems)
{
    int status = 0;
    // Registered before the drop so that its id is known. The second placed item must carry this
    // same id, which shows that the drop looks the file up instead of adding it again.
    const int known = pool().registerFile (path ("stereo.wav"), status);

    auto& tree = editor->fileBrowser->getTree();
    editor->fileBrowser->setRootDirectory (folder.get());
    // The browser reads the folder in the background, so the rows are not there right after the
    // root is set.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return tree.getNumRowsInTree() > 5; }));

    for (int row = 0; row < tree.getNumRowsInTree(); ++row)
    {
        const auto name = tree.getItemOnRow (row)->getUniqueName();
        // The slash keeps other names that merely end in "b.wav" from matching. Passing false to
        // setSelected leaves the rows selected before it selected.
        if (name.endsWith ("stereo.wav") || name.endsWith ("/b.wav"))
            tree.getItemOnRow (row)->setSelected (true, false);
    }

    ASSERT_EQ (editor->getNumSelectedBrowserFiles(), 2);

    const int undoStepsBefore = project().getNumUndoSteps();
    // The message names just the target; the files come from the browser's selection at that
    // moment. They are placed by name, b.wav before stereo.wav.
    send ("FileDropped", text (triggerOf ({ Place::key, 0 })));

    const auto first = mapping().getActionForTrigger (triggerOf ({ Place::key, 0 }));
    const auto second = mapping().getActionForTrigger (triggerOf ({ Place::key, 1 }));
    EXPECT_EQ (first.action.codeNum, poolIdOf (pool(), path ("b.wav")));
    EXPECT_EQ (second.action.codeNum, known);
    EXPECT_TRUE (dialogs.empty());
    EXPECT_EQ (project().getNumUndoSteps(), undoStepsBefore + 1);
    EXPECT_EQ (project().getUndoDescription(), "File Dropped");
}

// A name that is not UTF-8 (an old Latin-1 archive) would play, but the project
// file stores names as UTF-8 text: saved, it would name no file at the next load. It is
// refused at once, with a message that names the file.
TEST_F (ActionTest, DesktopDropOfANameThatIsNotUtf8IsRefusedWithAMessageNamingIt)
{
    const auto odd = folder.getChildFile ("odd");
    ASSERT_TRUE (odd.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("mono.wav").copyFileTo (odd.getChildFile (juce::CharPointer_UTF8 ("t\xc3\xb6n.wav"))));
    // The bytes ff and fe occur in no valid UTF-8 text, so this name cannot be decoded whatever
    // surrounds them.
    const std::string rawName = odd.getFullPathName().toStdString() + "/tone\xff\xfe.wav";
    // The file is first copied under a valid name and then renamed through the C library, which
    // takes the bytes as they are. The rename uses up the valid copy, so the next line makes it
    // again as the accepted half of the drop.
    ASSERT_EQ (std::rename (odd.getChildFile (juce::CharPointer_UTF8 ("t\xc3\xb6n.wav")).getFullPathName().toRawUTF8(), rawName.c_str()), 0);
    ASSERT_TRUE (folder.getChildFile ("mono.wav").copyFileTo (odd.getChildFile (juce::CharPointer_UTF8 ("t\xc3\xb6n.wav"))));

    // As a desktop drop gives the name: the toolkit decodes the dropped address into the
    // name's bytes and keeps them.
    const juce::StringArray paths { VxLib::FileNameText::fromRawBytes (rawName.data(), rawName.size()),
                                    odd.getChildFile (juce::CharPointer_UTF8 ("t\xc3\xb6n.wav")).getFullPathName() };
    const int entriesBefore = mapping().getNumEntries();
    const int poolItemsBefore = pool().getNumItems();
    send ("OSFileDropped", text (triggerOf ({ Place::key, 0 })), KeyDragDescription::encodeFileList (paths));

    // The UTF-8 name is placed; the other is refused, with no pool item.
    EXPECT_EQ (mapping().getNumEntries(), entriesBefore + 1);
    // Checked with an assertion because the next line reads the item at the old count, which is
    // the position of the one newly added.
    ASSERT_EQ (pool().getNumItems(), poolItemsBefore + 1);
    EXPECT_EQ (pool().getItemAt (poolItemsBefore)->fileNameAbsolute,
               odd.getChildFile (juce::CharPointer_UTF8 ("t\xc3\xb6n.wav")).getFullPathName());

    ASSERT_EQ (dialogs.size(), 1u);
    ASSERT_EQ (dialogs[0].issues.size(), 1u);
    const auto& issue = dialogs[0].issues[0];
    EXPECT_EQ (issue.openStatus, VxLib::AudioPoolItem::nameNotUtf8);
    // Compared as raw bytes, since a conversion on the way could replace the invalid ones and the
    // user would be shown a name that is not on the disk.
    EXPECT_EQ (std::string (issue.fileNameAbsolute.toRawUTF8()), rawName) << "the drop kept the name's bytes";

    const auto message = VxLib::AudioFileIssuesComponent::describeIssue (issue, {});
    EXPECT_TRUE (message.contains ("not UTF-8")) << message;
    // In the message the two bad bytes are spelled out as visible text, a backslash and x with two
    // hex digits, so the text itself stays displayable.
    EXPECT_TRUE (message.contains (odd.getFullPathName() + "/tone\\xff\\xfe.wav")) << message;
}

TEST_F (ActionTest, DesktopDropOfAListThatDoesNotDecodePlacesNothing)
{
    const int entriesBefore = mapping().getNumEntries();

    // A path without its closing new line, and an unknown escape.
    for (const auto* list : { "/tmp/a.wav", "/tmp/a\\q.wav\n" })
        send ("OSFileDropped", text (triggerOf ({ Place::key, 0 })), juce::String (list));

    EXPECT_EQ (mapping().getNumEntries(), entriesBefore);
}

//==============================================================================
TEST_F (ActionTest, ElementDropsMakeItemsOfTheirType)
{
    struct Case
    {
        const char* name;
        int sentType;
        Place target;
        int atype;
        int playMode;
        int matrixInputs;
        bool clickOn;
    };

    // The cases use different targets, so each starts from an unused place. Of these types the
    // audio input alone gets routing, two inputs on two outputs, and the click track alone has its
    // click switched on. Type 7 names no known element, yet an entry with the undefined action is
    // still made, with its own undo step.
    const Case cases[] = {
        { "audio input", PlayPlanAction::AudioInAction, { Place::key, 0 }, PlayPlanAction::AudioInAction,
          PlayPlanAction::PlayOnceToggle, 2, false },
        { "click track", PlayPlanAction::MetronomeAction, { Place::key, 1 }, PlayPlanAction::MetronomeAction,
          PlayPlanAction::PlayOnceToggle, 0, true },
        { "stop all", PlayPlanAction::StopAllFadeOutAction, { Place::queue, 2 }, PlayPlanAction::StopAllFadeOutAction,
          PlayPlanAction::NoPlayMode, 0, false },
        { "queue trigger", PlayPlanAction::TriggerQueueAction, { Place::key, 2 }, PlayPlanAction::TriggerQueueAction,
          PlayPlanAction::NoPlayMode, 0, false },
        { "unknown type", 7, { Place::key, 3 }, PlayPlanAction::UndefinedAction, PlayPlanAction::NoPlayMode, 0, false },
    };

    const int sizeBefore = queueSize();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = triggerOf (c.target);
        const int undoStepsBefore = project().getNumUndoSteps();

        // The last argument is the colour as eight hex digits, alpha first, and the new entry
        // takes it unchanged.
        send ("ElementDropped", c.sentType, text (target), "ff12ab34");

        const auto entry = mapping().getActionForTrigger (target);
        EXPECT_EQ (entry.trigger, target);
        EXPECT_EQ (entry.action.atype, c.atype);
        EXPECT_EQ (entry.action.playMode, c.playMode);
        EXPECT_EQ (entry.action.routing.getNumInputs(), c.matrixInputs);
        EXPECT_EQ (entry.action.metronome.on, c.clickOn);
        EXPECT_EQ (entry.colour, juce::Colour (0xff12ab34));

        // Runs for the audio input alone, since the other types expect a matrix without inputs.
        // Each input goes to the output of the same number.
        for (int in = 0; in < c.matrixInputs; ++in)
            for (int out = 0; out < 2; ++out)
                EXPECT_EQ (entry.action.routing.getGain (in, out), in == out ? 1.0f : 0.0f);

        EXPECT_EQ (services->selection.size(), 1);
        EXPECT_TRUE (services->selection.contains (target.getTriggerId()));
        EXPECT_EQ (project().getNumUndoSteps(), undoStepsBefore + 1);
        EXPECT_EQ (project().getUndoDescription(), "new Element");
    }

    // Unlike files, elements leave the queue's size alone.
    EXPECT_EQ (queueSize(), sizeBefore);

    const int entriesBefore = mapping().getNumEntries();
    // A target that does not parse must leave the mapping as it was, although the type sent with
    // it is a number like the others.
    send ("ElementDropped", 1, "not a trigger", "ff000000");
    EXPECT_EQ (mapping().getNumEntries(), entriesBefore);
}

//==============================================================================
TEST_F (ActionTest, ClicksSelectAddAndIgnoreOtherMessages)
{
    struct Case
    {
        const char* name;
        juce::String message;
        std::vector<Trigger> selected;
    };

    // Two keys and a queue position, since a selection may mix both kinds of trigger.
    const auto a = triggerOf ({ Place::key, 0 }), b = triggerOf ({ Place::key, 3 }), c = triggerOf ({ Place::queue, 2 });
    const auto click = [] (const Trigger& t, int flags)
    { return VxLib::XMLMessage ("Pk_keyb", "Clicked", text (t), flags, 0).toString(); };

    // The order counts: each case starts from the selection the one before it left. The two
    // modifier cases build it up to three triggers, the second plain click cuts it back to one,
    // and the last three must leave that one alone. On Linux and Windows JUCE gives the ctrl and
    // command modifiers the same value.
    const Case cases[] = {
        { "plain click", click (a, 0), { a } },
        { "ctrl adds", click (b, juce::ModifierKeys::ctrlModifier), { a, b } },
        { "command adds", click (c, juce::ModifierKeys::commandModifier), { a, b, c } },
        { "plain click again", click (b, 0), { b } },
        { "another message type", VxLib::XMLMessage ("Other", "Clicked", text (a), 0, 0).toString(), { b } },
        { "verbs are exact", VxLib::XMLMessage ("Pk_keyb", "clicked", text (a), 0, 0).toString(), { b } },
        { "not XML", "Clicked", { b } },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.name);
        // The callback is called directly, so the selection can be read straight after it without
        // running the message loop.
        editor->actionListenerCallback (t.message);

        // A set ordered by id, as the selection is, so the order of the clicks plays no part in
        // the comparison.
        juce::SortedSet<juce::int64> expected;
        for (const auto& s : t.selected)
            expected.add (s.getTriggerId());

        EXPECT_EQ (services->selection, expected);
    }

    // The keys show the selection.
    const auto& keys = editor->topComponent->keyboard->keys;
    EXPECT_TRUE (keys[b.getKeyIndex()]->isSelected());
    EXPECT_FALSE (keys[a.getKeyIndex()]->isSelected());
}

TEST_F (ActionTest, MessagesWithoutAProjectAreIgnored)
{
    services->project = nullptr;
    send ("ElementDropped", 2, text (triggerOf ({ Place::key, 0 })), "ff000000");
    // The project is put back before the check, which reads the mapping, and before the fixture is
    // torn down.
    services->project = container->getProject();
    // This lookup returns null for an unused trigger, where getActionForTrigger would return a
    // default entry.
    EXPECT_EQ (mapping().findActionForTrigger (triggerOf ({ Place::key, 0 })), nullptr);
}

//==============================================================================
TEST_F (ActionTest, PopupVerbsDeletePlayAndStop)
{
    int status = 0;
    const int tone = pool().registerFile (path ("stereo.wav"), status);
    const auto key = triggerOf ({ Place::key, 0 });
    auto item = PlayPlanAction (PlayPlanAction::PlaySampleAction);
    item.codeNum = tone;
    item.playMode = PlayPlanAction::PlayOnceToggle;
    map (key, item, juce::Colours::blue);

    // "Play" starts a voice directly, twice even for a toggling item, at 44100 Hz before any device ran.
    send ("Play", text (key));
    send ("Play", text (key));
    auto voices = pool().getPlayingVoicesInfo();
    ASSERT_EQ (voices.size(), 2u);
    EXPECT_EQ (voices[0].trigger, key);

    // A key without an item starts nothing, so the count stays at the two voices from before.
    send ("Play", text (triggerOf ({ Place::key, 1 })));
    EXPECT_EQ (pool().getNumVoices(), 2);

    send ("Stop", text (key));
    // Stopped voices are cleared out here by hand, as no audio device is running, and the count
    // then shows that one message ended both.
    pool().freeRetiredVoices();
    EXPECT_EQ (pool().getNumVoices(), 0);

    const int undoStepsBefore = project().getNumUndoSteps();
    send ("Delete", text (key));
    EXPECT_EQ (mapping().findActionForTrigger (key), nullptr);
    EXPECT_EQ (project().getNumUndoSteps(), undoStepsBefore + 1);
    EXPECT_EQ (project().getUndoDescription(), "Delete");

    project().undo();
    // Comparing the pool id shows that undo brought back the item itself and not just an entry on
    // the key.
    EXPECT_EQ (mapping().getActionForTrigger (key).action.codeNum, tone);
}

TEST_F (ActionTest, RightTopClickPausesAndResumesAVoiceWhereItWas)
{
    // A long file with a ramp, so the resumed position shows in the samples.
    const int length = 44100;
    writeFloatTestFile (folder.getChildFile ("ramp.wav"), 1, length, 44100.0,
                        [] (int, int i) { return 0.5f * (float) i / 44100.0f; });
    int status = 0;
    const int id = pool().registerFile (path ("ramp.wav"), status);
    // Loaded here instead of waiting for the pool's thread, so that the first rendered block
    // already holds the ramp.
    pool().getItem (id)->getBuffer().loadParts (nullptr, -1, 0);

    const auto key = triggerOf ({ Place::key, 0 });
    auto item = PlayPlanAction (PlayPlanAction::PlaySampleAction);
    item.codeNum = id;
    item.playMode = PlayPlanAction::LoopToggle;
    // A release of 441 samples ends well inside one block of 2205, so a single render after the
    // pause is enough to finish it.
    item.releaseTime = 0.01;
    item.routing = VxLib::ChannelMixerArray<float> (1);
    map (key, item, juce::Colours::blue);
    pool().executePlayPlanAction (item, key, 44100.0);

    juce::AudioBuffer<float> block (2, 2205);
    // Renders the next 50 ms and returns its last sample. The ramp climbs 0.025 per block, so the
    // value tells how far the voice has played: about 0.025 after the first block and 0.05 after
    // the second.
    const auto render = [&]
    {
        block.clear();
        pool().renderVoices (block, 44100.0);
        return block.getSample (0, block.getNumSamples() - 1);
    };

    render();
    const float beforePause = render();
    ASSERT_GT (beforePause, 0.02f);

    send ("ClickedRightTop", text (key));
    // The click only starts the release. The voice counts as kept once the release has been
    // rendered.
    EXPECT_FALSE (pool().hasKeptVoice (key));

    // A second click while the release runs changes nothing.
    send ("ClickedRightTop", text (key));
    EXPECT_FALSE (pool().hasKeptVoice (key));

    render();
    // The paused voice is silent but still exists, which is what lets the next click continue it.
    EXPECT_TRUE (pool().hasKeptVoice (key));
    EXPECT_EQ (render(), 0.0f);
    EXPECT_EQ (pool().getNumVoices(), 1);

    // Resumed from where it paused (shortly after beforePause), not from the start.
    send ("ClickedRightTop", text (key));
    EXPECT_FALSE (pool().hasKeptVoice (key));
    const float resumed = render();
    // A voice started again from the beginning would end this block near 0.025, below the 0.05
    // from before the pause. One that had run on silently through the two paused blocks would end
    // three blocks higher, at about 0.125, which the upper limit excludes.
    EXPECT_GT (resumed, beforePause);
    EXPECT_LT (resumed, beforePause + 0.5f * 3 * 2205.0f / 44100.0f);
}

TEST_F (ActionTest, CommandVerbsRunTheCommandsLaterOnTheSelectionOfThatMoment)
{
    const ScopedDisplayInput clipboard;
    // The commands are sent to the first target, so without this they would not be certain to
    // reach the editor under test. It is cleared at the end because the manager would otherwise
    // keep a pointer to an editor that the fixture deletes.
    services->commandManager.setFirstCommandTarget (editor.get());
    const auto a = triggerOf ({ Place::key, 0 }), b = triggerOf ({ Place::key, 1 });
    // The two items have different types, so the type found on the clipboard tells which one was
    // cut or copied.
    map (a, PlayPlanAction (PlayPlanAction::StopAllNowAction), juce::Colours::red);
    map (b, PlayPlanAction (PlayPlanAction::AudioInAction), juce::Colours::green);
    editor->selectTrigger (a, false, false);

    // Key a is selected when the message goes out and b by the time the command runs. It is b that
    // loses its item.
    send ("Cut", text (b));
    editor->selectTrigger (b, false, false);
    // The item is still there straight after sending, which shows that the verb merely queues the
    // command.
    EXPECT_NE (mapping().findActionForTrigger (b), nullptr);

    // The cut acts on the selection when it runs: the key that sent it keeps its item.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return mapping().findActionForTrigger (b) == nullptr; }));
    EXPECT_NE (mapping().findActionForTrigger (a), nullptr);
    // The clipboard is a trigger of its own in the mapping, so its content is looked up like that
    // of a key.
    EXPECT_EQ (mapping().getActionForTrigger ({ Trigger::ClipboardTrigger, 0 }).action.atype, PlayPlanAction::AudioInAction);

    editor->selectTrigger (triggerOf ({ Place::key, 5 }), false, false);
    // The message names a, but the item lands on key 5, the selected one.
    send ("Paste", text (a));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return mapping().findActionForTrigger (triggerOf ({ Place::key, 5 })) != nullptr; }));
    EXPECT_EQ (mapping().getActionForTrigger (triggerOf ({ Place::key, 5 })).action.atype, PlayPlanAction::AudioInAction);

    editor->selectTrigger (a, false, false);
    send ("Copy", text (b));
    // The clipboard still holds the audio input from the cut, so waiting for the other type shows
    // that the copy has run. It took a, the selection, and not b, which the message names and
    // which is empty by now.
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        return mapping().getActionForTrigger ({ Trigger::ClipboardTrigger, 0 }).action.atype == PlayPlanAction::StopAllNowAction;
    }));
    services->commandManager.setFirstCommandTarget (nullptr);
}
} // namespace
