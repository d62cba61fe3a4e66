// The item property editor as a window on the X display, edited by the windowing system's
// mouse events: a fader drag and a locator drag, each an edit of the item with its undo step.

#include "ItemEditorTestSupport.h"

#include "WaveformTestSupport.h"
#include "gui/MouseTestSupport.h"

using namespace plakoris::test;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

TEST_F (ItemEditorTest, ScreenDragsOfTheVolumeFaderAndTheLeftLocatorEditTheItemAndItsVoice)
{
    const WaveformColours colours;
    const auto key = Trigger::forKey (3);
    const int file = addConstantFile ("screen.wav", 44100);
    runMessageLoopUntil ([this] { return pool().getLoadingProgress().empty(); });
    map (key, sampleItem (file, PlayPlanAction::LoopToggle), juce::Colours::red);

    auto& e = makeItemEditor (800, 700);
    selectAndShow (key);
    e.setTopLeftPosition (20, 20);
    e.addToDesktop (0);
    e.setVisible (true);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    runMessageLoopFor (100);

    preparePlayer();
    pool().executePlayPlanAction (entry (key).action, key, rate);
    render (4);
    ASSERT_GT (rmsOf (render(), 0), 0.3f);

    // The volume thumb dragged to the left end: minus infinity, and the voice falls silent.
    auto& fader = *e.volumeFader;
    const auto thumb = fader.getGeometry().thumbRectangle (fader.getPosition()).getCentre().toFloat();
    const auto from = e.getLocalPoint (&fader, thumb);
    sendPeerDrag (*peer, from, { 0.0f, from.y });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return entry (key).action.volumeIsMinusInfinity; }));
    render (4);
    EXPECT_EQ (rmsOf (render(), 0), 0.0f);
    EXPECT_EQ (undoDescriptionAfterDeferredStep(), "change volume");

    // The "L" handle of the waveform tab dragged to the middle of the file.
    e.getTabs().setCurrentTabIndex (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return e.getShownCategoryId() == QCellEditor::waveform; }));
    runMessageLoopFor (50);
    auto* left = e.waveformView->getLeftLocator();
    auto* layer = e.waveformView->getCueLayer();
    ASSERT_NE (left, nullptr);
    const auto grab = e.getLocalPoint (left, juce::Point<float> ((float) left->getLineX() + 5.0f, 10.0f));
    const auto middle = e.getLocalPoint (layer, juce::Point<float> ((float) layer->getWidth() * 0.5f, 40.0f));
    sendPeerDrag (*peer, grab, middle);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return entry (key).action.startPosition > 0.0; }));
    EXPECT_NEAR (entry (key).action.startPosition, 0.5, 0.01);
    EXPECT_EQ (pool().getPlayingVoicesInfo().at (0).startPosition, entry (key).action.startPosition);
    EXPECT_EQ (undoDescriptionAfterDeferredStep(), "left locator");

    auto image = paintComponent (e);
    keepSnapshot (image, "item-editor-on-screen-waveform");

    e.removeFromDesktop();
}

TEST_F (ItemEditorTest, TheMainEditorsSlotHoldsTheItemEditorWhichFollowsTheSelectionAndDrawsTheMarkers)
{
    const auto key = Trigger::forKey (3);
    const int file = addConstantFile ("markers.wav", 44100);
    runMessageLoopUntil ([this] { return pool().getLoadingProgress().empty(); });
    map (key, sampleItem (file, PlayPlanAction::LoopToggle), juce::Colours::red);

    auto& editor = makeEditor (1200, 900);
    editor.stopTimer(); // its ticks are run here one by one
    auto& cell = *editor.cellEditor;
    EXPECT_EQ (editor.cellEditorContainer->getContent(), &cell);
    EXPECT_TRUE (cell.getVisibleCategories().isEmpty());

    editor.selectTrigger (key, false, false);
    EXPECT_EQ (cell.getVisibleCategories().size(), 6);
    cell.getTabs().setCurrentTabIndex (1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cell.getShownCategoryId() == QCellEditor::waveform; }));

    pool().executePlayPlanAction (entry (key).action, key, rate);
    pool().executePlayPlanAction (entry (key).action, Trigger::forKey (4), rate);
    editor.timerCallback();
    auto* layer = cell.waveformView->getCueLayer();
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->getNumCuePoints(), 8) << "one marker per voice of the selected item's file";

    // An edit reaches the editor's keys through the mapping's change message; selecting two
    // items empties the editor and the next tick removes the markers.
    cell.descriptionLabel->setText ("renamed", juce::sendNotificationSync);
    runMessageLoopFor (50);
    EXPECT_EQ (editor.topComponent->keyboard->keys[3]->getCaption(), "renamed");

    editor.selectTrigger (Trigger::forKey (4), true, false);
    EXPECT_TRUE (cell.getVisibleCategories().isEmpty());
    editor.timerCallback();
    EXPECT_EQ (layer->getNumCuePoints(), 6);
}
