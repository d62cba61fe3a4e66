/*
 * Checks a box that can be dragged: its drag state and change broadcasts from hand-made mouse
 * events, its colours from painted images, and a real drag through a window's peer. A press clears
 * the drag state, and a left-button drag of five pixels sets it until the next press. The
 * hand-made events have no drag container above the box, so only the last test shows that a drag
 * reaches one.
 */
#include <gtest/gtest.h>

#include "gui/DragableBox.h"
#include "support/TestHelpers.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;

namespace
{
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Window, drag container and recorder in one: the box finds its container among its parents, and
// the override notes each start with the description that came along.
struct DropArea : public juce::Component,
                  public juce::DragAndDropContainer
{
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        ++started;
        description = details.description.toString();
    }
    int started = 0;
    juce::String description;
};

// The press is fixed at (10, 10), so distances count from there whatever event came before: (14,
// 10) is 4 pixels away, and (13, 14) is the root of 9 + 16, which is 5. The last argument marks
// the mouse as moved when the position differs from the press.
juce::MouseEvent eventAt (juce::Component& box, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &box, &box, now, { 10.0f, 10.0f }, now, 1, position != juce::Point<float> (10.0f, 10.0f));
}

} // namespace

TEST (DragableBox, StartsOneDragPerPressOnceMovedFivePixels)
{
    juce::Component parent;
    VxLib::DragableBox box ("Play", "Elements", true, true, juce::Colours::orange);
    parent.addAndMakeVisible (box);
    box.setBounds (0, 0, 80, 30);
    ChangeCounter changes;
    box.addChangeListener (&changes);

    // Reads the count before running f, so a broadcast is counted whether it comes at once or
    // later from the message loop.
    const auto send = [&] (std::function<void()> f) {
        const int before = changes.count;
        f();
        runMessageLoopUntil ([&] { return changes.count > before; });
        return changes.count - before;
    };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    EXPECT_EQ (send ([&] { box.mouseDown (eventAt (box, { 10, 10 }, left)); }), 1) << "a press is broadcast";
    EXPECT_FALSE (box.isDragStarted());
    EXPECT_EQ (send ([&] { box.mouseDrag (eventAt (box, { 10, 10 }, left)); }), 1) << "no movement, no drag";
    EXPECT_FALSE (box.isDragStarted());
    EXPECT_EQ (send ([&] { box.mouseDrag (eventAt (box, { 14, 10 }, left)); }), 1);
    EXPECT_FALSE (box.isDragStarted()) << "4 pixels are not enough";
    // Sent without the helper, so its broadcast may still be waiting at the next step; JUCE merges
    // waiting change messages into one callback.
    box.mouseDrag (eventAt (box, { 13, 14 }, left));
    EXPECT_TRUE (box.isDragStarted()) << "5 pixels start it (no container: nothing is dragged)";
    EXPECT_EQ (send ([&] { box.mouseDrag (eventAt (box, { 30, 20 }, left)); }), 1) << "later moves still broadcast";

    // The next press starts afresh.
    box.mouseDown (eventAt (box, { 10, 10 }, left));
    EXPECT_FALSE (box.isDragStarted());

    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        bool parentEnabled;
    };
    const Case refused[] {
        { "right button", juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), true },
        { "control key", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), true },
        { "disabled parent", left, false },
    };
    // Each drag covers 30 pixels, well past the threshold, so only the button, the key or the
    // disabled parent can hold it back.
    for (const auto& c : refused)
    {
        parent.setEnabled (c.parentEnabled);
        box.mouseDown (eventAt (box, { 10, 10 }, c.mods));
        box.mouseDrag (eventAt (box, { 40, 10 }, c.mods));
        EXPECT_FALSE (box.isDragStarted()) << c.what;
    }
    parent.setEnabled (true);

    // A box that cannot be dragged sends nothing on drags.
    VxLib::DragableBox fixed ("Item", "Elements", false, false, juce::Colours::white);
    ChangeCounter fixedChanges;
    fixed.addChangeListener (&fixedChanges);
    fixed.mouseDrag (eventAt (fixed, { 40, 10 }, left));
    // A broadcast may arrive late, so a count of zero means something only after the loop has run.
    runMessageLoopFor (30);
    EXPECT_EQ (fixedChanges.count, 0);
    EXPECT_FALSE (fixed.isDragStarted());
    // The counters are declared after their boxes and so destroyed first; without removal a box
    // would keep a pointer to a dead listener.
    fixed.removeChangeListener (&fixedChanges);
    box.removeChangeListener (&changes);
}

TEST (DragableBox, LabelTextContrastsWithTheColour)
{
    for (auto [argb, textArgb] : { std::pair { 0xff202060u, 0xffffffffu }, std::pair { 0xffffe080u, 0xff000000u } })
    {
        VxLib::DragableBox plain ("Text", "d", false, false, juce::Colour (argb));
        EXPECT_EQ (plain.getLabel().findColour (juce::Label::textColourId).getARGB(), textArgb);
        EXPECT_EQ (plain.getLabel().findColour (juce::Label::backgroundColourId).getARGB(), argb);
        // Both start as true, so the check passes only if the call writes false to each.
        bool clicks = true, childClicks = true;
        plain.getLabel().getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks || childClicks) << "presses reach the box";
        plain.setSize (60, 20);
        EXPECT_EQ (plain.getLabel().getBounds(), plain.getLocalBounds());
        const auto image = paintComponent ("dragable-plain", plain);
        EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), argb) << "the label's background fills the box";
    }

    VxLib::DragableBox shiny ("Shiny", "d", true, true, juce::Colour (0xff3060c0));
    shiny.setSize (80, 30);
    // The box paints the shape itself, and a label with its own background would cover it.
    EXPECT_EQ (shiny.getLabel().findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    const auto image = paintComponent ("dragable-shiny", shiny);
    EXPECT_GT (image.getPixelAt (40, 15).getAlpha(), 200) << "the shaded shape";
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 200) << "rounded corners";

    // Two calls give the same object: the default cell is shared, not built for each caller.
    EXPECT_EQ (VxLib::TextTable::Cell::getDefault().get(), VxLib::TextTable::Cell::getDefault().get());
    EXPECT_TRUE (VxLib::TextTable::Cell::getDefault()->text.isEmpty());
    EXPECT_EQ (VxLib::TextTable::Cell::getDefault()->backgroundColour, juce::Colours::white);
}

// Needs the X display: the press and the moves go through the window's peer, as real mouse
// input does, so the drag-and-drop container really starts dragging.
TEST (DragableBox, ARealDragStartsInTheContainer)
{
    DropArea area;
    area.setBounds (300, 300, 200, 100);
    VxLib::DragableBox box ("Drag me", "Elements", true, true, juce::Colours::orange);
    // The moves below use window coordinates, so the press at (40, 30) lands at (20, 10) inside
    // the box.
    box.setBounds (20, 20, 80, 30);
    area.addAndMakeVisible (box);
    area.addToDesktop (0);
    area.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return area.isShowing() && area.getPeer() != nullptr; }));
    // The baseline for the last wait: a count of 1 there means the drag's own windows are gone,
    // which a window left open elsewhere would spoil.
    ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), 1);

    auto* peer = area.getPeer();
    // The modifiers carry the button state: gaining the left button makes a press, losing it a
    // release.
    const auto move = [&] (juce::Point<float> p, juce::ModifierKeys mods) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods, 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());
        runMessageLoopFor (10);
    };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    move ({ 40, 30 }, {});
    move ({ 40, 30 }, left);
    // 2 across and 1 down is about 2.2 pixels, under the five needed; (50, 34) is about 10.8 from
    // the press and starts the drag.
    move ({ 42, 31 }, left);
    EXPECT_EQ (area.started, 0) << "below the threshold";
    move ({ 50, 34 }, left);
    move ({ 60, 40 }, left);
    EXPECT_EQ (area.started, 1);
    EXPECT_EQ (area.description, juce::String ("Elements"));
    EXPECT_TRUE (area.isDragAndDropActive());
    move ({ 70, 44 }, left);
    EXPECT_EQ (area.started, 1) << "one drag per press";
    move ({ 70, 44 }, {});
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! area.isDragAndDropActive(); }));

    // The drag image snaps back through a proxy window of the desktop's animator; it must be
    // gone before the display connection closes at exit.
    auto& desktop = juce::Desktop::getInstance();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! desktop.getAnimator().isAnimating() && desktop.getNumComponents() == 1; }));
    area.removeFromDesktop();
}
