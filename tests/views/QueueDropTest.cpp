/*
 * Drops items and files onto the gaps between the entries of a queue panel and checks what the
 * queue, the undo history and the editor messages look like afterwards. The fixture makes a fresh
 * project and an editor that records its action messages and answers them by placing coloured
 * items. Tests fill the queue, scroll a gap into view and call its drop or drag methods directly,
 * with no mouse events. Each item's colour encodes an entry number, so a map from position to
 * entry number shows where everything went. Refused drops must leave that map, the undo count and
 * the message list as they were.
 */
#include <gtest/gtest.h>

#include <string>

#include "QueueTestSupport.h"
#include "foundation/XMLMessage.h"
#include "gui/PaintTestSupport.h"
#include "keyboard/KeyDragDescription.h"
#include "views/editor/EditorPanels.h"

using namespace plakoris::test;
using VxLib::Trigger;

namespace
{
/** Items the editor places for file and element drops carry this colour (read back as
    entry 9000); the keyboard's item reads as entry 5000. */
constexpr juce::uint32 placedArgb = 0xff000000u | 9001u;
// One less than the number in the colour: 9001 in placedArgb reads back as 9000, just as keyItem
// 5000 is mapped below with 5000 + 1.
constexpr int placed = 9000;
constexpr int keyItem = 5000;

/** The main editor with its drop messages recorded and answered as the editor answers
    them: files and elements become items on consecutive positions from the target on, each
    message in its own undo scope. */
struct DropRecordingEditor : public MainEditor
{
    using MainEditor::MainEditor;

    // Lets a test choose how many files a browser drop brings, with no file browser selection
    // needed.
    int getNumSelectedBrowserFiles() override { return browserFiles; }

    void actionListenerCallback (const juce::String& text) override
    {
        // Recorded before the checks below, so a test that expects no messages also notices ones
        // this editor would not answer.
        messages.add (text);
        const VxLib::XMLMessage message (text);
        auto* project = global.getProject();

        if (project == nullptr || message.type.toString() != Pk_keyb::messageType)
            return;

        const auto verb = message.para1.toString();
        // During a drop this scope must not end up as a step of its own: the drop test expects
        // exactly one new step, named "Items Moved" or "Files Dropped" and not after the verb.
        const Project::ScopedUndo undo (*project, verb);

        auto place = [&] (Trigger target, int count)
        {
            // Both target and the loop step work on a copy of the trigger. With target 2 and count
            // 2, positions 2 and 3 are filled; whatever was there must have been moved away
            // beforehand, or it is replaced.
            for (int i = 0; i < count; ++i)
            {
                project->getKeyMapping().setActionForTrigger (target, VxLib::PlayPlanAction (VxLib::PlayPlanAction::AudioInAction),
                                                              juce::Colour (placedArgb));
                target = { target.getType(), target.getCode() + 1 };
            }
        };

        // File messages carry the target in para2, element messages in para3. The number of
        // desktop files comes from the encoded list itself, and a list that cannot be decoded
        // counts as empty, so nothing is placed.
        if (verb == Pk_keyb::fileDroppedVerb)
            place (Trigger (message.para2.toString()), browserFiles);
        else if (verb == Pk_keyb::osFileDroppedVerb)
            place (Trigger (message.para2.toString()), KeyDragDescription::decodeFileList (message.para3.toString()).value_or (juce::StringArray()).size());
        else if (verb == Pk_keyb::elementDroppedVerb)
            place (Trigger (message.para3.toString()), 1);
    }

    int browserFiles = 0;
    juce::StringArray messages;
};

// Starts with one empty queue; reset() can be called again within a test to give each table row
// its own project, selection and undo history.
struct QueueDrop : public QueueTest
{
    QueueDrop() { reset(); }

    void reset()
    {
        // The editor goes before the project is replaced, and services is pointed at the new
        // project before the next editor is built from it.
        deleteEditor();
        ProjectContainer::newProject (*projectServices, container, nullptr);
        services->project = container->getProject();
        services->selection.clear();
        installEditor (std::make_unique<DropRecordingEditor> (*services, *processor, environment.get(), 2, 2, false), 1400, 800);
        addQueues (1);
    }

    // The cast holds only because reset() installs a DropRecordingEditor; a test that installs
    // another kind of editor must not call this.
    DropRecordingEditor& recorder() { return static_cast<DropRecordingEditor&> (*editor); }
    int queueId() { return queue().getListId(); }
    /** The gap of a position, scrolled into the panel's view (only rows in view have one). */
    Pk_BetweenListDragTarget& gap (int position)
    {
        // Rows are 40 pixels high, so this puts the row's top 20 pixels below the view's edge and
        // the gap well inside: position 2 gives 60. Position 0 gives -20, which the viewport
        // limits to 0. Scrolling elsewhere can remove the row, so fetch the gap again instead of
        // keeping the reference.
        panel().getViewport().setViewPosition (0, 40 * position - 20);
        auto* g = panel().getContentList().getGap (position);
        EXPECT_NE (g, nullptr) << position;
        return *g;
    }

    static juce::DragAndDropTarget::SourceDetails details (const juce::String& description)
    {
        // With no source component and no position, the description is all that the target learns
        // about the drag.
        return { juce::var (description), nullptr, {} };
    }
};

enum class Start
{
    full,        // entries at 0..9
    withHole,    // entries at 0..9 but 4
    selected3    // entries at 0..9, entry 3 selected
};

// desktopFiles enters through filesDropped; the others are itemDropped calls that differ in their
// description.
enum class Drag
{
    entry8,
    entry1,
    key,
    browserFiles,
    element,
    desktopFiles,
    unrelated
};

struct DropCase
{
    const char* name;
    Start start;
    Drag drag;
    int gap;
    std::map<int, int> expected; // empty: unchanged, no step
    // Null in the refused cases, which leave the loop before it is read.
    const char* undo;
};

// Builds an expected map: entries at or after `from` move by `by`, then the inserted ones are
// written at their final positions. shifted (full, 2, 2, ...) moves 2..9 to 4..11 and leaves 2 and
// 3 for the new items. Holes move along unclosed, so cases where a drop closes one are written out
// in full.
std::map<int, int> shifted (std::map<int, int> entries, int from, int by, std::map<int, int> inserted)
{
    std::map<int, int> result;
    for (const auto& [position, entry] : entries)
        result[position >= from ? position + by : position] = entry;
    for (const auto& [position, entry] : inserted)
        result[position] = entry;
    return result;
}

// Position to entry number. Both are equal at the start, so after a move the value still tells
// where an entry came from.
const std::map<int, int> full { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 7 }, { 8, 8 }, { 9, 9 } };

// Leaves a hole at the position; later entries do not move up.
std::map<int, int> withoutEntry (std::map<int, int> entries, int position)
{
    entries.erase (position);
    return entries;
}

TEST_F (QueueDrop, DropsOnAGapMakeRoomInOneUndoStep)
{
    // Entries after the gap are packed together behind the new items, so a hole there is used up:
    // with 4 empty, two files at 2 send 2 and 3 to 4 and 5, and 5 to 6, ending at 10 instead of
    // 11. Likewise entry 8 dragged to 2 leaves 9 in place. An entry from before the gap leaves its
    // old position empty. With entry 3 selected, item drops on gap 3 are refused, while gap 4
    // accepts them.
    const DropCase cases[] = {
        { "entry from after the gap", Start::full, Drag::entry8, 2,
          { { 0, 0 }, { 1, 1 }, { 2, 8 }, { 3, 2 }, { 4, 3 }, { 5, 4 }, { 6, 5 }, { 7, 6 }, { 8, 7 }, { 9, 9 } }, "Items Moved" },
        { "entry from before the gap", Start::full, Drag::entry1, 5,
          shifted (withoutEntry (full, 1), 5, 1, { { 5, 1 } }), "Items Moved" },
        { "keyboard item", Start::full, Drag::key, 2, shifted (full, 2, 1, { { 2, keyItem } }), "Items Moved" },
        { "file-browser files", Start::full, Drag::browserFiles, 2, shifted (full, 2, 2, { { 2, placed }, { 3, placed } }), "Items Moved" },
        { "element box on the first gap", Start::full, Drag::element, 0, shifted (full, 0, 1, { { 0, placed } }), "Items Moved" },
        { "desktop files over a hole", Start::withHole, Drag::desktopFiles, 2,
          { { 0, 0 }, { 1, 1 }, { 2, placed }, { 3, placed }, { 4, 2 }, { 5, 3 }, { 6, 5 }, { 7, 6 }, { 8, 7 }, { 9, 8 }, { 10, 9 } },
          "Files Dropped" },
        { "unrelated drag", Start::withHole, Drag::unrelated, 2, {}, nullptr },
        { "files above the selected entry", Start::selected3, Drag::browserFiles, 3, {}, nullptr },
        { "entry above the selected entry", Start::selected3, Drag::entry8, 3, {}, nullptr },
        { "files below the selected entry", Start::selected3, Drag::browserFiles, 4,
          shifted (full, 4, 2, { { 4, placed }, { 5, placed } }), "Items Moved" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reset();
        // Read after reset(), which replaced the queue.
        const int id = queueId();
        fillQueue (id, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });

        if (c.start == Start::withHole)
            project().getKeyMapping().removeActionOfTrigger (Trigger::forQueueItem (id, 4));

        if (c.start == Start::selected3)
            services->selection.add (Trigger::forQueueItem (id, 3).getTriggerId());

        // Mapped in every case, not just the keyboard one, so it always counts in the total number
        // of actions checked below.
        const Trigger keyTrigger (Trigger::KeyTrigger, 110);
        map (keyTrigger, VxLib::PlayPlanAction (VxLib::PlayPlanAction::StopAllNowAction), juce::Colour (0xff000000u | (keyItem + 1)));
        editor->refreshQueuePanels();
        // Must follow reset(), whose new editor starts with no browser files.
        recorder().browserFiles = 2;

        // Taken after all preparation, so only the drop itself can make a difference.
        const auto before = entriesOf (id);
        const int steps = project().getNumUndoSteps();
        auto& target = gap (c.gap);

        switch (c.drag)
        {
            case Drag::entry8:       target.itemDropped (details (KeyDragDescription::make ({ Trigger::forQueueItem (id, 8) }))); break;
            case Drag::entry1:       target.itemDropped (details (KeyDragDescription::make ({ Trigger::forQueueItem (id, 1) }))); break;
            case Drag::key:          target.itemDropped (details (KeyDragDescription::make ({ keyTrigger }))); break;
            case Drag::browserFiles: target.itemDropped (details ("AudioFileTree")); break;
            case Drag::element:      target.itemDropped (details (QElements::dragDescriptionFor (4, placedArgb))); break;
            // The line break in the first name must not split it: two files have to give two
            // items.
            case Drag::desktopFiles: target.filesDropped ({ "/tmp/b\nc.wav", "/tmp/a.wav" }, 3, 1); break;
            case Drag::unrelated:    target.itemDropped (details ("PluginTreeViewItem")); break;
        }

        EXPECT_FALSE (target.isHighlighted());

        // The empty message list shows that a refused drop never got as far as asking the editor
        // for items.
        if (c.expected.empty())
        {
            EXPECT_EQ (entriesOf (id), before) << "refused: nothing changes";
            EXPECT_EQ (project().getNumUndoSteps(), steps);
            EXPECT_TRUE (recorder().messages.isEmpty());
            continue;
        }

        EXPECT_EQ (entriesOf (id), c.expected);
        EXPECT_EQ (project().getNumUndoSteps(), steps + 1);
        EXPECT_EQ (project().getUndoDescription(), c.undo);

        // The queue keeps ten positions counted from its last entry: with the highest at 10 the
        // size is 20, positions 0 to 19.
        const int highest = c.expected.rbegin()->first;
        EXPECT_EQ (queue().getSize(), highest + 10);
        EXPECT_EQ (panel().getContentList().getNumPositions(), highest + 10) << "the list shows the new size";
        // A dragged keyboard item is moved, not copied. It is then already part of the expected
        // map, so one action fewer remains outside the queue; the undo below must bring it back to
        // its key.
        EXPECT_EQ (project().getKeyMapping().getAllActions().size(),
                   c.expected.size() + (c.drag == Drag::key ? 2u : 3u)) << "no entry waits on a shift trigger";

        project().undo();
        EXPECT_EQ (entriesOf (id), before) << "one undo restores the queue";
        EXPECT_NE (project().getKeyMapping().findActionForTrigger (keyTrigger), nullptr);
    }
}

TEST_F (QueueDrop, DesktopFilesTravelInTheFileListEncoding)
{
    fillQueue (queueId(), { 0, 1 });
    const juce::StringArray files { "/music/line\nbreak.wav", "/music/back\\slash.wav" };
    gap (1).filesDropped (files, 0, 0);

    ASSERT_EQ (recorder().messages.size(), 1);
    const VxLib::XMLMessage message (recorder().messages[0]);
    // Literal strings instead of the constants, so a change to the message text itself fails here.
    EXPECT_EQ (message.type.toString(), "Pk_keyb");
    EXPECT_EQ (message.para1.toString(), "OSFileDropped");
    EXPECT_EQ (Trigger (message.para2.toString()), Trigger::forQueueItem (queueId(), 1));
    EXPECT_EQ (KeyDragDescription::decodeFileList (message.para3.toString()), std::optional<juce::StringArray> (files));
    EXPECT_EQ (message.para4.toString(), "");

    // A name that is not UTF-8 keeps its bytes on the way (the pool then refuses it with a
    // message naming it, instead of looking for some other name that is not there).
    // juce::String compares such names by what it decodes them to, so the bytes are compared.
    const std::string odd = "/music/Latin\xe9 \xff\xfe\xc3\xa9.wav";
    recorder().messages.clear();
    // Built from a byte range to put the bytes in unchanged. Here 0xe9, 0xff and 0xfe are not
    // valid UTF-8 while 0xc3 0xa9 is, so one name covers both kinds.
    gap (1).filesDropped ({ juce::String (juce::CharPointer_UTF8 (odd.c_str()), juce::CharPointer_UTF8 (odd.c_str() + odd.size())) }, 0, 0);
    ASSERT_EQ (recorder().messages.size(), 1);
    const auto decoded = KeyDragDescription::decodeFileList (VxLib::XMLMessage (recorder().messages[0]).para3.toString());
    ASSERT_TRUE (decoded.has_value());
    ASSERT_EQ (decoded->size(), 1);
    EXPECT_EQ (std::string ((*decoded)[0].toRawUTF8()), odd);
}

TEST_F (QueueDrop, ADropThatWouldPushEntriesPastTheLastPositionChangesNothing)
{
    const int id = queueId();
    // Entry 9990 lies before the gaps used here and must stay put; the three at the end leave just
    // position 9999 free.
    fillQueue (id, { 9990, 9996, 9997, 9998 });
    editor->refreshQueuePanels();
    const auto before = entriesOf (id);
    const int steps = project().getNumUndoSteps();
    recorder().browserFiles = 2;

    // Three entries from 9996 on and two more positions would end at 10000; three desktop
    // files at 9997 at 10001.
    gap (9996).itemDropped (details ("AudioFileTree"));
    gap (9997).filesDropped ({ "/a.wav", "/b.wav", "/c.wav" }, 0, 0);
    EXPECT_EQ (entriesOf (id), before);
    EXPECT_EQ (project().getNumUndoSteps(), steps);
    EXPECT_TRUE (recorder().messages.isEmpty());

    // One file still fits: the entries end at 9999.
    recorder().browserFiles = 1;
    gap (9996).itemDropped (details ("AudioFileTree"));
    const std::map<int, int> fullToTheEnd { { 9990, 9990 }, { 9996, placed }, { 9997, 9996 }, { 9998, 9997 }, { 9999, 9998 } };
    EXPECT_EQ (entriesOf (id), fullToTheEnd);

    // Now an entry from before the gap no longer fits; the last entry dragged onto a gap
    // above it does, since it leaves its own place.
    gap (9996).itemDropped (details (KeyDragDescription::make ({ Trigger::forQueueItem (id, 9990) })));
    EXPECT_EQ (entriesOf (id), fullToTheEnd);

    // The dragged entry frees 9999, so the two entries from 9997 on can move down by one: entry
    // 9998 lands on 9997, and 9996 and 9997 follow it.
    gap (9997).itemDropped (details (KeyDragDescription::make ({ Trigger::forQueueItem (id, 9999) })));
    EXPECT_EQ (entriesOf (id), (std::map<int, int> { { 9990, 9990 }, { 9996, placed }, { 9997, 9998 }, { 9998, 9996 }, { 9999, 9997 } }));
    // The last entry is at 9999, yet the list gets no extra rows after it as it does in shorter
    // queues.
    EXPECT_EQ (panel().getContentList().getNumPositions(), 10000);
}

TEST_F (QueueDrop, GapsHighlightAcceptedDragsOnly)
{
    const int id = queueId();
    fillQueue (id, { 0, 1, 2, 3 });
    services->selection.add (Trigger::forQueueItem (id, 2).getTriggerId());
    // The selected entry itself is dragged, so the gap right above it, 2, must stay dark while 1
    // and 3 light up.
    const auto drag = details (KeyDragDescription::make ({ Trigger::forQueueItem (id, 2) }));

    struct Case
    {
        int gap;
        bool highlighted;
    };

    for (const auto& c : { Case { 2, false }, Case { 1, true }, Case { 3, true } })
    {
        SCOPED_TRACE (c.gap);
        auto& g = gap (c.gap);
        // Interest is expected even at the gap that refuses: JUCE sends enter, move and exit only
        // to interested targets, and the refusal shows in the highlight alone.
        EXPECT_TRUE (g.isInterestedInDragSource (drag));
        g.itemDragEnter (drag);
        EXPECT_EQ (g.isHighlighted(), c.highlighted);
        g.itemDragMove (drag);
        EXPECT_EQ (g.isHighlighted(), c.highlighted);

        const auto image = paintImage ("queue-gap-" + juce::String (c.gap), g.getWidth(), g.getHeight(),
                                       [&] (juce::Graphics& gr) { g.paint (gr); });
        // A dark gap paints nothing, so the pixel stays fully transparent.
        EXPECT_EQ (image.getPixelAt (g.getWidth() / 2, 1), c.highlighted ? juce::Colour (0xffff0000) : juce::Colour());
        g.itemDragExit (drag);
        EXPECT_FALSE (g.isHighlighted());
    }

    // Desktop files light every gap, the one above the selection too.
    gap (2).fileDragEnter ({ "/a.wav" }, 0, 0);
    EXPECT_TRUE (gap (2).isHighlighted());
    gap (2).fileDragExit ({ "/a.wav" });
    EXPECT_FALSE (gap (2).isHighlighted());
    EXPECT_TRUE (gap (2).isInterestedInFileDrag ({ "/a.wav" }));
}

TEST_F (QueueDrop, ParkedEntriesComeBackCompactedFromTheShiftedPosition)
{
    const int id = queueId();
    fillQueue (id, { 1, 3, 4, 7 });
    editor->refreshQueuePanels();

    // Takes entries 3, 4 and 7 out of the queue and returns them as a tree, while copies wait on
    // shift triggers under their old position numbers. Entry 1, before the gap, is untouched.
    auto parked = gap (3).parkFollowingEntries();
    EXPECT_EQ (parked.getType().toString(), "Array");
    ASSERT_EQ (parked.getNumChildren(), 3);
    EXPECT_EQ (parked.getChild (0).getType().toString(), "TriggerAction");
    EXPECT_EQ (entriesOf (id), (std::map<int, int> { { 1, 1 } }));
    EXPECT_NE (project().getKeyMapping().findActionForTrigger ({ Trigger::QueueShiftTrigger, 7 }), nullptr) << "waiting copies";

    // Reinsertion starts at gap plus shift, 3 + 2 = 5, and fills consecutive positions: 3, 4 and 7
    // land on 5, 6 and 7, closing the hole between 4 and 7. The waiting copies must be gone
    // afterwards.
    gap (3).reinsertParkedEntries (parked, 2);
    EXPECT_EQ (entriesOf (id), (std::map<int, int> { { 1, 1 }, { 5, 3 }, { 6, 4 }, { 7, 7 } }));
    EXPECT_EQ (project().getKeyMapping().findActionForTrigger ({ Trigger::QueueShiftTrigger, 7 }), nullptr);

    // A gap whose queue is gone parks nothing.
    auto& orphan = gap (0);
    // The gap is fetched first because gap() needs the queue's panel; parking then has to cope
    // with a queue that no longer exists and return an invalid tree.
    project().deleteQueue (id);
    EXPECT_FALSE (orphan.parkFollowingEntries().isValid());
}
} // namespace
