/*
 * Drives the keyboard layout chooser as a user would, with queued button clicks, and checks what
 * it shows and what it returns. The stored layout in the services decides the start state; after
 * that the ticked toggle, the key codes on the preview and getChosenLayout() have to agree. A
 * click is only posted by triggerClick(), so the message loop has to run before its effect can be
 * read. The later tests put the chooser into a modal dialog, where OK ends it with the chosen
 * layout number and Cancel with 0.
 */
#include <gtest/gtest.h>

#include "keyboard/KeyboardLayoutManager.h"
#include "keyboard/KeyboardLayouts.h"
#include "gui/PaintTestSupport.h"
#include "KeyboardTestSupport.h"
#include "gui/ContrastColour.h"
#include "gui/VXLookAndFeel.h"
#include "support/TestArtefacts.h"

namespace
{
using namespace plakoris::test;

// Returns a copy, so codes taken before a click can still be compared with the codes after it.
std::array<int, 78> previewCodes (KeyboardLayoutManager& chooser)
{
    std::array<int, 78> codes;
    for (int i = 0; i < 78; ++i)
        codes[(size_t) i] = chooser.getPreview().keys[i]->getKeyCode();
    return codes;
}

// Gives the numbers of the toggles that are on, in ascending order. A list tells no tick and two
// ticks at once apart from the one right tick: stored layout 13 gives an empty list.
std::vector<int> tickedLayouts (KeyboardLayoutManager& chooser)
{
    std::vector<int> ticked;
    for (int layout = 1; layout <= 12; ++layout)
        if (chooser.getToggle (layout).getToggleState())
            ticked.push_back (layout);
    return ticked;
}

/** The chooser inside a dialog, or nullptr. */
KeyboardLayoutManager* findChooser (juce::Component& c)
{
    // The component passed in is tested too, then its children depth first. The dialog tests need
    // this search because runModal() builds the chooser itself and returns only a number.
    if (auto* m = dynamic_cast<KeyboardLayoutManager*> (&c))
        return m;
    for (auto* child : c.getChildren())
        if (auto* m = findChooser (*child))
            return m;
    return nullptr;
}

TEST (LayoutChooser, ChildrenSitOnTheirPlaces)
{
    TestKeyboardServices services;
    KeyboardLayoutManager chooser (services);
    EXPECT_EQ (chooser.getBounds(), juce::Rectangle<int> (0, 0, 600, 380));

    struct Toggle
    {
        int layout;
        const char* text;
        juce::Rectangle<int> bounds;
    };
    // Listed by column from top to bottom, which is not the order of the layout numbers: 2 stands
    // above 1. The blank at the end of the German text is part of the comparison.
    const Toggle toggles[] = {
        { 2, "English QWERTY", { 8, 40, 150, 24 } }, { 1, "German QWERTZ ", { 8, 64, 150, 24 } },
        { 3, "French AZERTY", { 8, 88, 150, 24 } },  { 4, "Swedish", { 192, 40, 104, 24 } },
        { 5, "Japanese", { 192, 64, 104, 24 } },     { 6, "Dutch", { 192, 88, 104, 23 } },
        { 7, "Italian", { 328, 40, 120, 23 } },      { 8, "Norwegian", { 328, 64, 120, 23 } },
        { 9, "Finnish", { 328, 88, 120, 23 } },      { 10, "Greek", { 488, 40, 88, 23 } },
        { 11, "Spanish", { 488, 64, 88, 23 } },      { 12, "Russian", { 488, 88, 88, 23 } },
    };
    for (const auto& t : toggles)
    {
        auto& button = chooser.getToggle (t.layout);
        EXPECT_EQ (button.getButtonText(), t.text);
        EXPECT_EQ (button.getBounds(), t.bounds) << t.text;
        // A shared radio group makes JUCE switch the other toggles off when one is switched on.
        EXPECT_EQ (button.getRadioGroupId(), 1234);
        EXPECT_TRUE (button.isVisible());
    }

    EXPECT_EQ (chooser.getPreview().getBounds(), juce::Rectangle<int> (8, 120, 584, 208));
    EXPECT_EQ (chooser.getOkButton().getButtonText(), "OK");
    EXPECT_EQ (chooser.getOkButton().getBounds(), juce::Rectangle<int> (320, 344, 150, 24));
    EXPECT_EQ (chooser.getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (chooser.getCancelButton().getBounds(), juce::Rectangle<int> (488, 344, 102, 24));

    // The label has to be the first child. The assertion ends the test on a null pointer, which
    // the next lines would dereference.
    const auto* label = dynamic_cast<juce::Label*> (chooser.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Select your keyboard layout:");
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (8, 8, 280, 24));

    // The preview is scaled from its design and its keys show the chosen layout's names.
    EXPECT_EQ (chooser.getPreview().keys[56]->getBounds(), pk_VirtualKeyboard::scaleDesignRectangle ({ 128, 128, 192, 32 }, 584, 208));
    paintComponent ("layout_chooser", chooser);
}

TEST (LayoutChooser, StartStateFollowsTheStoredLayout)
{
    struct Case
    {
        int stored;
        std::vector<int> ticked;
        // The layout whose codes the preview shows, even when no toggle is ticked.
        int shown;
        // What getChosenLayout() returns: 0 means no choice.
        int chosen;
    };
    // 0 and a number out of range differ: 0 starts as layout 2, while 13, -1 and 1000 tick
    // nothing, show layout 1 and count as no choice.
    std::vector<Case> cases { { 0, { 2 }, 2, 2 }, { 13, {}, 1, 0 }, { -1, {}, 1, 0 }, { 1000, {}, 1, 0 } };
    for (int layout = 1; layout <= 12; ++layout)
        cases.push_back ({ layout, { layout }, layout, layout });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        TestKeyboardServices services;
        services.storedLayout = c.stored;
        KeyboardLayoutManager chooser (services);
        EXPECT_EQ (tickedLayouts (chooser), c.ticked);
        EXPECT_EQ (previewCodes (chooser), KeyboardLayouts::getKeyCodes (c.shown));
        EXPECT_EQ (chooser.getChosenLayout(), c.chosen);
    }
}

TEST (LayoutChooser, ClickingAToggleShowsItsLayoutOnThePreview)
{
    TestKeyboardServices services;
    services.storedLayout = 1;
    KeyboardLayoutManager chooser (services);

    // Starting from layout 1, the second 9 clicks the layout already shown, and the later 1
    // returns to one that was left before.
    for (int layout : { 9, 9, 3, 12, 1, 6 })
    {
        // Installing a counter replaces the one the key owned from the round before, so the
        // pointers are collected anew each time and the counts start at 0.
        std::vector<RepaintCounter*> counters;
        for (auto* key : chooser.getPreview().keys)
            counters.push_back (RepaintCounter::install (*key));
        const auto before = previewCodes (chooser);

        chooser.getToggle (layout).triggerClick();
        runMessageLoopUntil ([&] { return chooser.getToggle (layout).getToggleState(); });

        EXPECT_EQ (tickedLayouts (chooser), std::vector<int> { layout });
        EXPECT_EQ (previewCodes (chooser), KeyboardLayouts::getKeyCodes (layout));
        EXPECT_EQ (chooser.getChosenLayout(), layout);

        // Clicking the layout already shown changes and repaints nothing on the preview.
        for (int i = 0; i < 78; ++i)
            EXPECT_EQ (counters[(size_t) i]->count > 0, before[(size_t) i] != previewCodes (chooser)[(size_t) i]) << i;
    }
}

TEST (LayoutChooser, OkAndCancelEndOnlyTheDialogAroundTheChooser)
{
    struct Case
    {
        int stored;
        int clickLayout;  ///< 0: none
        bool ok;
        // The modal result: 0 after Cancel, and also after OK when nothing is ticked.
        int expected;
    };
    // In { 5, 11, false, 0 } Cancel drops the click on 11. In { 13, 0, true, 0 } OK has no choice
    // to return, and a click on 4 gives it one.
    const Case cases[] = { { 0, 0, true, 2 }, { 0, 9, true, 9 }, { 5, 0, true, 5 }, { 5, 11, false, 0 },
                           { 0, 0, false, 0 }, { 13, 0, true, 0 }, { 13, 4, true, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored) + " " + juce::String (c.clickLayout) + (c.ok ? " ok" : " cancel"));
        TestKeyboardServices services;
        services.storedLayout = c.stored;

        // Outside a dialog window the buttons do nothing.
        {
            // The holder is modal but no dialog window, so buttons that ended just any modal
            // parent would be caught here.
            juce::Component holder;
            KeyboardLayoutManager loose (services);
            holder.addAndMakeVisible (loose);
            holder.enterModalState (false);
            (c.ok ? loose.getOkButton() : loose.getCancelButton()).triggerClick();
            runMessageLoopFor (30);
            EXPECT_TRUE (holder.isCurrentlyModal());
            holder.exitModalState (0);
        }

        KeyboardLayoutManager chooser (services);
        juce::DialogWindow window ("Keyboard Layout", juce::Colours::lightgrey, true, false);
        // The chooser is a local object, so the window must not own it. The second argument fits
        // the window to the chooser's size.
        window.setContentNonOwned (&chooser, true);
        window.setVisible (true);

        // No case expects -1, so it can stand for a dialog that is still open.
        int result = -1;
        // The modal manager owns the callback. The last argument keeps it from deleting the
        // window, which lives on the stack.
        window.enterModalState (true, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);

        // Both clicks are posted before the loop runs and arrive in that order, so the toggle is
        // on when OK reads the choice.
        if (c.clickLayout != 0)
            chooser.getToggle (c.clickLayout).triggerClick();
        (c.ok ? chooser.getOkButton() : chooser.getCancelButton()).triggerClick();

        EXPECT_TRUE (runMessageLoopUntil ([&] { return result != -1; }));
        EXPECT_EQ (result, c.expected);
        // The chooser only reports the choice; storing it is left to the caller.
        EXPECT_EQ (services.storedLayout, c.stored);
        window.clearContentComponent();
    }
}

TEST (LayoutChooser, RunModalReturnsTheChosenLayout)
{
    TestKeyboardServices services;

    for (const auto& [clickLayout, ok, expected] : { std::tuple<int, bool, int> { 8, true, 8 }, { 3, false, 0 } })
    {
        // runModal() blocks until the dialog closes, so the clicks are queued first and run inside
        // its message loop. The captures copy the structured bindings under their own names, since
        // C++17 cannot capture them directly.
        juce::MessageManager::callAsync ([clickLayout = clickLayout, ok = ok]
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            ASSERT_NE (modal, nullptr);
            auto* chooser = findChooser (*modal);
            ASSERT_NE (chooser, nullptr);
            EXPECT_EQ (dynamic_cast<juce::DialogWindow*> (modal)->getName(), "Keyboard Layout");
            chooser->getToggle (clickLayout).triggerClick();
            (ok ? chooser->getOkButton() : chooser->getCancelButton()).triggerClick();
        });

        EXPECT_EQ (KeyboardLayoutManager::runModal (services, nullptr), expected);
    }
}

TEST (LayoutChooser, TheDialogHasTheWindowBackgroundTheLightTextsAreMadeFor)
{
    // The application's look: light texts on dark windows.
    VxLib::VXLookAndFeel look;
    // The colours are set before runModal() creates the dialog, which takes its background from
    // the default look.
    look.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff444240));
    look.setColour (juce::Label::textColourId, juce::Colours::white);
    look.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    TestKeyboardServices services;
    juce::MessageManager::callAsync ([]
    {
        auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dialog, nullptr);
        const auto background = dialog->getBackgroundColour();
        EXPECT_EQ (background, juce::Colour (0xff444240));

        auto* chooser = findChooser (*dialog);
        ASSERT_NE (chooser, nullptr);

        for (auto* child : chooser->getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                EXPECT_GE (VxLib::contrastRatio (label->findColour (juce::Label::textColourId), background), VxLib::minimumTextContrast);
            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
                EXPECT_GE (VxLib::contrastRatio (toggle->findColour (juce::ToggleButton::textColourId), background),
                           VxLib::minimumTextContrast) << toggle->getButtonText();
        }

        // The picture is taken while the dialog is still open; the Cancel click after it lets
        // runModal() return.
        keepTestArtefact (paintComponent ("KeyboardLayoutDialog", *dialog), "KeyboardLayoutDialog");
        chooser->getCancelButton().triggerClick();
    });

    EXPECT_EQ (KeyboardLayoutManager::runModal (services, nullptr), 0);
    // The look is a local object, so it stops being the default before it is destroyed, and later
    // tests get JUCE's own look again.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
} // namespace
