/*
 * Drives the arranger from outside: categories and items go in, a visibility pass turns the shown
 * ids into tabs, and the current tab decides which items are visible and laid out. Fields such as
 * breakAfter and enabled are applied by a pass, so tests set them before showing categories. Later
 * tests cover the painting of captions and blink frames, the bindings that turn control changes
 * into written values and posted commands, and the skin colour of the tabs. A subclass records the
 * arranger's callbacks so that their order can be checked.
 */
#include <gtest/gtest.h>

#include "gui/CategoryArrangerComponent.h"
#include "support/TestHelpers.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;
using Arranger = VxLib::CategoryArrangerComponent;

namespace
{
// Keeps the arranger's callbacks in the order they came, so that tests can compare whole lists.
struct TestArranger : public Arranger
{
    explicit TestArranger (juce::uint32 background = 0xfff0f0f0, int inset = 5)
        : Arranger (30, inset, VxLib::SkinColourReference ("ArrangerTestBackground", juce::Colour (background)), "undefined")
    {
    }

    void updateShownItem (juce::Component* c) override { updated.push_back (c); }
    void handleCommandMessage (int id) override { commands.push_back (id); }

    std::vector<juce::Component*> updated;
    std::vector<int> commands;
};

juce::StringArray tabNames (const Arranger& a)
{
    return a.getTabs().getTabNames();
}

std::unique_ptr<Arranger::Item> item (juce::Component& c, int size, int maxCross, bool fill, const juce::String& caption,
                                      juce::BorderSize<int> margins, int category)
{
    return std::make_unique<Arranger::Item> (&c, size, maxCross, fill, caption, margins, category);
}
} // namespace

TEST (CategoryArranger, TabsFollowTheShownIdsInArgumentOrder)
{
    TestArranger arranger;
    arranger.setSize (300, 200);
    EXPECT_FALSE (arranger.getTabs().isVisible());
    EXPECT_FALSE (arranger.getViewport().isVisible());
    EXPECT_EQ (arranger.getViewport().getName(), juce::String ("viewport"));

    arranger.addCategory (std::make_unique<Arranger::Category> (1, "Colours"));
    arranger.addCategory (std::make_unique<Arranger::Category> (2, "Presets"));
    arranger.addCategory (std::make_unique<Arranger::Category> (3, "Options"));
    arranger.addCategory (std::make_unique<Arranger::Category> (4, "Adjust"));
    arranger.addCategory (std::make_unique<Arranger::Category> (0, "refused"));
    arranger.addCategory (std::make_unique<Arranger::Category> (5, ""));
    EXPECT_EQ (arranger.getTabs().getNumTabs(), 0) << "tabs change only with a visibility pass";

    arranger.showCategories (2, 1, 3);
    EXPECT_EQ (tabNames (arranger), juce::StringArray ({ "Presets", "Colours", "Options" }));
    EXPECT_TRUE (arranger.getTabs().isVisible());
    EXPECT_TRUE (arranger.getViewport().isVisible());
    EXPECT_EQ (arranger.getShownCategoryId(), 2);

    // A tab click is applied on the next turn of the loop; the same ids keep it.
    arranger.getTabs().setCurrentTabIndex (2);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return arranger.getCurrentTab() == 2; }));
    EXPECT_EQ (arranger.getShownCategoryId(), 3);
    arranger.showCategories (2, 1, 3);
    EXPECT_EQ (arranger.getCurrentTab(), 2);
    arranger.setVisibleCategories (juce::Array<int> ({ 2, 1, 3 }), true);
    EXPECT_EQ (arranger.getCurrentTab(), 2) << "a forced pass keeps a valid index too";

    // Fewer ids: the old index is gone, tab 0.
    arranger.showCategories (1, 2);
    // Index 2 does not exist with two tabs, so the selection falls back to the first.
    EXPECT_EQ (arranger.getCurrentTab(), 0);
    EXPECT_EQ (arranger.getShownCategoryId(), 1);

    // Zeros are skipped as unused places, and an id after them still counts. The category with an
    // empty name gets the tab text "empty".
    arranger.showCategories (5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4);
    EXPECT_EQ (tabNames (arranger), juce::StringArray ({ "empty", "Adjust" }));

    // An id without a category gets no tab, and the tabs still name their own categories.
    arranger.showCategories (9, 4);
    EXPECT_EQ (tabNames (arranger), juce::StringArray ({ "Adjust" }));
    // The tab index must map past the unknown 9: tab 0 stands for category 4, not for the first id
    // passed.
    EXPECT_EQ (arranger.getShownCategoryId(), 4);

    arranger.showCategories (9);
    EXPECT_EQ (arranger.getTabs().getNumTabs(), 0);
    EXPECT_FALSE (arranger.getTabs().isVisible());
    EXPECT_FALSE (arranger.getViewport().isVisible());
    EXPECT_EQ (arranger.getShownCategoryId(), 0);
}

TEST (CategoryArranger, ItemsShowWithTheirCategoryAndAreReportedAfterEachPass)
{
    TestArranger arranger;
    arranger.setSize (300, 200);
    arranger.addCategory (std::make_unique<Arranger::Category> (1, "One"));
    arranger.addCategory (std::make_unique<Arranger::Category> (2, "Two"));
    juce::Component a, b, both;
    arranger.addItem (item (a, 20, 100, false, "a", {}, 1));
    arranger.addItem (item (b, 20, 100, false, "b", {}, 2));
    // Belongs to categories 1 and 2, with an unused 0 between them, so it must show with category
    // 2 as well.
    arranger.addItem (std::make_unique<Arranger::Item> (&both, 20, 100, false, "both", juce::BorderSize<int>(), 1, 0, 2));
    EXPECT_EQ (a.getParentComponent(), &arranger.getContent());
    EXPECT_FALSE (a.isVisible()) << "no tab yet";

    arranger.updated.clear();
    arranger.showCategories (2, 1);
    EXPECT_FALSE (a.isVisible());
    EXPECT_TRUE (b.isVisible());
    EXPECT_TRUE (both.isVisible());
    EXPECT_EQ (arranger.updated, (std::vector<juce::Component*> { &b, &both }));

    // Adding an item for a component that has one replaces the older one.
    arranger.addItem (item (b, 40, 100, false, "b again", {}, 2));
    // The count stays at 3 and the replacement moves to the end, giving a, both, b. Its new height
    // of 40 is there without another pass.
    EXPECT_EQ (arranger.getItems().size(), 3);
    EXPECT_EQ (arranger.getItems().getLast()->text, juce::String ("b again"));
    EXPECT_EQ (b.getHeight(), 40);

    // A label shows only with the next pass; removing it deletes it.
    auto* label = arranger.addLabel ("Label text", "caption", 20, 100, 2, {});
    EXPECT_EQ (label->getName(), juce::String ("__Label__"));
    EXPECT_FALSE (label->isVisible());
    arranger.setVisibleCategories (arranger.getVisibleCategories(), true);
    EXPECT_TRUE (label->isVisible());
    // Turns null when the label is deleted, which shows that the arranger owns the labels it
    // makes.
    juce::Component::SafePointer<juce::Component> watch (label);
    EXPECT_TRUE (arranger.removeItemForComponent (label));
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_FALSE (arranger.removeItemForComponent (label));
    EXPECT_FALSE (arranger.removeItemForComponent (&a) && arranger.removeItemForComponent (&a));

    // A disabled item disables its component on the next pass.
    arranger.getItems()[0]->enabled = false;
    // With a removed, item 0 is both, which category 2 shows. Passing the same ids still applies
    // the changed flag.
    arranger.showCategories (2, 1);
    EXPECT_FALSE (arranger.getItems()[0]->component->isEnabled());
}

// Lays out each row of the table in a fresh arranger and compares exact bounds. In downward flow,
// items share a row until one has breakAfter set, and rows stack from the top; rightward flow does
// the same with columns from the left.
TEST (CategoryArranger, FlowLayoutTable)
{
    struct Spec
    {
        // size runs along the flow and maxCross limits the extent across it: height and width when
        // flowing down, width and height when flowing right.
        int size, maxCross;
        bool fill, breakAfter;
        juce::String caption;
        // The order is top, left, bottom, right.
        juce::BorderSize<int> margins;
    };
    struct Case
    {
        const char* what;
        bool rightwards;
        // Width of the caption column when flowing down, height of the caption band when flowing
        // right. Only the first item of a row reserves it, and in the downward cases only if it
        // has a caption.
        int labelSize;
        std::vector<Spec> items;
        // First case, item A: x is 50 for the label plus margin 3, y is inset 5 plus margin 2, and
        // the width is 300 - 50 - 3 - 5 = 242. The row takes 2 + 20 + 4 = 26, so the next item
        // sits at 5 + 26 + 1 = 32. In the first fill case the rows below take 20 + 40 = 60, so the
        // fill item gets 200 - 60 - 5 - 2 = 133.
        std::vector<juce::Rectangle<int>> expected;
        // Along the flow this is the inset plus the rows, with no inset at the end; across it, the
        // viewport's extent. In the rightward case the third item shares a column that is already
        // full, so it gets height 0 and adds no width: 5 + 56 + 40 = 101.
        juce::Point<int> contentSize;
    };
    // The arranger is 300 x 230 with a 30-pixel tab bar (viewport 300 x 200) and inset 5.
    const Case cases[] {
        { "caption column and margins", false, 50,
          { { 20, 1000, false, true, "A", { 2, 3, 4, 5 } }, { 10, 100, false, true, "", { 1, 1, 1, 1 } } },
          { { 53, 7, 242, 20 }, { 1, 32, 100, 10 } },
          { 300, 5 + 26 + 12 } },
        { "two items share a row; only the first reserves the label column", false, 60,
          { { 20, 100, false, false, "B", { 1, 1, 1, 1 } }, { 20, 60, false, true, "C", { 2, 2, 2, 2 } },
            { 20, 1000, false, true, "D", {} } },
          { { 61, 6, 100, 20 }, { 164, 7, 60, 20 }, { 60, 29, 240, 20 } },
          { 300, 5 + 24 + 20 } },
        { "a shared row is limited by the space left", false, 50,
          { { 20, 250, false, false, "", {} }, { 20, 250, false, true, "", {} } },
          { { 0, 5, 250, 20 }, { 250, 5, 50, 20 } },
          { 300, 25 } },
        { "fill grows to what the rows below leave, never beyond its size", false, 50,
          { { 1000, 80, true, true, "", { 1, 0, 1, 0 } }, { 20, 80, false, true, "", { 0, 0, 0, 0 } },
            { 30, 80, false, true, "", { 5, 0, 5, 0 } } },
          { { 0, 6, 80, 200 - 60 - 5 - 2 }, { 0, 140, 80, 20 }, { 0, 165, 80, 30 } },
          { 300, 200 } },
        { "fill limited by its size", false, 50,
          { { 40, 80, true, true, "", {} }, { 20, 80, false, true, "", {} } },
          { { 0, 5, 80, 40 }, { 0, 45, 80, 20 } },
          { 300, 65 } },
        { "rightward flow: label band on top, columns to the right", true, 30,
          { { 50, 1000, false, true, "X", { 1, 2, 3, 4 } }, { 40, 1000, false, false, "Y", {} },
            { 40, 60, false, true, "", { 2, 0, 0, 0 } } },
          { { 7, 31, 50, 200 - 30 - 4 }, { 61, 30, 40, 170 }, { 61, 202, 40, 0 } },
          { 5 + 56 + 40, 200 } },
    };

    for (const auto& c : cases)
    {
        TestArranger arranger;
        arranger.setSize (300, 230);
        arranger.addCategory (std::make_unique<Arranger::Category> (1, "Flow", c.rightwards, c.labelSize));
        juce::OwnedArray<juce::Component> controls;
        for (const auto& s : c.items)
        {
            auto* control = controls.add (new juce::Component());
            auto* added = arranger.addItem (item (*control, s.size, s.maxCross, s.fill, s.caption, s.margins, 1));
            added->breakAfter = s.breakAfter;
        }
        arranger.showCategories (1);

        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (controls[(int) i]->getBounds(), c.expected[i]) << c.what << ", item " << i;
        EXPECT_EQ (arranger.getContent().getWidth(), c.contentSize.x) << c.what;
        EXPECT_EQ (arranger.getContent().getHeight(), c.contentSize.y) << c.what;
    }
}

// Twelve rows of 20 and the inset make 245, more than the viewport's 200. The allowance for the
// scroll bar depends on the content height of the pass before, so it takes two passes to see it.
TEST (CategoryArranger, TallContentLeavesRoomForTheScrollBarFromTheNextPass)
{
    TestArranger arranger;
    arranger.setSize (300, 230);
    arranger.addCategory (std::make_unique<Arranger::Category> (1, "Many"));
    juce::OwnedArray<juce::Component> controls;
    for (int i = 0; i < 12; ++i)
        arranger.addItem (item (*controls.add (new juce::Component()), 20, 1000, false, "", {}, 1));
    juce::Component filler;
    // The rows already overfill the viewport, so this fill item gets no height and adds nothing to
    // the 245.
    arranger.addItem (item (filler, 10, 1000, true, "", {}, 1));

    arranger.showCategories (1);
    // The first pass had no earlier content taller than the viewport: full width.
    const int thickness = arranger.getViewport().getScrollBarThickness();
    EXPECT_EQ (arranger.getContent().getHeight(), 5 + 12 * 20);
    arranger.setVisibleCategories (arranger.getVisibleCategories(), true);
    EXPECT_EQ (controls[0]->getWidth(), 300 - thickness);
    EXPECT_EQ (filler.getWidth(), 300) << "a fill item takes no allowance";
    EXPECT_EQ (arranger.getContent().getWidth(), 300) << "the last available width (the fill's)";
}

TEST (CategoryArranger, NameAndCaptionsInTheContrastColour)
{
    for (auto [backgroundArgb, isLight] : { std::pair { 0xfff0f0f0u, true }, std::pair { 0xff202020u, false } })
    {
        const juce::uint32 background = backgroundArgb;
        const bool light = isLight;
        TestArranger arranger (background);
        arranger.setSize (200, 100);
        auto image = paintComponent (light ? "arranger-name-light" : "arranger-name-dark", arranger);
        // The limits exclude the background itself: 0xf0 has a brightness of about 0.94 and 0x20
        // about 0.13, so only text in the opposite tone counts.
        const auto ink = [light] (juce::Colour c) {
            return c.getAlpha() > 200 && (light ? c.getBrightness() < 0.2f : c.getBrightness() > 0.8f);
        };
        EXPECT_GT (countPixels (image, { 0, 0, 200, 100 }, ink), 20) << "the name \"undefined\" in the middle";

        arranger.addCategory (std::make_unique<Arranger::Category> (1, "Cat", false, 80));
        juce::Component on, off;
        arranger.addItem (item (on, 30, 100, false, "Enabled", {}, 1));
        arranger.addItem (item (off, 30, 100, false, "Disabled", {}, 1))->enabled = false;
        arranger.showCategories (1);
        EXPECT_FALSE (off.isEnabled());

        auto& content = arranger.getContent();
        image = paintImage (light ? "arranger-captions-light" : "arranger-captions-dark", content.getWidth(),
                            content.getHeight(), [&] (juce::Graphics& g) {
                                g.fillAll (juce::Colour (background));
                                // Calling paint directly leaves out the child components, so only
                                // what the content draws itself lands on the filled background.
                                content.paint (g);
                            });
        // Finds the strongest contrast in the area, so that smoothed glyph edges do not weaken the
        // result. Red alone is enough because both backgrounds are grey.
        const auto captionInk = [&] (juce::Rectangle<int> r) {
            int maxDistance = 0;
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    maxDistance = juce::jmax (maxDistance, std::abs (p.getRed() - (int) juce::Colour (background).getRed()));
                }
            return maxDistance;
        };
        // Covers the item's row inside the 80-pixel caption column. On 0xf0, black is 240 away and
        // about 120 at half opacity; on 0x20, white is 223 away and about 112 at half.
        const int enabledInk = captionInk ({ 3, on.getY(), 77, on.getHeight() });
        const int disabledInk = captionInk ({ 3, off.getY(), 77, off.getHeight() });
        EXPECT_GT (enabledInk, 180) << "full contrast for an enabled caption";
        EXPECT_LT (disabledInk, 140) << "half opacity for a disabled caption";
        EXPECT_GT (disabledInk, 60);
    }
}

TEST (CategoryArranger, BlinkingItemsGetAFrame)
{
    TestArranger arranger (0xff202020);
    arranger.setSize (200, 130);
    arranger.addCategory (std::make_unique<Arranger::Category> (1, "Cat"));
    juce::Component c;
    auto* added = arranger.addItem (item (c, 30, 100, false, "", { 10, 10, 10, 10 }, 1));
    arranger.showCategories (1);
    added->blink = true;
    // Called by hand rather than by waiting for the timer; each call flips blinkPhase.
    arranger.nested.timerCallback();
    EXPECT_TRUE (added->blinkPhase);
    auto& content = arranger.getContent();
    auto image = paintImage ("arranger-blink", content.getWidth(), content.getHeight(),
                             [&] (juce::Graphics& g) { content.paint (g); });
    // The frame lies 2 pixels outside the component, within its margin of 10, and the pixel 3 out
    // must stay untouched in the unfilled image.
    EXPECT_TRUE (coloursClose (image.getPixelAt (c.getX() - 2, c.getY() - 2), juce::Colours::white));
    EXPECT_EQ (image.getPixelAt (c.getX() - 3, c.getY() - 3).getAlpha(), 0);
    arranger.nested.timerCallback();
    EXPECT_FALSE (added->blinkPhase);
}

TEST (CategoryArranger, BindingsWriteValuesAndPostCommands)
{
    TestArranger arranger;
    juce::TextButton withRadio, withoutRadio, unbound;
    juce::Slider slider;
    juce::ComboBox combo;
    for (auto* b : { &withRadio, &withoutRadio, &unbound })
        b->addListener (&arranger.nested);
    slider.addListener (&arranger.nested);
    combo.addListener (&arranger.nested);

    int selected = 99;
    float level = 0.0f;
    juce::Value comboValue (juce::var (0));
    withRadio.getProperties().set ("radioNumber", 3);
    withRadio.getProperties().set ("sendCommandId", 7);
    arranger.nested.bindSelectedItem (withRadio, [&] (int v) { selected = v; });
    arranger.nested.bindSelectedItem (withoutRadio, [&] (int v) { selected = v; });
    arranger.nested.bindFloat (slider, [&] (float v) { level = v; });
    arranger.nested.bindSelectedItem (combo, comboValue);
    // 0 is a valid command id and must be posted too; only a missing property means none.
    combo.getProperties().set ("sendCommandId", 0);
    unbound.getProperties().set ("sendCommandId", 11);

    // triggerClick works asynchronously, so both the written value and the posted command need the
    // loop to run.
    withRadio.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! arranger.commands.empty(); }));
    EXPECT_EQ (selected, 3);
    EXPECT_EQ (arranger.commands, std::vector<int> { 7 });

    arranger.nested.buttonClicked (&withoutRadio);
    EXPECT_EQ (selected, -1) << "no radioNumber writes -1";
    // Writing and posting are independent: without a binding the command 11 still goes out.
    arranger.nested.buttonClicked (&unbound);
    EXPECT_EQ (selected, -1) << "an unbound control writes nothing";

    slider.setRange (0.0, 10.0);
    slider.setValue (2.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (level, 2.5f);

    combo.addItem ("first", 4);
    combo.addItem ("second", 8);
    combo.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ ((int) comboValue.getValue(), 8);

    runMessageLoopFor (50);
    EXPECT_EQ (arranger.commands, (std::vector<int> { 7, 11, 0 })) << "commands 0 and up are posted, none without an id";
}

TEST (CategoryArranger, ADeletedControlsBindingWritesNothing)
{
    TestArranger arranger;
    int written = 0;
    auto button = std::make_unique<juce::TextButton>();
    arranger.nested.bindSelectedItem (*button, [&] (int v) { written = v; });
    EXPECT_EQ (arranger.nested.getNumBindings(), 1);
    // Deleting the control must drop its binding at once, with no turn of the loop.
    button.reset();
    EXPECT_EQ (arranger.nested.getNumBindings(), 0);

    // A new control, possibly at the freed address, has no binding.
    for (int i = 0; i < 4; ++i)
    {
        juce::TextButton fresh;
        // A binding left behind would write this 5 over the 0 in written.
        fresh.getProperties().set ("radioNumber", 5);
        arranger.nested.buttonClicked (&fresh);
        EXPECT_EQ (written, 0);
    }
}

TEST (CategoryArranger, TabsTakeTheSkinBackgroundColour)
{
    VxLib::SkinDb::SharedSkinStore store;
    // Registered before the arranger exists, since its reference names the colour without giving a
    // default.
    store->registerColour ("ArrangerTestSkinned", "ArrangerTestGroup", juce::Colour (0xff112233));
    struct Skinned : public Arranger
    {
        Skinned() : Arranger (30, 0, VxLib::SkinColourReference ("ArrangerTestSkinned"), "skinned") {}
        void updateShownItem (juce::Component*) override {}
    } arranger;
    arranger.addCategory (std::make_unique<Arranger::Category> (1, "One"));
    arranger.addCategory (std::make_unique<Arranger::Category> (2, "Two"));
    arranger.showCategories (1, 2);
    runMessageLoopFor (20);
    EXPECT_EQ (arranger.getTabs().getTabBackgroundColour (1), juce::Colour (0xff112233));

    // The same name with a new colour must reach both existing tabs, not only the current one.
    store->registerColour ("ArrangerTestSkinned", "ArrangerTestGroup", juce::Colour (0xff445566));
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        return arranger.getTabs().getTabBackgroundColour (0) == juce::Colour (0xff445566)
            && arranger.getTabs().getTabBackgroundColour (1) == juce::Colour (0xff445566);
    }));
}
