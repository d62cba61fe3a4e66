/*
 * Drives the skin editor and its window against a skin store. The fixture installs the equalizer
 * client's factory presets and marks four colours as used; the tests then act on an editor or
 * window through clicks, change messages, commands or menu results and read the outcome back from
 * the store, the client entry and the rows. Work that travels as a message needs the message loop
 * to run before it can be checked.
 */
#include <gtest/gtest.h>

#include "foundation/IdentifierKeys.h"
#include "gui/SkinnerComponent.h"
#include "gui/SkinnerWindow.h"
#include "gui/VXLookAndFeel.h"
#include "skins/FactorySkinPresets.h"
#include "skins/SkinColourReference.h"
#include "skins/SkinDefaultColours.h"
#include "support/DisplayInput.h"
#include "support/TestHelpers.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;
using VxLib::SkinnerComponent;
using VxLib::SkinnerWindow;
using ApplyAs = VxLib::SkinDb::SkinStoreInternal::ApplyAs;
using Row = SkinnerComponent::PresetSelector;

namespace
{
// Keeps the editor's row order, so one string comparison checks both content and order. The
// default row is not among these names.
juce::String presetNames (SkinnerComponent& editor)
{
    juce::StringArray names;
    for (auto* row : editor.getPresetRows())
        names.add (row->getPresetName());
    return names.joinIntoString (", ");
}

juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

// Gives null when no row has the name, which the delete test relies on. Rows are looked up afresh
// for each step, since deleting a preset takes its row away.
Row* rowNamed (SkinnerComponent& editor, const juce::String& name)
{
    for (auto* row : editor.getPresetRows())
        if (row->getPresetName() == name)
            return row;
    return nullptr;
}

// Calls the row's handler directly with a made-up press at (0, 0) and no modifiers, so it needs
// neither a window nor the real pointer. No release follows: a row has to select its preset on the
// press.
void click (juce::Component& row)
{
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              &row, &row, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    row.mouseDown (e);
}

/** An equalizer client with its factory presets in a store that lives for the test. */
struct SkinnerFixture : public ::testing::Test
{
    SkinnerFixture()
    {
        VxLib::installFactorySkins (*store, client);
        // Colours the equalizer's views would have used.
        for (auto* id : { "FlatDesign__Text", "FlatDesign__Surface_Panel", "Diagram_Marker", "Diagram_Lines" })
            store->getColour (id, {}, true);
    }

    ~SkinnerFixture() override
    {
        // The open window is held in a static pointer and would outlive a test that stopped at a
        // failed assertion. This body runs before the members are destroyed, so the window closes
        // while the store and the look-and-feel still exist, and the short loop run delivers
        // messages still queued.
        SkinnerWindow::closeCurrentWindow();
        runMessageLoopFor (20);
    }

    VxLib::VXLookAndFeel lookAndFeel;
    VxLib::SkinDb::SharedSkinStore store;
    VxLib::SkinDbClientDescription client = VxLib::getEqualizerEditorSkinClient();
};
} // namespace

TEST_F (SkinnerFixture, TheWindowIsPlacedOverItsTargetAtItsScaleAndKeptInTheUserArea)
{
    const juce::Rectangle<int> screen (0, 0, 1600, 1200);
    struct Case
    {
        juce::Rectangle<int> target;
        float scale;
        juce::Rectangle<int> bounds;
    };
    // The 400 x 450 window is multiplied by the scale, centred on the target, pushed inside the
    // screen, then divided by the scale with its edges rounded outwards. In the second case the
    // left edge 400 / 1.5 gives 266 and the right edge 1000 / 1.5 gives 667, hence a width of 401.
    // In the last, centring on (1575, 1175) would overshoot, so the window moves back to (1000,
    // 525), which becomes (666, 350).
    const Case cases[] {
        { { 400, 300, 600, 500 }, 1.0f, { 500, 325, 400, 450 } },
        { { 400, 300, 600, 500 }, 1.5f, { 266, 142, 401, 450 } }, // 600 x 675 screen units at (400, 213)
        { { 1500, 300, 100, 100 }, 1.0f, { 1200, 125, 400, 450 } }, // flush with the right edge
        { { -50, -80, 100, 100 }, 1.0f, { 0, 0, 400, 450 } },
        { { 1550, 1150, 50, 50 }, 1.5f, { 666, 350, 401, 450 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.target.toString() + " at " + juce::String (c.scale));
        EXPECT_EQ (SkinnerWindow::placeWindow (c.target, screen, c.scale), c.bounds);
    }
}

TEST_F (SkinnerFixture, OneWindowAtATimeOpensOverItsTargetAtItsScale)
{
    juce::Component owner, scaled;
    owner.setBounds (300, 200, 800, 600);
    owner.addChildComponent (scaled);
    scaled.setBounds (0, 0, 400, 300);
    // The child covers 600 x 450 screen units centred on (600, 425). A 600 x 675 window there
    // starts at (300, 88); divided by 1.5, its top 88 rounds down to 58 and its bottom 763 up to
    // 509, which gives the height of 451 expected below.
    scaled.setTransform (juce::AffineTransform::scale (1.5f));
    owner.addToDesktop (0);

    SkinnerWindow::show (client, &owner);
    auto* first = SkinnerWindow::currentWindow;
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), juce::String ("Change GUI appearance"));
    EXPECT_EQ (first->getScreenBounds(), juce::Rectangle<int> (500, 275, 400, 450));
    EXPECT_EQ (first->getContentComponent()->getBounds().getWidth(), 400);
    EXPECT_FALSE (first->isResizable());

    // show() deletes the window that is open, so the raw pointer dangles after the next call. The
    // safe pointer turns null on deletion; comparing addresses would prove nothing, as the new
    // window could reuse the old one's memory.
    juce::Component::SafePointer<juce::Component> firstWindow (first);
    SkinnerWindow::show (VxLib::getApplicationSkinClient(), &scaled);
    EXPECT_EQ (firstWindow, nullptr) << "the open window is replaced";
    auto* second = SkinnerWindow::currentWindow;
    ASSERT_NE (second, nullptr);
    EXPECT_FLOAT_EQ (second->getWindowScale(), 1.5f);
    // The bounds hold the 600 x 675 screen units, rounded outwards to whole units.
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (200, 58, 400, 451));
    const auto onScreen = second->getScreenBounds();
    EXPECT_NEAR (onScreen.getWidth(), 600, 2);
    EXPECT_NEAR (onScreen.getHeight(), 676, 2);

    second->closeButtonPressed();
    EXPECT_EQ (SkinnerWindow::currentWindow, nullptr);
    owner.removeFromDesktop();
}

TEST_F (SkinnerFixture, TheEditorListsTheClientsUsedColoursAndOffersItsPagesInTabOrder)
{
    SkinnerComponent editor (client);
    editor.setSize (400, 450);

    juce::StringArray tabs;
    for (int i = 0; i < editor.getTabs().getNumTabs(); ++i)
        tabs.add (editor.getTabs().getTabButton (i)->getButtonText());
    EXPECT_EQ (tabs, juce::StringArray ("Presets", "Colours", "Options"));
    EXPECT_EQ (editor.getShownCategoryId(), SkinnerComponent::presetsPage);

    // Used colours of the client's groups only; the application's and unused ones are left out.
    juce::StringArray ids;
    for (auto* box : editor.getColourBoxes())
        ids.add (box->getColourId());
    // The order is not that of first use: the fixture asks for Diagram_Marker before
    // Diagram_Lines.
    EXPECT_EQ (ids, juce::StringArray ("FlatDesign__Text", "FlatDesign__Surface_Panel", "Diagram_Lines", "Diagram_Marker"));
    EXPECT_FALSE (editor.getColourBoxes()[0]->showsAlpha());
    EXPECT_TRUE (editor.getColourBoxes()[1]->showsAlpha()) << "80000000 is translucent";
    EXPECT_EQ (SkinnerComponent::captionForColourId ("FlatDesign__Surface_Panel"), juce::String ("FlatDesign  Surface Panel"));

    EXPECT_EQ (presetNames (editor), juce::String ("Classic, Jet Black, Monochrome, Pure Blue"));
    EXPECT_TRUE (editor.getDefaultRow().isTicked());
    EXPECT_EQ (rowNamed (editor, "Classic")->getDisplayedText(), juce::String ("Classic (factory preset)"));

    // An edited preset stored at shutdown still shows as edited after the restart.
    store->selectPreset (client, "Jet Black", ApplyAs::userColours);
    // Sets the edited mark without touching a colour. The reset after the state is turned into
    // text clears the selection and the mark, so the tick and the star checked below have to come
    // from restoreState().
    store->findOrCreateClient (client).setWasChanged (true);
    const auto stored = store->getCurrentState (client).createXml()->toString();
    store->resetToDefault (client);
    store->restoreState (client, juce::ValueTree::fromXml (*juce::parseXML (stored)));
    EXPECT_EQ (rowNamed (editor, "Jet Black")->getDisplayedText(), juce::String ("Jet Black (factory preset)*"));
    EXPECT_TRUE (rowNamed (editor, "Jet Black")->isTicked());

    const auto presetsPage = paintComponent ("skin-editor-presets", editor);
    EXPECT_EQ (presetsPage.getPixelAt (200, 445), juce::Colour (0xffd3d3d3)) << "the background's fallback";
}

TEST_F (SkinnerFixture, BoxEditsAndOptionsReachTheStoreAndTheRowsShowIt)
{
    SkinnerComponent editor (client);
    editor.setSize (400, 450);
    auto& entry = editor.getClient();

    click (*rowNamed (editor, "Jet Black"));
    runMessageLoopFor (20);
    EXPECT_EQ (entry.getLastPresetSelected(), juce::String ("Jet Black"));
    ASSERT_TRUE (rowNamed (editor, "Jet Black")->isTicked());

    // A box reports an edit as an asynchronous change message (no popup here, so that no
    // other test's window on the display can dismiss it).
    auto* box = editor.getColourBoxes()[2];
    // Index 2 is Diagram_Lines, by the order checked in the listing test. The change message is
    // delivered from the message loop, so the store is polled until the new colour arrives.
    box->setColour (juce::Colour (0xff123456));
    box->sendChangeMessage();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return store->getColour ("Diagram_Lines", {}, false).getARGB() == 0xff123456u; }));
    EXPECT_TRUE (entry.getWasChanged());
    EXPECT_EQ (rowNamed (editor, "Jet Black")->getDisplayedText(), juce::String ("Jet Black (factory preset)*"));

    // The same colour again still marks the preset as edited.
    entry.setWasChanged (false);
    box->sendChangeMessage();
    runMessageLoopFor (20);
    EXPECT_TRUE (entry.getWasChanged());

    // "Darker" acts on every colour of the client's groups, listed or not; the boxes follow.
    const auto before = store->getColour ("Spectrum_Display_Spectrum", {}, false);
    // triggerClick() posts a message instead of calling the handler, so the loop has to run before
    // the store changes.
    editor.darkerButton.triggerClick();
    runMessageLoopFor (50);
    EXPECT_EQ (store->getColour ("Spectrum_Display_Spectrum", {}, false).getRed(), (int) (before.getRed() * 0.8333333));
    EXPECT_EQ (box->getColour().getARGB(), store->getColour ("Diagram_Lines", {}, false).getARGB());
    // The channel is cut, not rounded: 0x12 is 18, and 18 * 0.8333333 is just under 15, giving 14.
    // An exact 5 / 6 would give 15, so the digits of the factor matter.
    EXPECT_EQ (box->getColour().getRed(), (int) (0x12 * 0.8333333));

    editor.resetButton.triggerClick();
    runMessageLoopFor (50);
    EXPECT_TRUE (editor.getDefaultRow().isTicked());
    EXPECT_FALSE (entry.getWasChanged());
    EXPECT_EQ (box->getColour().getARGB(), 0xffe8e8e8u);
    for (auto* row : editor.getPresetRows())
        EXPECT_FALSE (row->getDisplayedText().endsWith ("*"));
}

TEST_F (SkinnerFixture, SavingNamesPresetsUniquelyAndTheOptionsMoveDeleteAndExport)
{
    SkinnerComponent editor (client);
    editor.setSize (400, 450);
    auto& entry = editor.getClient();

    // The command is handled directly rather than posted, so each preset exists when save()
    // returns and the next name is compared with it.
    auto save = [&] (const juce::String& typed)
    {
        editor.nameBox.editor->setText (typed);
        editor.handleCommandMessage (SkinnerComponent::saveNewPreset);
    };
    // An empty name becomes "new preset", and a name already taken gets a number from 2 up: the
    // second "Mine" is stored as "Mine 2". Factory names count as taken, so "Classic" yields
    // "Classic 2", which is a user preset all the same.
    for (auto* typed : { "", "", "", "Classic", "Mine", "Mine" })
        save (typed);
    EXPECT_EQ (presetNames (editor), juce::String ("Classic, Jet Black, Monochrome, Pure Blue, new preset, new preset 2, "
                                                    "new preset 3, Classic 2, Mine, Mine 2"));
    EXPECT_EQ (entry.getLastPresetSelected(), juce::String ("Mine 2"));
    EXPECT_FALSE (entry.isFactoryPreset ("Classic 2"));

    EXPECT_EQ (menuTexts (editor.getDefaultRow().createOptionsMenu()), juce::StringArray ("move up", "move down"));
    EXPECT_EQ (menuTexts (rowNamed (editor, "Classic")->createOptionsMenu()), juce::StringArray ("move up", "move down"));
    EXPECT_EQ (menuTexts (rowNamed (editor, "Mine")->createOptionsMenu()),
               juce::StringArray ("delete", "move up", "move down", "export to clipboard"));

    // Mine 2 is last already and stays there. Classic is first, and moving it up sends it round to
    // the end. Jet Black is then first, so moving it down puts it behind Monochrome. The default
    // row has no place in this order, and moving it changes nothing.
    Row::optionsMenuResult (Row::moveDown, rowNamed (editor, "Mine 2"));
    Row::optionsMenuResult (Row::moveUp, rowNamed (editor, "Classic"));
    Row::optionsMenuResult (Row::moveDown, rowNamed (editor, "Jet Black"));
    Row::optionsMenuResult (Row::moveUp, &editor.getDefaultRow());
    runMessageLoopFor (20);
    EXPECT_EQ (presetNames (editor), juce::String ("Monochrome, Jet Black, Pure Blue, new preset, new preset 2, new preset 3, "
                                                    "Classic 2, Mine, Mine 2, Classic"));

    // Export puts the stored preset on the clipboard, not the colours edited since.
    store->selectPreset (client, "Mine", ApplyAs::userColours);
    // Makes the colour in force differ from the one stored in "Mine", so that exporting the live
    // colours would give another text.
    store->findOrCreateColourEntry ("Diagram_Marker").colour = juce::Colour (0xff010203);
    const auto stored = entry.findPreset ("Mine").createXml()->toString();
    const ScopedDisplayInput clipboard;
    Row::optionsMenuResult (Row::exportToClipboard, rowNamed (editor, "Mine"));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), stored);
    EXPECT_TRUE (stored.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Skin name=\"Mine\">"));

    // Deleting the preset in force keeps its colours and leaves no row ticked.
    Row::optionsMenuResult (Row::deletePreset, rowNamed (editor, "Mine"));
    runMessageLoopFor (20);
    EXPECT_EQ (rowNamed (editor, "Mine"), nullptr);
    EXPECT_FALSE (editor.getDefaultRow().isTicked());
    for (auto* row : editor.getPresetRows())
        EXPECT_FALSE (row->isTicked());

    // A row deleted while its menu was open, or a dismissed menu, does nothing.
    const auto names = presetNames (editor);
    Row::optionsMenuResult (Row::deletePreset, nullptr);
    // JUCE returns 0 from a dismissed popup menu, so no option may use that number.
    Row::optionsMenuResult (0, rowNamed (editor, "Mine 2"));
    runMessageLoopFor (20);
    EXPECT_EQ (presetNames (editor), names);
}

// Recolouring one of the application's colours in the editor repaints a window that paints
// through a reference to it.
TEST_F (SkinnerFixture, RecolouringAnApplicationColourRepaintsAWindowThatUsesIt)
{
    VxLib::registerApplicationSkinColours (*store);

    // Has no listener and never calls repaint(), so a new colour shows up here only if something
    // outside the window repaints it. The painted member keeps the colour of the latest paint for
    // the test to poll.
    struct Swatch : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (colour.getColour());
            painted = colour.getColour();
        }
        VxLib::SkinColourReference colour { "Editor_Pad_Colour" };
        juce::Colour painted;
    };

    Swatch window;
    window.setOpaque (true);
    window.setBounds (1400, 1000, 60, 40);
    window.addToDesktop (0);
    window.setVisible (true);
    // The first paint must come before the recolouring; if it came later, it would show the new
    // colour at once and the test would pass without any repaint.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.painted == juce::Colour (0xff575450); }));

    SkinnerComponent editor (VxLib::getApplicationSkinClient());
    VxLib::ColourSelectorBox* box = nullptr;
    for (auto* b : editor.getColourBoxes())
        if (b->getColourId() == "Editor_Pad_Colour")
            box = b;
    ASSERT_NE (box, nullptr) << "the reference counted a use, so the colour is listed";

    box->setColour (juce::Colour (0xff00a0ff));
    box->sendChangeMessage();
    // The wait spans the box's queued change message and then the store's repaint delay, half a
    // second after the last change.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.painted == juce::Colour (0xff00a0ff); }));
    window.removeFromDesktop();
}
