// The list-style preset browser on an in-memory store: tags, filtering, headers, names that
// collide, stepping, the settle time after a choice and deleting rows.

#include "../gui/MouseTestSupport.h"
#include "../gui/PaintTestSupport.h"
#include "chrome/PresetBox.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using plakoris::test::runMessageLoopUntil;
using VxLib::PresetBox;

namespace
{
// The tags are part of the name, and an empty group means the top level. As an aggregate it can be
// filled in from the front, so { "Bass #warm" } leaves group empty and factory false.
struct StoredPreset
{
    juce::String name, group;
    bool factory = false;
};

/** Keeps presets in a list; the key of a preset is group + "/" + name. */
class MemoryPresetBox : public PresetBox
{
public:
    explicit MemoryPresetBox (std::vector<StoredPreset> initial = {})
        : PresetBox ("Test"), presets (std::move (initial))
    {
    }

    int getNumPresets() override { return (int) presets.size(); }
    // An empty group still yields the slash: preset 1 of sample() has the path "/Bass #warm".
    // Tests that set or compare the active path at the top level have to write that slash.
    juce::String getPresetPath (int i) override { return inRange (i) ? presets[(size_t) i].group + "/" + presets[(size_t) i].name : juce::String(); }
    juce::String getPresetName (int i) override { return inRange (i) ? presets[(size_t) i].name : juce::String(); }
    bool isFactoryPreset (int i) override { return inRange (i) && presets[(size_t) i].factory; }
    bool isIdle() override { return idle; }
    juce::String getActivePresetName() override { return active; }
    void setActivePresetName (const juce::String& name) override { active = name; }
    bool isActivePresetModified() override { return modified; }
    void setActivePresetModified (bool m) override { modified = m; }
    // Just notes the index and leaves the active path alone. When a test sees the active path
    // change after a load, the change came from the base class calling setActivePresetName.
    void loadPreset (int i) override { loads.add (i); }
    void deletePreset (int i) override
    {
        // Erasing with an iterator outside the vector is undefined behaviour, so an index out of
        // range is ignored. After an erase all later presets move down by one, and rows built
        // before it hold stale indices until the next rebuild.
        if (inRange (i))
            presets.erase (presets.begin() + i);
    }
    SaveAnswer savePreset (juce::String& name, const juce::String& group) override
    {
        // An empty answer counts as not saved, and the list stays as it was.
        if (refuseSaves)
            return {};
        presets.push_back ({ name, group });
        return { true, group + "/" + name };
    }
    // Turns down one name in whatever case it is typed, which lets a test tell names the store
    // forbids from names already taken.
    bool isNameAllowed (const juce::String& name) override { return ! name.equalsIgnoreCase ("Reserved"); }
    juce::String getPresetGroup (int i) override { return inRange (i) ? presets[(size_t) i].group : juce::String(); }
    bool hasEditButton() override { return withEditButton; }
    void editButtonPressed (juce::Button*) override { ++editPresses; }

    bool inRange (int i) const { return i >= 0 && i < (int) presets.size(); }

    // Goes through the rows that exist as components, so it reports just what is in view; the box
    // must be tall enough for the whole list. The index is used unchecked, so rebuild after
    // removing presets before calling this.
    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (auto* item : getItems())
            names.add (presets[(size_t) item->getPresetIndex()].name);
        return names;
    }

    void rebuildNow()
    {
        // handleUpdateNowIfNeeded does nothing unless an update is pending. Triggering first
        // guarantees a rebuild, even when the test changed the store directly and the box has
        // heard nothing about it.
        triggerAsyncUpdate();
        handleUpdateNowIfNeeded();
    }

    // Open to the tests, which alter the store and the flags directly. Rows and tags catch up at
    // the next rebuild.
    std::vector<StoredPreset> presets;
    juce::String active;
    bool modified = false, idle = true, withEditButton = true, refuseSaves = false;
    juce::Array<int> loads;
    int editPresses = 0;
};

// The tests address these presets by position, so the order matters: 0 to 3 are at the top level,
// 4 and 5 in "Synths", 6 is the factory preset. "Lead" is the one name without a '#'  among the
// first six, and pad and warm occur more than once, in differing case for warm.
std::vector<StoredPreset> sample()
{
    return { { "Vocal #Warm #pad" }, { "Bass #warm" }, { "Etude C#minor" }, { "Drums #pad #Loud" },
             { "Lead", "Synths" }, { "Pluck #pad", "Synths" }, { "Default", "Factory Presets", true } };
}
} // namespace

TEST (PresetBox, NamesSplitIntoTextAndTags)
{
    struct Case
    {
        juce::String text, name, tags;
        juce::StringArray tagList;
    };

    // The split keeps the case of the tags, while tagsOf gives them in lower case. A '#' inside a
    // word, as in "C#minor", still splits the shown text but yields no tag to filter by. A tag in
    // the middle is cut out with the white space around it left standing, and a lone '#' at the
    // end disappears.
    const Case cases[] = {
        { "Vocal #Warm #pad", "Vocal", "Warm pad", { "warm", "pad" } },
        { "Etude C#minor", "Etude C", "minor", {} },
        { "#solo", "", "solo", { "solo" } },
        { "Two\t#tab  words", "Two\t  words", "tab", { "tab" } },
        { "plain name", "plain name", "", {} },
        { "lonely #", "lonely", "", {} },
    };

    for (const auto& c : cases)
    {
        const auto [name, tags] = PresetBox::splitNameAndTags (c.text);
        EXPECT_EQ (name, c.name) << c.text;
        EXPECT_EQ (tags, c.tags) << c.text;
        EXPECT_EQ (PresetBox::tagsOf (c.text), c.tagList) << c.text;
    }
}

TEST (PresetBox, RowsHeadersAndTagsFollowTheStoreAndTheChosenTags)
{
    MemoryPresetBox box (sample());
    // Items exist for rows in view, so the counts below need a box that shows the full list: nine
    // rows take 288 pixels, well within 600.
    box.setSize (300, 600);
    box.rebuildNow();

    EXPECT_EQ (box.listedNames().size(), 7);
    // Headers where the group changes: "Synths", then "Factory Presets".
    ASSERT_EQ (box.getGroupItems().size(), 2);
    EXPECT_EQ (box.getGroupItems()[0]->name, "Synths");
    EXPECT_EQ (box.getGroupItems()[1]->name, "Factory Presets");
    // Seven presets and two headers make nine rows of 32 pixels.
    EXPECT_EQ (box.getPortContent().getHeight(), 32 * 9);

    juce::StringArray tags;
    for (auto& e : box.getHashTags())
        tags.add (e.tag);
    // Sorted, in lower case and without repeats: pad is on three presets but listed once. "minor"
    // is missing because its '#' stands inside a word.
    EXPECT_EQ (tags, juce::StringArray ({ "loud", "pad", "warm" }));
    EXPECT_TRUE (box.getHashTagTable().isVisible());
    // Eight pixels per character plus 6, so "pad" is 30 wide.
    EXPECT_EQ (box.getHashTagTable().tags[1]->getWidth(), 8 * 3 + 6);

    // Rows lie one every 32 pixels at the list's borders, the factory row without options.
    EXPECT_EQ (box.getItems()[1]->getBounds(), juce::Rectangle<int> (5, 32 + 5, 290, 25));
    EXPECT_FALSE (box.getItems()[6]->optionsButton.isVisible());
    EXPECT_TRUE (box.getItems()[0]->optionsButton.isVisible());

    // A rebuild with as many rows as before (a modified mark, the settle time) lays out
    // the fresh rows all the same.
    box.rebuildNow();
    EXPECT_EQ (box.getItems()[1]->getBounds(), juce::Rectangle<int> (5, 32 + 5, 290, 25));

    // Case does not matter when choosing or matching: "Warm" finds both "#Warm" and "#warm".
    box.toggleTag ("Warm");
    box.rebuildNow();
    EXPECT_EQ (box.listedNames(), juce::StringArray ({ "Vocal #Warm #pad", "Bass #warm" }));
    // Headers stay, whether or not any of their presets pass.
    EXPECT_EQ (box.getGroupItems().size(), 2);

    // Chosen tags add up, and a preset must carry them all. Bass has warm but not pad, so it drops
    // out and Vocal remains.
    box.toggleTag ("pad");
    box.rebuildNow();
    EXPECT_EQ (box.listedNames(), juce::StringArray ({ "Vocal #Warm #pad" }));

    // A tag no listed preset carries is disabled, so it takes no clicks.
    const auto& entries = box.getHashTags();
    EXPECT_FALSE (entries[0].inView); // loud
    EXPECT_FALSE (box.getHashTagTable().tags[0]->isEnabled());
    EXPECT_TRUE (box.getHashTagTable().tags[2]->selected);

    // A chosen tag that disappears from the store is dropped.
    box.presets.erase (box.presets.begin()); // Vocal
    box.presets.erase (box.presets.begin()); // Bass
    box.rebuildNow();
    // Vocal and Bass were the two presets with warm, so that tag goes. The pad filter stays in
    // force and now finds Drums and Pluck.
    EXPECT_EQ (box.getSelectedTags(), juce::StringArray ({ "pad" }));
    EXPECT_EQ (box.listedNames(), juce::StringArray ({ "Drums #pad #Loud", "Pluck #pad" }));
}

TEST (PresetBox, AnEmptyStoreShowsNothingAndStepsNowhere)
{
    MemoryPresetBox box;
    box.setSize (300, 400);
    box.rebuildNow();
    EXPECT_TRUE (box.getItems().isEmpty());
    EXPECT_TRUE (box.getGroupItems().isEmpty());
    EXPECT_FALSE (box.getHashTagTable().isVisible());

    // With no presets there is no index to wrap round to, so neither direction may load anything.
    box.stepPreset (true);
    box.stepPreset (false);
    EXPECT_TRUE (box.loads.isEmpty());
    // addPreset will not store the plain name "Snapshots", but that does not make it an existing
    // preset: this asks about the store, which is empty.
    EXPECT_FALSE (box.presetExists ("Snapshots", {}));
}

TEST (PresetBox, SteppingWrapsAndWaitsWhileBusy)
{
    struct Step
    {
        juce::String activeBefore;
        bool forward, idle;
        int expectedLoad; // -1: nothing
    };

    // With no active preset both directions start at 0. From Bass (1) a step leads to 2 or 0; from
    // the last preset (6) forward wraps to 0, and from 0 back wraps to 6. A busy box does nothing,
    // nor does one whose active path is not in the store, which is a different case from an empty
    // path.
    const Step steps[] = {
        { "", true, true, 0 },
        { "", false, true, 0 },
        { "/Bass #warm", true, true, 2 },
        { "/Bass #warm", false, true, 0 },
        { "Factory Presets/Default", true, true, 0 },
        { "/Vocal #Warm #pad", false, true, 6 },
        { "/Bass #warm", true, false, -1 },
        { "/no longer there", true, true, -1 },
    };

    for (const auto& s : steps)
    {
        // A new box for each step keeps the recorded loads to that step alone. It has no size and
        // no rows yet, so stepping has to work from the store and not from the list on screen.
        MemoryPresetBox box (sample());
        box.active = s.activeBefore;
        box.idle = s.idle;
        // Set beforehand so that the check below can see the step clear it.
        box.modified = true;
        box.stepPreset (s.forward);

        if (s.expectedLoad < 0)
        {
            EXPECT_TRUE (box.loads.isEmpty()) << s.activeBefore;
            EXPECT_EQ (box.active, s.activeBefore);
            continue;
        }

        ASSERT_EQ (box.loads, juce::Array<int> { s.expectedLoad }) << s.activeBefore << " " << s.forward;
        EXPECT_EQ (box.active, box.getPresetPath (s.expectedLoad));
        EXPECT_FALSE (box.modified);
        // A step starts the settle time just as a click on a row does.
        EXPECT_FALSE (box.isSettled());
    }
}

TEST (PresetBox, TheModifiedMarkWaitsForTheSettleTime)
{
    MemoryPresetBox box (sample());
    box.setSize (300, 600);
    box.rebuildNow();

    box.selectPreset (1);
    box.rebuildNow();
    // Fetched after the rebuild, because a rebuild makes fresh rows and pointers to the old ones
    // must not be kept.
    auto* row = box.getItems()[1];
    EXPECT_TRUE (row->isTicked());
    EXPECT_FALSE (box.getItems()[0]->isTicked());

    // A control moved right after the choice: no "*" while unsettled.
    box.modified = true;
    // The row works out its text when asked, so the changed flag needs no rebuild here. The
    // missing "*" is due to the box being unsettled.
    EXPECT_EQ (row->getShownTexts().first, "Bass ");
    EXPECT_TRUE (box.isTimerRunning());

    // The settle time clears the flag; a later edit shows.
    box.timerCallback();
    // The callback was called directly, so the test does not wait for the timer. The flag raised
    // during the settle time is dropped and not shown late.
    EXPECT_TRUE (box.isSettled());
    EXPECT_FALSE (box.modified);
    box.rebuildNow();
    box.modified = true;
    EXPECT_EQ (box.getItems()[1]->getShownTexts(), std::make_pair (juce::String ("Bass* "), juce::String ("warm")));
    // The mark belongs to the active preset's row; the row after it stays plain although the box
    // is modified.
    EXPECT_EQ (box.getItems()[2]->getShownTexts().first, "Etude C ");

    // An index past the end is ignored, so the load of preset 1 remains the only one recorded.
    box.selectPreset (99);
    EXPECT_EQ (box.loads, juce::Array<int> { 1 });
}

TEST (PresetBox, TakenAndReservedNamesAreNumbered)
{
    // One box serves all cases, so each name saved below counts as taken for the later ones.
    MemoryPresetBox box (sample());

    struct Case
    {
        juce::String typed, stored;
    };

    // Names are compared without outer spaces and case, but stored as typed. "  bass #WARM " is
    // therefore taken, and adding " (1)" leaves two spaces before the number, which differs from
    // the stored "Bass #warm (1)", so 1 is still free. The third case finds the plain name and (1)
    // both taken and gets (2). "Lead" is stored in "Synths", so it is free at the top level.
    const Case cases[] = {
        { "Bass #warm", "Bass #warm (1)" },
        { "  bass #WARM ", "  bass #WARM  (1)" },
        { "Bass #warm", "Bass #warm (2)" },
        { "Snapshots", "Snapshots (1)" },
        { "reserved", "reserved (1)" },
        { "Lead", "Lead" }, // only the top level counts
        { "Fresh", "Fresh" },
    };

    for (const auto& c : cases)
    {
        // Raised again for every case, so that each successful save has to clear it.
        box.modified = true;
        const auto answer = box.addPreset (c.typed);
        ASSERT_TRUE (answer.saved);
        EXPECT_EQ (box.presets.back().name, c.stored) << c.typed;
        EXPECT_EQ (box.active, "/" + c.stored);
        EXPECT_FALSE (box.modified);
    }

    // A refused save leaves the active preset and its modified flag alone.
    box.refuseSaves = true;
    box.modified = true;
    EXPECT_FALSE (box.addPreset ("Nope").saved);
    EXPECT_EQ (box.active, "/Fresh");
    EXPECT_TRUE (box.modified);
}

TEST (PresetBox, TheAddButtonSuggestsTheActiveNameAndSavesOnConfirmation)
{
    MemoryPresetBox box (sample());
    box.setSize (300, 600);
    box.active = "/Bass #warm";

    box.buttonClicked (&box.addButton);
    // The editor is used on the next line, so the test must stop here if no dialog opened.
    ASSERT_NE (box.getNameInputBox().editor, nullptr);
    // The suggestion keeps the tags but leaves out the group and its slash.
    EXPECT_EQ (box.getNameInputBox().editor->getText(), "Bass #warm");

    box.getNameInputBox().editor->setText ("Bass #warm", false);
    // Passing the command straight to the handler stands for confirming the dialog. The suggested
    // name is the active preset's own, hence taken, and is saved with a number; the existing
    // preset is not overwritten.
    box.handleCommandMessage (PresetBox::addPresetCommand);
    EXPECT_EQ (box.presets.back().name, "Bass #warm (1)");

    box.handleCommandMessage (PresetBox::cancelCommand);
    // The one extra preset is from the confirmed save; cancelling adds nothing.
    EXPECT_EQ (box.presets.size(), sample().size() + 1);

    box.active = "";
    box.buttonClicked (&box.addButton);
    EXPECT_EQ (box.getNameInputBox().editor->getText(), "new Preset");
    // This second dialog was never answered, so it is closed before the box goes out of scope.
    box.getNameInputBox().dialogContainer.dialog.reset();
}

TEST (PresetBox, LayoutFollowsTheEditButtonAndTheList)
{
    MemoryPresetBox box (sample());
    // The list starts at 58, which leaves 142 pixels for rows that need 288, so this size forces a
    // scroll bar.
    box.setSize (300, 200);
    box.rebuildNow();

    EXPECT_EQ (box.addButton.getBounds(), juce::Rectangle<int> (0, 0, 250, 25));
    EXPECT_EQ (box.editButton.getBounds(), juce::Rectangle<int> (250, 0, 50, 25));
    EXPECT_TRUE (box.editButton.isVisible());
    EXPECT_EQ (box.addButton.getButtonText(), "Add Test Preset");

    // Tag table: its last tag's bottom (3 + 25) plus 5, placed 2 lower and 2 shorter; then
    // the list below it.
    const auto& table = box.getHashTagTable();
    EXPECT_EQ (table.getY(), 25 + 2);
    // The table spans 27 to 58 and so ends exactly where the list begins.
    EXPECT_EQ (table.getHeight(), 28 + 5 - 2);
    EXPECT_EQ (box.getViewport().getY(), 25 + 33);
    // Nine rows do not fit: room for the scroll bar.
    EXPECT_EQ (box.getPortContent().getWidth(), 280);

    box.withEditButton = false;
    // The size has not changed, so the layout must be asked for again to pick up the missing edit
    // button.
    box.resized();
    EXPECT_EQ (box.addButton.getBounds(), juce::Rectangle<int> (0, 0, 300, 25));
    EXPECT_FALSE (box.editButton.isVisible());

    box.buttonClicked (&box.editButton);
    EXPECT_EQ (box.editPresses, 1);
}

TEST (PresetBox, ClicksOnRowsAndTagsAndTheDeleteEntry)
{
    MemoryPresetBox box (sample());
    box.setSize (300, 600);
    box.rebuildNow();

    auto* row = box.getItems()[3];
    // A press is enough to choose: it loads the preset and makes its path the active one, with no
    // release needed.
    row->mouseDown (plakoris::test::mouseEvent (*row, { 50.0f, 10.0f }));
    EXPECT_EQ (box.loads, juce::Array<int> { 3 });
    EXPECT_EQ (box.active, "/Drums #pad #Loud");

    auto* tag = box.getHashTagTable().tags[0];
    tag->mouseDown (plakoris::test::mouseEvent (*tag, { 3.0f, 3.0f }));
    EXPECT_EQ (box.getSelectedTags(), juce::StringArray ({ "loud" }));
    // Nothing is triggered here, unlike in rebuildNow, so this also shows that the click on the
    // tag itself requested the rebuild.
    box.handleUpdateNowIfNeeded();
    EXPECT_EQ (box.listedNames(), juce::StringArray ({ "Drums #pad #Loud" }));

    // With the filter on, row 0 holds preset 3. Deleting has to go by the preset index the row
    // carries, not by its place in the list.
    box.getItems()[0]->deleteFromMenu();
    box.handleUpdateNowIfNeeded();
    // The only preset with the chosen tag went, and the tag with it: everything lists again.
    EXPECT_EQ (box.presets.size(), sample().size() - 1);
    EXPECT_TRUE (box.getSelectedTags().isEmpty());
    EXPECT_EQ (box.getItems().size(), (int) sample().size() - 1);
}

TEST (PresetBox, RowsPaintTheTickTheNameAndFadedTags)
{
    MemoryPresetBox box ({ { "Vocal #Warm #pad" }, { "Plain" } });
    box.textColour = VxLib::SkinColourReference ("FlatDesign__Text");
    box.setSize (300, 120);
    box.active = "/Vocal #Warm #pad";
    box.rebuildNow();

    const auto image = plakoris::test::paintComponent ("chrome_preset_box", box);
    auto* row = box.getItems()[0];
    // The row's bounds are relative to the scrolled content, so the viewport's offset is added to
    // get box coordinates. This holds while the list is not scrolled.
    const auto rowInBox = row->getBoundsInParent().translated (0, box.getViewport().getY());
    const juce::Colour text = box.textColour;

    // Colours are compared with alpha set to full, so faded text still matches the text colour.
    // The alpha itself is checked separately: 0xc0 asks for nearly solid pixels, 0x10 also admits
    // faded ones.
    const auto textPixels = [&] (juce::Rectangle<int> r, juce::uint8 minAlpha)
    {
        return plakoris::test::countPixels (image, r, [&] (juce::Colour c)
                                            { return c.getAlpha() >= minAlpha && plakoris::test::coloursClose (c.withAlpha ((juce::uint8) 255), text, 60); });
    };

    // Name drawn right of the tick box, the tags after it.
    EXPECT_GT (textPixels ({ rowInBox.getX() + 25, rowInBox.getY(), 60, 25 }, 0xc0), 20);
    EXPECT_GT (textPixels ({ rowInBox.getX() + 80, rowInBox.getY(), 90, 25 }, 0x10), 20);
}

TEST (PresetBox, ALargeStoreMakesOnlyTheRowsInView)
{
    // 20,000 presets: half at the top level, half in "Bank" under the one header of the list.
    constexpr int numPresets = 20000, bankStart = 10000;
    std::vector<StoredPreset> presets;

    // Tags run from t0 to t6 by index modulo 7, so each marks about a seventh of the store.
    for (int i = 0; i < numPresets; ++i)
        presets.push_back ({ "Preset " + juce::String (i) + " #t" + juce::String (i % 7), i < bankStart ? juce::String() : juce::String ("Bank") });

    MemoryPresetBox box (std::move (presets));
    box.textColour = VxLib::SkinColourReference ("FlatDesign__Text");
    box.setSize (300, 400);
    box.rebuildNow();

    auto& view = box.getViewport();
    auto& content = box.getPortContent();
    ASSERT_EQ (content.getHeight(), 32 * (numPresets + 1)) << "the list is as tall as all its rows";
    ASSERT_EQ (content.getWidth(), 280);

    // The "Bank" header takes row 10000 and pushes the presets after it down by one: row 9999 is
    // preset 9999, row 10001 is preset 10000.
    const auto presetOfRow = [] (int row) { return row < bankStart ? row : row - 1; }; // row 10000: "Bank"

    // The rows whose 25 pixels (5 + 32 r .. 30 + 32 r) reach into the view, and nothing else.
    const auto expectRowsInView = [&]
    {
        const int top = view.getViewPositionY(), bottom = top + view.getViewHeight();
        std::vector<int> expected;

        // The upper limit is included because the header makes one row more than there are
        // presets. The comparisons are strict, so a row that merely touches an edge of the view
        // does not count.
        for (int r = 0; r <= numPresets; ++r)
            if (5 + 32 * r < bottom && 30 + 32 * r > top)
                expected.push_back (r);

        ASSERT_FALSE (expected.empty());
        // The extra two allow for rows cut off at the top and bottom edges.
        EXPECT_LE (expected.size(), (size_t) (view.getViewHeight() / 32 + 2));
        EXPECT_EQ (content.getNumChildComponents(), (int) expected.size()) << "rows are components only in view";
        EXPECT_EQ (box.getItems().size() + box.getGroupItems().size(), (int) expected.size());

        for (auto* child : content.getChildren())
        {
            // Undoes y = 5 + 32 r, so y = 69 gives row 2. The division would hide a slightly
            // misplaced row, which the exact bounds check below catches.
            const int row = (child->getY() - 5) / 32;
            EXPECT_TRUE (std::find (expected.begin(), expected.end(), row) != expected.end()) << row;
            EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (5, 5 + 32 * row, 270, 25)) << row;

            if (auto* item = dynamic_cast<PresetBox::Item*> (child))
                EXPECT_EQ (item->getPresetIndex(), presetOfRow (row)) << row;
            else
                EXPECT_EQ (row, bankStart) << "the only header";
        }
    };

    expectRowsInView();
    EXPECT_EQ (box.getItems().getFirst()->getPresetIndex(), 0);

    // Far down, with the header in view: the rows that left go once the message loop turns.
    juce::Component::SafePointer<juce::Component> leftRow (box.getItems().getFirst());
    // Puts the top five rows above the header, at 319840, so the header at 320005 is in view. No
    // rebuild follows: scrolling by itself must exchange the rows.
    view.setViewPosition (0, 32 * (bankStart - 5));
    expectRowsInView();
    ASSERT_EQ (box.getGroupItems().size(), 1);
    EXPECT_EQ (box.getGroupItems()[0]->name, "Bank");
    // The old row is taken out of the content at once but deleted later, so it can still be asked
    // for its parent here.
    EXPECT_EQ (leftRow->getParentComponent(), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return leftRow == nullptr; }));

    // A row that came into view is painted and takes clicks for its own preset.
    PresetBox::Item* bankRow = nullptr;
    // Found by preset index, as its position among the items depends on the height of the view.
    // The pointer stays good until the next scroll or rebuild.
    for (auto* item : box.getItems())
        if (item->getPresetIndex() == bankStart + 2)
            bankRow = item;
    ASSERT_NE (bankRow, nullptr);

    const auto image = plakoris::test::paintComponent ("chrome_preset_box_far_down", box);
    const juce::Colour text = box.textColour;
    // The list is scrolled far down here, so getLocalArea is used to convert through all parents,
    // scroll offset included.
    const auto rowInBox = box.getLocalArea (bankRow, bankRow->getLocalBounds());
    EXPECT_GT (plakoris::test::countPixels (image, { rowInBox.getX() + 25, rowInBox.getY(), 80, 25 }, [&] (juce::Colour c)
                                            { return c.getAlpha() >= 0xc0 && plakoris::test::coloursClose (c.withAlpha ((juce::uint8) 255), text, 60); }),
               20);

    bankRow->mouseDown (plakoris::test::mouseEvent (*bankRow, { 50.0f, 10.0f }));
    EXPECT_EQ (box.loads, juce::Array<int> { bankStart + 2 });

    // The end of the list, then a rebuild (a chosen tag) that lists a seventh of it.
    view.setViewPosition (0, content.getHeight());
    // The position asked for is past the end and the viewport limits it. The check reads the real
    // position back, so it works with the limited value.
    expectRowsInView();
    EXPECT_EQ (box.getItems().getLast()->getPresetIndex(), numPresets - 1);

    box.toggleTag ("t3");
    box.rebuildNow();
    // 20000 / 7 gives 2857 presets with t3 (3, 10, up to 19995), plus the header, which stays
    // under a filter.
    EXPECT_EQ (content.getHeight(), 32 * (numPresets / 7 + 1));
    EXPECT_LE (content.getNumChildComponents(), view.getViewHeight() / 32 + 2);

    for (auto* item : box.getItems())
        EXPECT_TRUE (box.getPresetName (item->getPresetIndex()).endsWith ("#t3"));
}
