/*
 * Covers the panel's parameter sliders and the order selector that takes the knob's place on the
 * order slider. Mouse events are built by hand and passed straight to the slider, and the outcome
 * is read as the host's normalised value. Most checks of what a control shows call
 * updateFromProcessor() first, because that is where it takes over the band's state. Menus are
 * built and inspected without being opened, and their results are fed to the handlers directly.
 */
#include "EqualizerEditorFixture.h"

using namespace plakoris::test;
using VxLib::BandSlot::parameterIndex;
namespace Slot = VxLib::BandSlot;
using Slider = VxLib::EqualizerPluginGUI::FilterBandParameterPanel::ParameterSlider;

namespace
{
// The event's press position equals its current position, so the distance of a drag has to come
// from the y the slider saw in mouseDown().
juce::MouseEvent mouseAt (juce::Component& c, int y, juce::ModifierKeys mods = {}, int clicks = 1)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, (float) y }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time::getCurrentTime(), { 10.0f, (float) y }, juce::Time::getCurrentTime(), clicks, false };
}

std::vector<std::pair<int, bool>> idsAndTicks (const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ({ it.getItem().itemID, it.getItem().isTicked });
    return items;
}
} // namespace

// 400 pixels cover the range, 4000 with a modifier; the value stays within 0..1 and the
// release applies the last step.
TEST (EqualizerParameterSlider, DragArithmetic)
{
    EditorFixture f;
    f.open();
    f.setType (1, 10);
    auto& slider = *f.panel (1).getSlider (Slot::q);
    const auto index = parameterIndex (1, Slot::q);

    // Each case starts at 0.3 with a press at y 300. Dragging to 100 is 200 pixels up: 200 / 400
    // adds 0.5 and gives 0.8, while a modifier makes it 200 / 4000 = 0.05 and gives 0.35.
    // Releasing at 140 counts 160 pixels, so 0.3 + 0.4 = 0.7. The last two would leave the range
    // and stop at 1 and 0.
    const struct
    {
        juce::ModifierKeys mods;
        int dragToY, releaseY;
        float expected;
    } cases[] = { { {}, 100, 100, 0.8f },
                  { juce::ModifierKeys::shiftModifier, 100, 100, 0.35f },
                  { juce::ModifierKeys::ctrlModifier, 100, 100, 0.35f },
                  { juce::ModifierKeys::altModifier, 100, 100, 0.35f },
                  { {}, 100, 140, 0.7f },
                  { {}, -1000, -1200, 1.0f },
                  { {}, 1000, 1200, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dragToY) + " " + juce::String (c.mods.getRawFlags()));
        // Puts the start value back, as each case leaves its own result behind.
        f.eq.setParameterNotifyingHost (index, 0.3f);
        slider.mouseDown (mouseAt (slider, 300, c.mods));
        slider.mouseDrag (mouseAt (slider, c.dragToY, c.mods));
        slider.mouseUp (mouseAt (slider, c.releaseY, c.mods));
        EXPECT_NEAR (f.hostValue (index), c.expected, 1.0e-4f);
    }

    // A release without a drag changes nothing.
    f.eq.setParameterNotifyingHost (index, 0.3f);
    slider.mouseDown (mouseAt (slider, 300));
    // The release is 200 pixels above the press and would give 0.8 if it counted without a drag.
    slider.mouseUp (mouseAt (slider, 100));
    EXPECT_NEAR (f.hostValue (index), 0.3f, 1.0e-6f);
}

TEST (EqualizerParameterSlider, DoubleClickAsksForTheValueInTheInputBox)
{
    EditorFixture f;
    auto& editor = f.open();
    f.setType (2, 10);
    auto& slider = *f.panel (2).getSlider (Slot::gain);
    EXPECT_EQ (slider.parameterIndex, 36);
    slider.updateFromProcessor();

    slider.mouseDoubleClick (mouseAt (slider, 10, {}, 2));
    // The box's container carries the index of the parameter being edited, here the slider's own
    // 36.
    EXPECT_EQ ((int) editor.getInputBox().container.getProperties()["parameterNumber"], 36);
    EXPECT_EQ (slider.getInputBoxTitle(), "Enter Gain");
    // The box opens with the slider's current text, which is also its caption.
    EXPECT_EQ (editor.getInputBox().editor->getText(), slider.getParameterText());
    EXPECT_EQ (slider.getCaption(), slider.getParameterText());
    EXPECT_FALSE (slider.getCaption().isEmpty());
}

TEST (EqualizerParameterSlider, CaptionsAndTheOrderSlider)
{
    EditorFixture f;
    f.open();
    auto& panel = f.panel (0);
    EXPECT_EQ (panel.getSlider (Slot::frequency)->nameLabel.getText(), "Frequency");
    EXPECT_EQ (panel.getSlider (Slot::rippleDb)->nameLabel.getText(), "Ripple dB");

    auto& order = *panel.getSlider (Slot::order);
    EXPECT_EQ (order.nameLabel.getText(), "Slope dB/Oct");
    // The order slider shows the selector where the others would have a knob; the frequency slider
    // has a selector too but keeps it hidden.
    EXPECT_TRUE (order.steepnessSelecter->isVisible());
    EXPECT_FALSE (order.rotarySlider.isVisible());
    EXPECT_FALSE (order.isShowingRotary());
    EXPECT_FALSE (panel.getSlider (Slot::frequency)->steepnessSelecter->isVisible());
}

TEST (EqualizerParameterSlider, LinkButtonOnlyOnTheQOfABandWithGain)
{
    EditorFixture f;
    f.open();
    auto& q = *f.panel (1).getSlider (Slot::q);

    f.setType (1, 2);
    q.updateFromProcessor();
    EXPECT_FALSE (q.linkButton.isVisible()) << "a low cut has no gain";

    f.setType (1, 10);
    q.updateFromProcessor();
    EXPECT_TRUE (q.linkButton.isVisible());
    EXPECT_EQ (q.linkButton.getButtonText(), "N");
    // The band has a gain now, yet the button belongs to the Q slider alone of the two.
    EXPECT_FALSE (f.panel (1).getSlider (Slot::gain)->linkButton.isVisible());

    const auto menu = idsAndTicks (q.createLinkMenu());
    EXPECT_EQ (menu, (std::vector<std::pair<int, bool>> { { 1, false }, { 2, false }, { 3, false } }));
    // The rows run in sequence on one slider: result 0, a dismissed menu, comes after 3 to show
    // that "I" stays, and 1 then returns to "N".
    const struct
    {
        int result;
        const char* text;
    } results[] = { { 2, "P" }, { 3, "I" }, { 0, "I" }, { 1, "N" } };
    for (const auto& r : results)
    {
        q.linkMenuItemChosen (r.result);
        EXPECT_EQ (q.linkButton.getButtonText(), juce::String (r.text)) << r.result;
    }
}

TEST (EqualizerParameterSlider, RotaryKnobFollowsShowSlider)
{
    EditorFixture f;
    f.open();
    f.setType (1, 10);
    auto& gain = *f.panel (1).getSlider (Slot::gain);
    gain.setSize (80, 80);
    // The setting takes effect with the next updateFromProcessor().
    f.configuration().setBool (VxLib::Keys::ShowSlider, true);
    gain.updateFromProcessor();
    EXPECT_TRUE (gain.rotarySlider.isVisible());
    // 20 pixels above and below the knob stay free: 80 - 20 - 20 = 40.
    EXPECT_EQ (gain.rotarySlider.getBounds(), juce::Rectangle<int> (0, 20, 80, 40));
    // The knob works on the normalised value, so it can be compared with the parameter without
    // conversion.
    EXPECT_NEAR (gain.rotarySlider.getValue(), gain.getParameterValue(), 1.0e-6);

    // Turning the knob sets the parameter.
    gain.rotarySlider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_NEAR (f.hostValue (parameterIndex (1, Slot::gain)), 0.25f, 1.0e-4f);

    f.configuration().setBool (VxLib::Keys::ShowSlider, false);
    gain.updateFromProcessor();
    EXPECT_FALSE (gain.rotarySlider.isVisible());
}

//==============================================================================
TEST (EqualizerSteepnessSelecter, LayoutAndOrderMenu)
{
    EditorFixture f;
    f.open();
    f.setType (1, 10);
    auto& slider = *f.panel (1).getSlider (Slot::order);
    slider.updateFromProcessor();
    auto& selecter = *slider.steepnessSelecter;
    EXPECT_EQ (selecter.getMaxOrder(), 18);

    // Button 0 is "Off", buttons 1 to 7 are the orders of that number at 6 dB each, and 8 is
    // "more". When space is short, 5 to 7 go first while "more" stays. The six, eight and nine
    // buttons fill three, four and three rows.
    const struct
    {
        int width, height;
        std::vector<int> visible;
        int columns;
    } cases[] = { { 90, 35, { 0, 1, 2, 3, 4, 8 }, 2 },
                  { 90, 90, { 0, 1, 2, 3, 4, 5, 6, 8 }, 2 },
                  { 150, 90, { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        selecter.setSize (c.width, c.height);
        std::vector<int> visible;
        for (int k = 0; k < 9; ++k)
            if (selecter.getButton (k).isVisible())
                visible.push_back (k);
        EXPECT_EQ (visible, c.visible);
        // Button 1 starts where button 0 ends: at 45 with two columns in 90 pixels, at 50 with
        // three in 150.
        EXPECT_EQ (selecter.getButton (0).getWidth(), c.width / c.columns);
        EXPECT_EQ (selecter.getButton (1).getX(), c.width / c.columns);
        EXPECT_TRUE ((selecter.getButton (0).getConnectedEdgeFlags() & juce::Button::ConnectedOnRight) != 0);
    }

    // In the small selector the menu lists the hidden 30 to 42 and then every order up to
    // the limit of 18 (108 dB).
    selecter.setSize (90, 35);
    // Fourteen items: orders 5 to 7, whose buttons are hidden at this size, then 8 to 18.
    std::vector<std::pair<int, bool>> expected;
    for (int k = 5; k <= 18; ++k)
        expected.push_back ({ k, false });
    EXPECT_EQ (idsAndTicks (selecter.createOrderMenu()), expected);

    // The iterator refers to the menu it walks, so the menu needs a name that outlives it; a
    // temporary would be gone before next().
    const auto smallMenu = selecter.createOrderMenu();
    juce::PopupMenu::MenuItemIterator it (smallMenu);
    it.next();
    EXPECT_EQ (it.getItem().text, "30db");

    // A Bessel band pass ends with the disabled information line for 18 dB.
    f.setType (1, 57);
    const auto menu = selecter.createOrderMenu();
    // Copies item after item, so the last one of the menu remains after the loop.
    juce::PopupMenu::Item last;
    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
        last = i.getItem();
    EXPECT_EQ (last.itemID, Slider::SteepnessSelecter::informationItemId);
    EXPECT_EQ (last.text, ">= 18dB crossfade-automation-mode");
    EXPECT_FALSE (last.isEnabled);

    // At 6 dB per order, 3 stands for 18 dB, 7 for 42 and 9 for 54; types 10 and 21 give 0.
    const struct
    {
        int type, order;
    } lines[] = { { 16, 3 }, { 49, 3 }, { 66, 3 }, { 20, 7 }, { 14, 9 }, { 47, 9 }, { 55, 9 }, { 64, 9 }, { 10, 0 }, { 21, 0 } };
    for (const auto& l : lines)
        EXPECT_EQ (Slider::SteepnessSelecter::getCrossfadeOrder (l.type), l.order) << l.type;
}

TEST (EqualizerSteepnessSelecter, SelectionsSwitchTheBandAndQueueTheOrderJob)
{
    EditorFixture f;
    f.open();
    f.setType (1, 21);
    const auto orderIndex = parameterIndex (1, Slot::order);
    const auto bypass = parameterIndex (1, Slot::bypass);
    f.setPlain (1, Slot::order, 4.0f);
    auto& slider = *f.panel (1).getSlider (Slot::order);
    slider.updateFromProcessor();
    auto& selecter = *slider.steepnessSelecter;
    EXPECT_EQ (selecter.getSelection(), 4);
    EXPECT_TRUE (selecter.getButton (4).getToggleState());

    // "Off" switches the band off and keeps its order.
    selecter.getButton (0).triggerClick();
    // The click is posted, not run at once, so the loop runs until the bypass value shows it.
    runMessageLoopUntil ([&] { return f.hostValue (bypass) > 0.5f; });
    EXPECT_EQ (f.hostValue (bypass), 1.0f);
    EXPECT_EQ (f.eq.getBand (1).getParameters().order, 4);
    slider.updateFromProcessor();
    EXPECT_TRUE (selecter.getButton (0).getToggleState()) << "a band switched off shows Off";

    // "12" sets order 2 at once, queues the job that sets it again, and switches the band on.
    // With no audio flowing the processor's control thread runs queued jobs after about a
    // second; holding the callback lock keeps it from running this one before it is checked.
    f.eq.runPendingJobs();
    {
        // The lock is re-entrant, so this thread can still take it again inside the calls made
        // below.
        const juce::ScopedLock holdJobs (f.eq.getCallbackLock());
        selecter.getButton (2).triggerClick();
        runMessageLoopUntil ([&] { return f.hostValue (bypass) < 0.5f; });
        EXPECT_EQ (f.eq.getBand (1).getParameters().order, 2);
        EXPECT_EQ (f.hostValue (bypass), 0.0f);
        EXPECT_EQ (f.eq.getJobFifo().getNumUsed(), 1);
        // Changes the order after the click, so that only the queued job can bring it back to 2.
        f.setPlain (1, Slot::order, 6.0f);
        f.eq.runPendingJobs();
    }
    EXPECT_EQ (f.eq.getBand (1).getParameters().order, 2) << "the queued job sets the chosen order";
    EXPECT_FLOAT_EQ (f.hostValue (orderIndex), VxLib::EqualizerPlugin::normaliseParameterValue (orderIndex, 2.0f));

    // An order beyond the buttons leaves only "more" toggled and no menu item ticked.
    f.setPlain (1, Slot::order, 20.0f);
    slider.updateFromProcessor();
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE (selecter.getButton (k).getToggleState()) << k;
    EXPECT_TRUE (selecter.getButton (8).getToggleState());
    for (const auto& item : idsAndTicks (selecter.createOrderMenu()))
        EXPECT_FALSE (item.second) << item.first;

    // An invalid band enables no value button.
    selecter.setSelection (0, -1, false);
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE (selecter.getButton (k).isEnabled()) << k;
}
