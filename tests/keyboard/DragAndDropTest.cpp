/*
 * Exercises drag and drop on the virtual keyboard, from the text that describes a drag to the
 * items and messages that come out of it. The KeyDropTest fixture joins a project, a keyboard, a
 * test editor and a message recorder; its tests put coloured items on key codes, drop a
 * description on a key or queue entry, and read back which item lies where. Code 100 + n belongs
 * to keyboard.keys[n] throughout. Moves of project items are checked against the key mapping and
 * the undo history, drops of files and elements against the messages sent. The remaining tests
 * cover the description format, the conditions for starting a drag, and whole drags made of mouse
 * events sent to a window's peer.
 */
#include <gtest/gtest.h>

#include "PlayerTestSupport.h"
#include "foundation/XMLMessage.h"
#include "gui/MouseTestSupport.h"
#include "keyboard/KeyDragDescription.h"
#include "keyboard/pk_VirtualKeyboard.h"
#include "KeyboardTestSupport.h"
#include "support/TestArtefacts.h"

#include <map>

namespace
{
using namespace plakoris::test;
using VxLib::Trigger;

// The code sits in the low 24 bits under an opaque alpha, so 105 becomes 0xff000069 and
// itemsOnKeys() gets 105 back by masking the alpha away.
juce::Colour colourOfKey (int code) { return juce::Colour (0xff000000u | (juce::uint32) code); }

/** Keys and queue entries of a real project with its engine pool; the keyboard's keys
    talk to a test editor. */
struct KeyDropTest : public PlayerTest
{
    KeyDropTest()
    {
        // The services hold a pointer to the project, so a test that calls newProject() has to set
        // it again.
        services.project = &project();
        // Without the new project's default entries on the space bar and keypad 0.
        project().getKeyMapping().removeActionsOfTriggerType (Trigger::KeyTrigger);
        // The later steps index keyboard.keys, so the layout is applied before the recorder is
        // attached to the keys.
        keyboard.applyKeyboardLayout (2);
        for (auto* key : keyboard.keys)
            key->addActionListener (&recorder);
    }

    // The recorder is declared after the keyboard and is therefore destroyed before it. Detaching
    // it here, while both still exist, keeps the keys from holding a listener that is gone.
    ~KeyDropTest() override
    {
        for (auto* key : keyboard.keys)
            key->removeActionListener (&recorder);
    }

    /** An item on each code, told apart by its colour. */
    void fill (std::initializer_list<int> codes)
    {
        // The action is the same kind for every code; only the colour tells one item from another
        // after a move.
        for (int code : codes)
            project().getKeyMapping().setActionForTrigger ({ 1, code }, audioInAction(), colourOfKey (code));
    }

    /** The code whose item each filled code of 100..177 holds now (-1: empty). */
    std::map<int, int> itemsOnKeys()
    {
        std::map<int, int> items;
        // The range covers 78 codes, 100 + 0 to 100 + 77. A code without an entry adds nothing to
        // the map, so an empty map means that all of these keys are empty.
        for (int code = 100; code <= 177; ++code)
            if (auto entry = project().getKeyMapping().findActionForTrigger ({ 1, code }))
                items[code] = (int) (entry->colour.getARGB() & 0xffffff);
        return items;
    }

    // Counts over the whole mapping rather than the key range, which also finds entries that a
    // drop left under another trigger type, such as parked or queue entries.
    int entriesOfType (int type)
    {
        int n = 0;
        for (const auto& e : project().getKeyMapping().getAllActions())
            n += e->trigger.getType() == type ? 1 : 0;
        return n;
    }

    // There is no source component and the position is zero, so what a drop does in these tests
    // has to follow from the description text alone.
    static juce::DragAndDropTarget::SourceDetails details (const juce::String& description)
    {
        return { juce::var (description), nullptr, {} };
    }

    // Takes the index of the key, not its code: index 30 stands for code 130. The drop runs
    // through itemDropped(), the same entry point that JUCE calls on a drop target.
    void dropOnKey (int keyIndex, const std::vector<Trigger>& dragged)
    {
        keyboard.keys[keyIndex]->itemDropped (details (KeyDragDescription::make (dragged)));
    }

    // Action messages are posted rather than delivered at once, so the pending ones are delivered
    // first. The recorder is emptied afterwards, and each call returns only what arrived since the
    // one before.
    std::vector<VxLib::XMLMessage> takeMessages()
    {
        MessageRecorder::deliverPending();
        std::vector<VxLib::XMLMessage> messages;
        for (const auto& m : recorder.messages)
            messages.emplace_back (m);
        recorder.messages.clear();
        return messages;
    }

    // The order of these members matters: the keyboard is built with references to the services
    // and the editor, so both must be declared before it and outlive it.
    TestKeyboardServices services;
    TestKeyboardEditor editor;
    pk_VirtualKeyboard keyboard { services, &editor };
    MessageRecorder recorder;
};

// Item i of the drag goes to code target + i, whatever gaps the dragged codes had. Dragging 105
// and 120 onto 105 leaves item 105 in place, puts item 120 on 106 over the item there, and empties
// 120. Dragging 110 and 111 onto 111 needs care, because 111 is source and target at once: item
// 111 must end on 112 and not be overwritten by item 110.
TEST_F (KeyDropTest, MovesPlaceTheDraggedItemsFromTheTargetOnInOneUndoStep)
{
    struct Case
    {
        const char* name;
        std::vector<int> dragged;  ///< codes, in the drag's order
        int target;
        std::map<int, int> expected;  ///< code -> the code whose item it holds
    };

    // Filled before each case: 105, 106, 110, 111, 112, 120, 130, 131.
    const Case cases[] = {
        { "two selected keys onto the first", { 105, 120 }, 105,
          { { 105, 105 }, { 106, 120 }, { 110, 110 }, { 111, 111 }, { 112, 112 }, { 130, 130 }, { 131, 131 } } },
        { "three items onto key 10 replace what lay there", { 105, 106, 120 }, 110,
          { { 110, 105 }, { 111, 106 }, { 112, 120 }, { 130, 130 }, { 131, 131 } } },
        { "a dragged item that also lies on a target code survives", { 110, 111 }, 111,
          { { 105, 105 }, { 106, 106 }, { 111, 110 }, { 112, 111 }, { 120, 120 }, { 130, 130 }, { 131, 131 } } },
        { "an empty dragged key leaves its target code as it was", { 105, 107 }, 130,
          { { 106, 106 }, { 110, 110 }, { 111, 111 }, { 112, 112 }, { 120, 120 }, { 130, 105 }, { 131, 131 } } },
        { "an item dropped on its own key stays", { 120 }, 120,
          { { 105, 105 }, { 106, 106 }, { 110, 110 }, { 111, 111 }, { 112, 112 }, { 120, 120 }, { 130, 130 }, { 131, 131 } } },
        { "the last two keys take two items", { 105, 106 }, 176,
          { { 110, 110 }, { 111, 111 }, { 112, 112 }, { 120, 120 }, { 130, 130 }, { 131, 131 }, { 176, 105 }, { 177, 106 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a project of its own, so no items or undo steps carry over from
        // the case before.
        newProject();
        services.project = &project();
        project().getKeyMapping().removeActionsOfTriggerType (Trigger::KeyTrigger);
        fill ({ 105, 106, 110, 111, 112, 120, 130, 131 });
        // Both baselines are taken after fill(), so whatever filling adds to the undo history is
        // not counted as part of the drop.
        const auto before = itemsOnKeys();
        const int undoSteps = project().getNumUndoSteps();
        editor.selected.clear();

        // A code that is empty in the project, such as 107, is put in the list as well, since it
        // still takes up a place at the target.
        std::vector<Trigger> dragged;
        for (int code : c.dragged)
            dragged.push_back ({ 1, code });
        dropOnKey (c.target - 100, dragged);

        EXPECT_EQ (itemsOnKeys(), c.expected);
        // Nothing may stay behind under the parked trigger type once the drop is done, or an item
        // would be missing from the keys yet still be in the mapping.
        EXPECT_EQ (entriesOfType (Trigger::ParkedTrigger), 0);
        ASSERT_FALSE (editor.selected.empty());
        // The last code selected is that of the last place of the drag, even if its dragged key
        // was empty: 105 and 107 dropped on 130 end at 130 + 2 - 1 = 131.
        EXPECT_EQ (editor.selected.back(), Trigger (1, c.target + (int) c.dragged.size() - 1));
        EXPECT_EQ (editor.queuePanelRefreshes, 0);

        // Only a drop that changes something may add an undo step. Item 120 dropped on 120 leaves
        // the map as it was, so the count of steps has to stay the same; in the other cases a
        // single undo has to bring back every moved and every replaced item.
        if (c.expected != before)
        {
            EXPECT_EQ (project().getNumUndoSteps(), undoSteps + 1);
            EXPECT_EQ (project().getUndoDescription(), "Items Moved");
            project().undo();
            EXPECT_EQ (itemsOnKeys(), before);
        }
        else
        {
            EXPECT_EQ (project().getNumUndoSteps(), undoSteps);
        }
    }
}

// A drag of three needs its target and the two places after it. From code 176 it would reach 178,
// past the last key 177, and from queue position 9998 it would reach 10000, past the last position
// 9999. Such a drop is refused as a whole: the items that would still fit are not placed either.
TEST_F (KeyDropTest, DropsThatWouldPlaceItemsPastTheLastKeyOrQueuePositionChangeNothing)
{
    fill ({ 105, 106, 107, 176 });
    const int queueId = project().createQueue ("Q");
    ASSERT_GE (queueId, 0);
    const auto before = itemsOnKeys();
    const int undoSteps = project().getNumUndoSteps();

    const std::vector<Trigger> three { { 1, 105 }, { 1, 106 }, { 1, 107 } };
    const auto description = KeyDragDescription::make (three);

    const Trigger targets[] = { { 1, 176 }, { 1, 177 }, Trigger::forQueueItem (queueId, 9998), Trigger::forQueueItem (queueId, 9999) };
    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getCode());
        // beginDrop() returns the number of places the drop would take, and 0 refuses it.
        // finishDrop() is called here regardless, because it has to refuse the same targets by
        // itself.
        EXPECT_EQ (Pk_keyb::beginDrop (services, *keyboard.keys[0], target, details (description), &editor),
                   0);
        EXPECT_EQ (Pk_keyb::finishDrop (services, target, details (description), &editor), 0);
        EXPECT_EQ (itemsOnKeys(), before);
        EXPECT_EQ (entriesOfType (Trigger::QueueItemTrigger), 0);
    }

    // The same refusal by way of a key's own itemDropped(): index 77 is code 177, the last key,
    // with room for one item only.
    dropOnKey (77, three);
    EXPECT_EQ (itemsOnKeys(), before);
    EXPECT_EQ (project().getNumUndoSteps(), undoSteps);
    EXPECT_TRUE (editor.selected.empty());

    // Within range the same drag lands.
    EXPECT_EQ (Pk_keyb::beginDrop (services, *keyboard.keys[0], Trigger::forQueueItem (queueId, 9997), details (description), &editor), 3);
    // Position 9997 is the last one that takes three items, at 9997, 9998 and 9999.
    EXPECT_EQ (Pk_keyb::finishDrop (services, Trigger::forQueueItem (queueId, 9997), details (description), &editor), 3);
    EXPECT_EQ (entriesOfType (Trigger::QueueItemTrigger), 3);
}

// The entry is a single Pk_keyb outside the keyboard, switched to queue entry mode and given a
// queue position as its trigger. Two items dropped on position 4 take positions 4 and 5 and leave
// their keys.
TEST_F (KeyDropTest, ADropOntoAQueueEntryUpdatesTheQueueAndEveryPanel)
{
    fill ({ 105, 106 });
    const int queueId = project().createQueue ("Songs");
    auto* queue = project().findQueue (queueId);
    ASSERT_NE (queue, nullptr);

    Pk_keyb entry (services, &editor);
    entry.setDisplayMode (Pk_keyb::queueEntry);
    entry.setTrigger (Trigger::forQueueItem (queueId, 4));
    entry.itemDropped (details (KeyDragDescription::make ({ { 1, 105 }, { 1, 106 } })));

    EXPECT_TRUE (project().getKeyMapping().findActionForTrigger (Trigger::forQueueItem (queueId, 4)) != nullptr);
    EXPECT_TRUE (project().getKeyMapping().findActionForTrigger (Trigger::forQueueItem (queueId, 5)) != nullptr);
    // The expected size is 15, written as 5 + 10, where 5 is the last position filled by the drop.
    EXPECT_EQ (queue->getSize(), 5 + 10);
    EXPECT_EQ (editor.queuePanelRefreshes, 2);
    EXPECT_EQ (editor.selected.back(), Trigger::forQueueItem (queueId, 5));
    EXPECT_EQ (itemsOnKeys().size(), 0u);
}

// Renders the same start twice, once undisturbed and once with a drop halfway, and compares the
// two sample by sample. Any restart, gap or fade that the move caused in the voice would show up
// as a difference.
TEST_F (KeyDropTest, PlayingVoicesFollowTheirItemsAndKeepSounding)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    prepare (rate, block);
    const int fileId = addNoiseFile (2, 48000, rate);
    map ({ 1, 105 }, playAction (fileId, VxLib::PlayPlanAction::LoopToggle));

    auto render = [&] (bool dropBetween)
    {
        // A looping voice from the previous render would otherwise go on sounding into this one.
        pool().deleteAllVoices();
        press ({ 1, 105 }, rate);
        juce::AudioBuffer<float> out (2, 8 * block);
        for (int b = 0; b < 8; ++b)
        {
            // The drop falls between two blocks, after 4 * 256 = 1024 of the 2048 samples, so half
            // of the output lies before it and half after it.
            if (dropBetween && b == 4)
            {
                dropOnKey (30, { { 1, 105 } });
                // There must still be exactly one voice, now listed under the new trigger 130: the
                // move neither stops it nor starts a second one.
                const auto voices = pool().getPlayingVoicesInfo();
                EXPECT_EQ (voices.size(), 1u);
                if (! voices.empty())
                    EXPECT_EQ (voices[0].trigger, Trigger (1, 130));
            }
            const auto part = processBlock (block, b * block);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * block, part, ch, 0, block);
        }
        return out;
    };

    // The first start after loading warms the pool up; from then on every start renders alike.
    render (false);
    const auto reference = render (false);
    // The render with the drop has to come last, since it moves the item off 105, the key that
    // each render presses.
    const auto withDrop = render (true);

    // Makes sure that the half after the drop holds sound. If both renders were silent there, the
    // comparison below would pass without showing anything.
    EXPECT_GT (reference.getMagnitude (0, 4 * block, 4 * block), 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (withDrop.getSample (ch, i), reference.getSample (ch, i)) << ch << ", " << i;

    // The voice now stops from its new key.
    EXPECT_EQ (project().getKeyMapping().findActionForTrigger ({ 1, 105 }), nullptr);
    EXPECT_NE (project().getKeyMapping().findActionForTrigger ({ 1, 130 }), nullptr);
}

// These drops carry nothing that is in the project yet, so the keys only send a message that names
// the target and leave the mapping alone. beginDrop() and finishDrop() together must produce
// exactly one message.
TEST_F (KeyDropTest, FileBrowserElementAndDesktopDropsSendTheirMessages)
{
    // The file tree's description holds no file list. The number of files comes from the editor,
    // which is why both calls below are expected to return 3.
    editor.browserFiles = 3;
    auto* key = keyboard.keys[20];
    const auto targetText = Pk_keyb::triggerText ({ 1, 120 });

    const auto fileTree = details (VxLib::XMLMessage ("AudioFileTree", 0, 0, 0, 0).toString());
    EXPECT_EQ (Pk_keyb::beginDrop (services, *key, { 1, 120 }, fileTree, &editor), 3);
    EXPECT_EQ (Pk_keyb::finishDrop (services, { 1, 120 }, fileTree, &editor), 3);
    auto messages = takeMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].para1.toString(), "FileDropped");
    EXPECT_EQ (messages[0].para2.toString(), targetText);

    const auto element = details (VxLib::XMLMessage ("Elements", "mouseDrag", "kind=\"bell\"", 17, 0).toString());
    EXPECT_EQ (Pk_keyb::beginDrop (services, *key, { 1, 120 }, element, &editor), 1);
    EXPECT_EQ (Pk_keyb::finishDrop (services, { 1, 120 }, element, &editor), 1);
    messages = takeMessages();
    ASSERT_EQ (messages.size(), 1u);
    // The element's fields move along by one place: its text stays in para2, the target goes into
    // para3, and the 17 that was para3 in the drag arrives as para4.
    EXPECT_EQ (messages[0].para1.toString(), "ElementDropped");
    EXPECT_EQ (messages[0].para2.toString(), "kind=\"bell\"");
    EXPECT_EQ (messages[0].para3.toString(), targetText);
    EXPECT_EQ (messages[0].para4.toString(), "17");

    // Desktop files, also onto a disabled key; every legal file name survives.
    auto* disabled = keyboard.keys[14];
    ASSERT_EQ (disabled->getDisplayMode(), Pk_keyb::disabledKey);
    // The names hold line breaks, quotes, markup characters, a semicolon, a backslash, a tab and
    // the control character 1, which XML 1.0 cannot carry even when escaped. The list therefore
    // has to be encoded before it goes into the message, and must come back unchanged.
    const juce::StringArray files { "/tmp/a b.wav", "/tmp/line\nbreak.wav", "/tmp/quote\"&<'>.aif",
                                    juce::String::fromUTF8 ("/tmp/\xd0\xb6\xe2\x82\xac\x01\t.flac"), "/tmp/semi;colon\\.mp3" };
    EXPECT_TRUE (disabled->isInterestedInFileDrag (files));
    disabled->fileDragEnter (files, 1, 1);
    EXPECT_TRUE (disabled->isDragOver());
    disabled->filesDropped (files, 1, 1);
    EXPECT_FALSE (disabled->isDragOver());
    messages = takeMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].para1.toString(), "OSFileDropped");
    EXPECT_EQ (Trigger (messages[0].para2.toString()), Trigger (1, 114));
    const auto decoded = KeyDragDescription::decodeFileList (messages[0].para3.toString());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (*decoded, files);
}

// Each text fails at a different point: no XML, the right type with the wrong action, a nested
// list that is cut off or has the wrong root, an unknown type, and an outer message that breaks
// off. All of them have to end in 0 places, no change, no undo step and no message.
TEST_F (KeyDropTest, DescriptionsThatDoNotDecodeChangeNothing)
{
    fill ({ 105, 106 });
    const auto before = itemsOnKeys();
    const int undoSteps = project().getNumUndoSteps();

    const juce::String arrayOfJunk = "<Array><Junk/></Array>";
    const juce::String descriptions[] = {
        "",
        "not xml at all",
        VxLib::XMLMessage ("Pk_keyb", "mouseMove", KeyDragDescription::make ({ { 1, 105 } }), 0, 0).toString(),
        VxLib::XMLMessage ("Pk_keyb", "mouseDrag", "<Array", 0, 0).toString(),
        VxLib::XMLMessage ("Pk_keyb", "mouseDrag", "<List><Trigger codeNum=\"105\" ttype=\"1\"/></List>", 0, 0).toString(),
        VxLib::XMLMessage ("Elements", "mouseMove", 1, 2, 0).toString(),
        VxLib::XMLMessage ("Something", "mouseDrag", 1, 2, 0).toString(),
        "<Pk_keyb para1=\"mouseDrag\" para2=\"&lt;Array&gt;&lt;Trigger codeNum=&quot;105",
    };

    for (const auto& d : descriptions)
    {
        SCOPED_TRACE (d);
        keyboard.keys[30]->itemDropped (details (d));
        EXPECT_EQ (Pk_keyb::beginDrop (services, *keyboard.keys[30], { 1, 130 }, details (d), &editor), 0);
        EXPECT_EQ (Pk_keyb::finishDrop (services, { 1, 130 }, details (d), &editor), 0);
        EXPECT_EQ (itemsOnKeys(), before);
    }

    // A list whose children are no triggers keeps its places but moves nothing.
    keyboard.keys[30]->itemDropped (details (VxLib::XMLMessage ("Pk_keyb", "mouseDrag", arrayOfJunk, 0, 0).toString()));
    EXPECT_EQ (itemsOnKeys(), before);

    EXPECT_EQ (project().getNumUndoSteps(), undoSteps);
    EXPECT_TRUE (takeMessages().empty());
}

// The drag description is a message whose para2 holds a whole XML document as text, line breaks
// included. These have to survive being nested in the outer message.
TEST (KeyDragDescription, TriggersAndFileListsRoundTrip)
{
    const std::vector<Trigger> triggers { { 1, 100 }, { 3, 99999 }, { 51, 0 }, { 1, 177 } };
    const auto description = KeyDragDescription::make (triggers);
    const VxLib::XMLMessage message (description);
    EXPECT_EQ (message.type.toString(), "Pk_keyb");
    EXPECT_EQ (message.para1.toString(), "mouseDrag");
    EXPECT_TRUE (message.para2.toString().startsWith ("<?xml"));
    EXPECT_TRUE (message.para2.toString().contains ("\r\n"));
    EXPECT_EQ (KeyDragDescription::readTriggers (description), triggers);
    EXPECT_EQ (KeyDragDescription::readTriggers (KeyDragDescription::make ({})), std::vector<Trigger>());

    // An empty list, one empty name and two empty names must stay distinct. This works because a
    // line break ends each name rather than separating it from the next. Names that contain line
    // breaks, backslashes or the two characters \n check that the escapes cannot be mistaken for
    // the names' own text.
    for (const auto& list : { juce::StringArray(), juce::StringArray { "" }, juce::StringArray { "", "" },
                              juce::StringArray { "\n", "\r\n", "[\"]", "\\n", "\\", "a\\\nb", juce::String::charToString (0x7f) + "\x1f" } })
        EXPECT_EQ (KeyDragDescription::decodeFileList (KeyDragDescription::encodeFileList (list)), list) << list.joinIntoString ("|");

    // Lists cut short or with unknown escapes do not decode.
    for (const auto* text : { "/tmp/a.wav\n/tmp/b.wav", "/tmp/a\\q\n", "/tmp/a\\", "/tmp/a\\x1\n", "/tmp/a\\x00\n" })
        EXPECT_FALSE (KeyDragDescription::decodeFileList (text).has_value()) << text;
    EXPECT_EQ (KeyDragDescription::decodeFileList ("/tmp/a.wav\n/tmp/b.wav\n"), (juce::StringArray { "/tmp/a.wav", "/tmp/b.wav" }));
}

// The pointer goes down at (18, 20) and the distance is rounded to whole pixels. A move to (21.6,
// 23.6) is 3.6 both ways, about 5.09, so it counts as 5 and starts the drag, while 4 does not. The
// refused cases after that move 12 pixels, so the distance cannot be what stops them.
TEST (KeyDragGate, ADragStartsOnlyFromAnEnabledFilledKeyMovedFarEnoughWithoutCtrlOrRightButton)
{
    TestKeyboardServices services;

    struct Case
    {
        const char* name;
        bool enabled, filled;
        juce::Point<float> to;
        juce::ModifierKeys mods;
        bool starts;
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const Case cases[] = {
        { "five pixels", true, true, { 23.0f, 20.0f }, left, true },
        { "diagonal rounds to five", true, true, { 21.6f, 23.6f }, left, true },
        { "four pixels", true, true, { 22.0f, 20.0f }, left, false },
        { "ctrl held", true, true, { 30.0f, 20.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), false },
        { "right button", true, true, { 30.0f, 20.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), false },
        { "empty key", true, false, { 30.0f, 20.0f }, left, false },
        { "disabled parent", false, true, { 30.0f, 20.0f }, left, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        Pk_keyb key (services, nullptr);
        parent.addAndMakeVisible (key);
        // Disables the parent and not the key: JUCE treats a component as disabled when a parent
        // is, and the gate has to respect that too.
        parent.setEnabled (c.enabled);
        key.setBounds (0, 0, 40, 40);
        key.setKeyCode ('Q');
        if (c.filled)
            key.setContent ("Item", false, 1, false);

        const juce::Point<float> down (18.0f, 20.0f);
        key.mouseDown (mouseEvent (key, down, c.mods));
        key.mouseDrag (mouseEvent (key, c.to, c.mods, down));
        EXPECT_EQ (key.isDragStarted(), c.starts);

        // Once per press: only the next mouse-down allows another drag.
        if (c.starts)
        {
            key.mouseDown (mouseEvent (key, down, c.mods));
            EXPECT_FALSE (key.isDragStarted());
        }
    }
}

/** A window that holds two keys and is the drag container. */
struct DragWindow : public juce::Component, public juce::DragAndDropContainer
{
};

// Grabs one key of a selection of two. Items 105 and 106 must both travel, so releasing on key 40
// puts them on 140 and 141.
TEST_F (KeyDropTest, ARealDragMovesTheSelectionToTheKeyItIsReleasedOn)
{
    fill ({ 105, 106 });
    services.selection.add (Trigger (1, 105).getTriggerId());
    services.selection.add (Trigger (1, 106).getTriggerId());

    DragWindow window;
    window.setBounds (100, 100, 624, 160);
    window.addAndMakeVisible (keyboard);
    keyboard.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    runMessageLoopFor (200);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // A drag starts only from a filled key, so the grabbed key is given content by hand; the
    // fill() above only wrote to the project's mapping.
    keyboard.keys[5]->setContent ("Five", false, -1, false);
    const auto from = keyboard.keys[5]->getBounds().getCentre().toFloat();
    const auto to = keyboard.keys[40]->getBounds().getCentre().toFloat();

    sendPeerDrag (*peer, from, to);
    // 141 is the second place of the drop, so waiting for it covers the whole move. If it never
    // appears, the wait ends and the comparison below fails.
    runMessageLoopUntil ([&] { return project().getKeyMapping().findActionForTrigger ({ 1, 141 }) != nullptr; });

    EXPECT_EQ (itemsOnKeys(), (std::map<int, int> { { 140, 105 }, { 141, 106 } }));
    EXPECT_EQ (project().getUndoDescription(), "Items Moved");
    window.removeFromDesktop();
}

TEST_F (KeyDropTest, TheDragImageHangsUnderThePointerWhereTheKeyWasGrabbed)
{
    using Source = juce::MouseInputSource::InputSourceType;
    fill ({ 105 });
    services.selection.add (Trigger (1, 105).getTriggerId());

    DragWindow window;
    window.setBounds (100, 100, 624, 160);
    window.addAndMakeVisible (keyboard);
    keyboard.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    runMessageLoopUntil ([&] { return window.isShowing(); });

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto& key = *keyboard.keys[5];
    key.setContent ("Five", false, -1, false);

    // Pressed off the key's centre, moved far enough to start the drag, then on.
    const auto press = window.getLocalPoint (&key, juce::Point<float> (10.0f, 12.0f));
    // The step of (6, 4) is about 7.2 pixels long, enough to start the drag with a single move.
    const auto start = press + juce::Point<float> (6.0f, 4.0f);
    const auto pointer = press + juce::Point<float> (120.0f, 30.0f);
    // The grab point is where the pointer was when the drag started, not where the button went
    // down: (10, 12) + (6, 4) = (16, 16) within the key.
    const auto grabbed = key.getLocalPoint (&window, start).roundToInt();
    // The drag image is a desktop component of its own. Counting before the drag lets the loop
    // below look only at those added since, with the window itself skipped in case its place in
    // the list has changed.
    const int componentsBefore = juce::Desktop::getInstance().getNumComponents();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    auto now = juce::Time::currentTimeMillis();

    // A move without buttons first brings the pointer to the key. Then come the press, the move
    // that starts the drag and the move to the final place, each with a later time.
    peer->handleMouseEvent (Source::mouse, press, {}, 0.0f, 0.0f, now);
    peer->handleMouseEvent (Source::mouse, press, left, 1.0f, 0.0f, now + 10);
    peer->handleMouseEvent (Source::mouse, start, left, 1.0f, 0.0f, now + 20);
    peer->handleMouseEvent (Source::mouse, pointer, left, 1.0f, 0.0f, now + 30);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.isDragAndDropActive(); }));
    juce::Component* image = nullptr;
    for (int i = componentsBefore; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &window)
            image = c;
    ASSERT_NE (image, nullptr);

    // The image covers the pointer, which sits on it where it sat on the key when grabbed.
    const auto pointerOnScreen = window.localPointToGlobal (pointer).roundToInt();
    EXPECT_EQ (image->getWidth(), key.getWidth());
    EXPECT_EQ (image->getHeight(), key.getHeight());
    EXPECT_TRUE (image->getScreenBounds().contains (pointerOnScreen));
    // The image's top left corner must lie (16, 16) up and left of the pointer. One pixel of
    // difference is allowed because the positions were rounded separately.
    EXPECT_LE (image->getScreenPosition().getDistanceFrom (pointerOnScreen - grabbed), 1);

    // What the user sees: the keyboard with the image under the pointer.
    juce::Image shot (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
    {
        juce::Graphics g (shot);
        g.fillAll (juce::Colour (0xff6c6968));
        window.paintEntireComponent (g, true);
        // setOrigin() adds to the origin already set. The first call moves to the image's corner
        // within the window, the second from there to the pointer, so the red cross marks the
        // pointer.
        g.setOrigin (image->getScreenPosition() - window.getScreenPosition());
        image->paintEntireComponent (g, true);
        g.setOrigin (pointerOnScreen - image->getScreenPosition());
        g.setColour (juce::Colours::red);
        g.drawLine (-6.0f, 0.0f, 6.0f, 0.0f, 1.0f);
        g.drawLine (0.0f, -6.0f, 0.0f, 6.0f, 1.0f);
    }
    keepTestArtefact (shot, "KeyDragImageUnderThePointer");

    // An event without buttons is the release. The drag has to be over before the window leaves
    // the desktop.
    peer->handleMouseEvent (Source::mouse, pointer, {}, 0.0f, 0.0f, now + 40);
    runMessageLoopUntil ([&] { return ! window.isDragAndDropActive(); }, 3000);
    window.removeFromDesktop();
}
} // namespace
