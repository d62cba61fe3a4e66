/*
 * Checks a grid editor for a matrix of channel gains: which cell a point hits, what text a cell
 * shows, how a press writes a value through a popup menu, and what is painted. A fixture joins the
 * editor to a listener that counts its change messages, and drives the menus with key presses
 * after finding them among the desktop's components. Menu results and change messages arrive
 * through the message loop, so it runs before they are compared. Cells are written as input,
 * output: inputs run across the grid as columns and outputs down it as rows.
 */
#include "views/item/ChannelMixerArrayComponent.h"

#include "gui/MouseTestSupport.h"
#include "gui/PaintTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace plakoris::test;

namespace
{
using Editor = VxLib::ChannelMixerArrayComponent<float>;
using Cell = Editor::Cell;
using Matrix = VxLib::ChannelMixerArray<float>;

// Counts deliveries, not sends: JUCE merges change messages that are sent before the loop delivers
// them. The loop therefore has to run after each edit for the count to be exact.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** An editor as the item editor sets it up: n x n channels, the values "0" and "1". */
struct EditorFixture
{
    explicit EditorFixture (int channels, int width = 200, int height = 200) : editor (channels, channels)
    {
        editor.setBounds (0, 0, width, height);
        editor.setValueOptions ({ Editor::ValueText { "0", 0.0f }, Editor::ValueText { "1", 1.0f } });
        // Added after the set-up calls, so the count covers what the test does later.
        editor.addChangeListener (&changes);
    }

    ~EditorFixture()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // The counter is declared after the editor and so destroyed before it; the editor must not
        // be left with a pointer to it.
        editor.removeChangeListener (&changes);
    }

    /** Presses at a point and picks the nth item (from 1) of the menu that opens, with the
        keys a user would use; 0 dismisses the menu. Returns whether a menu opened. */
    bool pressAndChoose (juce::Point<int> at, int itemNumber)
    {
        editor.mouseDown (mouseEvent (editor, at.toFloat()));
        // The menu opens without blocking, so it is already on the desktop when mouseDown returns.
        auto* menu = findOpenMenu();
        if (menu == nullptr)
            return false;

        if (itemNumber == 0)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
        {
            // The first press of the down key highlights the first item, so n presses end on item
            // n.
            for (int i = 0; i < itemNumber; ++i)
                menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }

        // First waits until the menu is gone, then a little longer, so that the choice is applied
        // and its change message delivered before the caller looks.
        runMessageLoopUntil ([] { return findOpenMenu() == nullptr; });
        runMessageLoopFor (20);
        return true;
    }

    // JUCE names its popup menu windows "menu", which is how one is told from other windows. Gives
    // null when none is visible.
    static juce::Component* findOpenMenu()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
                return c;
        return nullptr;
    }

    // Copies the matrix into plain nested vectors, one per input, which GoogleTest can compare and
    // print.
    std::vector<std::vector<float>> rows() const
    {
        std::vector<std::vector<float>> result;
        for (const auto& row : editor.getMatrix().rows)
            result.emplace_back (row.begin(), row.end());
        return result;
    }

    Editor editor;
    ChangeCounter changes;
};

// Gives the rows { { 1, 1 } }: input 0 feeds outputs 0 and 1, and input 1 has no row. A 2 x 2
// editor thus also shows cells the matrix does not hold.
Matrix monoToFirstTwoOutputs()
{
    Matrix m (0);
    m.setGain (0, 0, 1.0f);
    m.setGain (0, 1, 1.0f);
    return m;
}
} // namespace

// A column is (x - 25) * columns / grid width in whole numbers, and a row likewise from y. In the
// 425 x 225 editor the point 250, 110 gives 225 * 4 / 400 = 2 and 85 * 4 / 200 = 1. The header's
// edge at 25 itself hits nothing.
TEST (ChannelMixerArrayComponent, PositionsHitTheCellsOfTheGrid)
{
    struct Case
    {
        int channels, width, height;
        juce::Point<int> at;
        // A default cell stands for no hit and is not valid.
        Cell expected;
    };

    // A 2 x 2 grid of 200 x 200 leaves 175 x 175 pixels below and right of the 25-pixel header.
    const Case cases[] = {
        { 2, 200, 200, { 30, 30 }, { 0, 0 } },
        { 2, 200, 200, { 25, 100 }, {} },     // on the header's edge
        { 2, 200, 200, { 100, 25 }, {} },
        { 2, 200, 200, { 10, 10 }, {} },
        { 2, 200, 200, { 112, 30 }, { 0, 0 } }, // 87 x 2 / 175 = 0
        { 2, 200, 200, { 113, 30 }, { 1, 0 } }, // 88 x 2 / 175 = 1
        { 2, 200, 200, { 30, 113 }, { 0, 1 } },
        { 2, 200, 200, { 199, 199 }, { 1, 1 } },
        { 2, 200, 200, { 200, 100 }, {} },      // right of the grid
        { 2, 200, 200, { -5, 100 }, {} },
        { 4, 425, 225, { 26, 26 }, { 0, 0 } },  // wide grid: 100 x 50 pixel cells
        { 4, 425, 225, { 250, 110 }, { 2, 1 } },
        { 4, 425, 225, { 424, 224 }, { 3, 3 } },
        { 2, 25, 200, { 30, 30 }, {} },         // no room for a grid
        { 2, 200, 20, { 30, 30 }, {} },
        { 0, 200, 200, { 100, 100 }, {} },      // no channels
        { -3, 200, 200, { 100, 100 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels " + juce::String (c.width) + "x" + juce::String (c.height)
                      + " at " + c.at.toString());
        Editor editor (c.channels, c.channels);
        editor.setBounds (0, 0, c.width, c.height);
        // A negative channel count is taken as zero.
        EXPECT_EQ (editor.getNumColumns(), std::max (c.channels, 0));
        EXPECT_TRUE (editor.getCellAt (c.at) == c.expected);

        // Hovering must agree with the hit test, also where that finds no cell, and leaving the
        // editor must clear it.
        editor.mouseMove (mouseEvent (editor, c.at.toFloat()));
        EXPECT_TRUE (editor.getHoveredCell() == c.expected);
        editor.mouseExit (mouseEvent (editor, { -1.0f, -1.0f }));
        EXPECT_FALSE (editor.getHoveredCell().isValid());
    }
}

// Column i starts at 25 + i * width / columns, rounded down, so the remainder goes to later cells
// and no gap is left. Two columns over 175 pixels are 87 and 88 wide. Three over 100 start at 0,
// 33 and 66, which puts the last at 25 + 66 = 91 with a width of 34.
TEST (ChannelMixerArrayComponent, CellBoundsTileTheGrid)
{
    struct Case
    {
        int channels, width, height;
        Cell cell;
        juce::Rectangle<int> expected;
    };

    const Case cases[] = {
        { 2, 200, 200, { 0, 0 }, { 25, 25, 87, 87 } },
        { 2, 200, 200, { 1, 0 }, { 112, 25, 88, 87 } },
        { 2, 200, 200, { 1, 1 }, { 112, 112, 88, 88 } },
        { 3, 125, 85, { 2, 1 }, { 91, 45, 34, 20 } }, // 100 / 3 columns, 60 / 3 rows
    };

    for (const auto& c : cases)
    {
        Editor editor (c.channels, c.channels);
        editor.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (editor.getCellBounds (c.cell), c.expected);
        // The cell's far corner hits it.
        EXPECT_TRUE (editor.getCellAt (c.expected.getBottomRight() - juce::Point<int> (1, 1)) == c.cell);
    }
}

TEST (ChannelMixerArrayComponent, CellTextsShowTheMatrix)
{
    EditorFixture f (2);
    f.editor.setMatrix (monoToFirstTwoOutputs());

    struct Case
    {
        Cell cell;
        const char* text;
    };

    // Input 1 has no row in this matrix, and its cells read as 0.
    const Case cases[] = { { { 0, 0 }, "1" }, { { 0, 1 }, "1" }, { { 1, 0 }, "0" }, { { 1, 1 }, "0" } };
    for (const auto& c : cases)
        EXPECT_EQ (f.editor.getCellText (c.cell), c.text) << c.cell.input << "," << c.cell.output;

    // Labels name particular values; the offset is added to the others.
    f.editor.setValueLabels ({ Editor::ValueText { "on", 1.0f } });
    f.editor.setValueOffset (0.5f);
    // The label is matched against the stored 1.0, before the offset is added; with the offset it
    // would be 1.5 and miss. The cell below has no label, so it shows 0 + 0.5.
    EXPECT_EQ (f.editor.getCellText ({ 0, 0 }), "on");
    EXPECT_EQ (f.editor.getCellText ({ 1, 1 }), "0.5");
}

TEST (ChannelMixerArrayComponent, ALargerMatrixGrowsTheGridAndASmallerOneKeepsIt)
{
    Editor editor (2, 2);
    Matrix large (0);
    // Indices count from 0, so input 3 and output 5 need 4 columns and 6 rows.
    large.setGain (3, 5, 1.0f);
    editor.setMatrix (large);
    EXPECT_EQ (editor.getNumColumns(), 4);
    EXPECT_EQ (editor.getNumRows(), 6);

    editor.setMatrix (Matrix (1));
    EXPECT_EQ (editor.getNumColumns(), 4);
    EXPECT_EQ (editor.getNumRows(), 6);
    // The matrix itself is taken over as given and not padded to the larger grid.
    EXPECT_TRUE (editor.getMatrix() == Matrix (1));
}

TEST (ChannelMixerArrayComponent, PressesEditTheMatrixThroughTheValueMenu)
{
    struct Step
    {
        juce::Point<int> at;
        int item; // 1 = "0", 2 = "1", 0 = menu dismissed
        // One inner list per input, so it reads transposed to the screen: a press at 150, 30 hits
        // column 1, row 0, which is input 1, output 0, the first number of the second list.
        std::vector<std::vector<float>> expectedRows;
        // A running total over the table, as are the rows above, so steps cannot be reordered or
        // dropped without working out those after them.
        int expectedMessages;
    };

    // One editor through the table, starting from mono to the first two outputs.
    const Step steps[] = {
        { { 150, 150 }, 2, { { 1, 1 }, { 0, 1 } }, 1 }, // input 1 -> output 1: the matrix grows a row
        { { 150, 150 }, 2, { { 1, 1 }, { 0, 1 } }, 1 }, // the value it has: no message
        { { 30, 30 }, 1, { { 0, 1 }, { 0, 1 } }, 2 },
        { { 150, 30 }, 1, { { 0, 1 }, { 0, 1 } }, 2 },  // "0" on a cell that shows 0
        { { 30, 150 }, 0, { { 0, 1 }, { 0, 1 } }, 2 },  // dismissed
        { { 150, 30 }, 2, { { 0, 1 }, { 1, 1 } }, 3 },
    };

    EditorFixture f (2);
    f.editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    f.editor.setVisible (true);
    f.editor.setMatrix (monoToFirstTwoOutputs());

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.at.toString() + " item " + juce::String (step.item));
        // Stops at the first menu that fails to open, since the later steps build on the edits
        // before them.
        ASSERT_TRUE (f.pressAndChoose (step.at, step.item));
        EXPECT_EQ (f.rows(), step.expectedRows);
        EXPECT_EQ (f.changes.count, step.expectedMessages);
    }

    EXPECT_EQ (f.editor.getCellText ({ 1, 0 }), "1");
}

TEST (ChannelMixerArrayComponent, PressesOutsideTheGridOrWithoutOptionsOpenNoMenu)
{
    {
        EditorFixture f (2);
        EXPECT_FALSE (f.pressAndChoose ({ 25, 100 }, 1));
        EXPECT_FALSE (f.pressAndChoose ({ 10, 10 }, 1));
    }
    {
        EditorFixture noOutputs (0);
        EXPECT_FALSE (noOutputs.pressAndChoose ({ 100, 100 }, 1));
    }
    {
        EditorFixture noOptions (2);
        // A press on a real cell, so only the empty list of values keeps the menu away.
        noOptions.editor.setValueOptions ({});
        EXPECT_FALSE (noOptions.pressAndChoose ({ 30, 30 }, 1));
        EXPECT_EQ (noOptions.changes.count, 0);
    }
}

TEST (ChannelMixerArrayComponent, MenuChoicesWriteOnlyNewValues)
{
    struct Case
    {
        float current;
        int item;
        bool written;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Items count from 1. 0, -1 and 3 lie outside the two options and write nothing. A current 0.5
    // matches neither option, so choosing "0" writes; a NaN compares unequal to everything, itself
    // included, so the choice is written as well.
    const Case cases[] = {
        { 0.0f, 1, false }, { 0.0f, 2, true }, { 1.0f, 2, false }, { 0.5f, 1, true },
        { nan, 1, true },   // a NaN is never the value chosen
        { 0.0f, 0, false }, { 0.0f, 3, false }, { 0.0f, -1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " item " + juce::String (c.item));
        EditorFixture f (2);
        Matrix m (0);
        m.setGain (1, 0, c.current);
        f.editor.setMatrix (m);

        // Called without a menu, which allows item numbers that no menu would return.
        f.editor.applyMenuChoice ({ 1, 0 }, c.item);
        runMessageLoopFor (10);
        // The cases that write nothing also show that setMatrix alone sends no message.
        EXPECT_EQ (f.changes.count, c.written ? 1 : 0);
        if (c.written)
            EXPECT_EQ (f.editor.getMatrix().getGain (1, 0), c.item == 1 ? 0.0f : 1.0f);
    }
}

TEST (ChannelMixerArrayComponent, PaintsCaptionsGridValuesAndTheHoveredCell)
{
    EditorFixture f (2);
    f.editor.setMatrix (monoToFirstTwoOutputs());
    // The point 150, 150 gives 125 * 2 / 175 = 1 both ways, so the last cell is the hovered one.
    f.editor.mouseMove (mouseEvent (f.editor, { 150.0f, 150.0f }));
    const auto image = paintImage ("ChannelMixerArrayComponent_2x2", 200, 200, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
        f.editor.paintEntireComponent (g, true);
    });

    const juce::Colour sky (0xff87cefa);
    auto isWhite = [] (juce::Colour c) { return coloursClose (c, juce::Colours::white, 40); };
    auto isSky = [&] (juce::Colour c) { return coloursClose (c, sky, 10); };

    // Only the hovered cell (input 1, output 1) is filled.
    EXPECT_GT (countPixels (image, { 114, 114, 84, 84 }, isSky), 84 * 84 / 3);
    // The probed areas lie 2 pixels inside the cell bounds, clear of the outlines: 25, 25, 87, 87
    // becomes 27, 27, 83, 83. For the hovered cell a third of the area is enough, as its text
    // covers part of the fill.
    EXPECT_EQ (countPixels (image, { 27, 27, 83, 83 }, isSky), 0);
    EXPECT_EQ (countPixels (image, { 114, 27, 84, 83 }, isSky), 0);

    // Grid lines: each cell's outline.
    for (auto cell : { Cell { 0, 0 }, Cell { 1, 0 }, Cell { 0, 1 } })
    {
        // Two points per cell, the middle of its left edge and of its top edge, keep away from the
        // text in the centre.
        const auto b = f.editor.getCellBounds (cell);
        EXPECT_TRUE (isWhite (image.getPixelAt (b.getX(), b.getCentreY())));
        EXPECT_TRUE (isWhite (image.getPixelAt (b.getCentreX(), b.getY())));
    }

    // "Input" across the top, "Output" up the left column, nothing in the corner.
    EXPECT_GT (countPixels (image, { 25, 0, 175, 25 }, isWhite), 20);
    EXPECT_GT (countPixels (image, { 0, 25, 25, 175 }, isWhite), 20);
    EXPECT_EQ (countPixels (image, { 0, 0, 24, 24 }, isWhite), 0);
    // The caption runs upwards: its text is taller than it is wide.
    juce::Rectangle<int> textArea;
    // Grows a box around each white pixel found in the header column; the first pixel starts it,
    // because it is empty until then.
    for (int y = 25; y < 200; ++y)
        for (int x = 0; x < 24; ++x)
            if (isWhite (image.getPixelAt (x, y)))
                textArea = textArea.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : textArea.getUnion ({ x, y, 1, 1 });
    EXPECT_GT (textArea.getHeight(), 2 * textArea.getWidth());
}

TEST (ChannelMixerArrayComponent, AnEditorWithoutOutputsPaintsOnlyTheCaptions)
{
    Editor editor (0, 0);
    editor.setBounds (0, 0, 200, 200);
    const auto image = paintImage ("ChannelMixerArrayComponent_empty", 200, 200, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
        editor.paintEntireComponent (g, true);
    });
    auto isWhite = [] (juce::Colour c) { return coloursClose (c, juce::Colours::white, 40); };
    EXPECT_GT (countPixels (image, { 25, 0, 175, 25 }, isWhite), 20);
    // Compared with exact black, so a single grid line or cell value would fail. The area starts
    // one pixel past the header's edge at 25.
    EXPECT_EQ (countPixels (image, { 26, 26, 174, 174 }, [] (juce::Colour c) { return c != juce::Colours::black; }), 0);
}
