/*
 * Checks that dialog text stands out from its background, first by comparing colour pairs from the
 * look-and-feel and the default skin table, then by opening real dialogs and counting contrasting
 * pixels in their painted image. ApplicationLook puts the application's colours in place for one
 * test. For the painted checks, findChild digs a control out of the dialog, paintWhole renders the
 * dialog, and inkedPixels counts within an area given in the dialog's coordinates. The dialogs are
 * modal, so the tests reach them through the message loop and close them again.
 */
#include "app/ApplicationSkin.h"
#include "foundation/SkinColourIds.h"
#include "gui/ContrastColour.h"
#include "gui/VXLookAndFeel.h"
#include "keyboard/KeyboardLayoutManager.h"
#include "keyboard/KeyboardServices.h"
#include "skins/SkinDefaultColours.h"
#include "support/TestArtefacts.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace plakoris::test;

namespace
{
/** The application's look as start-up makes it: its look-and-feel as the default, with the
    application's bound and fixed colours. */
struct ApplicationLook
{
    ApplicationLook()
    {
        // The member look is already constructed when this body runs, so its address can be handed
        // out here.
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        ApplicationSkin::NoSkinStore skin;
        ApplicationSkin::registerApplicationColours (skin, look);
    }

    // Runs before the member look is destroyed, so the toolkit is back on its built-in default
    // before the pointer would dangle.
    ~ApplicationLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    VxLib::VXLookAndFeel look;
};

// Depth-first search that tests the given component itself before its children and returns the
// first match, or null if the tree holds none.
template <typename Type>
Type* findChild (juce::Component& parent)
{
    if (auto* c = dynamic_cast<Type*> (&parent))
        return c;

    for (auto* child : parent.getChildren())
        if (auto* found = findChild<Type> (*child))
            return found;

    return nullptr;
}

// Image and component share one coordinate system with the origin at the component's top left, so
// areas converted to the component's coordinates can be looked up in the image directly.
juce::Image paintWhole (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** Pixels of an area that stand out from its background as text does. */
int inkedPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int count = 0;
    // Clipped because getPixelAt gives a transparent colour outside the image, which could be
    // counted as ink.
    area = area.getIntersection (image.getBounds());
    // Blended pixels at the edges of letters may fall below the threshold and are then left out,
    // so the count is lower than the number of pixels the text touches.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (VxLib::contrastRatio (image.getPixelAt (x, y), background) >= VxLib::minimumTextContrast)
                ++count;
    return count;
}
} // namespace

TEST (ApplicationColours, EveryTextReadsWellOnTheBackgroundItIsDrawnOn)
{
    ApplicationLook app;
    auto& look = app.look;
    namespace Ids = VxLib::SkinColourIds;

    // (where, text colour id, id of the background it is drawn on) of the toolkit's dialogs
    // and controls as the application colours them.
    const struct
    {
        const char* where;
        int text, background;
    } pairs[] = {
        { "labels of dialog windows (keyboard layout, audio set-up)", juce::Label::textColourId, juce::ResizableWindow::backgroundColourId },
        { "toggles of dialog windows", juce::ToggleButton::textColourId, juce::ResizableWindow::backgroundColourId },
        { "combo boxes", juce::ComboBox::textColourId, juce::ComboBox::backgroundColourId },
        { "text buttons", juce::TextButton::textColourOffId, juce::TextButton::buttonColourId },
        { "alert windows", juce::AlertWindow::textColourId, juce::AlertWindow::backgroundColourId },
        { "file dialog title", juce::FileChooserDialogBox::titleTextColourId, juce::AlertWindow::backgroundColourId },
        { "file dialog folder box", juce::FileBrowserComponent::currentPathBoxTextColourId, juce::FileBrowserComponent::currentPathBoxBackgroundColourId },
        { "file dialog name box", juce::FileBrowserComponent::filenameBoxTextColourId, juce::FileBrowserComponent::filenameBoxBackgroundColourId },
        { "text editors", juce::TextEditor::textColourId, juce::TextEditor::backgroundColourId },
        { "menus", juce::PopupMenu::textColourId, juce::PopupMenu::backgroundColourId },
        { "highlighted menu items", juce::PopupMenu::highlightedTextColourId, juce::PopupMenu::highlightedBackgroundColourId },
        { "lists", juce::ListBox::textColourId, juce::ListBox::backgroundColourId },
    };

    // Both colours are looked up in the look-and-feel itself, without a component that might
    // override them. EXPECT rather than ASSERT lets one run report each pair that fails.
    for (const auto& p : pairs)
        EXPECT_GE (VxLib::contrastRatio (look.findColour (p.text), look.findColour (p.background)), VxLib::minimumTextContrast)
            << p.where;

    // The application's own skin colours: tab texts on tabs, the tooltip bar over the graph.
    const struct
    {
        const char* where;
        const juce::Identifier& text;
        const juce::Identifier& background;
    } skinPairs[] = {
        { "tab texts", Ids::Tabulator_Text_Colour, Ids::Tabulator_Background_Colour },
        { "tooltip bar over the graph", Ids::Tool_Tip_Colour, Ids::Tabulator_Background_Colour },
        { "tooltip bar over the host window", Ids::Tool_Tip_Colour, Ids::Audio_Plug_in_Routing_Background_Colour },
    };

    // These colours come from the table of defaults, not from the look above. The result is
    // dereferenced, so an id listed here must have a default colour.
    for (const auto& p : skinPairs)
        EXPECT_GE (VxLib::contrastRatio (*VxLib::findDefaultSkinColour (p.text), *VxLib::findDefaultSkinColour (p.background)),
                   VxLib::minimumTextContrast)
            << p.where;
}

TEST (ApplicationColours, OpenAndSaveDialogsShowReadableFileNames)
{
    ApplicationLook app;
    TemporaryFolder folder;
    // With the two files below this makes three entries, the row count the dialogs are waited for.
    folder.getChildFile ("Sounds").createDirectory();
    for (auto* name : { "Opening Night.plakor", "Rehearsal.plakor" })
        folder.getChildFile (name).replaceWithText ("<Project/>");

    const struct
    {
        const char* name;
        int flags;
    } dialogs[] = {
        { "OpenDialog", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
        { "SaveDialog", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::warnAboutOverwriting },
    };

    for (const auto& d : dialogs)
    {
        SCOPED_TRACE (d.name);
        // The last argument turns the system's native dialog off: only the toolkit's own one is a
        // component that can be searched and painted.
        juce::FileChooser chooser (d.name, folder.getChildFile ("Rehearsal.plakor"), "*.plakor", false);
        // Returns at once, so the dialog is picked up from the message loop below. The chooser
        // lives for one round of the loop, which is why the dialog is closed before the round
        // ends.
        chooser.launchAsync (d.flags, [] (const juce::FileChooser&) {});

        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
            return dialog != nullptr;
        }));

        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        // The display component may be a list or a tree; the row checks below need the list.
        auto* list = dynamic_cast<juce::ListBox*> (browser->getDisplayComponent());
        ASSERT_NE (list, nullptr);
        // The folder and both shows.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return list->getModel()->getNumRows() == 3; }));
        // Makes the list box take over the model's new row count before row positions are asked
        // for and the dialog is painted.
        list->updateContent();
        const int rows = list->getModel()->getNumRows();

        const auto listBackground = list->findColour (juce::ListBox::backgroundColourId);
        const auto dialogBackground = dialog->getBackgroundColour();
        EXPECT_GE (VxLib::contrastRatio (list->findColour (juce::DirectoryContentsDisplayComponent::textColourId), listBackground),
                   VxLib::minimumTextContrast);

        // Counted so that the check cannot pass merely because the loop found no label.
        int labels = 0;
        for (auto* child : browser->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                ++labels;
                EXPECT_GE (VxLib::contrastRatio (label->findColour (juce::Label::textColourId), dialogBackground),
                           VxLib::minimumTextContrast) << label->getText();
            }
        EXPECT_GE (labels, 1);

        const auto image = paintWhole (*dialog);
        keepTestArtefact (image, d.name);

        // Every row shows its name: text-coloured pixels where the names are drawn.
        for (int row = 0; row < rows; ++row)
        {
            // Rows are in the list's coordinates and the image in the dialog's, hence the
            // conversion. The left 32 pixels are cut off so that an icon drawn there cannot pass
            // for the name.
            const auto rowArea = dialog->getLocalArea (list, list->getRowPosition (row, true)).withTrimmedLeft (32);
            EXPECT_GT (inkedPixels (image, rowArea, listBackground), 20) << row;
        }

        // The wait after this matters: the next round takes the current modal component, which
        // must not still be this dialog.
        dialog->exitModalState (0);
        runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    }
}

TEST (ApplicationColours, TheKeyboardLayoutDialogReadsWell)
{
    // The smallest set of services the dialog can run on: nothing selected, no project, and layout
    // 2 as the stored one.
    struct Services : KeyboardServices
    {
        const juce::SortedSet<juce::int64>& getSelection() const override { return selection; }
        Project* getProject() const override { return nullptr; }
        int getStoredKeyboardLayout() const override { return 2; }
        juce::SortedSet<juce::int64> selection;
    } services;

    ApplicationLook app;

    // Posted before the dialog exists, because runModal returns only after it is closed. The
    // dialog's own modal loop delivers this call.
    juce::MessageManager::callAsync ([]
    {
        auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dialog, nullptr);
        auto* chooser = findChild<KeyboardLayoutManager> (*dialog);
        ASSERT_NE (chooser, nullptr);

        const auto background = dialog->getBackgroundColour();
        const auto image = paintWhole (*dialog);
        keepTestArtefact (image, "KeyboardLayoutDialog");

        // Only labels and toggles are checked; each area is converted from the chooser's
        // coordinates to those of the painted dialog.
        for (auto* child : chooser->getChildren())
            if (dynamic_cast<juce::Label*> (child) != nullptr || dynamic_cast<juce::ToggleButton*> (child) != nullptr)
                EXPECT_GT (inkedPixels (image, dialog->getLocalArea (chooser, child->getBounds()), background), 20)
                    << child->getName();

        // Ends the modal loop, so that runModal below can return.
        chooser->getCancelButton().triggerClick();
    });

    // Cancelling gives 0. As the stored layout is 2, the result cannot be that value handed back.
    EXPECT_EQ (KeyboardLayoutManager::runModal (services, nullptr), 0);
}
