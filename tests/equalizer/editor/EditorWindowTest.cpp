#include "EqualizerEditorFixture.h"

#include "chrome/StandardBasicGuiElements.h"
#include "chrome/StandardTopComponent.h"
#include "gui/DiagramWithAxes.h"

using namespace plakoris::test;
namespace Slot = VxLib::BandSlot;

// These tests put the editor into a real window on the X display and click it through the
// window's peer, as the windowing system would.
namespace
{
struct OnScreen
{
    explicit OnScreen (VxLib::EqualizerPluginGUI& e) : editor (e)
    {
        editor.setTopLeftPosition (60, 60);
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor.setVisible (true);
        runMessageLoopUntil ([this] { return editor.getPeer() != nullptr && editor.isShowing(); });
        runMessageLoopFor (100);
    }

    ~OnScreen()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (50);
        editor.removeFromDesktop();
    }

    /** A left click at the centre of a component of the editor, through the peer; then the
        message loop runs a moment unless told not to. */
    void click (juce::Component& target, bool thenRunTheLoop = true, juce::ModifierKeys extra = {})
    {
        auto* peer = editor.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto centre = editor.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const auto down = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, extra, 0.0f, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, down, 1.0f, 0.0f, time + 1);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, extra, 0.0f, 0.0f, time + 2);
        if (thenRunTheLoop)
            runMessageLoopFor (60);
    }

    /** Whether a pop-up menu is open now; closes it. Asked at once after the click: on a
        display without a window manager no window of ours is active, and the toolkit closes
        menus of an inactive application at its next menu tick. */
    static bool menuOpened()
    {
        const auto opened = juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (50);
        return opened;
    }

    bool focusInsideEditor() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && (focused == &editor || editor.isParentOf (focused));
    }

    VxLib::EqualizerPluginGUI& editor;
};
} // namespace

TEST (EqualizerEditorWindow, PopupsOpenAndClicksLeaveNoKeyboardFocus)
{
    EditorFixture f;
    auto& editor = f.open();
    OnScreen screen (editor);

    auto& panel = f.panel (1);
    juce::Component* targets[] = { &editor.getAddBandButton(), &editor.getOutputGainButton(), &panel.typeIconButton,
                                   &panel.typeNameButton, &panel.msModeButton };
    for (auto* target : targets)
    {
        SCOPED_TRACE (target->getName() + " " + dynamic_cast<juce::Button*> (target)->getButtonText());
        auto* hit = editor.getComponentAt (editor.getLocalPoint (target, target->getLocalBounds().getCentre()));
        EXPECT_TRUE (hit == target || target->isParentOf (hit)) << (hit != nullptr ? hit->getName() + " " + typeid (*hit).name() : "none");
        screen.click (*target, false);
        EXPECT_TRUE (OnScreen::menuOpened());
        EXPECT_FALSE (screen.focusInsideEditor());
    }

    // Buttons and sliders that act at once.
    screen.click (panel.onOffButton);
    screen.click (panel.onOffButton);
    screen.click (*panel.getSlider (Slot::frequency));
    screen.click (panel.getSlider (Slot::order)->steepnessSelecter->getButton (2));
    screen.click (editor.getCurveFrame(), false);
    EXPECT_FALSE (OnScreen::menuOpened());
    EXPECT_FALSE (screen.focusInsideEditor());

    for (auto* c : editor.getChildren())
        EXPECT_FALSE (c->getWantsKeyboardFocus()) << c->getName();
}

TEST (EqualizerEditorWindow, ClosingAndReopeningRestoresSizeSplitAndAnalyser)
{
    EditorFixture f;
    int frameHeight = 0;
    {
        auto& editor = f.open();
        OnScreen screen (editor);
        screen.click (editor.getChrome().topBar->analyserButton);
        EXPECT_TRUE (editor.getSpectrumDisplay()->isVisible());
        editor.setSize (1000, 760);
        editor.getStretchableLayout().setItemPosition (1, 200);
        editor.resized();
        frameHeight = editor.getCurveFrame().getHeight();
    }
    f.editor.reset();

    auto& reopened = f.open();
    OnScreen screen (reopened);
    EXPECT_EQ (reopened.getWidth(), 1000);
    EXPECT_EQ (reopened.getHeight(), 760);
    EXPECT_EQ (reopened.getCurveFrame().getHeight(), frameHeight);
    EXPECT_TRUE (reopened.getSpectrumDisplay()->isVisible());
    EXPECT_FALSE (reopened.getCurve().isOpaque());
}

// A fresh editor as the user first sees it, kept for people to look at.
TEST (EqualizerEditorWindow, ScreenshotOfAFreshEditor)
{
    EditorFixture f;
    auto& editor = f.open();
    OnScreen screen (editor);
    runMessageLoopFor (200);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    const auto file = keepImage (image, "equalizer-editor-fresh");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (image.getWidth(), 800);

    // The bottom strip's gradient and the band panels are painted (not the empty background).
    const auto bottom = image.getPixelAt (400, 590);
    const auto panels = image.getPixelAt (30, 400);
    EXPECT_EQ (bottom.getAlpha(), 0xff);
    EXPECT_EQ (panels.getAlpha(), 0xff);
}

// The gain popup's fader drives the output gain; the chooser's text list of an empty band
// falls back to the icon list; a peak label opens the chooser for the next free band.
TEST (EqualizerEditorWindow, GainPopupFaderAndChooserOpenings)
{
    EditorFixture f;
    auto& editor = f.open();
    OnScreen screen (editor);

    screen.click (editor.getOutputGainButton(), false);
    auto* popup = editor.getGainPopup();
    ASSERT_NE (popup, nullptr);
    ASSERT_NE (popup->getFader(), nullptr);
    popup->getFader()->setValue ({ -6.0, false }, true);
    EXPECT_NEAR (f.eq.getOutputGainParameter().getDecibels(), -6.0, 1.0e-3);
    EXPECT_FALSE (f.eq.getOutputGainParameter().isMinusInfinity());
    popup->getFader()->setValue ({ 0.0, true }, true);
    EXPECT_TRUE (f.eq.getOutputGainParameter().isMinusInfinity());
    EXPECT_TRUE (OnScreen::menuOpened());

    // A gain set elsewhere reaches the open popup's fader with the next processor update.
    screen.click (editor.getOutputGainButton(), false);
    f.eq.getOutputGainParameter().setDecibels (false, -12.0);
    editor.changeListenerCallback (&f.eq.changeBroadcaster);
    ASSERT_NE (editor.getGainPopup(), nullptr);
    EXPECT_NEAR (editor.getGainPopup()->getFader()->getValue().value, -12.0, 0.01);
    EXPECT_TRUE (OnScreen::menuOpened());

    f.setType (7, 0);
    VxLib::EqualizerPluginGUI::FilterBandParameterPanel::showFilterTypChooser (false, nullptr, &f.panel (7), true, 0.0f, 0.0f);
    EXPECT_TRUE (OnScreen::menuOpened()) << "an empty text list opens the icon list";

    editor.peakFrequencyClicked (nullptr, 1000.0f, -10.0f);
    EXPECT_TRUE (OnScreen::menuOpened());

    // With band 50 in use neither the add-band button nor a peak label opens anything.
    f.setType (49, 10);
    editor.peakFrequencyClicked (nullptr, 1000.0f, -10.0f);
    EXPECT_FALSE (OnScreen::menuOpened());
    editor.buttonClicked (&editor.getAddBandButton());
    EXPECT_FALSE (OnScreen::menuOpened());
}
