// The item property editor's undo steps over time, its guards, MIDI learn, the colour
// popup and routing edits while the player renders on another thread.

#include "ItemEditorTestSupport.h"

#include "support/AudioTestFiles.h"

#include <atomic>
#include <thread>

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
// Starts each test with one looping sample item on a key, selected and shown in the item editor.
// The constructor waits for the pool to finish loading before it maps the item, so tests begin
// with the file's audio in place.
struct ItemEditorBehaviour : public ItemEditorTest
{
    ItemEditorBehaviour()
    {
        makeItemEditor (800, 800);
        runMessageLoopUntil ([this] { return pool().getLoadingProgress().empty(); });
        map (key, sampleItem (fileId, PlayPlanAction::LoopToggle), juce::Colours::red);
        selectAndShow (key);
    }

    void showTab (int index)
    {
        itemEditor->getTabs().setCurrentTabIndex (index);
        // The wait makes sure the tab has really changed before a test touches the controls on it.
        runMessageLoopUntil ([this, index] { return itemEditor->getCurrentTab() == index; });
    }

    void moveFader (VxLib::Fader& fader, double value)
    {
        fader.setValue ({ value, false }, true);
        // Gives the message loop a short turn, so that work the move leaves for later is done
        // before the next line of the test. It is kept far below a second, so that several moves
        // still fall into one undo step.
        runMessageLoopFor (20);
    }

    const Trigger key = Trigger::forKey (7);
    // Runs as a member initialiser, after the base fixture has made its pool and before the
    // constructor body, which already needs the id.
    int fileId = addConstantFile ("constant.wav", 44100);
};
} // namespace

// Two bursts of fader moves, parted by the wait for the deferred step, must give exactly two undo
// steps.
TEST_F (ItemEditorBehaviour, FaderMovementsWithinOneSecondJoinOneUndoStepAndARestStartsANewOne)
{
    const int stepsBefore = project().getNumUndoSteps();

    moveFader (*itemEditor->volumeFader, -6.0);
    moveFader (*itemEditor->panFader, 0.5);
    moveFader (*itemEditor->volumeFader, -12.0);
    EXPECT_TRUE (project().isDeferredUndoStepPending());

    // The volume moved twice in this burst but is named once, and the names stand in the order of
    // their first move.
    EXPECT_EQ (undoDescriptionAfterDeferredStep(), "change volume, change pan");
    EXPECT_EQ (project().getNumUndoSteps(), stepsBefore + 1);

    moveFader (*itemEditor->volumeFader, -3.0);
    EXPECT_EQ (undoDescriptionAfterDeferredStep(), "change volume");
    EXPECT_EQ (project().getNumUndoSteps(), stepsBefore + 2);

    // The first undo goes from -3 back to -12, the end of the first burst, and not to the -6
    // passed on the way. The second returns volume and pan together to 0.
    project().undo();
    EXPECT_NEAR (entry (key).action.volume, -12.0, 0.01) << "undo takes back the last burst";
    project().undo();
    EXPECT_EQ (entry (key).action.volume, 0.0);
    EXPECT_EQ (entry (key).action.pan, 0.0);
}

// A voice plays while two items are selected, so an edit that slipped through would show either in
// the mapping or in the sound.
TEST_F (ItemEditorBehaviour, WithTwoItemsSelectedNoControlChangesAnItemOrAVoice)
{
    const auto other = Trigger::forKey (8);
    map (other, sampleItem (fileId, PlayPlanAction::LoopToggle), juce::Colours::red);
    preparePlayer();
    pool().executePlayPlanAction (entry (key).action, key, rate);
    render (4);
    // The level before any control moves is the reference for the comparison at the end; the
    // assertion rules out a silent voice, for which that comparison would prove nothing.
    const float level = rmsOf (render(), 0);
    ASSERT_GT (level, 0.3f);

    select ({ key, other });
    itemEditor->updateLayoutForAction (false);
    // The version moves with edits to the mapping, so an equal number at the end covers both items
    // and every field at once.
    const auto mappingVersion = project().getKeyMapping().getVersion();

    moveFader (*itemEditor->volumeFader, -40.0);
    // Calls the listener directly, as though the patch bay had just reported an edit.
    itemEditor->changeListenerCallback (itemEditor->routingPatchBay.get());
    itemEditor->muteGroupCombo->setSelectedId (5, juce::sendNotificationSync);
    itemEditor->clickOnToggle->setToggleState (true, juce::sendNotificationSync);
    itemEditor->bpmLabel->setText ("60", juce::sendNotificationSync);
    itemEditor->midiNoteChooser->handleNoteOn (nullptr, 1, 50, 1.0f);
    runMessageLoopFor (30);

    EXPECT_EQ (project().getKeyMapping().getVersion(), mappingVersion);
    EXPECT_FALSE (project().isDeferredUndoStepPending());
    // Some audio is rendered before the measurement, so that a changed gain would have time to be
    // heard.
    render (4);
    EXPECT_FLOAT_EQ (rmsOf (render(), 0), level);
}

// First checks how a handle position becomes a time, then takes the file out of the pool and
// checks that the same handles leave the stored times alone.
TEST_F (ItemEditorBehaviour, HandleTimesAreLimitedToSixtySecondsAndAMissingFileGetsNothingWritten)
{
    // 100 s of audio at 1 kHz.
    const auto longFile = folder.getChildFile ("long.wav");
    writeFloatTestFile (longFile, 1, 100000, 1000.0, [] (int, int) { return 0.25f; });
    int openStatus = 0;
    const int longId = pool().registerFile (longFile.getFullPathName(), openStatus);
    auto item = sampleItem (longId);
    item.startPosition = 0.2;
    map (key, item, juce::Colours::red);
    selectAndShow (key);
    showTab (1);

    auto& view = *itemEditor->waveformView;
    ASSERT_NE (view.getFadeInHandle(), nullptr);

    struct Case
    {
        double handlePosition;
        double attackSeconds;
    };

    // The time runs from the item's start at 0.2, which is 20 s into the 100 s file. Position 0.25
    // is 25 s and gives 5 s; 0.1 lies before the start and gives 0; 0.9 would give 70 s and is cut
    // to 60; 0.2 is the start itself and gives 0.
    for (const auto c : { Case { 0.25, 5.0 }, Case { 0.1, 0.0 }, Case { 0.9, 60.0 }, Case { 0.2, 0.0 } })
    {
        SCOPED_TRACE (c.handlePosition);
        view.getFadeInHandle()->setCuePosition (c.handlePosition);
        itemEditor->changeListenerCallback (view.getFadeInHandle());
        EXPECT_NEAR (entry (key).action.attackTime, c.attackSeconds, 1.0e-9);
    }

    // The entry's file leaves the pool while its handles still show: a drag writes nothing
    // (the pool reports 44100 Hz and no length for it), but the step still notes it.
    project().getKeyMapping().editActionForTrigger (key, [] (VxLib::TriggerAction& e) { e.action.attackTime = 3.0; });
    pool().removeUnusedItems ({});
    // The rest of the test depends on this: with a length of 0 a handle position cannot be turned
    // into a time.
    ASSERT_EQ (pool().getItemLengthInSamples (longId), 0);
    // Begins a new step, so that the pending one expected at the end comes from the four drags
    // below and not from the earlier attack edits.
    project().beginUndoStep();

    for (auto* handle : { view.getFadeInHandle(), view.getFadeOutHandle(), view.getCrossFadeStartHandle(),
                          view.getCrossFadeEndHandle() })
    {
        handle->setCuePosition (0.5);
        itemEditor->changeListenerCallback (handle);
    }

    // The 3.0 was stored by hand and differs from the 0 that the last case left, so an attack time
    // overwritten with 0 would be noticed.
    EXPECT_EQ (entry (key).action.attackTime, 3.0);
    EXPECT_EQ (entry (key).action.releaseTime, 0.0);
    EXPECT_EQ (entry (key).action.xFadeTime, 0.0);
    EXPECT_TRUE (project().isDeferredUndoStepPending());
}

TEST_F (ItemEditorBehaviour, RefreshShowsStoredValuesAndTheBpmLabelClampsItsText)
{
    struct Case
    {
        const char* typed;
        double stored;
        const char* shown;
    };

    showTab (3);

    // Typed values end up between 0.1 and 800, and text without a number ends at the lower limit.
    // The label is then rewritten from the stored value with eight decimals, so 95.5 reads
    // 95.50000000.
    for (const auto c : { Case { "1000", 800.0, "800.00000000" }, Case { "0", 0.1, "0.10000000" },
                          Case { "no number", 0.1, "0.10000000" }, Case { "95.5", 95.5, "95.50000000" },
                          Case { "120", 120.0, "120.00000000" } })
    {
        SCOPED_TRACE (c.typed);
        itemEditor->bpmLabel->setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (entry (key).action.metronome.bpm, c.stored);
        EXPECT_EQ (itemEditor->bpmLabel->getText(), c.shown);
        EXPECT_EQ (project().getUndoDescription(), "change bpm");
    }

    // Fader values come from the stored numbers rounded to single precision; groups below 1
    // and channels show as the model reads them.
    struct Stored
    {
        double highPass;
        int muteGroup, triggerGroup, channel;
        const char* muteText;
        const char* triggerText;
        const char* channelText;
    };

    showTab (0);

    for (const auto s : { Stored { 0.3, -1, 0, -1, "none", "none", "all" }, Stored { 0.7, 14, 1, 16, "14", "1", "16" },
                          Stored { 0.1, -5, 2, 3, "none", "2", "3" } })
    {
        auto item = entry (key).action;
        item.highPassFrequency = s.highPass;
        item.muteGroup = s.muteGroup;
        item.triggerGroup = s.triggerGroup;
        item.midiNote.channelNumber = s.channel;
        map (key, item, juce::Colours::red);
        itemEditor->updateLayoutForAction (false);
        // Goes to another tab and back, so the values must also survive a change of tab.
        showTab (5);
        showTab (0);

        // The positions are compared exactly, so the expected one has to take the same way through
        // float: 0.3 becomes about 0.30000001 before it is scaled.
        const auto expected = VxLib::FaderScaleLogFrequency (0.2677934622271218, 0.8527171419859242, true, false)
                                  .valueToPosition ({ (double) (float) s.highPass, false });
        EXPECT_EQ (itemEditor->lowCutFader->getPosition(), expected);
        EXPECT_EQ (itemEditor->muteGroupCombo->getText(), s.muteText);
        EXPECT_EQ (itemEditor->triggerGroupCombo->getText(), s.triggerText);
        EXPECT_EQ (itemEditor->midiChannelCombo->getText(), s.channelText);
    }
}

// The combo must follow queues being added, renamed and deleted, while the item refers to its
// queue by id.
TEST_F (ItemEditorBehaviour, TriggerQueueComboIsRebuiltFromTheProjectsQueuesAtEveryRefresh)
{
    const int a = project().createQueue ("A");
    auto item = PlayPlanAction (PlayPlanAction::TriggerQueueAction);
    item.triggerQueueID = a;
    map (key, item, juce::Colours::orange);
    itemEditor->updateLayoutForAction (false);
    // A single entry also shows that the project had no queues before this test made one.
    EXPECT_EQ (itemEditor->triggerQueueCombo->getNumItems(), 1);

    const int b = project().createQueue ("B");
    project().editQueue (a, "rename", [] (Queue& q) { q.setListName ("A2"); });
    itemEditor->updateLayoutForAction (false);
    ASSERT_EQ (itemEditor->triggerQueueCombo->getNumItems(), 2);
    // The item still holds the id of the first queue, so the new name appears without a new
    // choice.
    EXPECT_EQ (itemEditor->triggerQueueCombo->getText(), "A2");

    // Combo ids are the queue id plus 1000, so queue 3 would be entry 1003. This keeps them clear
    // of 0, which a ComboBox uses for no selection.
    itemEditor->triggerQueueCombo->setSelectedId (b + 1000, juce::sendNotificationSync);
    EXPECT_EQ (entry (key).action.triggerQueueID, b);
    EXPECT_EQ (itemEditor->triggerQueueCombo->getText(), "B");

    project().deleteQueue (b);
    itemEditor->updateLayoutForAction (false);
    EXPECT_EQ (itemEditor->triggerQueueCombo->getNumItems(), 1);
    // The queue the item pointed to is gone, so nothing is selected; the combo does not fall back
    // to the queue that remains.
    EXPECT_EQ (itemEditor->triggerQueueCombo->getSelectedId(), 0);
}

// The learn passes through three places: the click arms the processor, processBlock catches the
// note, and the next timer tick stores it in the item.
TEST_F (ItemEditorBehaviour, MidiLearnStoresTheNoteThePlayerReceivesAndTheButtonReturnsToItsColour)
{
    preparePlayer();
    showTab (5);
    itemEditor->stopTimer(); // its ticks are called here one by one
    const auto click = [this] { itemEditor->buttonClicked (itemEditor->midiLearnButton.get()); };
    const auto base = itemEditor->getLearnBaseColour();
    // Each channel is cut to a whole number after the division: 138 / 1.4 is 98.57 and becomes 98.
    const auto dark = QCellEditor::darkerLearnColour (base);
    const auto buttonColour = [this] { return itemEditor->midiLearnButton->findColour (juce::TextButton::buttonColourId); };

    click();
    ASSERT_TRUE (processor->midiLearnActive.load());

    // While it waits, the button blinks with the timer.
    itemEditor->timerCallback();
    EXPECT_EQ (buttonColour(), dark);
    itemEditor->timerCallback();
    EXPECT_EQ (buttonColour(), base);

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (9, 67, 0.8f), 10);
    // The processor takes the note out of the block's MIDI while learning is active. The item is
    // not written here, only on the editor's next tick.
    processor->processBlock (block, midi);
    EXPECT_EQ (pool().getNumVoices(), 0) << "the learned note plays nothing";

    // This tick fetches the note, writes it to the item as one undo step, ends the learn and puts
    // the button back to its base colour, whichever phase the blinking was in.
    itemEditor->timerCallback();
    const auto learned = entry (key).action.midiNote;
    EXPECT_TRUE (learned.on);
    EXPECT_EQ (learned.noteNumber, 67);
    EXPECT_EQ (learned.channelNumber, 9);
    EXPECT_FALSE (processor->midiLearnActive.load());
    EXPECT_EQ (buttonColour(), base);
    EXPECT_FALSE (itemEditor->isLearnBlinkOn());
    EXPECT_EQ (project().getUndoDescription(), "midi learn");
    EXPECT_EQ (itemEditor->midiNoteChooser->getChosenNote(), 67);
    EXPECT_EQ (itemEditor->midiChannelCombo->getText(), "9");

    // A second click ends a learn that heard nothing; within one timer tick the button is
    // back at its base colour.
    click();
    itemEditor->timerCallback();
    EXPECT_EQ (buttonColour(), dark);
    // The click comes while the button is dark, the case in which the colour has to be restored by
    // the following tick.
    click();
    EXPECT_FALSE (processor->midiLearnActive.load());
    // -1 means that no note was caught, so the next tick has nothing to store.
    EXPECT_EQ (processor->learnedNote.load(), -1);
    itemEditor->timerCallback();
    EXPECT_EQ (buttonColour(), base);
    EXPECT_FALSE (itemEditor->isLearnBlinkOn());

    // The darker colour divides red, green and blue by 1.4 and keeps alpha.
    EXPECT_EQ (QCellEditor::darkerLearnColour (juce::Colour (0x80ff8a0e)), juce::Colour (0x80b6620a));
}

// Drives the real popup: the selector lives in a menu that opens, reports colours and closes
// through the message loop, so each stage is waited for.
TEST_F (ItemEditorBehaviour, TheColourPopupChangesTheItemColourInOneDeferredStep)
{
    juce::DocumentWindow window ("item editor", juce::Colours::grey, 0);
    // The window does not own the editor, which stays with the fixture and is taken out again at
    // the end.
    window.setContentNonOwned (itemEditor.get(), true);
    window.setVisible (true);
    showTab (4);
    runMessageLoopFor (100);

    itemEditor->colourSwatch->sendChangeMessage(); // what a press does
    ASSERT_TRUE (runMessageLoopUntil ([this] { return itemEditor->getColourSelector() != nullptr; }));
    // The menu owns the selector: were the menu closed early, the pointer would say so.
    juce::Component::SafePointer<juce::ColourSelector> selector (itemEditor->getColourSelector());
    EXPECT_EQ (selector->getName(), "KeyColourSelector");
    EXPECT_EQ (selector->getCurrentColour(), juce::Colours::red);
    EXPECT_TRUE (selector->isShowing());

    const int stepsBefore = project().getNumUndoSteps();

    for (auto colour : { juce::Colour (0x80204060), juce::Colour (0xff00ff00), juce::Colour (0xff123456) })
    {
        ASSERT_NE (selector.getComponent(), nullptr) << "the colour menu closed by itself";
        selector->setCurrentColour (colour);
        // Items keep opaque colours only: 0x80204060 is stored as 0xff204060.
        const auto stored = colour.withAlpha ((juce::uint8) 0xff);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return entry (key).colour == stored; })) << colour.toDisplayString (true);
    }

    ASSERT_NE (selector.getComponent(), nullptr) << "the colour menu closed by itself";

    auto image = paintComponent (*selector->getTopLevelComponent());
    keepSnapshot (image, "item-editor-colour-popup");

    // The editor's pointer to the selector has to become null once the menu has closed; the swatch
    // then shows the last colour chosen.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return itemEditor->getColourSelector() == nullptr; }));
    EXPECT_EQ (itemEditor->colourSwatch->getLabel().findColour (juce::Label::backgroundColourId), juce::Colour (0xff123456));
    // Three colours picked in one popup count as one undo step.
    EXPECT_EQ (undoDescriptionAfterDeferredStep(), "colour change");
    EXPECT_EQ (project().getNumUndoSteps(), stepsBefore + 1);

    window.clearContentComponent();
}

// Two matrices send the same input either only to the left or only to the right output. While they
// are swapped from the message thread, each audible block must come wholly from one of them.
TEST_F (ItemEditorBehaviour, RoutingEditsWhileAnotherThreadRendersNeverShowAHalfWrittenMatrix)
{
    preparePlayer();
    showTab (2);
    runMessageLoopUntil ([this] { return pool().getLoadingProgress().empty(); });

    VxLib::ChannelMixerArray<float> toLeft (0), toRight (0);
    toLeft.setGain (0, 0, 1.0f);
    toLeft.setGain (0, 1, 0.0f);
    toRight.setGain (0, 0, 0.0f);
    toRight.setGain (0, 1, 1.0f);

    auto item = sampleItem (fileId, PlayPlanAction::LoopToggle);
    item.routing = toLeft;
    map (key, item, juce::Colours::red);
    itemEditor->updateLayoutForAction (false);
    pool().executePlayPlanAction (item, key, rate);

    // Shared between the two threads, hence atomic. The player thread only counts, and the checks
    // are made after it has ended.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, mixed { 0 }, left { 0 }, right { 0 };

    std::thread player ([&]
    {
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            block.clear();
            processor->processBlock (block, midi);
            const float l = block.getMagnitude (0, 0, blockSize), r = block.getMagnitude (1, 0, blockSize);

            if (l == 0.0f && r == 0.0f)
                continue; // the attack before the first block, or a block the lock skipped

            ++blocks;
            // The limit of 0.1 makes a block that is on one side but much too quiet count as mixed
            // too.
            const bool onlyLeft = r == 0.0f && l > 0.1f;
            const bool onlyRight = l == 0.0f && r > 0.1f;
            (onlyLeft ? left : onlyRight ? right : mixed)++;
        }
    });

    // The last pass has i = 199, which is odd, so the matrix left in the item is toLeft, as the
    // final check expects.
    for (int i = 0; i < 200; ++i)
    {
        itemEditor->matrixEditor->showMatrix (i % 2 == 0 ? toRight : toLeft);
        itemEditor->changeListenerCallback (itemEditor->matrixEditor.get());

        // Ten short pauses spread over the edits give the player time to render between them.
        if (i % 20 == 0)
            juce::Thread::sleep (2);
    }

    runMessageLoopUntil ([&] { return blocks.load() > 50; });
    // The thread is stopped and joined before any check, since destroying a std::thread that is
    // still joinable ends the program.
    stop.store (true);
    player.join();

    EXPECT_GT (blocks.load(), 50);
    EXPECT_EQ (mixed.load(), 0);
    EXPECT_EQ (entry (key).action.routing, toLeft);
}

// The chooser must compare a click with the note of the item shown now, not with the last note
// clicked or shown.
TEST_F (ItemEditorBehaviour, AClickOnTheNoteChooserStoresThatKeysNoteWhateverItemWasShownBefore)
{
    auto withNote = [this] (int note)
    {
        auto item = sampleItem (fileId);
        item.midiNote.noteNumber = note;
        return item;
    };

    const auto a = Trigger::forKey (20), b = Trigger::forKey (21);
    map (a, withNote (60), juce::Colours::red);
    map (b, withNote (64), juce::Colours::red);
    showTab (5);

    selectAndShow (a);
    EXPECT_EQ (itemEditor->midiNoteChooser->getChosenNote(), 60);
    selectAndShow (b);
    EXPECT_EQ (itemEditor->midiNoteChooser->getChosenNote(), 64);

    // Key 60 was the last note shown before; on item b it is a new choice.
    itemEditor->midiNoteChooser->handleNoteOn (nullptr, 1, 60, 1.0f);
    runMessageLoopFor (30);
    EXPECT_EQ (entry (b).action.midiNote.noteNumber, 60);
    EXPECT_EQ (entry (a).action.midiNote.noteNumber, 60);

    // The same key again, and its release, change nothing.
    const auto version = project().getKeyMapping().getVersion();
    itemEditor->midiNoteChooser->handleNoteOff (nullptr, 1, 60, 0.0f);
    itemEditor->midiNoteChooser->handleNoteOn (nullptr, 1, 60, 1.0f);
    runMessageLoopFor (30);
    // An equal version shows that nothing was written at all, not merely that the same note was
    // written again.
    EXPECT_EQ (project().getKeyMapping().getVersion(), version);
}

// The pool keeps a list of cue positions for each file. The waveform view adds the start of its
// visible range to the list of the file it shows, next to the starts of the items.
TEST_F (ItemEditorBehaviour, TheWaveformViewsVisibleStartStaysLoadedAndMovesOnWithTheShownFile)
{
    const int otherFile = addConstantFile ("other.wav", 44100);
    const auto other = Trigger::forKey (9);
    auto item = sampleItem (otherFile);
    item.startPosition = 0.1;
    map (other, item, juce::Colours::red);
    showTab (1);
    runMessageLoopFor (50);

    const auto cuesOf = [this] (int id) { return pool().getItem (id)->getCuePositions(); };

    itemEditor->waveformView->setVisibleRange (0.5, 0.25);
    // The view's start reaches the pool with a delay, so the test waits for it instead of checking
    // at once.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cuesOf (fileId).contains (0.5); }));
    EXPECT_TRUE (cuesOf (fileId).contains (0.0)) << "the item's own start stays";

    // Another file shown: the first keeps only its items' starts, the new one gets the view's.
    selectAndShow (other);
    runMessageLoopFor (50); // the new file's view settles on the whole file first
    itemEditor->waveformView->setVisibleRange (0.75, 0.25);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cuesOf (otherFile).contains (0.75); }));
    // Checked only after the new file has received the view's start, when the old file must have
    // lost its own.
    EXPECT_FALSE (cuesOf (fileId).contains (0.5));
    EXPECT_TRUE (cuesOf (otherFile).contains (0.1));
}
