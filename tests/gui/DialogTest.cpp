/*
 * Checks how dialog bodies are laid out, painted, placed and closed, and how keys reach their text
 * fields. The tests run from plain layout sums and painted images to real windows, modal loops and
 * key events sent through a window's peer. A button's result reaches its owner either as a command
 * message or as the return value of a modal call. Clicks and commands are delivered by the message
 * loop, so tests run that loop before they check the outcome.
 */
#include <gtest/gtest.h>

#include "gui/FieldFocus.h"
#include "gui/NonModalDialogContainer.h"
#include "gui/NonModalInputBox.h"
#include "gui/VXTempDialogWindow.h"
#include "support/DisplayInput.h"
#include "support/TestHelpers.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;

namespace
{
using Body = VxLib::VXDialogContentComponent<juce::Component>;

// Stands in for a dialog's listener. Posted commands are delivered by the message loop, so the
// list stays empty until a test runs it. Ids are kept in arrival order, which also exposes a
// result that came twice.
struct CommandRecorder : public juce::Component
{
    void handleCommandMessage (int id) override { commands.push_back (id); }
    std::vector<int> commands;
};

VxLib::ButtonDefinition button (bool enabled, const juce::String& text, int result, int width)
{
    return VxLib::ButtonDefinition (enabled, text, result, width);
}

/** Runs an action on the component that is modal now, once, from the message loop: the
    way a test reaches into a modal loop it has to start itself. */
struct WhenModal : public juce::Timer
{
    // The timer starts here, so the object must exist before the blocking modal call; its
    // callbacks then come from inside that modal loop.
    explicit WhenModal (std::function<void (juce::Component&)> a) : action (std::move (a)) { startTimer (20); }
    void timerCallback() override
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal->isShowing())
        {
            // Stopped before the action, which may end the modal loop or run messages itself; a
            // further tick would run the action again.
            stopTimer();
            action (*modal);
        }
    }
    std::function<void (juce::Component&)> action;
};

// Searches depth first: a child is tested before its own descendants and the first match wins. The
// parent itself is not a candidate, and null means that nothing below it matched.
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent, const std::function<bool (ComponentType&)>& matches)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child); typed != nullptr && matches (*typed))
            return typed;
        if (auto* found = findChild<ComponentType> (*child, matches))
            return found;
    }
    return nullptr;
}
} // namespace

// Other tests pass {} for a button the dialog lacks, which relies on the default being disabled.
TEST (ButtonDefinition, DefaultsToADisabledButtonOfResult10000)
{
    const VxLib::ButtonDefinition d;
    EXPECT_FALSE (d.enabled);
    EXPECT_TRUE (d.text.isEmpty());
    EXPECT_EQ (d.result, 10000);
    EXPECT_EQ (d.width, 100);
}

// An enabled button adds 50 pixels below the content: a gap of 10, the button's 30 and 10 beneath.
// A lone first button is centred at (300 - 80) / 2 = 110. With two, the first starts at 150 - (80
// + 60 + 100) / 2 = 30 and the second 50 right of the middle, at 200. A title adds a 20-pixel bar
// that pushes everything else down.
TEST (DialogBody, SizeAndButtonPlacesForEachButtonSet)
{
    struct Case
    {
        const char* what;
        bool first, second;
        juce::String title;
        juce::Point<int> size;
        juce::Rectangle<int> firstBounds, secondBounds;
        juce::Point<int> contentAt;
    };
    // Content 300 x 100; buttons 80 and 60 wide.
    const Case cases[] {
        { "no buttons", false, false, {}, { 300, 100 }, {}, {}, { 0, 0 } },
        { "first only: centred", true, false, {}, { 300, 150 }, { 110, 110, 80, 30 }, {}, { 0, 0 } },
        { "both: a 100-pixel gap for equal widths", true, true, {}, { 300, 150 }, { 150 - 120, 110, 80, 30 },
          { 200, 110, 60, 30 }, { 0, 0 } },
        { "second only: the button row is reserved too", false, true, {}, { 300, 150 }, {}, { 200, 110, 60, 30 },
          { 0, 0 } },
        { "title bar above the content", true, false, "Question", { 300, 170 }, { 110, 130, 80, 30 }, {}, { 0, 20 } },
    };

    for (const auto& c : cases)
    {
        juce::Component content;
        content.setSize (300, 100);
        Body body (&content, false, nullptr, button (c.first, "One", 1, 80), button (c.second, "Two", 2, 60), false, true,
                   juce::Colours::white, c.title);
        EXPECT_EQ (juce::Point<int> (body.getWidth(), body.getHeight()), c.size) << c.what;
        EXPECT_EQ (content.getPosition(), c.contentAt) << c.what;
        EXPECT_EQ (body.firstButton.getParentComponent() != nullptr, c.first) << c.what;
        EXPECT_EQ (body.secondButton.getParentComponent() != nullptr, c.second) << c.what;
        if (c.first)
            EXPECT_EQ (body.firstButton.getBounds(), c.firstBounds) << c.what;
        if (c.second)
        {
            EXPECT_EQ (body.secondButton.getBounds(), c.secondBounds) << c.what;
            EXPECT_FALSE (body.secondButton.getBounds().intersects (content.getBounds())) << c.what;
        }
        // Holds in the case without a first button too: its text is set even when it is not added
        // to the body.
        EXPECT_EQ (body.firstButton.getButtonText(), juce::String ("One"));
    }

    // Equal widths: exactly 100 pixels between the buttons.
    juce::Component content;
    // The first button spans 70 to 150 and the second starts at 200 + 50 = 250. The widths 80 and
    // 60 in the table leave only 90, from 110 to 200.
    content.setSize (400, 50);
    Body body (&content, false, nullptr, button (true, "A", 1, 80), button (true, "B", 2, 80), false, true,
               juce::Colours::white, {});
    EXPECT_EQ (body.secondButton.getX() - body.firstButton.getRight(), 100);

    // The body follows the content's size and keeps its position.
    body.setTopLeftPosition (7, 9);
    // Resizing the content alone must lay the body out again: height 80 + 50 = 130, second button
    // at x = 100 + 50 and y = 80 + 10.
    content.setSize (200, 80);
    EXPECT_EQ (body.getBounds(), juce::Rectangle<int> (7, 9, 200, 130));
    EXPECT_EQ (body.secondButton.getBounds(), juce::Rectangle<int> (150, 90, 80, 30));
}

// A click posts that button's result to the listener and hides the body. The body outlives the
// listener here, so it has to notice that the listener is gone instead of using the old pointer.
TEST (DialogBody, NotifiesAListenerThatStillExistsAndHides)
{
    juce::Component content;
    content.setSize (100, 40);
    auto listener = std::make_unique<CommandRecorder>();
    Body body (&content, false, listener.get(), button (true, "Cancel", -1, 80), button (true, "Done", 1, 80), false, true,
               juce::Colours::white, {});
    body.setVisible (true);

    // triggerClick only posts the click, so the click and the command that follows it both need
    // the message loop.
    body.secondButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! listener->commands.empty(); }));
    EXPECT_EQ (listener->commands, std::vector<int> { 1 });
    EXPECT_FALSE (body.isVisible());

    body.setVisible (true);
    body.clickButton (0);
    runMessageLoopFor (50);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ (listener->commands, (std::vector<int> { 1, -1 }));

    listener.reset();
    body.setVisible (true);
    body.clickButton (1);
    runMessageLoopFor (50);
    EXPECT_FALSE (body.isVisible()) << "hides even without a listener";
}

TEST (DialogBody, PaintsAFrameAndTitleBarInTheContrastColour)
{
    juce::Component content;
    content.setSize (120, 60);
    Body modalLook (&content, false, nullptr, {}, {}, true, false, juce::Colours::transparentBlack, {});
    auto image = paintComponent ("dialog-body-transparent", modalLook);
    EXPECT_TRUE (coloursClose (image.getPixelAt (0, 30), juce::Colours::white)) << "white frame on transparent black";
    EXPECT_EQ (image.getPixelAt (60, 30).getAlpha(), 0);

    Body titled (&content, false, nullptr, button (true, "Ok", 1, 60), {}, false, true, juce::Colour (0xfff0f0f0), "Hello");
    image = paintComponent ("dialog-body-title", titled);
    EXPECT_TRUE (coloursClose (image.getPixelAt (2, 2), juce::Colours::black)) << "black bar over a light background";
    // Counts bright pixels over the whole bar instead of testing one spot, because where the
    // glyphs fall depends on the font.
    EXPECT_GT (countPixels (image, { 0, 0, 120, 20 }, [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 10)
        << "the title in white on the black bar";
}

TEST (NonModalDialogContainer, CentresInsideTheTargetAndReplacesTheBody)
{
    juce::Component target;
    target.setSize (400, 300);
    juce::Component content;
    content.setSize (100, 50);
    VxLib::NonModalDialogContainer<juce::Component> container;

    container.show (&content, false, nullptr, button (true, "Ok", 1, 60), {}, juce::Colours::grey, {}, &target, false);
    // Good only until the next show, which replaces the body; later checks read container.dialog
    // again.
    auto* first = container.dialog.get();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getParentComponent(), &target);
    // The button row makes the body 50 + 50 = 100 high, so it sits at (400 - 100) / 2 = 150 and
    // (300 - 100) / 2 = 100.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (150, 100, 100, 100));
    EXPECT_TRUE (first->isVisible());
    EXPECT_TRUE (first->isAlwaysOnTop());
    EXPECT_FALSE (container.isTimerRunning());

    juce::Component small;
    small.setSize (50, 50);
    container.show (&content, false, nullptr, {}, {}, juce::Colours::grey, {}, &small, false);
    // Centring alone would give x = (50 - 100) / 2 = -25, which is raised to 0.
    EXPECT_EQ (container.dialog->getPosition(), juce::Point<int> (0, 0)) << "never left of or above the target";
    EXPECT_EQ (target.getNumChildComponents(), 0) << "the old body is gone";
    EXPECT_EQ (content.getParentComponent(), container.dialog.get());
}

// The dialog is centred on the target, then pushed back into the user area. In the second case the
// target's centre is at 1570, so x would be 1420 and the right edge 1720; x becomes 1600 - 300 =
// 1300.
TEST (NonModalDialogContainer, DesktopPlacementStaysInTheUserArea)
{
    const juce::Rectangle<int> userArea (0, 0, 1600, 1200);
    struct Case
    {
        const char* what;
        juce::Rectangle<int> target;
        // Target and user area are in physical pixels, the result in logical ones. At scale 2 the
        // body covers 600 x 300; centred on (700, 500) it starts at (400, 350), and halving gives
        // (200, 175).
        float scale;
        juce::Rectangle<int> expected;
    };
    const Case cases[] {
        { "centred over the target", { 500, 500, 200, 100 }, 1.0f, { 450, 475, 300, 150 } },
        { "near the right edge", { 1550, 500, 40, 40 }, 1.0f, { 1300, 445, 300, 150 } },
        { "near the top-left corner", { 0, 0, 20, 20 }, 1.0f, { 0, 0, 300, 150 } },
        { "at scale 2: physical size doubled, bounds divided", { 600, 400, 200, 200 }, 2.0f, { 200, 175, 300, 150 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VxLib::placeDialogOnDesktop ({ 300, 150 }, c.scale, c.target, userArea), c.expected) << c.what;
}

// Needs the X display from here on: real windows, modal loops and keyboard focus.
TEST (VXTempDialogWindow, ShowModalReturnsZeroWhenClosedAndTheButtonsResultWhenClicked)
{
    // Shared by all the cases, so each modal run has to release it before the next one can take
    // it.
    juce::Component content;
    content.setSize (200, 80);
    const auto first = button (true, "Yes", 7, 80);
    const auto second = button (true, "No", 9, 80);

    struct Case
    {
        const char* what;
        std::function<void (juce::Component&)> action;
        int expected;
    };
    const Case cases[] {
        { "close button",
          [] (juce::Component& modal) {
              ASSERT_NE (dynamic_cast<VxLib::VXTempDialogWindow*> (&modal), nullptr);
              dynamic_cast<VxLib::VXTempDialogWindow&> (modal).closeButtonPressed();
          },
          0 },
        { "Escape",
          [] (juce::Component& modal) {
              auto* peer = modal.getPeer();
              ASSERT_NE (peer, nullptr);
              peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
          },
          0 },
        { "first button",
          [] (juce::Component& modal) {
              findChild<juce::TextButton> (modal, [] (auto& b) { return b.getButtonText() == "Yes"; })->triggerClick();
          },
          7 },
        { "second button",
          [] (juce::Component& modal) {
              findChild<juce::TextButton> (modal, [] (auto& b) { return b.getButtonText() == "No"; })->triggerClick();
          },
          9 },
    };

    for (const auto& c : cases)
    {
        juce::Rectangle<int> seenBounds;
        // Must be in place before showModal, which returns only when the dialog has ended. The
        // bounds are read before the action, since the window may be gone after it.
        WhenModal driver ([&] (juce::Component& modal) {
            seenBounds = modal.getScreenBounds();
            c.action (modal);
        });
        const int result = VxLib::VXTempDialogWindow::showModal ("Question", &content, nullptr, juce::Colours::grey, false,
                                                                 true, false, false, first, second);
        EXPECT_EQ (result, c.expected) << c.what;
        EXPECT_FALSE (seenBounds.isEmpty()) << c.what;
        EXPECT_EQ (content.getParentComponent(), nullptr) << "the caller's content is handed back";
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

TEST (NonModalInputBox, ReturnAndEscapePostDoneAndCancelToTheListener)
{
    // Needs a name to live until the end of the test; an unnamed temporary would be destroyed on
    // this line.
    const ScopedDisplayInput focus;
    VxLib::NonModalInputBox box;
    EXPECT_EQ (box.container.getBounds().getWidth(), 300);
    EXPECT_EQ (box.container.getBounds().getHeight(), 105);
    EXPECT_EQ (box.container.ownedContent, box.editor);

    // Never shown: the keys do nothing.
    box.textEditorReturnKeyPressed (*box.editor);
    box.textEditorEscapeKeyPressed (*box.editor);

    CommandRecorder owner;
    owner.setBounds (400, 300, 300, 200);
    owner.addToDesktop (0);
    owner.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return owner.isShowing(); }));

    for (auto [key, expected] : { std::pair { juce::KeyPress::returnKey, 1 }, std::pair { juce::KeyPress::escapeKey, -1 } })
    {
        // Otherwise the result left by the first round would at once satisfy the second round's
        // wait.
        owner.commands.clear();
        box.showInputBox ("Name", "first value", &owner, &owner, 1, -1);
        auto* dialog = box.dialogContainer.dialog.get();
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->isOnDesktop());
        EXPECT_EQ (box.editor->getText(), juce::String ("first value"));
        EXPECT_EQ (dialog->firstButton.getButtonText(), juce::String ("Cancel"));
        EXPECT_EQ (dialog->secondButton.getButtonText(), juce::String ("Done"));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return box.editor->hasKeyboardFocus (false); }))
            << "the editor takes the keyboard focus";
        // The box's timer is still at work after showing, so the selection is checked only once it
        // has stopped.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! box.isTimerRunning(); }));
        EXPECT_EQ (box.editor->getHighlightedText(), juce::String ("first value"));

        // The whole proposed text is selected, so the insertion replaces it instead of adding to
        // it; the last check of the round relies on this.
        box.editor->insertTextAtCaret ("typed");
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), box.editor) << "the editor keeps the focus";
        EXPECT_TRUE (dialog->getPeer()->handleKeyPress (juce::KeyPress (key))) << key;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! owner.commands.empty(); })) << key;
        EXPECT_EQ (owner.commands, std::vector<int> { expected });
        EXPECT_FALSE (dialog->isVisible());
        EXPECT_EQ (box.editor->getText(), juce::String ("typed"));
    }
    owner.removeFromDesktop();
}

TEST (NonModalInputBox, StaysInsideTheUserAreaNextToTheScreenEdge)
{
    VxLib::NonModalInputBox box;
    juce::Component owner;
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The owner fills the last 30 x 30 pixels of the area. Its centre lies 15 from the right edge,
    // so a centred body 300 wide would stick out by 150 - 15 = 135 and has to be moved back.
    owner.setBounds (userArea.getRight() - 30, userArea.getBottom() - 30, 30, 30);
    owner.addToDesktop (0);
    owner.setVisible (true);

    box.showInputBox ("Edge", "", &owner, &owner, 1, -1);
    auto* dialog = box.dialogContainer.dialog.get();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dialog->isShowing(); }));
    EXPECT_TRUE (userArea.contains (dialog->getScreenBounds())) << dialog->getScreenBounds().toString();
    EXPECT_TRUE (box.dialogContainer.isTimerRunning()) << "kept in front while shown";

    dialog->clickButton (0);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! box.dialogContainer.isTimerRunning(); }))
        << "the keep-in-front timer stops once the body is hidden";
    owner.removeFromDesktop();
}

TEST (NonModalDialogContainer, AlsoHoldsLabelBodies)
{
    // The preset boxes hold one for labels and never show it.
    VxLib::NonModalDialogContainer<juce::Label> holder;
    EXPECT_EQ (holder.dialog, nullptr);

    juce::Component target, content;
    target.setSize (200, 200);
    content.setSize (50, 20);
    holder.show (&content, false, nullptr, {}, {}, juce::Colours::white, {}, &target, false);
    // With no button enabled the body is just as large as its content, hence (200 - 50) / 2 = 75
    // and (200 - 20) / 2 = 90.
    EXPECT_EQ (holder.dialog->getBounds(), juce::Rectangle<int> (75, 90, 50, 20));
    content.setSize (60, 20);
    EXPECT_EQ (holder.dialog->getWidth(), 60);
}

// A window manager hands the keys to a new dialog some time after it shows; keys that come
// to the dialog before its field has the focus must still land in the field, with the
// proposed text replaced as a focused field's would be, and the buttons' keys still work.
// On a busy machine the keys may come even before the dialog's first messages, among them
// the field's late notice of its proposed text: that must not put the text back.
TEST (FieldTakesTheKeys, KeysThatReachADialogBeforeItsFieldHasTheFocusGoToTheField)
{
    const ScopedDisplayInput focus;

    // The window that had the keys before the dialog opened.
    juce::Component owner;
    owner.setWantsKeyboardFocus (true);
    owner.setBounds (400, 300, 300, 200);
    owner.addToDesktop (0);
    owner.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return owner.isShowing(); }));

    const std::vector<juce::KeyPress> drums { juce::KeyPress ('d', 0, 'd'), juce::KeyPress ('r', 0, 'r'), juce::KeyPress ('u', 0, 'u'),
                                              juce::KeyPress ('m', 0, 'm'), juce::KeyPress ('s', 0, 's') };

    const struct
    {
        const char* what;
        bool readOnly, beforeTheDialogsFirstMessages;
        std::vector<juce::KeyPress> typed;
        // Typing must leave the clipboard's "before" alone. Copying must replace it with the whole
        // address, which shows that the field's text was selected although nobody selected it.
        juce::String text, clipboard;
    } cases[] = {
        { "a name typed", false, false, drums, "drums", "before" },
        { "a name typed before the dialog's first messages", false, true, drums, "drums", "before" },
        { "an address copied", true, false, { juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 0) }, "https://example.org/help",
          "https://example.org/help" },
    };

    // Posted messages are handled in order, so once this one has set the flag, those queued ahead
    // of it are done too.
    const auto runEarlierMessages = []
    {
        bool done = false;
        juce::MessageManager::callAsync ([&] { done = true; });
        return runMessageLoopUntil ([&] { return done; });
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::SystemClipboard::copyTextToClipboard ("before");

        juce::AlertWindow dialog ("Field", {}, juce::MessageBoxIconType::NoIcon, nullptr);
        dialog.addTextEditor ("field", c.readOnly ? c.text : "Queue");
        auto& field = *dialog.getTextEditor ("field");
        field.setReadOnly (c.readOnly);
        // Declared after the dialog and so destroyed before it, while the dialog and the field it
        // refers to still exist.
        const VxLib::FieldTakesTheKeys fieldTakesTheKeys (dialog, field);
        dialog.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // Passing false leaves the keyboard focus alone. The call returns at once instead of
        // running a modal loop, so the test can feed the keys itself.
        dialog.enterModalState (false);
        ASSERT_TRUE (dialog.isShowing() && dialog.getPeer() != nullptr);

        if (! c.beforeTheDialogsFirstMessages)
            ASSERT_TRUE (runEarlierMessages());

        // The keys are still where they were: the display has not handed them to the dialog.
        owner.grabKeyboardFocus();
        // If the field already had the focus it would get the keys anyway, and the case would
        // prove nothing about the helper.
        ASSERT_TRUE (owner.hasKeyboardFocus (false));

        for (const auto& key : c.typed)
            EXPECT_TRUE (dialog.getPeer()->handleKeyPress (key)) << key.getTextDescription();

        // Lets a late notice of the proposed text arrive before the comparison; otherwise a text
        // put back afterwards would go unseen.
        ASSERT_TRUE (runEarlierMessages());
        EXPECT_EQ (field.getText(), c.text);
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.clipboard);

        EXPECT_TRUE (dialog.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! dialog.isCurrentlyModal(); })) << "Return still confirms the dialog";
        EXPECT_EQ (dialog.getTextEditorContents ("field"), c.text);
    }

    // Once the user has moved the focus inside the dialog (Tab to a button), its keys stay
    // where the user put them.
    {
        juce::AlertWindow dialog ("Field", {}, juce::MessageBoxIconType::NoIcon, nullptr);
        dialog.addTextEditor ("field", "Queue");
        auto& field = *dialog.getTextEditor ("field");
        const VxLib::FieldTakesTheKeys fieldTakesTheKeys (dialog, field);
        dialog.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog.enterModalState (false);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return dialog.isShowing(); }));

        auto* ok = findChild<juce::TextButton> (dialog, [] (juce::TextButton& b) { return b.getButtonText() == "OK"; });
        ASSERT_NE (ok, nullptr);
        ok->grabKeyboardFocus();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ok->hasKeyboardFocus (false); }));

        // The result is not checked, since only the outcome matters: the x must neither change the
        // field nor pull the focus away from the button.
        dialog.getPeer()->handleKeyPress (juce::KeyPress ('x', 0, 'x'));
        EXPECT_EQ (field.getText(), "Queue");
        EXPECT_TRUE (ok->hasKeyboardFocus (false));
        EXPECT_TRUE (dialog.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! dialog.isCurrentlyModal(); }));
    }

    owner.removeFromDesktop();
}
