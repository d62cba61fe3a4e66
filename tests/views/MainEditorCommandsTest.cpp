/*
 * Drives the editor's cut, copy, paste and delete commands and checks what they leave in the
 * mapping, the project's undo steps, the audio pool and the system clipboard. A test maps actions
 * to keys, selects triggers, calls perform() and then reads the results back. Items travel as XML
 * text through ItemClipboard::write and ItemClipboard::read, so a test can put its own list on the
 * clipboard, or read the one the editor wrote. Two tests put another clipboard client on the far
 * side, and the last one follows a copied item into a new project and measures the sound it plays.
 */
#include "ItemEditingTestSupport.h"
#include "support/DisplayInput.h"
#include "OtherClipboardClient.h"

#include "foundation/XmlText.h"
#include "views/editor/ItemClipboard.h"

#include <future>

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
namespace CommandIds = juce::StandardApplicationCommandIDs;

//==============================================================================
struct CommandTest : public ActionTest
{
    // As a member it is built before the test body runs and destroyed after it, so it covers each
    // clipboard access the test makes.
    const ScopedDisplayInput clipboard;

    // Replaces the selection instead of adding to it. The order of the list is not kept: the
    // commands see the triggers sorted by code, so { 112, 110 } starts at 110.
    void select (std::initializer_list<Trigger> triggers)
    {
        services->selection.clear();
        for (const auto& t : triggers)
            services->selection.add (t.getTriggerId());
    }

    // Calls the editor directly, without going through the command manager or a key press. The
    // result tells whether the editor knows the command, not whether anything changed: a paste
    // that is refused still returns true.
    bool perform (juce::CommandID command)
    {
        return editor->perform (juce::ApplicationCommandTarget::InvocationInfo (command));
    }

    int addFile (const juce::String& name)
    {
        // registerFile needs somewhere to put its status, which is dropped here. A test that
        // depends on the file checks the returned id or the pool instead.
        int status = 0;
        return pool().registerFile (path (name), status);
    }

    // codeNum carries the pool id of the file, and the description serves as a label by which a
    // test recognises the item after it has been cut, copied or pasted.
    PlayPlanAction playing (int fileId, const juce::String& description = {})
    {
        PlayPlanAction a (PlayPlanAction::PlaySampleAction);
        a.codeNum = fileId;
        a.playMode = PlayPlanAction::PlayOnce;
        a.textDesc = description;
        a.routing = VxLib::ChannelMixerArray<float>();
        return a;
    }

    /** The clipboard as the editor reads it. */
    std::vector<ItemClipboard::Item> clipboardItems()
    {
        // This function returns a value, so a fatal ASSERT cannot be used in it. Unreadable text
        // is recorded as a failure and the caller goes on with an empty list.
        const auto items = ItemClipboard::read (juce::SystemClipboard::getTextFromClipboard());
        EXPECT_TRUE (items.has_value());
        return items.value_or (std::vector<ItemClipboard::Item> {});
    }

    Trigger key (int code) const { return { Trigger::KeyTrigger, code }; }
};

//==============================================================================
TEST_F (CommandTest, TheFourCommandsAreRegisteredWithTheirKeys)
{
    juce::Array<juce::CommandID> ids;
    editor->getAllCommands (ids);
    // The arrays are compared element by element, so the order in which the editor lists the
    // commands counts too.
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ CommandIds::cut, CommandIds::copy, CommandIds::paste, CommandIds::del }));

    struct Case
    {
        juce::CommandID id;
        const char* shortName;
        const char* description;
        juce::KeyPress key;
    };

    // commandModifier is Cmd on macOS and Ctrl elsewhere, so the table holds on each platform.
    const auto command = juce::ModifierKeys::commandModifier;
    const Case cases[] = {
        { CommandIds::del, "Delete", "delete", juce::KeyPress (juce::KeyPress::deleteKey) },
        { CommandIds::cut, "Cut", "Cut", juce::KeyPress ('x', command, 0) },
        { CommandIds::copy, "Copy", "Copy", juce::KeyPress ('c', command, 0) },
        { CommandIds::paste, "Paste", "paste", juce::KeyPress ('v', command, 0) },
    };

    auto& mappings = *services->commandManager.getKeyMappings();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shortName);
        juce::ApplicationCommandInfo info (c.id);
        editor->getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.shortName);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, "General");
        // Zero also means that the isDisabled flag is not set.
        EXPECT_EQ (info.flags, 0);
        ASSERT_EQ (info.defaultKeypresses.size(), 1);
        EXPECT_EQ (info.defaultKeypresses[0], c.key);

        // The editor registered them: the key runs the command, not an item.
        EXPECT_EQ (mappings.findCommandForKeyPress (c.key), c.id);
    }

    // An id outside the four must leave the info as it was constructed and make perform() return
    // false, so that the command can be offered to another target.
    juce::ApplicationCommandInfo other (0x800040);
    editor->getCommandInfo (0x800040, other);
    EXPECT_TRUE (other.shortName.isEmpty());
    EXPECT_FALSE (perform (0x800040));
}

// Cut has two destinations with different numbering: the system clipboard holds a list without
// gaps, while the mapping's own ClipboardTrigger entries keep the gaps of the selection.
TEST_F (CommandTest, CutWritesTheItemsInSelectionOrderAndUndoBringsThemBack)
{
    const int tone = addFile ("stereo.wav");
    map (key (105), playing (tone, "late"), juce::Colour (0xff1ae0ff));
    map (key (103), PlayPlanAction (PlayPlanAction::StopAllNowAction), juce::Colour (0x80102030));
    // Given out of order, and with key 104 unmapped, to show both the sorting and the handling of
    // a selected trigger without an item.
    select ({ key (105), key (103), key (104) });
    const int undoStepsBefore = project().getNumUndoSteps();

    ASSERT_TRUE (perform (CommandIds::cut));

    EXPECT_EQ (mapping().findActionForTrigger (key (103)), nullptr);
    EXPECT_EQ (mapping().findActionForTrigger (key (105)), nullptr);
    // The selection holds trigger ids, not items, so it outlives the removal of what was mapped
    // there.
    EXPECT_EQ (services->selection.size(), 3);

    // Selection order is by code: 103 first; 104 has no item and no clipboard place.
    const auto items = clipboardItems();
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].entry.action.atype, PlayPlanAction::StopAllNowAction);
    EXPECT_EQ (items[0].entry.trigger, key (103));
    EXPECT_EQ (items[0].entry.colour, juce::Colour (0x80102030));
    // An action that plays no file has an empty path. For one that does, the full path is written,
    // because a pool id means nothing in another project.
    EXPECT_EQ (items[0].audioFile, "");
    EXPECT_EQ (items[1].entry.action.textDesc, "late");
    EXPECT_EQ (items[1].audioFile, path ("stereo.wav"));

    // The place is the position within the sorted selection: 103 goes to 0, the empty 104 leaves 1
    // unfilled, and 105 goes to 2. In the text above the same two items are numbers 0 and 1.
    EXPECT_EQ (mapping().getActionForTrigger ({ Trigger::ClipboardTrigger, 0 }).action.atype, PlayPlanAction::StopAllNowAction);
    EXPECT_EQ (mapping().findActionForTrigger ({ Trigger::ClipboardTrigger, 1 }), nullptr);
    EXPECT_EQ (mapping().getActionForTrigger ({ Trigger::ClipboardTrigger, 2 }).action.textDesc, "late");

    // Both removals belong to a single step, so the one undo() below has to restore both keys,
    // with their colours and pool id.
    ASSERT_EQ (project().getNumUndoSteps(), undoStepsBefore + 1);
    EXPECT_EQ (project().getUndoDescription(), "Cut");
    project().undo();
    EXPECT_EQ (mapping().getActionForTrigger (key (103)).action.atype, PlayPlanAction::StopAllNowAction);
    EXPECT_EQ (mapping().getActionForTrigger (key (105)).action.codeNum, tone);
    EXPECT_EQ (mapping().getActionForTrigger (key (105)).colour, juce::Colour (0xff1ae0ff));
}

TEST_F (CommandTest, CopyAndDeleteOfTheSelection)
{
    map (key (110), PlayPlanAction (PlayPlanAction::AudioInAction), juce::Colours::green);
    map (key (111), PlayPlanAction (PlayPlanAction::MetronomeAction), juce::Colours::yellow);
    const int undoStepsBefore = project().getNumUndoSteps();

    // Nothing selected: an empty list replaces what the clipboard held.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    select ({});
    ASSERT_TRUE (perform (CommandIds::copy));
    EXPECT_TRUE (clipboardItems().empty());

    select ({ key (110), key (111) });
    ASSERT_TRUE (perform (CommandIds::copy));
    EXPECT_EQ (clipboardItems().size(), 2u);
    EXPECT_NE (mapping().findActionForTrigger (key (110)), nullptr);
    // Copy leaves the project unchanged, so it must not file an undo step.
    EXPECT_EQ (project().getNumUndoSteps(), undoStepsBefore);

    // The written document: default header, "\r\n" line ends, the item's own tree.
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = VxLib::XmlText::parseDocument (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Array");
    const auto* first = xml->getFirstChildElement();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getTagName(), "TriggerAction");
    // The colour is written as eight hex digits with alpha first: juce::Colours::green is
    // 0xff008000.
    EXPECT_EQ (first->getStringAttribute ("Colour"), "ff008000");
    EXPECT_NE (first->getChildByName ("Action"), nullptr);
    EXPECT_EQ (first->getChildByName ("Trigger")->getIntAttribute ("codeNum"), 110);

    // Key 112 has no item and is passed over. Key 111 was copied earlier but is not selected now,
    // so it has to survive.
    select ({ key (110), key (112) });
    ASSERT_TRUE (perform (CommandIds::del));
    EXPECT_EQ (mapping().findActionForTrigger (key (110)), nullptr);
    EXPECT_NE (mapping().findActionForTrigger (key (111)), nullptr);
    EXPECT_EQ (project().getUndoDescription(), "Delete");
    EXPECT_EQ (project().getNumUndoSteps(), undoStepsBefore + 1);
}

//==============================================================================
TEST_F (CommandTest, OtherProgramsReadTheCopiedItemsWhileTheApplicationRuns)
{
    // Checks the copied text from the receiving side, by reading it as a separate client instead
    // of through juce::SystemClipboard.
    map (key (120), playing (addFile ("mono.wav"), "shared"), juce::Colours::orange);
    select ({ key (120) });
    ASSERT_TRUE (perform (CommandIds::copy));

    // The application hands the text over from its message loop.
    auto reading = std::async (std::launch::async, [] { return readClipboardAsOtherClient(); });
    // The read waits on a second thread while this one keeps the message loop turning; reading
    // here would block the thread that has to answer. The zero timeout makes wait_for a plain
    // poll, and it relies on launch::async, since a deferred future would never report ready.
    runMessageLoopUntil ([&] { return reading.wait_for (std::chrono::seconds (0)) == std::future_status::ready; });
    const auto bytes = reading.get();
    ASSERT_TRUE (bytes.has_value());

    const auto items = ItemClipboard::read (VxLib::XmlText::fromBytes (bytes->data(), bytes->size()));
    ASSERT_TRUE (items.has_value());
    ASSERT_EQ (items->size(), 1u);
    EXPECT_EQ ((*items)[0].entry.action.textDesc, "shared");
    EXPECT_EQ ((*items)[0].audioFile, path ("mono.wav"));
}

// Covers clipboard text the editor did not write. Unusable text must leave the mapping and the
// undo steps alone, yet the command still counts as handled.
TEST_F (CommandTest, PasteTakesTextThatAnotherProgramOwns)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        juce::String pastedDescription;  ///< on key 130; empty: nothing pasted
    };

    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // The item has no Trigger element, so its place can come only from the selection. The type 3
    // is expected back as StopAllFadeOutAction.
    const auto item = [] (const std::string& description)
    { return "<TriggerAction Colour=\"ff00ff00\"><Action atype=\"3\" textDesc=\"" + description + "\"/></TriggerAction>"; };

    // In the broken text, 0xc3 announces a second byte but 0x28 is a plain "(", so 0xc3 becomes
    // one replacement character and the bracket stays. The pair 0xf0 0x9f starts a four-byte
    // sequence that ends early and becomes a single replacement character. The last four cases are
    // refused as a whole: a list without its closing tag yields no items, even though its one item
    // is complete, and a DOCTYPE is refused even though the rest is well formed.
    const Case cases[] = {
        { "an item list", header + "<Array>" + item ("from elsewhere") + "</Array>", "from elsewhere" },
        { "broken UTF-8 is replaced", header + "<Array>" + item ("bad \xc3\x28 \xf0\x9f") + "</Array>",
          juce::String::fromUTF8 ("bad \xef\xbf\xbd( \xef\xbf\xbd") },
        { "another root", header + "<Skin>" + item ("skin") + "</Skin>", {} },
        { "not XML", "TriggerAction", {} },
        { "cut short", header + "<Array>" + item ("short"), {} },
        { "a DOCTYPE", header + "<!DOCTYPE Array [<!ENTITY e \"x\">]><Array>" + item ("&e;") + "</Array>", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share key 130, so an item pasted by an earlier case would otherwise look like
        // a result of this one. The undo steps are counted after this removal, which keeps it out
        // of the comparison.
        mapping().removeActionOfTrigger (key (130));
        select ({ key (130) });
        const int undoStepsBefore = project().getNumUndoSteps();

        // Takes the clipboard for the rest of this pass of the loop, so the paste below has to
        // fetch the text from this owner. It is given up before the next case makes its own.
        const OtherClipboardOwner owner (c.bytes);
        ASSERT_TRUE (owner.owns());
        ASSERT_TRUE (perform (CommandIds::paste));

        const auto entry = mapping().findActionForTrigger (key (130));

        if (c.pastedDescription.isEmpty())
        {
            EXPECT_EQ (entry, nullptr);
            EXPECT_EQ (project().getNumUndoSteps(), undoStepsBefore);
            continue;
        }

        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->action.textDesc, c.pastedDescription);
        EXPECT_EQ (entry->action.atype, PlayPlanAction::StopAllFadeOutAction);
        EXPECT_EQ (entry->colour, juce::Colour (0xff00ff00));
        EXPECT_EQ (project().getUndoDescription(), "Paste");
    }
}

//==============================================================================
TEST_F (CommandTest, PasteLandsOnlyWhereAViewShowsEveryItem)
{
    struct Case
    {
        const char* name;
        std::vector<Trigger> selection;
        int numItems;
        std::vector<Trigger> filled;  ///< empty: the paste changes nothing
    };

    // Builds a trigger for a position in the fixture's queue, so queue entries can stand in the
    // same table as keys.
    const auto queueEntry = [this] (int position) { return Trigger::forQueueItem (queueId, position); };

    // Paste fills consecutive places from the first selected one, and it is all or nothing. Two
    // items at 176 fill 176 and 177, the last key; at 177 the second would need 178, so not even
    // the first is placed. Selecting 112 and 110 starts at 110 and runs to 112, whatever else is
    // selected. In the queue, 9999 is the last position and follows the same rule.
    const Case cases[] = {
        { "three items from the first selected key on", { key (112), key (110) }, 3, { key (110), key (111), key (112) } },
        { "up to the last key", { key (176) }, 2, { key (176), key (177) } },
        { "past the last key", { key (177) }, 2, {} },
        { "nothing selected", {}, 1, {} },
        { "only the empty trigger selected", { Trigger() }, 1, {} },
        { "a clipboard place selected", { { Trigger::ClipboardTrigger, 0 } }, 1, {} },
        { "into a queue", { queueEntry (5) }, 2, { queueEntry (5), queueEntry (6) } },
        { "past the queue's last position", { queueEntry (9999) }, 2, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<ItemClipboard::Item> items;

        // Each item names a trigger of its own, which paste does not consult.
        for (int i = 0; i < c.numItems; ++i)
        {
            PlayPlanAction a (PlayPlanAction::StopAllNowAction);
            a.textDesc = juce::String (c.name) + " " + juce::String (i);
            // The items name keys from 150 on, outside the places the cases fill. Key 150 is
            // checked to be still empty after a successful paste.
            items.push_back ({ VxLib::TriggerAction (key (150 + i), a, juce::Colours::white), {} });
        }

        juce::SystemClipboard::copyTextToClipboard (ItemClipboard::write (items));
        services->selection.clear();
        for (const auto& t : c.selection)
            services->selection.add (t.getTriggerId());

        const int entriesBefore = mapping().getNumEntries();
        const int undoStepsBefore = project().getNumUndoSteps();
        ASSERT_TRUE (perform (CommandIds::paste));

        if (c.filled.empty())
        {
            EXPECT_EQ (mapping().getNumEntries(), entriesBefore);
            // The entry count alone would miss an overwrite: in the case that starts at 177, that
            // key still holds an item from the case before. The undo steps would show it.
            EXPECT_EQ (project().getNumUndoSteps(), undoStepsBefore);
            continue;
        }

        for (size_t i = 0; i < c.filled.size(); ++i)
            EXPECT_EQ (mapping().getActionForTrigger (c.filled[i]).action.textDesc, items[i].entry.action.textDesc);

        EXPECT_EQ (mapping().findActionForTrigger (key (150)), nullptr);
        EXPECT_EQ (project().getUndoDescription(), "Paste");
    }

    // A paste into a queue makes its size cover the new entries.
    const juce::ScopedLock sl (project().getLock());
    // The highest position filled is 6, and the size is expected to reach ten beyond it, 16. The
    // refused paste at 9999 must not have stretched the queue.
    EXPECT_EQ (project().findQueue (queueId)->getSize(), 6 + 10);
}

// A pool id is valid only within its own project, so a file path on the clipboard takes precedence
// over the codeNum that comes with it. One paste holds all the cases, which also shows how refused
// items affect their neighbours.
TEST_F (CommandTest, PastePointsItemsAtTheFilesTheClipboardNames)
{
    // This project's pool holds b.wav as its first file.
    const int first = addFile ("b.wav");

    struct Case
    {
        const char* name;
        juce::String audioFile;
        int codeNum;
        bool placed;
        int expectedId;  ///< -2: a new pool item
    };

    // With a path, the id in the item is ignored: 77 becomes the id of b.wav, and c.wav gets its
    // own id although the item says first. If the file cannot be opened, the item is dropped
    // rather than left pointing at b.wav. Without a path, an id the pool holds is kept, and an
    // unknown one such as first + 50 becomes -1 while the item is still placed. The -1 in the two
    // dropped rows is not compared.
    const Case cases[] = {
        { "a file the pool holds", path ("b.wav"), 77, true, first },
        { "a file new to the pool", path ("c.wav"), first, true, -2 },
        { "a file that does not open", path ("junk.wav"), first, false, -1 },
        { "a missing file", path ("gone.wav"), first, false, -1 },
        { "no file named, an id the pool holds", {}, first, true, first },
        { "no file named, an id the pool lacks", {}, first + 50, true, -1 },
    };

    std::vector<ItemClipboard::Item> items;

    for (const auto& c : cases)
    {
        auto a = playing (c.codeNum, c.name);
        items.push_back ({ VxLib::TriggerAction (key (100), a, juce::Colours::white), c.audioFile });
    }

    juce::SystemClipboard::copyTextToClipboard (ItemClipboard::write (items));
    select ({ key (140) });
    ASSERT_TRUE (perform (CommandIds::paste));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        // An item's place depends on its index in the list, not on how many were placed before it.
        // The refused items 2 and 3 leave keys 142 and 143 empty, and item 4 still lands on 144.
        const auto entry = mapping().findActionForTrigger (key (140 + (int) i));
        // Fatal on a mismatch, because the entry is dereferenced below when the case expects it to
        // be placed.
        ASSERT_EQ (entry != nullptr, c.placed);

        if (! c.placed)
            continue;

        // The id of a newly added file is not known in advance, so it is looked up by path after
        // the paste.
        const int expected = c.expectedId == -2 ? poolIdOf (pool(), c.audioFile) : c.expectedId;
        EXPECT_EQ (entry->action.codeNum, expected);
        EXPECT_EQ (entry->action.textDesc, c.name);
    }

    // The files that did not open are reported together as for a drop, and nothing else.
    ASSERT_EQ (dialogs.size(), 1u);
    ASSERT_EQ (dialogs[0].issues.size(), 2u);
    EXPECT_EQ (dialogs[0].issues[0].fileNameAbsolute, path ("junk.wav"));
    EXPECT_EQ (dialogs[0].issues[0].openStatus, VxLib::AudioPoolItem::formatNotSupported);
    EXPECT_EQ (dialogs[0].issues[1].fileNameAbsolute, path ("gone.wav"));
    EXPECT_EQ (dialogs[0].issues[1].openStatus, VxLib::AudioPoolItem::fileNotFound);
    EXPECT_EQ (dialogs[0].width, 600);
}

// The dialog is modal: one per file would have to be closed by hand, file after file, while
// the paste's undo step is still open.
TEST_F (CommandTest, APasteOfManyMissingFilesShowsOneIssuesDialogAfterItsUndoStep)
{
    std::vector<int> undoStepsAtDialog;
    // Takes the place of the handler installed before, so it has to fill dialogs itself for the
    // checks below. It also notes the number of undo steps at the moment the dialog would open.
    projectServices->showAudioFileIssues = [&] (const std::vector<VxLib::AudioFileIssue>& issues,
                                                VxLib::ProjectAudioPool&, const juce::File&, int w, int h)
    {
        dialogs.push_back ({ issues, w, h });
        undoStepsAtDialog.push_back (project().getNumUndoSteps());
    };

    std::vector<ItemClipboard::Item> items;

    for (int i = 0; i < 10; ++i)
        items.push_back ({ VxLib::TriggerAction (key (100), playing (1), juce::Colours::white),
                           path ("gone" + juce::String (i) + ".wav") });

    // One file that opens makes the paste a change, so that it files an undo step.
    items.push_back ({ VxLib::TriggerAction (key (100), playing (1, "present"), juce::Colours::white), path ("b.wav") });

    juce::SystemClipboard::copyTextToClipboard (ItemClipboard::write (items));
    select ({ key (120) });
    const int undoStepsBefore = project().getNumUndoSteps();
    ASSERT_TRUE (perform (CommandIds::paste));

    // The ten missing files take up keys 120 to 129 without filling them, so the eleventh item
    // lands on 120 + 10 = 130.
    EXPECT_EQ (mapping().getActionForTrigger (key (130)).action.textDesc, "present");
    EXPECT_EQ (project().getUndoDescription(), "Paste");

    ASSERT_EQ (dialogs.size(), 1u);
    ASSERT_EQ (dialogs[0].issues.size(), 10u);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (dialogs[0].issues[(size_t) i].fileNameAbsolute, path ("gone" + juce::String (i) + ".wav"));
        EXPECT_EQ (dialogs[0].issues[(size_t) i].openStatus, VxLib::AudioPoolItem::fileNotFound);
    }

    // One entry means one dialog. Its value shows the order: a dialog opened while the paste was
    // still running would have recorded undoStepsBefore, without the added step.
    EXPECT_EQ (undoStepsAtDialog, std::vector<int> { undoStepsBefore + 1 });
}

/** Frequency of the first output channel from its zero crossings. */
double measuredFrequency (const juce::AudioBuffer<float>& output, double rate)
{
    // Counts sign changes between neighbouring samples. Zero counts as positive, so a wave passing
    // exactly through a zero sample is counted once, not twice.
    int crossings = 0;

    for (int i = 1; i < output.getNumSamples(); ++i)
        if ((output.getSample (0, i - 1) < 0.0f) != (output.getSample (0, i) < 0.0f))
            ++crossings;

    // A period has two crossings. For 22050 samples at 44100 Hz, which is half a second, 1000
    // crossings give 1000 / 2 / 0.5 = 1000 Hz. One crossing more or less shifts the result by 1
    // Hz.
    return crossings / 2.0 / (output.getNumSamples() / rate);
}

// Plays the pasted item instead of only comparing ids. The two files differ in pitch, so the sound
// itself tells which one the item refers to.
TEST_F (CommandTest, AnItemCopiedFromAnotherProjectPlaysItsOwnFile)
{
    constexpr double rate = 44100.0;
    const auto writeSine = [this] (const juce::String& name, double hz)
    {
        writeFloatTestFile (folder.getChildFile (name), 1, 44100, rate,
                            [hz] (int, int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); });
    };

    writeSine ("copied.wav", 1000.0);
    writeSine ("other.wav", 300.0);

    const int copiedId = addFile ("copied.wav");
    map (key (110), playing (copiedId), juce::Colours::white);
    select ({ key (110) });
    ASSERT_TRUE (perform (CommandIds::copy));

    // A new project whose first file is another one, under the same pool item id.
    deleteEditor();
    ProjectContainer::newProject (*projectServices, container, nullptr);
    // The services must point at the new project before the editor is made again, and the old
    // editor is gone before its project is replaced. The clipboard text is what carries the item
    // across.
    services->project = container->getProject();
    makeEditor();
    const int otherId = addFile ("other.wav");
    // The premise of the test: both projects use the same id for different files. If the ids
    // differed, an item pasted with its old id unchanged would not be caught playing the wrong
    // file.
    ASSERT_EQ (otherId, copiedId);

    select ({ key (120) });
    ASSERT_TRUE (perform (CommandIds::paste));
    const auto entry = mapping().getActionForTrigger (key (120));
    ASSERT_NE (entry.action.codeNum, otherId);
    ASSERT_EQ (entry.action.codeNum, poolIdOf (pool(), path ("copied.wav")));

    // The samples are loaded up front, because the blocks below are rendered straight after the
    // action starts, with no wait for loading.
    pool().getItem (entry.action.codeNum)->getBuffer().loadParts (nullptr, -1, 0);
    pool().executePlayPlanAction (entry.action, key (120), rate);

    juce::AudioBuffer<float> output (2, 22050);
    // A new juce::AudioBuffer has undefined contents, which would distort both measurements if
    // rendering adds to the buffer or leaves part of it untouched.
    output.clear();

    for (int start = 0; start < output.getNumSamples(); start += 512)
    {
        // The block refers to the memory of output, so rendering into it fills output directly.
        // 22050 is not a multiple of 512: after 43 full blocks the last one starts at 22016 and
        // has 34 samples.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, juce::jmin (512, output.getNumSamples() - start));
        pool().renderVoices (block, rate);
    }

    // The wrong file would measure about 300 Hz. The tolerance of 5 Hz allows for a few crossings
    // lost or gained at the edges.
    EXPECT_NEAR (measuredFrequency (output, rate), 1000.0, 5.0);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt (2), about 0.354. The frequency alone would
    // not show a wrong gain or a tone that is silent for part of the half second.
    EXPECT_NEAR (output.getRMSLevel (0, 0, output.getNumSamples()), 0.5 / std::sqrt (2.0), 0.02);
}
} // namespace
