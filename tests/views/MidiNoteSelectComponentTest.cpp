#include "views/item/MidiNoteSelectComponent.h"

#include "gui/MouseTestSupport.h"
#include "gui/PaintTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plakoris::test;

namespace
{
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** A chooser wide enough to show the keys from C3 to above C6, with a change counter. */
struct ChooserFixture
{
    ChooserFixture()
    {
        chooser.setBounds (0, 0, 800, 60);
        // The keyboard hit-tests its presses through its parents up to a window.
        chooser.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        chooser.setVisible (true);
        chooser.addChangeListener (&changes);
    }

    ~ChooserFixture() { chooser.removeChangeListener (&changes); }

    juce::Point<float> pointOnKey (int note)
    {
        const auto key = chooser.getKeyboard().getRectangleForKey (note);
        // Low on the key: the upper part of a white key is partly covered by black keys.
        return { key.getCentreX(), key.getY() + key.getHeight() * 0.9f };
    }

    void press (int note) { chooser.getKeyboard().mouseDown (mouseEvent (chooser.getKeyboard(), pointOnKey (note))); }

    void release (int note)
    {
        const auto at = pointOnKey (note);
        chooser.getKeyboard().mouseUp (mouseEvent (chooser.getKeyboard(), at, {}, at));
    }

    void drag (int fromNote, int toNote)
    {
        chooser.getKeyboard().mouseDrag (mouseEvent (chooser.getKeyboard(), pointOnKey (toNote),
                                                     juce::ModifierKeys::leftButtonModifier, pointOnKey (fromNote)));
    }

    /** Delivers the pending redraw and change messages. */
    void settle() { runMessageLoopFor (30); }

    std::vector<int> heldNotes() const
    {
        std::vector<int> held;
        for (int note = 0; note < 128; ++note)
            if (chooser.getKeyboardState().isNoteOnForChannels (0xffff, note))
                held.push_back (note);
        return held;
    }

    MidiNoteSelectComponent chooser;
    ChangeCounter changes;
};
} // namespace

TEST (MidiNoteSelectComponent, ANewChooserShowsNoKeyAndReportsNone)
{
    ChooserFixture f;
    f.settle();
    EXPECT_EQ (f.chooser.getChosenNote(), -1);
    EXPECT_TRUE (f.heldNotes().empty());
    EXPECT_EQ (f.chooser.getKeyboard().getBounds(), f.chooser.getLocalBounds());
    EXPECT_EQ (f.chooser.getKeyboard().getOrientation(), juce::MidiKeyboardComponent::horizontalKeyboard);
}

TEST (MidiNoteSelectComponent, ClicksChooseTheKeyAndReportOnlyChanges)
{
    struct Click
    {
        int note;
        bool reported;
    };

    // One chooser through the whole table: each click follows the ones before it.
    const Click clicks[] = {
        { 60, true },  // C4 on a fresh chooser
        { 60, false }, // the same key again
        { 61, true },  // a black key
        { 48, true },  // the lowest key shown
        { 48, false },
        { 83, true },  // a white key right of a black one
        { 60, true },  // back to a note chosen before
    };

    ChooserFixture f;
    int expectedMessages = 0;

    for (const auto& click : clicks)
    {
        SCOPED_TRACE (click.note);
        f.press (click.note);
        f.settle();
        // Pressing chooses at once and redraws with only that key held.
        EXPECT_EQ (f.chooser.getChosenNote(), click.note);
        EXPECT_EQ (f.heldNotes(), std::vector<int> { click.note });

        f.release (click.note);
        f.settle();
        expectedMessages += click.reported ? 1 : 0;
        EXPECT_EQ (f.changes.count, expectedMessages);
        // Releasing changes nothing: the key stays drawn held.
        EXPECT_EQ (f.chooser.getChosenNote(), click.note);
        EXPECT_EQ (f.heldNotes(), std::vector<int> { click.note });
    }
}

TEST (MidiNoteSelectComponent, DraggingAcrossKeysChoosesTheLastOne)
{
    ChooserFixture f;
    f.press (60);
    f.drag (60, 61);
    f.drag (60, 62);
    f.drag (60, 64);
    f.release (64);
    f.settle();

    EXPECT_EQ (f.chooser.getChosenNote(), 64);
    EXPECT_EQ (f.heldNotes(), std::vector<int> { 64 });
    // Every key passed over was chosen in turn; messages to one listener may coalesce.
    EXPECT_GE (f.changes.count, 1);
}

TEST (MidiNoteSelectComponent, ShownNoteBecomesTheChosenNoteWithoutAMessage)
{
    struct Case
    {
        int shown;
        int expectedChosen;
        std::vector<int> expectedHeld;
    };

    const Case cases[] = {
        { 72, 72, { 72 } },
        { 0, 0, { 0 } },
        { 127, 127, { 127 } },
        { -1, -1, {} },
        { -5, -1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        ChooserFixture f;
        f.press (60);
        f.release (60);
        f.settle();
        ASSERT_EQ (f.changes.count, 1);

        f.chooser.showNoteOnKeyboard (c.shown);
        f.settle();
        EXPECT_EQ (f.chooser.getChosenNote(), c.expectedChosen);
        EXPECT_EQ (f.heldNotes(), c.expectedHeld);
        EXPECT_EQ (f.changes.count, 1);

        // Another item's note is shown: a click on the key chosen before must report it,
        // or the item would keep its own note while the keyboard shows 60.
        f.press (60);
        f.release (60);
        f.settle();
        EXPECT_EQ (f.chooser.getChosenNote(), 60);
        EXPECT_EQ (f.changes.count, c.expectedChosen == 60 ? 1 : 2);
        EXPECT_EQ (f.heldNotes(), std::vector<int> { 60 });
    }
}

TEST (MidiNoteSelectComponent, ShowingANoteCancelsARedrawOfTheClickBefore)
{
    ChooserFixture f;
    f.press (60);
    // The owner shows another item before the redraw of the click has run.
    f.chooser.showNoteOnKeyboard (67);
    f.settle();
    EXPECT_EQ (f.chooser.getChosenNote(), 67);
    EXPECT_EQ (f.heldNotes(), std::vector<int> { 67 });
}

TEST (MidiNoteSelectComponent, PaintsOnlyTheChosenKeyHeld)
{
    ChooserFixture f;
    f.chooser.showNoteOnKeyboard (60);
    const auto image = paintComponent ("MidiNoteSelectComponent_C4", f.chooser);

    auto& keyboard = f.chooser.getKeyboard();
    const auto downColour = keyboard.findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId);
    // Below the black keys and above the octave captions.
    auto pixelOn = [&] (int note)
    {
        const auto key = keyboard.getRectangleForKey (note);
        return image.getPixelAt ((int) key.getCentreX(), (int) (key.getY() + key.getHeight() * 0.75f));
    };

    const auto held = pixelOn (60);
    for (int note : { 59, 62, 64, 72 })
    {
        SCOPED_TRACE (note);
        EXPECT_FALSE (coloursClose (pixelOn (note), held, 8));
        EXPECT_TRUE (coloursClose (pixelOn (note), juce::Colours::white, 8));
    }
    EXPECT_TRUE (coloursClose (held, juce::Colours::white.overlaidWith (downColour), 8));
}
