// The item property editor's tabs, rows and combo boxes, headless with the real project
// and pool.

#include "ItemEditorTestSupport.h"

#include "gui/ComponentContainer.h"

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
// The tests make their own editors, some of them several in a row with different sizes, so the
// fixture holds just the file and the helpers. Items can be mapped before an editor exists,
// because the mapping belongs to the project.
struct ItemEditorLayout : public ItemEditorTest
{
    // Maps a default item of the given action type. A "Play sample" item is replaced by one that
    // refers to the fixture's file, so that the file name and the waveform have something to show.
    void mapType (const Trigger& trigger, int actionType)
    {
        PlayPlanAction action (actionType);

        if (actionType == PlayPlanAction::PlaySampleAction)
            action = sampleItem (fileId);

        map (trigger, action, juce::Colours::red);
    }

    // Waits until the editor itself reports the tab, since it follows the tab bar through the
    // message loop.
    void showTab (int index)
    {
        itemEditor->getTabs().setCurrentTabIndex (index);
        runMessageLoopUntil ([this, index] { return itemEditor->getCurrentTab() == index; });
    }

    int fileId = addConstantFile ("item.wav", 44100);
};

// Returns the ids in the order of the list, so comparing the result checks the order of the
// entries along with their values.
juce::Array<int> itemIdsOf (const juce::ComboBox& box)
{
    juce::Array<int> ids;

    for (int i = 0; i < box.getNumItems(); ++i)
        ids.add (box.getItemId (i));

    return ids;
}
} // namespace

// Runs each selection at two editor sizes and compares the categories, the tab bar and the hint
// flag with the table. The size must make no difference to which tabs there are.
TEST_F (ItemEditorLayout, TabsFollowTheActionTypeOfTheOneSelectedItem)
{
    using Q = QCellEditor;

    struct Case
    {
        const char* what;
        std::vector<int> types; // one selected item per type; -1 a trigger without entry
        // Expected categories in tab order. The order counts, because the last check uses the
        // current tab as an index into this list.
        juce::Array<int> tabs;
        // Expected to be true with nothing or one item selected, even where tabs are present, and
        // false with two.
        bool hint;
    };

    // The last case selects two items that would each have six tabs on their own, which shows that
    // the number of selected items decides before their type does.
    const Case cases[] = {
        { "nothing selected", {}, {}, true },
        { "Play sample", { PlayPlanAction::PlaySampleAction }, { Q::playback, Q::waveform, Q::routing, Q::clickTrack, Q::appearance, Q::midi }, true },
        { "Stop all now", { PlayPlanAction::StopAllNowAction }, {}, true },
        { "Stop all fade-out", { PlayPlanAction::StopAllFadeOutAction }, { Q::fadeOutOnly, Q::midi }, true },
        { "Audio In Trough", { PlayPlanAction::AudioInAction }, { Q::audioInput, Q::appearance, Q::midi }, true },
        { "Metronome", { PlayPlanAction::MetronomeAction }, { Q::clickTrack, Q::midi }, true },
        { "Trigger Queue", { PlayPlanAction::TriggerQueueAction }, { Q::triggerQueue, Q::appearance, Q::midi }, true },
        { "Undefined", { PlayPlanAction::UndefinedAction }, {}, true },
        { "a trigger without entry", { -1 }, {}, true },
        { "two items", { PlayPlanAction::PlaySampleAction, PlayPlanAction::PlaySampleAction }, {}, false },
    };

    for (int size : { 400, 800 })
    {
        makeItemEditor (size, size);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (size));
            // Drops the triggers of the previous case; they would turn a single selection into a
            // multiple one.
            services->selection.clear();

            for (size_t i = 0; i < c.types.size(); ++i)
            {
                // The first item of a case goes to key 10, the second to key 11, so every case
                // uses the same keys again.
                const auto trigger = Trigger::forKey (10 + (int) i);
                // Key 10 still carries the item of the previous case. Without the removal the -1
                // case would find that old entry and show its tabs.
                project().getKeyMapping().removeActionOfTrigger (trigger);

                // With -1 nothing is mapped, yet the trigger is selected below all the same: a
                // selected trigger without an entry has to give an empty editor.
                if (c.types[i] >= 0)
                    mapType (trigger, c.types[i]);

                services->selection.add (trigger.getTriggerId());
            }

            // Called directly, so the checks can follow at once without waiting for a selection
            // message.
            itemEditor->updateLayoutForAction (false);

            // The editor's own list and the tab bar are checked separately, as the bar could keep
            // old tabs although the list is right.
            EXPECT_EQ (itemEditor->getVisibleCategories(), c.tabs);
            EXPECT_EQ (itemEditor->getTabs().getNumTabs(), c.tabs.size());
            EXPECT_EQ (itemEditor->getTabs().isVisible(), ! c.tabs.isEmpty());
            EXPECT_EQ (itemEditor->hintShown, c.hint);

            // Skipped for an empty list, where no tab exists that a category could belong to.
            if (! c.tabs.isEmpty())
                EXPECT_EQ (itemEditor->getShownCategoryId(), c.tabs[itemEditor->getCurrentTab()]);
        }
    }
}

// Walks one editor through items of different types without rebuilding it, so the open tab carries
// over from one selection to the next.
TEST_F (ItemEditorLayout, AnotherItemOfTheSameTypeKeepsTheOpenTabAndFewerTabsOpenTheFirst)
{
    makeItemEditor();
    mapType (Trigger::forKey (1), PlayPlanAction::PlaySampleAction);
    mapType (Trigger::forKey (2), PlayPlanAction::PlaySampleAction);
    mapType (Trigger::forKey (3), PlayPlanAction::MetronomeAction);

    selectAndShow (Trigger::forKey (1));
    // Index 3 is the click track in the list of a "Play sample" item.
    showTab (3);
    EXPECT_EQ (itemEditor->getShownCategoryId(), QCellEditor::clickTrack);

    // The type is the same, so the tab list is too and index 3 stays open. The tempo label shows
    // that the controls of that tab are visible as well, not just the index kept.
    selectAndShow (Trigger::forKey (2));
    EXPECT_EQ (itemEditor->getCurrentTab(), 3);
    EXPECT_TRUE (itemEditor->bpmLabel->isVisible());

    // A metronome item has two tabs, click track and MIDI, so index 3 no longer exists and the
    // editor goes to the first. That one happens to be the click track again, so the category
    // alone would not show that the index was reset.
    selectAndShow (Trigger::forKey (3));
    EXPECT_EQ (itemEditor->getCurrentTab(), 0);
    EXPECT_EQ (itemEditor->getShownCategoryId(), QCellEditor::clickTrack);

    // A "Stop all fade-out" item shows the Fade-out fader alone.
    mapType (Trigger::forKey (4), PlayPlanAction::StopAllFadeOutAction);
    selectAndShow (Trigger::forKey (4));
    // Counts the visible rows among all items of the editor, including those without a component,
    // which are left out. Together with the last check, a count of 1 proves that no other row
    // stayed visible from the tab before.
    int visibleRows = 0;

    for (auto* item : itemEditor->getItems())
        visibleRows += item->component != nullptr && item->component->isVisible() ? 1 : 0;

    EXPECT_EQ (visibleRows, 1);
    EXPECT_TRUE (itemEditor->fadeOutFader->isVisible());
}

// Recomputes the layout by hand for four sizes that reach its different branches: full width,
// capped width, a scroll bar, and a narrow view.
TEST_F (ItemEditorLayout, PlaybackRowsStackWithCaptionColumnsAndSameRowCombos)
{
    mapType (Trigger::forKey (1), PlayPlanAction::PlaySampleAction);

    struct Case
    {
        int width, height;
    };

    // 800 x 800 gives controls of 800 - 110 = 690 pixels. 1000 x 900 would give 890 and is capped
    // at 700. 600 x 500 leaves 470 pixels of height for 650 pixels of rows, so a scroll bar takes
    // part of the width. 450 x 700 has 670 pixels of height, needs no scroll bar and gives 340.
    for (const auto c : { Case { 800, 800 }, Case { 1000, 900 }, Case { 600, 500 }, Case { 450, 700 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        auto& e = makeItemEditor (c.width, c.height);
        selectAndShow (Trigger::forKey (1));
        // The numbers below hold for the playback tab alone, so going on with another tab would
        // just produce a row of misleading failures.
        ASSERT_EQ (e.getShownCategoryId(), QCellEditor::playback);

        // The rows end 650 pixels below the top of the view; a scroll bar narrows them when
        // they do not fit.
        EXPECT_EQ (e.getContent().getContentHeight(), 650);
        // 30 pixels of the height belong to the tab bar.
        const bool scrolls = 650 > c.height - 30;
        const int available = c.width - (scrolls ? e.getViewport().getScrollBarThickness() : 0);
        // The caption column takes the first 105 pixels and 5 stay free at the right edge.
        const int captioned = juce::jmin (700, available - 105 - 5);

        // Each row starts 10 pixels below the end of the one before: 10 + 20 + 10 = 40 for the
        // play mode, 40 + 30 + 10 = 80 for the groups, 80 + 30 + 10 = 120 for the first fader.
        EXPECT_EQ (e.fileNameLabel->getBounds(), juce::Rectangle<int> (105, 10, captioned, 20));
        EXPECT_EQ (e.playModeCombo->getBounds(), juce::Rectangle<int> (105, 40, captioned, 30));
        EXPECT_EQ (e.muteGroupCombo->getBounds(), juce::Rectangle<int> (105, 80, 100, 30));
        // The label and the second combo box share the row of the first, each 100 wide with a gap
        // of 10: 105 + 100 + 10 = 215 and 215 + 100 + 10 = 325. In a view too narrow for that they
        // would shrink to keep the right margin.
        EXPECT_EQ (e.groupLabel->getBounds(), juce::Rectangle<int> (215, 80, juce::jmin (100, available - 215 - 5), 30));
        EXPECT_EQ (e.triggerGroupCombo->getBounds(), juce::Rectangle<int> (325, 80, juce::jmin (100, available - 325 - 5), 30));
        EXPECT_EQ (e.volumeFader->getBounds(), juce::Rectangle<int> (105, 120, captioned, 45));

        int y = 120;

        // The list is in the order on screen, top to bottom. Each fader is 45 high with a gap of
        // 10, which makes the step of 55.
        for (auto* fader : { e.volumeFader.get(), e.panFader.get(), e.preDelayFader.get(), e.pitchFader.get(),
                             e.lowCutFader.get(), e.highCutFader.get(), e.fadeInFader.get(), e.fadeOutFader.get(),
                             e.loopCrossFadeFader.get() })
        {
            EXPECT_EQ (fader->getY(), y);
            y += 55;
        }

        // After nine faders y is 120 + 9 * 55 = 615. The toggle ends at 645, and 5 more pixels
        // give the content height of 650 checked above, so a new row has to change both numbers.
        EXPECT_EQ (e.constantPowerToggle->getBounds(), juce::Rectangle<int> (105, y, juce::jmin (300, available - 110), 30));
    }
}

// Follows one waveform tab through three states in each editor: before any file has been shown,
// with a file, and with a missing file again. The order matters, because the title band comes with
// the first file and then stays.
TEST_F (ItemEditorLayout, WaveformRowShrinksToTheViewAndTitlesOnlyAnItemWithAFile)
{
    mapType (Trigger::forKey (1), PlayPlanAction::PlaySampleAction);
    map (Trigger::forKey (2), sampleItem (12345), juce::Colours::red); // no such file

    struct Case
    {
        int height, containerHeight;
    };

    // The container gets the editor's height less 45: 30 for the tab bar, 10 above and 5 below.
    // 400 gives 355 and 500 gives 455, while 900 would give 855 and is held at 600.
    for (const auto c : { Case { 400, 355 }, Case { 500, 455 }, Case { 900, 600 } })
    {
        SCOPED_TRACE (c.height);
        auto& e = makeItemEditor (700, c.height);
        // The item without a file has to be the first one this new editor shows; after the other
        // item the title band would already be there.
        selectAndShow (Trigger::forKey (2));
        showTab (1);
        ASSERT_EQ (e.getShownCategoryId(), QCellEditor::waveform);

        // The width is 700 less 5 pixels on either side.
        EXPECT_EQ (e.waveformContainer->getBounds(), juce::Rectangle<int> (5, 10, 690, c.containerHeight));
        // For the editor of height 400 this is 355 - 12 = 343.
        EXPECT_EQ (e.waveformView->getHeight(), c.containerHeight - 4 - 8) << "no title before a file shows";
        EXPECT_EQ (e.waveformContainer->title, "");

        // Both items are of the same type, so the waveform tab stays open and no tab has to be
        // chosen again.
        selectAndShow (Trigger::forKey (1));
        const auto path = folder.getChildFile ("item.wav").getFullPathName();
        EXPECT_EQ (e.waveformContainer->title, path);
        // The title band takes 20 pixels from the view: 343 becomes 323 at an editor height of
        // 400.
        EXPECT_EQ (e.waveformView->getHeight(), c.containerHeight - 4 - 8 - 20);
        EXPECT_EQ (e.waveformView->getNumViews(), 3);

        // The file name label is on the playback tab, which was not open when the item changed, so
        // the tabs are gone through before its text is read.
        for (int tab = 0; tab < e.getTabs().getNumTabs(); ++tab)
            showTab (tab);

        EXPECT_EQ (e.fileNameLabel->getText(), path);

        // An item whose file is missing shows neither a title nor a path; the title band
        // stays, so the waveform keeps its place.
        selectAndShow (Trigger::forKey (2));

        // Gives the label on the playback tab its turn to be refreshed; until then it could still
        // show the path of the item before.
        for (int tab = 0; tab < e.getTabs().getNumTabs(); ++tab)
            showTab (tab);

        EXPECT_EQ (e.waveformContainer->title, "");
        EXPECT_EQ (e.fileNameLabel->getText(), "");
        // The loop ended on the last tab, so the waveform tab has to be opened again before its
        // height means anything.
        showTab (1);
        EXPECT_EQ (e.waveformView->getHeight(), c.containerHeight - 4 - 8 - 20);
    }
}

TEST_F (ItemEditorLayout, UpdateLayoutWithDiscardEmptiesTheWaveformViewAndTheRefreshRebuildsIt)
{
    mapType (Trigger::forKey (1), PlayPlanAction::PlaySampleAction);
    auto& e = makeItemEditor (700, 500);
    selectAndShow (Trigger::forKey (1));
    showTab (1);
    // There must be something to discard, or the checks after the refresh would prove nothing.
    ASSERT_NE (e.waveformView->getView (0), nullptr);

    // A mark on the old stack tells it from a new one: a new view may get the old one's address.
    const juce::Identifier builtBefore ("builtBeforeTheRefresh");
    // Component properties live and die with their component, so the mark can't pass to a view
    // that is built later.
    for (int i = 0; i < e.waveformView->getNumViews(); ++i)
        e.waveformView->getView (i)->getProperties().set (builtBefore, true);

    // With true the old views are thrown away and new ones are built within this same call; no
    // message loop runs before the count is checked.
    e.updateLayoutForAction (true);
    ASSERT_EQ (e.waveformView->getNumViews(), 3);
    for (int i = 0; i < e.waveformView->getNumViews(); ++i)
        EXPECT_FALSE (e.waveformView->getView (i)->getProperties().contains (builtBefore)) << i << ": a new stack, built by the refresh";
}

// Edits and refreshes of a combo box go by item id and not by position, so this fixes which id
// stands for which value.
TEST_F (ItemEditorLayout, ComboBoxesCarryTheirValuesAsIds)
{
    auto& e = makeItemEditor();

    // The ids are the play mode values themselves in a display order that is not ascending, so a
    // position must not be taken for a mode: the second entry has id 5.
    EXPECT_EQ (itemIdsOf (*e.playModeCombo), juce::Array<int> ({ 1, 5, 2, 4, 3 }));
    EXPECT_EQ (e.playModeCombo->getItemText (1), "play once, stop when key is pressed again");
    EXPECT_EQ (itemIdsOf (*e.queueBehaviourCombo), juce::Array<int> ({ 1, 2 }));

    // JUCE uses id 0 for "nothing selected", so the ids are one above the group number: "none" has
    // id 1, group 1 has id 2 and group 14 has id 15.
    for (auto* groups : { e.muteGroupCombo.get(), e.triggerGroupCombo.get() })
    {
        ASSERT_EQ (groups->getNumItems(), 15);
        EXPECT_EQ (groups->getItemText (0), "none");
        EXPECT_EQ (groups->getItemId (0), 1);

        for (int g = 1; g <= 14; ++g)
        {
            EXPECT_EQ (groups->getItemId (g), g + 1);
            EXPECT_EQ (groups->getItemText (g), juce::String (g));
        }
    }

    // The channels use their own numbers as ids, and -1 stands for all of them.
    juce::Array<int> channels { -1 };

    for (int ch = 1; ch <= 16; ++ch)
        channels.add (ch);

    EXPECT_EQ (itemIdsOf (*e.midiChannelCombo), channels);
    EXPECT_EQ (e.midiChannelCombo->getItemText (0), "all");
    EXPECT_EQ (itemIdsOf (*e.signatureCombo), juce::Array<int> ({ 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ (itemIdsOf (*e.beatCombo), juce::Array<int> ({ 1, 2, 3, 4, 5, 6, 7, 8 }));
    // The project of this test has no queues yet, and the list is filled from the project.
    EXPECT_EQ (e.triggerQueueCombo->getNumItems(), 0);
}

// Gives the first item values that differ from the defaults where it can, so that a control which
// was never refreshed is noticed, then moves to items of other types and back.
TEST_F (ItemEditorLayout, RefreshShowsTheItemInEveryControl)
{
    const int queueA = project().createQueue ("A");
    const int queueB = project().createQueue ("B");

    auto item = sampleItem (fileId, PlayPlanAction::LoopToggle);
    // Group 0 has to be shown as "none" as well, although choosing "none" in the editor stores -1.
    item.muteGroup = 0;
    item.triggerGroup = 3;
    item.metronome.bpm = 95.5;
    item.metronome.bar = 3;
    item.metronome.beat = 8;
    item.midiNote.channelNumber = 16;
    item.midiNote.noteNumber = 60;
    item.textDesc = "intro";
    item.lowPassFrequency = 0.5;
    // Input index 9 is the tenth, so the matrix needs ten columns although the other connections
    // use just the first two inputs.
    item.routing.setGain (9, 1, 1.0f); // ten inputs
    map (Trigger::forKey (1), item, juce::Colour (0xff123456));

    auto queueItem = PlayPlanAction (PlayPlanAction::TriggerQueueAction);
    queueItem.triggerQueueID = queueB;
    map (Trigger::forKey (2), queueItem, juce::Colours::orange);
    // An id that neither of the two queues has, for an item whose queue is gone.
    queueItem.triggerQueueID = queueB + 100;
    map (Trigger::forKey (3), queueItem, juce::Colours::orange);

    auto audioIn = PlayPlanAction (PlayPlanAction::AudioInAction);
    audioIn.playMode = PlayPlanAction::PlayOnceWhileHeld;
    map (Trigger::forKey (4), audioIn, juce::Colours::lime);

    auto& e = makeItemEditor (800, 800);
    selectAndShow (Trigger::forKey (1));

    // Each control is refreshed when its tab shows.
    for (int tab = 0; tab < e.getTabs().getNumTabs(); ++tab)
        showTab (tab);

    EXPECT_EQ (e.playModeCombo->getSelectedId(), PlayPlanAction::LoopToggle);
    EXPECT_EQ (e.muteGroupCombo->getText(), "none");
    EXPECT_EQ (e.triggerGroupCombo->getText(), "3");
    // The label shows eight decimals, so the text has to be compared in that form and not as
    // "95.5".
    EXPECT_EQ (e.bpmLabel->getText(), "95.50000000");
    EXPECT_EQ (e.signatureCombo->getSelectedId(), 3);
    EXPECT_EQ (e.beatCombo->getSelectedId(), 8);
    EXPECT_EQ (e.midiChannelCombo->getText(), "16");
    EXPECT_EQ (e.midiNoteChooser->getChosenNote(), 60);
    EXPECT_EQ (e.descriptionLabel->getText(), "intro");
    EXPECT_EQ (e.colourSwatch->getLabel().findColour (juce::Label::backgroundColourId), juce::Colour (0xff123456));
    EXPECT_EQ (e.fileNameLabel->getText(), folder.getChildFile ("item.wav").getFullPathName());
    EXPECT_EQ (e.queueBehaviourCombo->getSelectedId(), 1);
    // The expected value passes through float, as a stored single-precision number would; 0.5 is
    // exact in both types.
    EXPECT_EQ (e.highCutFader->getValue().value, (double) 0.5f);
    EXPECT_EQ (e.clickTrebleFader->getPosition(), 1.0) << "the default 1 is the off state at the right end";

    // A matrix of ten inputs widens the matrix editor; a smaller one brings it back.
    EXPECT_EQ (e.matrixEditor->getNumColumns(), 10);
    // The connection from the tenth input has no pin in the bay and so draws no wire; the two
    // remaining ones do.
    EXPECT_EQ (e.routingPatchBay->getConnections().size(), 2u) << "the bay shows what its pins reach";

    selectAndShow (Trigger::forKey (2));
    // The list was empty when the editor was made for the first item's type; it must hold both
    // queues by the time this item shows.
    EXPECT_EQ (e.triggerQueueCombo->getNumItems(), 2);
    // Entry ids are the queue id plus 1000, which keeps them clear of the 0 that JUCE reserves for
    // "nothing selected". The edit of this combo box has to take the same offset off again.
    EXPECT_EQ (e.triggerQueueCombo->getItemId (0), queueA + 1000);
    EXPECT_EQ (e.triggerQueueCombo->getItemText (1), "B");
    EXPECT_EQ (e.triggerQueueCombo->getSelectedId(), queueB + 1000);
    EXPECT_EQ (e.triggerQueueCombo->getText(), "B");

    selectAndShow (Trigger::forKey (3));
    // No entry matches, so the box must drop the selection it still had from the item before.
    EXPECT_EQ (e.triggerQueueCombo->getSelectedId(), 0) << "a queue that no longer exists";

    selectAndShow (Trigger::forKey (4));
    ASSERT_EQ (e.getShownCategoryId(), QCellEditor::audioInput);

    // An audio input has no file to loop, so just the two play-once modes may be chosen. The loop
    // over the whole list also checks that the others are disabled, and not merely that these two
    // are enabled.
    for (int mode : PlayPlanAction::playModeListOrder)
        EXPECT_EQ (e.playModeCombo->isItemEnabled (mode),
                   mode == PlayPlanAction::PlayOnceToggle || mode == PlayPlanAction::PlayOnceWhileHeld);

    // Back to the item with ten inputs, so that the matrix is wide again before it is asked to
    // shrink.
    selectAndShow (Trigger::forKey (1));
    showTab (2);
    EXPECT_EQ (e.matrixEditor->getNumColumns(), 10);
    // Replaces the item under the trigger that is still selected. The selection does not change,
    // so the layout update is called by hand.
    map (Trigger::forKey (1), sampleItem (fileId), juce::Colours::red);
    e.updateLayoutForAction (false);
    // The matrix has to shrink as well as grow; columns left from the item before would offer
    // inputs this one doesn't have.
    EXPECT_EQ (e.matrixEditor->getNumColumns(), 2);
    EXPECT_EQ (e.matrixEditor->getNumRows(), 2);
}

TEST_F (ItemEditorLayout, PaintsTheHintTheTabsAndTheCaptions)
{
    mapType (Trigger::forKey (1), PlayPlanAction::PlaySampleAction);
    mapType (Trigger::forKey (2), PlayPlanAction::PlaySampleAction);
    auto& e = makeItemEditor (800, 800);
    const auto background = e.getBackgroundColour();
    // A band across the middle of the 800 pixel high editor, where the hint is expected.
    const auto hintArea = juce::Rectangle<int> (0, 300, 800, 200);

    select ({});
    e.updateLayoutForAction (false);
    auto image = paintComponent (e);
    keepSnapshot (image, "item-editor-hint");
    // The pixel near the corner supplies the background colour, so the check does not depend on
    // the skin. The limit of 100 pixels asks for real text and not a stray line.
    EXPECT_GT (countPixelsOtherThan (image, hintArea, image.getPixelAt (5, 5)), 100) << "the hint";

    select ({ Trigger::forKey (1), Trigger::forKey (2) });
    e.updateLayoutForAction (false);
    image = paintComponent (e);
    // The same band must be quite empty now, which also shows that the hint of the earlier
    // selection was painted over.
    EXPECT_EQ (countPixelsOtherThan (image, hintArea, image.getPixelAt (5, 5)), 0) << "nothing with two items";

    selectAndShow (Trigger::forKey (1));

    // Keeps a picture of every tab for viewing; nothing is asserted about them here.
    for (int tab = 0; tab < e.getTabs().getNumTabs(); ++tab)
    {
        showTab (tab);
        image = paintComponent (e);
        keepSnapshot (image, "item-editor-tab-" + juce::String (tab));
    }

    // The loop left the last tab open, while the captions checked below belong to the playback
    // tab.
    showTab (0);
    image = paintComponent (e);

    // The captions sit in the caption column left of their controls; the view starts below
    // the 30-pixel tab bar.
    for (auto* fader : { e.volumeFader.get(), e.panFader.get(), e.loopCrossFadeFader.get() })
        EXPECT_GT (countPixelsOtherThan (image, { 3, 30 + fader->getY(), 97, fader->getHeight() }, background), 20);

    // The strip from x = 3 to 100 ends before the controls begin at 105, so the toggle itself
    // can't add pixels. Its row is at 615 in the view and therefore at 645 in the image.
    EXPECT_EQ (countPixelsOtherThan (image, { 3, 30 + e.constantPowerToggle->getY(), 97, 30 }, background), 0)
        << "a caption of one blank draws nothing";
}

// Checks that the bays keep the size of the output layout while the matrix widens with the item,
// and that the wires follow each new routing.
TEST_F (ItemEditorLayout, WithEightOutputsTheBaysAndTheMatrixFollowTheItemsRouting)
{
    // Built here and not by makeItemEditor, because the number of outputs is a constructor
    // argument. The fixture's helpers work on its own editor, so the selection, the update and the
    // tab change are all done by hand below.
    QCellEditor e (*services, processor.get(), 8, VxLib::SkinColourReference (VxLib::SkinColourIds::Button_Colour));
    e.setSize (800, 800);

    EXPECT_EQ (e.routingPatchBay->numInputs, 8);
    EXPECT_EQ (e.routingPatchBay->numOutputs, 8);
    // The click is a single source, so its bay has one input pin whatever the number of outputs.
    EXPECT_EQ (e.clickRoutingPatchBay->numInputs, 1);
    EXPECT_EQ (e.clickRoutingPatchBay->numOutputs, 8);

    struct Case
    {
        VxLib::ChannelMixerArray<float> routing;
        int columns, rows;
        // Wires the bay can draw, which may be fewer than the connections in the routing.
        size_t wires;
    };

    // Starts from an array without connections and adds two. The one from input 1 to output 1 lies
    // within the bay's eight pins, the one from input 9 to output 2 does not, so the case expects
    // one wire but ten columns.
    VxLib::ChannelMixerArray<float> tenInputs (0);
    tenInputs.setGain (9, 2, 1.0f);
    tenInputs.setGain (1, 1, 1.0f);

    // The matrix is never narrower than the eight channels of the layout: the last routing has two
    // connections and still gives eight columns. The rows stay at eight because they stand for the
    // outputs.
    for (const auto& c : { Case { VxLib::ChannelMixerArray<float> (8), 8, 8, 8 }, Case { tenInputs, 10, 8, 1 },
                           Case { VxLib::ChannelMixerArray<float>(), 8, 8, 2 } })
    {
        auto item = sampleItem (fileId);
        item.routing = c.routing;
        // The default click routing already reaches outputs 0 and 1, so this adds a third wire at
        // the far end of the bay.
        item.metronome.mixConfig.setGain (0, 7, 1.0f);
        map (Trigger::forKey (1), item, juce::Colours::red);
        select ({ Trigger::forKey (1) });
        e.updateLayoutForAction (false);
        e.getTabs().setCurrentTabIndex (2);
        // Waits for the category and not for the index, so the checks can't run while the controls
        // of the previous tab are still shown.
        runMessageLoopUntil ([&] { return e.getShownCategoryId() == QCellEditor::routing; });
        // Refreshes once more now that the routing tab is open, so the matrix and the bay hold
        // this case's routing.
        e.updateLayoutForAction (false);

        EXPECT_EQ (e.matrixEditor->getNumColumns(), c.columns);
        EXPECT_EQ (e.matrixEditor->getNumRows(), c.rows);
        EXPECT_EQ (e.routingPatchBay->getConnections().size(), c.wires) << "wires only between the bay's pins";

        e.getTabs().setCurrentTabIndex (3);
        runMessageLoopUntil ([&] { return e.getShownCategoryId() == QCellEditor::clickTrack; });
        EXPECT_EQ (e.clickRoutingPatchBay->getConnections().size(), 3u) << "outputs 0, 1 and 7";
    }
}
