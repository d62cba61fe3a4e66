/*
 * Tests the panel that shows one play queue in the main editor: its layout and painting, the name
 * colour, the settings menu, minimising, renaming and the play button. Each test starts from a
 * fixture with an editor and one queue, acts on the panel through its child controls or its
 * callbacks, and then reads the outcome back from the project, where queue values and undo steps
 * are kept. Changes to a queue can make the editor replace its panels from the message loop, so
 * such tests mark the old panels, act, wait for the rebuild and fetch the panel again.
 */
#include <gtest/gtest.h>

#include "QueueTestSupport.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/SkinColourIds.h"
#include "gui/ComponentContainer.h"
#include "gui/MenuWatcher.h"
#include "gui/MouseTestSupport.h"
#include "gui/PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::Trigger;

namespace
{
struct QueuePanel : public QueueTest
{
    QueuePanel()
    {
        makeEditor (1400, 800);
        addQueues (1);
    }

    /** Starts over with a new project holding one queue, as "New" and "create new queue" do. */
    void startOver (bool minimised = false)
    {
        // The old editor goes before its project does, and the services are pointed at the new
        // project before the next editor is made, so neither editor meets the wrong project.
        deleteEditor();
        ProjectContainer::newProject (*projectServices, container, nullptr);
        services->project = container->getProject();
        makeEditor (1400, 800);
        // A second argument of 1 brings the new queue up minimised, 0 brings it up open.
        addQueues (1, minimised ? 1 : 0);
    }

    // Looked up on each call, so the id stays right after startOver() has swapped the project.
    int queueId() { return queue().getListId(); }
};

// Panel bounds are set directly, without the editor's own layout, so that odd sizes can be tried.
// setBounds() lays the children out before it returns, so no message loop is needed.
TEST_F (QueuePanel, OpenAndMinimisedLayoutsAtSeveralSizes)
{
    struct Case
    {
        bool minimised;
        int w, h;
    };

    // The heights fall on both sides of the scroll bar limit: 500 leaves a view of 440 pixels for
    // the 400 of the list and needs no bar, while 300 leaves 240 and needs one. At a width of 60
    // the open name label still gets 10 pixels and the play button 40.
    const Case cases[] = { { false, 200, 500 }, { false, 150, 300 }, { false, 60, 120 }, { true, 40, 600 }, { true, 40, 90 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.minimised ? "minimised " : "open ") + juce::String (c.w) + " x " + juce::String (c.h));
        // A fresh project for each case keeps the minimised state of one case out of the next.
        startOver (c.minimised);
        auto& p = panel();
        p.setBounds (0, 0, c.w, c.h);

        EXPECT_EQ (p.isMinimised(), c.minimised);
        EXPECT_EQ (p.getSizeButton().getBounds(), juce::Rectangle<int> (c.w - 25, 0, 25, 25));
        EXPECT_EQ (p.getSizeButton().getButtonText(), c.minimised ? "+" : "-");
        EXPECT_EQ (p.getNameLabel().getText(), "Queue 0");
        EXPECT_EQ (p.getOptionsButton().getBounds(), juce::Rectangle<int> (c.w - 50, 0, 25, 25));
        EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int> (0, 30, c.w, c.h - 60));
        EXPECT_EQ (p.getPlayNextButton().getBounds(), juce::Rectangle<int> (10, c.h - 25, c.w - 20, 25));
        EXPECT_EQ (p.getPlayNextButton().getButtonText(), "Play Next");

        // A new queue has ten positions of 40 pixels; the list leaves room for the scroll
        // bar only when it is taller than the view.
        auto& list = p.getContentList();
        const int scrollBar = 400 > c.h - 60 ? p.getViewport().getScrollBarThickness() : 0;
        EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, c.w - scrollBar, 400));

        // The bounds above hold in both states, so a minimised panel lays these children out too.
        // What tells the states apart is whether they are attached and visible, and being either
        // detached or hidden is enough to pass.
        for (auto* child : { (juce::Component*) &p.getViewport(), (juce::Component*) &p.getOptionsButton(),
                             (juce::Component*) &p.getPlayNextButton() })
            EXPECT_EQ (child->getParentComponent() == &p && child->isVisible(), ! c.minimised);

        auto& label = p.getNameLabel();

        if (c.minimised)
        {
            // The name runs upwards from the bottom through the strip below the buttons.
            EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, c.h - 30, c.w));
            EXPECT_EQ (label.getBoundsInParent(), juce::Rectangle<int> (0, 30, c.w, c.h - 30));
            // The label is laid out lying down and then turned a quarter. At 40 x 600 it is 570 x
            // 40 in its own coordinates; its origin lands at (0, 600) and its far end (570, 0) at
            // (0, 30), so the text reads from bottom to top.
            EXPECT_EQ (juce::Point<float> (0.0f, 0.0f).transformedBy (label.getTransform()), juce::Point<float> (0.0f, (float) c.h));
            EXPECT_EQ (juce::Point<float> ((float) c.h - 30.0f, 0.0f).transformedBy (label.getTransform()),
                       juce::Point<float> (0.0f, 30.0f));
            EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
            // Both flags start as true, so a false can only come from the label. Clicks have to
            // pass through it to the panel behind, whose mouseDown() opens a minimised queue.
            bool clicksOnLabel = true, clicksOnChildren = true;
            label.getInterceptsMouseClicks (clicksOnLabel, clicksOnChildren);
            EXPECT_FALSE (clicksOnLabel);
        }
        else
        {
            // The label ends where the options button begins, 50 pixels from the right edge.
            EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 0, c.w - 50, 25));
            EXPECT_TRUE (label.isEditableOnSingleClick());
            EXPECT_FALSE (label.isEditableOnDoubleClick());
        }
    }
}

TEST_F (QueuePanel, PanelsArePaintedInTheirFrames)
{
    startOver();
    addQueues (1, 1);
    // Position 2 stays empty, so the queue is painted with a gap between its entries.
    fillQueue (queueId(), { 0, 1, 3 });
    editor->refreshQueuePanels();
    queue().getPosition().set (1);
    // The arrow follows the position only while the message loop runs. Rows are 40 pixels high, so
    // position 1 puts it at y = 40.
    runMessageLoopUntil ([&] { return panel().getContentList().getPositionPointer().getY() == 40; });

    const auto openImage = paintComponent ("queue-panel-open", *editor->topComponent->queueContainers[0]);
    const auto minimisedImage = paintComponent ("queue-panel-minimised", *editor->topComponent->queueContainers[1]);

    // The arrow: white inside a black outline, in the strip left of the entries, at row 1.
    auto& list = panel().getContentList();
    // The arrow's bounds are relative to the list. Adding the offsets of the list, the viewport
    // and the panel brings them into the coordinates of the container that was painted.
    const auto arrow = list.getPositionPointer().getBounds() + list.getPosition() + panel().getViewport().getPosition()
                       + panel().getPosition();
    const auto white = [] (juce::Colour c) { return coloursClose (c, juce::Colours::white, 10); };
    const auto black = [] (juce::Colour c) { return coloursClose (c, juce::Colours::black, 10); };
    EXPECT_GT (countPixels (openImage, arrow, white), 40);
    EXPECT_GT (countPixels (openImage, arrow, black), 20);
    // Moving the same rectangle down by one row shows that the white pixels belong to the arrow
    // and not to the background of the strip.
    EXPECT_EQ (countPixels (openImage, arrow.translated (0, 40), white), 0) << "nothing on the row below";
    EXPECT_GT (minimisedImage.getWidth(), 0);
}

// Dark frames get a white name and bright ones a black name, with the switch between the two
// neighbouring greys: 0x80 gives black, 0x7f gives white. Red gets white although its HSB
// brightness is 1, so the measure has to weigh the colour channels.
TEST_F (QueuePanel, NameColourFollowsTheBrightnessOfTheFrameColour)
{
    struct Case
    {
        juce::uint32 frame;
        juce::uint32 name;
    };

    // Brightness 0.502 and 0.498 for the greys, 0.491 for red, 0.966 for yellow.
    const Case cases[] = { { 0xff808080, 0xff000000 }, { 0xff7f7f7f, 0xffffffff }, { 0xffff0000, 0xffffffff },
                           { 0xffffff00, 0xff000000 }, { 0xff6c6968, 0xffffffff }, { 0xffffffff, 0xff000000 } };

    VxLib::SkinDb::SharedSkinStore store;
    auto& entry = store->findOrCreateColourEntry (VxLib::SkinColourIds::Keyboard_Background_Colour);
    // A copy, because entry is a reference into the store and the loop below overwrites what it
    // refers to.
    const auto saved = entry;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.frame));
        // The rule is checked by itself first, then along the whole way from the skin store to the
        // label, which takes the message loop to arrive.
        EXPECT_EQ (QueueComponent::nameColourFor (juce::Colour (c.frame)), juce::Colour (c.name));

        entry.colour = juce::Colour (c.frame);
        entry.colourInitialized = true;
        store->applyAndNotify();
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return panel().getNameLabel().findColour (juce::Label::textColourId) == juce::Colour (c.name); }));
    }

    // The loop touched just these two fields, so putting them back and notifying once more leaves
    // the store's colour as the test found it.
    entry.colour = saved.colour;
    entry.colourInitialized = saved.colourInitialized;
    store->applyAndNotify();
}

//==============================================================================
struct MenuRow
{
    int id;
    juce::String text;
    bool ticked;
    bool separator;
    // 0 for the menu itself, one more for each submenu level below it.
    int depth;

    bool operator== (const MenuRow& o) const
    {
        return id == o.id && text == o.text && ticked == o.ticked && separator == o.separator && depth == o.depth;
    }
};

// GoogleTest finds this function by its name and argument type and uses it when a comparison
// fails. A row then reads like 1:1006 "auto reset after 6 seconds" ticked.
void PrintTo (const MenuRow& r, std::ostream* os)
{
    *os << r.depth << ":" << r.id << " \"" << r.text << "\"" << (r.ticked ? " ticked" : "") << (r.separator ? " ---" : "");
}

// Flattens a menu depth first: a submenu's rows follow directly after the item that opens it, so
// one vector comparison covers order, nesting and ticks. It also expects every item to be enabled,
// which is why MenuRow has no field for that.
std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu, int depth = 0)
{
    std::vector<MenuRow> rows;

    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // called.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator, depth });
        EXPECT_TRUE (item.isEnabled) << item.text;

        if (item.subMenu != nullptr)
            for (const auto& row : rowsOf (*item.subMenu, depth + 1))
                rows.push_back (row);
    }

    return rows;
}

TEST_F (QueuePanel, SettingsMenuShowsTheQueuesValues)
{
    project().editQueue (queueId(), "set up", [] (Queue& q) { q.setAutoReset (6); q.setRepeatAll (false); });

    // Auto reset ids are 1000 plus the seconds, so the 6 set above ticks 1006, and 1000 stands for
    // no reset. Solo play was not touched and shows its starting value, on. The submenu's own item
    // and the separator have id 0.
    const std::vector<MenuRow> expected = {
        { 10, "solo play (auto mute previous items)", true, false, 0 },
        { 20, "repeat all", false, false, 0 },
        { 0, "auto reset", false, false, 0 },
        { 1000, "no auto reset", false, false, 1 },
        { 1001, "auto reset after 1 second", false, false, 1 },
        { 1003, "auto reset after 3 seconds", false, false, 1 },
        { 1006, "auto reset after 6 seconds", true, false, 1 },
        { 1010, "auto reset after 10 seconds", false, false, 1 },
        { 0, "", false, true, 0 },
        { 10000, "delete playlist", false, false, 0 },
    };

    EXPECT_EQ (rowsOf (panel().createSettingsMenu()), expected);

    // A panel whose queue is gone offers nothing.
    auto& p = panel();
    // The reference is taken while the queue exists. The message loop does not run before the next
    // call, so the panel is still there when its queue no longer is.
    project().deleteQueue (queueId());
    EXPECT_TRUE (rowsOf (p.createSettingsMenu()).empty());
}

TEST_F (QueuePanel, MenuResultsChangeOneSettingInOneUndoStep)
{
    struct Case
    {
        // Results from 1000 to 1999 carry the seconds: 1001 gives 1 and 1999 gives 999, while 1000
        // means none and is stored as -1. The neighbours 999 and 2000, and the unused 11 and 9999,
        // change nothing, and neither does 0, the result of a dismissed menu. 1006 picks the value
        // already set, so it makes no step either.
        int result;
        bool solo, repeat;
        int autoReset;
        const char* undo; // nullptr: no step
    };

    // The queue starts with solo play and repeat all on and an auto reset of 6 seconds.
    const Case cases[] = {
        { 0, true, true, 6, nullptr },
        { 10, false, true, 6, "change solo-play queue" },
        { 20, true, false, 6, "change repeat-all queue" },
        { 1000, true, true, -1, "change auto-reset queue" },
        { 1001, true, true, 1, "change auto-reset queue" },
        { 1003, true, true, 3, "change auto-reset queue" },
        { 1006, true, true, 6, nullptr },
        { 1010, true, true, 10, "change auto-reset queue" },
        { 1999, true, true, 999, "change auto-reset queue" },
        { 999, true, true, 6, nullptr },
        { 2000, true, true, 6, nullptr },
        { 11, true, true, 6, nullptr },
        { 9999, true, true, 6, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        startOver();
        project().editQueue (queueId(), "set up", [] (Queue& q) { q.setAutoReset (6); });
        // Counted after the set-up edit, so that the edit's own step is not taken for the menu's.
        const int steps = project().getNumUndoSteps();

        // The result is handed over directly, as the menu would do on closing, so no menu has to
        // be shown.
        QueueComponent::optionsMenuFinished (c.result, &panel());

        EXPECT_EQ (queue().isSoloPlay(), c.solo);
        EXPECT_EQ (queue().isRepeatAll(), c.repeat);
        EXPECT_EQ (queue().getAutoReset(), c.autoReset);
        EXPECT_EQ (project().getNumUndoSteps(), steps + (c.undo != nullptr ? 1 : 0));

        if (c.undo != nullptr)
        {
            EXPECT_EQ (project().getUndoDescription(), c.undo);
            // One undo has to bring back both the 6 seconds and solo play, whichever setting the
            // case changed.
            project().undo();
            EXPECT_EQ (project().getQueues()[0]->getAutoReset(), 6) << "undo restores the queue";
            EXPECT_TRUE (project().getQueues()[0]->isSoloPlay());
        }
    }

    // A menu whose panel was deleted while it was open delivers to nobody.
    QueueComponent::optionsMenuFinished (10, nullptr);
    // The queue of the last case still has solo play on, so a toggle that got through would show
    // here as off.
    EXPECT_TRUE (queue().isSoloPlay());
}

TEST_F (QueuePanel, TheCogWheelOpensTheSettingsMenu)
{
    // Created before the click, so that it is there to count the menu opening.
    MenuWatcher watcher;
    editor->addToDesktop (0);
    editor->setVisible (true);
    // triggerClick() only posts the click. The menu opens once the message loop runs, which the
    // wait below sees to.
    panel().getOptionsButton().triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return watcher.opened == 1; }));
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissing a menu delivers its result later, so the loop runs on for a while before the
    // steps are counted.
    runMessageLoopFor (50);
    // The one step comes from setting up the fixture.
    EXPECT_EQ (project().getNumUndoSteps(), 1) << "a dismissed menu changes nothing: " << project().getUndoDescription();
    editor->removeFromDesktop();
}

TEST_F (QueuePanel, SizeButtonTogglesWithAnUndoStepAndAClickOpensWithout)
{
    // Marking has to come before the click, since waitForRebuild() recognises the old panels by
    // their mark.
    markPanels();
    panel().getSizeButton().triggerClick();
    // An assertion that ends the test, because the checks below are about the new panel. The old
    // one is deleted by the rebuild, so panel() is called afresh each time instead of keeping a
    // reference.
    ASSERT_TRUE (waitForRebuild());

    EXPECT_TRUE (queue().isMinimized());
    EXPECT_EQ (project().getUndoDescription(), "change size queue");
    EXPECT_TRUE (panel().isMinimised());
    EXPECT_EQ (editor->topComponent->queueContainers[0]->getWidth(), 40);

    // A click anywhere on the minimised panel but its button opens it, without a step.
    const int steps = project().getNumUndoSteps();
    markPanels();
    // The point lies in the 40 pixel wide strip, well below the size button, which takes only the
    // top 25 pixels.
    panel().mouseDown (mouseEvent (panel(), { 20.0f, 200.0f }));
    ASSERT_TRUE (waitForRebuild());
    EXPECT_FALSE (queue().isMinimized());
    EXPECT_FALSE (panel().isMinimised());
    EXPECT_EQ (project().getNumUndoSteps(), steps);

    // An open panel ignores clicks on itself; "-" again minimises through a step.
    panel().mouseDown (mouseEvent (panel(), { 5.0f, 28.0f }));
    runMessageLoopFor (30);
    EXPECT_FALSE (queue().isMinimized());

    // Opening by click left no step, so this undoes the earlier "change size queue". The queue was
    // open before that step, so it has to be open again.
    project().undo();
    EXPECT_FALSE (project().getQueues()[0]->isMinimized()) << "the undone step is the \"-\" one, as it was before";
}

TEST_F (QueuePanel, RenameStoresTheTextInAnUndoStep)
{
    // The empty name comes second, so it replaces "Encore" and is a real change. A label whose
    // text stays the same does not notify its listeners.
    for (const juce::String name : { "Encore", "" })
    {
        // Marked anew on each pass, because the previous rename has already replaced the panels.
        markPanels();
        panel().getNameLabel().setText (name, juce::sendNotificationSync);
        ASSERT_TRUE (waitForRebuild());

        EXPECT_EQ (queue().getListName(), name);
        EXPECT_EQ (project().getUndoDescription(), "change playlist name");
        EXPECT_EQ (panel().getNameLabel().getText(), name) << "the new panel shows the name";
    }

    // Text changes of another label are not a rename.
    auto& p = panel();
    juce::Label other;
    p.labelTextChanged (&other);
    EXPECT_EQ (queue().getListName(), "");
}

TEST_F (QueuePanel, PlayNextBeforeAnyDeviceRanPlaysAt44100)
{
    const int file = addToneFile ("next.wav", 1, 44100);
    // The file has to be loaded completely first, so that no render below depends on how far
    // loading has got.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return pool().getLoadingProgress().empty(); }));

    VxLib::PlayPlanAction item (VxLib::PlayPlanAction::PlaySampleAction);
    item.codeNum = file;
    item.playMode = VxLib::PlayPlanAction::PlayOnce;
    item.routing = VxLib::ChannelMixerArray<float> (1);
    // Voices follow the rate they are rendered at, but an attack is measured out at the rate
    // the voice starts with: started without a rate, it would have none.
    item.attackTime = 0.05;
    const auto first = Trigger::forQueueItem (queueId(), 0);
    map (first, item, juce::Colours::red);
    // A second entry gives the queue a position to move on to after the first has been played.
    map (Trigger::forQueueItem (queueId(), 1), item, juce::Colours::red);

    // The player reports no rate until a device has run.
    processor->setPlayConfigDetails (2, 2, 0.0, 512);
    ASSERT_EQ (processor->getSampleRate(), 0.0);
    // A rate of 0 from the processor must not reach the voice, so the panel falls back to 44100.
    EXPECT_EQ (panel().getPlayerSampleRate(), 44100.0);

    // Renders the voices started beforehand as eight blocks of 512 samples and returns them. Just
    // the left channel is copied, so callers may read channel 0 only.
    auto render = [&]
    {
        processor->setPlayConfigDetails (2, 2, 44100.0, 512);
        processor->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> out (2, 4096);
        juce::MidiBuffer midi;

        for (int start = 0; start < out.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (2, 512);
            // A new AudioBuffer holds undefined samples, and processBlock() gets this one as its
            // input.
            block.clear();
            processor->processBlock (block, midi);
            out.copyFrom (0, start, block, 0, 0, 512);
        }

        // Voices left over would sound in the next render and spoil the wait for exactly one
        // voice.
        pool().deleteAllVoices();
        processor->releaseResources();
        return out;
    };

    // The same item started at 44100 Hz, and without a rate, as peers. The first start
    // after loading warms the pool up; from then on every start renders alike.
    auto peer = [&] (double rate)
    {
        project().getAudioPool().executePlayPlanAction (item, first, rate);
        return render();
    };

    peer (44100.0);
    // The warm-up render left the processor at 44100 Hz. The rate goes back to 0, or the click
    // would not need the fallback.
    processor->setPlayConfigDetails (2, 2, 0.0, 512);
    // Playing moves the queue's position, but this must not become an undo step.
    const int steps = project().getNumUndoSteps();

    panel().getPlayNextButton().triggerClick();
    // The click arrives through the message loop, and rendering before the voice exists would give
    // silence.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return pool().getNumVoices() == 1; }));
    EXPECT_EQ (queue().getCurrentPosition(), 1) << "the position moved on";
    EXPECT_EQ (project().getNumUndoSteps(), steps);
    const auto played = render();

    const auto at44100 = peer (44100.0);
    const auto withoutRate = peer (0.0);

    // Silence would match silence, so the comparison below means something only if there was
    // sound.
    EXPECT_GT (played.getMagnitude (0, 0, 4096), 0.1f);
    int sameAs44100 = 0, sameAsWithoutRate = 0;

    for (int i = 0; i < 4096; ++i)
    {
        // Samples are compared for exact equality, as equal starts have to render bit for bit
        // alike.
        sameAs44100 += played.getSample (0, i) == at44100.getSample (0, i) ? 1 : 0;
        sameAsWithoutRate += played.getSample (0, i) == withoutRate.getSample (0, i) ? 1 : 0;
    }

    EXPECT_EQ (sameAs44100, 4096);
    // Without a rate there is no fade-in, so the two part during the attack. The limit of 4000
    // leaves room for samples that coincide anyway, such as zeros.
    EXPECT_LT (sameAsWithoutRate, 4000);
}
} // namespace
