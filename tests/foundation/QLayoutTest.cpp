/*
 * Checks the positions, sizes and transforms that QLayout::performLayout gives to the children of
 * a parent. The fixture owns the children; a test sizes the parent, adds children, may attach
 * per-child properties, sets the fields of the layout and runs it. The flow tests cover rows,
 * borders and children left out, the shrink tests rows that are together higher than the parent,
 * and the justification tests children placed against the whole parent. usedHeight is expected to
 * be the height before shrinking.
 */
#include <gtest/gtest.h>

#include "foundation/IdentifierKeys.h"
#include "foundation/QLayout.h"

#include <memory>
#include <vector>

namespace
{
using VxLib::QLayout;
namespace Keys = VxLib::Keys;

/** A parent with visible children and no window. */
struct LayoutFixture : ::testing::Test
{
    juce::Component parent;
    // Owns the components, as the parent does not. Clearing it empties the parent too, because a
    // component takes itself out of its parent when it is destroyed.
    std::vector<std::unique_ptr<juce::Component>> children;

    // The reference stays valid while more children are added, since the vector holds pointers.
    // addChildComponent leaves the visibility as set, where addAndMakeVisible would show a child
    // meant to be hidden.
    juce::Component& addChild (int width = 10, int height = 10, bool visible = true)
    {
        children.push_back (std::make_unique<juce::Component>());
        auto& child = *children.back();
        child.setSize (width, height);
        child.setVisible (visible);
        parent.addChildComponent (child);
        return child;
    }

    juce::Component& child (size_t index) { return *children[index]; }
};

using QLayoutFlow = LayoutFixture;
using QLayoutShrink = LayoutFixture;
using QLayoutJustification = LayoutFixture;

bool isIdentity (const juce::AffineTransform& t) { return t.isIdentity(); }
} // namespace

TEST_F (QLayoutFlow, BordersAndDefaultSizesStackFullWidthRows)
{
    parent.setSize (200, 300);
    for (int i = 0; i < 3; ++i)
        addChild();

    QLayout layout;
    // The order is top, left, bottom, right. A row takes 5 + 25 + 2 = 32, so the children start at
    // 5, 37 and 69 and three rows use 96. The width of 190 plus both side borders fills the 200,
    // leaving one child per row.
    layout.border = { 5, 5, 2, 5 };
    layout.defaultWidth = parent.getWidth() - 10;
    layout.defaultHeight = 25;
    layout.performLayout (&parent);

    EXPECT_EQ (child (0).getBounds(), juce::Rectangle<int> (5, 5, 190, 25));
    EXPECT_EQ (child (1).getBounds(), juce::Rectangle<int> (5, 37, 190, 25));
    EXPECT_EQ (child (2).getBounds(), juce::Rectangle<int> (5, 69, 190, 25));
    EXPECT_EQ (layout.usedHeight, 96);
}

TEST_F (QLayoutFlow, ChildrenShareARowUntilTheWidthIsUsedUp)
{
    parent.setSize (100, 100);
    addChild (30, 10);
    addChild (30, 20);
    addChild (30, 15);
    addChild (30, 5);   // 4 × 30 > 100: wraps below the tallest child of the first row
    // Its own size of 1 x 1 is replaced by the 60 x 8 from its properties. It follows the fourth
    // child, as 30 + 60 still fits into 100, and the second row is as high as its tallest child:
    // 20 + 8 = 28.
    auto& withOwnSize = addChild (1, 1);
    withOwnSize.getProperties().set (Keys::QLayout_Width, 60);
    withOwnSize.getProperties().set (Keys::QLayout_Height, 8);

    QLayout layout;
    layout.performLayout (&parent);

    EXPECT_EQ (child (0).getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (child (1).getPosition(), juce::Point<int> (30, 0));
    EXPECT_EQ (child (2).getPosition(), juce::Point<int> (60, 0));
    EXPECT_EQ (child (3).getPosition(), juce::Point<int> (0, 20));
    EXPECT_EQ (withOwnSize.getBounds(), juce::Rectangle<int> (30, 20, 60, 8));
    EXPECT_EQ (layout.usedHeight, 28);
}

TEST_F (QLayoutFlow, ChildWiderThanTheParentKeepsItsRow)
{
    parent.setSize (100, 100);
    addChild (150, 10);
    addChild (20, 10);

    QLayout layout;
    layout.performLayout (&parent);

    // The first child does not fit anywhere, so wrapping would not help: it stays at the top at
    // its full width without an empty row before it, and the next child wraps below.
    EXPECT_EQ (child (0).getBounds(), juce::Rectangle<int> (0, 0, 150, 10));
    EXPECT_EQ (child (1).getBounds(), juce::Rectangle<int> (0, 10, 20, 10));
}

TEST_F (QLayoutFlow, PerChildBordersOverrideTheDefault)
{
    parent.setSize (100, 100);
    auto& first = addChild (20, 10);
    auto& second = addChild (20, 10);
    QLayout::setBorder (second, { 1, 7, 4, 3 });

    QLayout layout;
    layout.border = { 2, 2, 2, 2 };
    EXPECT_EQ (layout.getChildBorders (second), juce::BorderSize<int> (1, 7, 4, 3));
    EXPECT_EQ (layout.getChildBorders (first), juce::BorderSize<int> (2, 2, 2, 2));

    layout.performLayout (&parent);

    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (2, 2, 20, 10));
    // Same row: its own top border does not count, its left border does.
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (2 + 20 + 2 + 7, 2, 20, 10));
    // The row's children start at y = 2. The second needs its height of 10 and its bottom border
    // of 4 below that, which is more than the 10 + 2 of the first, so the row ends at 16.
    EXPECT_EQ (layout.usedHeight, 2 + 14);
}

TEST_F (QLayoutFlow, IgnoredAndInvisibleChildrenTakeNoRoom)
{
    parent.setSize (100, 100);
    addChild (100, 10);
    auto& ignored = addChild (100, 10);
    ignored.setBounds (7, 8, 9, 10);
    ignored.setTransform (juce::AffineTransform::scale (2.0f));
    ignored.getProperties().set (Keys::QLayout_Ignore, false);   // present is enough
    auto& hidden = addChild (100, 10, false);
    hidden.setBounds (1, 2, 3, 4);
    addChild (100, 10);

    QLayout layout;
    // Switched on because shrinking also clears old transforms; the ignored child must keep its
    // scale even then. Of the four children two count, 10 high each, so the height used is 20.
    layout.shrinkToFit = true;
    layout.performLayout (&parent);

    EXPECT_EQ (ignored.getBounds(), juce::Rectangle<int> (7, 8, 9, 10));
    EXPECT_EQ (ignored.getTransform(), juce::AffineTransform::scale (2.0f));
    EXPECT_EQ (hidden.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (child (3).getPosition(), juce::Point<int> (0, 10));
    EXPECT_EQ (layout.usedHeight, 20);
}

TEST_F (QLayoutFlow, NullParentOrNoChildrenChangesNothing)
{
    QLayout layout;
    // A value the layout would not produce here: a null parent must leave it alone, while a parent
    // without children sets it to 0.
    layout.usedHeight = 42;
    layout.performLayout (nullptr);
    EXPECT_EQ (layout.usedHeight, 42);

    parent.setSize (50, 50);
    layout.performLayout (&parent);
    EXPECT_EQ (layout.usedHeight, 0);
}

TEST_F (QLayoutShrink, OverflowingRowsShrinkByTransformOrBounds)
{
    for (bool byBounds : { false, true })
    {
        SCOPED_TRACE (byBounds ? "by bounds" : "by transform");
        // Removes the children of the previous pass from the parent, which both passes share.
        children.clear();
        parent.setSize (100, 60);
        for (int i = 0; i < 3; ++i)
            addChild (10, 40);

        QLayout layout;
        layout.defaultWidth = 100;
        layout.defaultShrinkable = 1;
        layout.shrinkToFit = true;
        layout.shrinkByBounds = byBounds;
        layout.performLayout (&parent);

        // Three rows of 40 are 120 in a parent of 60, so the overflow of 60 over the shrinkable
        // 120 gives a scale of 1 - 60 / 120 = 0.5 and rows 20 high. The width stays 100 because
        // shrinkHorizontally is off.
        EXPECT_EQ (layout.usedHeight, 120);

        for (size_t i = 0; i < 3; ++i)
        {
            // getBoundsInParent includes the transform, so one expectation fits both ways of
            // shrinking. The transform itself tells them apart: it must stay the identity when the
            // bounds are changed.
            EXPECT_EQ (child (i).getBoundsInParent(), juce::Rectangle<int> (0, 20 * (int) i, 100, 20)) << i;
            EXPECT_EQ (isIdentity (child (i).getTransform()), byBounds) << i;
        }
    }
}

TEST_F (QLayoutShrink, FollowingRowsMoveUpByWhatShrunkRowsLost)
{
    // Row 1: two shrinkable halves; row 2: a child that must keep its size.
    for (bool byBounds : { false, true })
    {
        SCOPED_TRACE (byBounds ? "by bounds" : "by transform");
        children.clear();
        parent.setSize (100, 60);
        auto& left = addChild (50, 40);
        auto& right = addChild (50, 40);
        auto& fixed = addChild (100, 40);
        // The child's own property wins over defaultShrinkable.
        fixed.getProperties().set (Keys::QLayout_Shrinkable, false);

        QLayout layout;
        layout.defaultShrinkable = 1;
        layout.shrinkToFit = true;
        layout.shrinkHorizontally = true;
        layout.centreHorizontally = true;
        layout.shrinkByBounds = byBounds;
        layout.performLayout (&parent);

        // Overflow 20 over the shrinkable height 40 (one child per row): scale 0.5,
        // each half centred in the 50 it had.
        EXPECT_EQ (layout.usedHeight, 80);

        if (byBounds)
        {
            // Half of 50 is 25, centred at 12.5 and 62.5. Bounds hold whole numbers, so the
            // positions become 12 and 62, while the transforms checked below keep the fraction.
            EXPECT_EQ (left.getBounds(), juce::Rectangle<int> (12, 0, 25, 20));
            EXPECT_EQ (right.getBounds(), juce::Rectangle<int> (62, 0, 25, 20));
        }
        else
        {
            EXPECT_EQ (juce::Point<float> (0.0f, 0.0f).transformedBy (left.getTransform()), juce::Point<float> (12.5f, 0.0f));
            EXPECT_EQ (juce::Point<float> (50.0f, 40.0f).transformedBy (left.getTransform()), juce::Point<float> (37.5f, 20.0f));
            EXPECT_EQ (juce::Point<float> (50.0f, 0.0f).transformedBy (right.getTransform()), juce::Point<float> (62.5f, 0.0f));
        }

        // In both modes the bounds stay where the layout put them, and a transform moves the child
        // up by the 20 that the first row lost.
        EXPECT_EQ (fixed.getBounds(), juce::Rectangle<int> (0, 40, 100, 40));
        EXPECT_EQ (fixed.getBoundsInParent(), juce::Rectangle<int> (0, 20, 100, 40));
    }
}

TEST_F (QLayoutShrink, ScaleNeverDropsBelowOnePercent)
{
    parent.setSize (100, 1);
    for (int i = 0; i < 3; ++i)
        addChild (100, 100);

    QLayout layout;
    layout.defaultShrinkable = 1;
    layout.shrinkToFit = true;
    layout.performLayout (&parent);

    // Overflow 299 of a shrinkable 300 would be a scale of 1/300.
    EXPECT_FLOAT_EQ (child (0).getTransform().mat11, 0.01f);
    // With the scale held at 0.01 the two rows above are 1 high each, so the third child, laid out
    // at y = 200, lands at 2 even though that lies outside the parent.
    EXPECT_FLOAT_EQ (juce::Point<float> (0.0f, 200.0f).transformedBy (child (2).getTransform()).y, 2.0f);
}

TEST_F (QLayoutShrink, FittingOrUnshrinkableRowsOnlyLoseOldTransforms)
{
    struct Case { int parentHeight; int defaultShrinkable; };

    // The two rows need 40. They fit into 100; with 30 they overflow, but a defaultShrinkable of
    // -1 or 0 leaves no child that may shrink. In each case the old translation has to go while
    // the bounds stay at full size.
    for (auto c : { Case { 100, 1 }, Case { 30, -1 }, Case { 30, 0 } })
    {
        children.clear();
        parent.setSize (100, c.parentHeight);
        addChild (100, 20).setTransform (juce::AffineTransform::translation (3.0f, 4.0f));
        addChild (100, 20);

        QLayout layout;
        layout.defaultShrinkable = c.defaultShrinkable;
        layout.shrinkToFit = true;
        layout.performLayout (&parent);

        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_TRUE (child (i).getTransform().isIdentity()) << c.parentHeight << " " << i;
            EXPECT_EQ (child (i).getBounds(), juce::Rectangle<int> (0, 20 * (int) i, 100, 20));
        }
    }
}

TEST_F (QLayoutJustification, FlagsPlaceTheChildWithinTheWholeParent)
{
    struct Case { int flags; juce::Point<int> expected; };

    // The spare room is 200 - 50 = 150 by 100 - 20 = 80, and centring takes half of it. Flags of 0
    // still count as a justification: the child goes to the origin instead of x = 5, where the
    // flow would put it.
    for (auto c : { Case { juce::Justification::horizontallyCentred | juce::Justification::verticallyCentred, { 75, 40 } },
                    Case { juce::Justification::right | juce::Justification::bottom, { 150, 80 } },
                    Case { 0, { 0, 0 } },
                    Case { juce::Justification::centred, { 75, 40 } } })
    {
        children.clear();
        parent.setSize (200, 100);
        addChild (5, 5);   // pushes the justified child off the origin first
        auto& justified = addChild (50, 20);
        justified.getProperties().set (Keys::QLayout_Justification, c.flags);

        QLayout layout;
        layout.performLayout (&parent);

        EXPECT_EQ (justified.getBounds(), juce::Rectangle<int> (c.expected.x, c.expected.y, 50, 20)) << c.flags;
    }
}

TEST_F (QLayoutJustification, BordersCountInTheSpareRoom)
{
    parent.setSize (200, 100);
    auto& justified = addChild (50, 20);
    QLayout::setBorder (justified, 4, 6, 2, 10);
    justified.getProperties().set (Keys::QLayout_Justification, juce::Justification::right | juce::Justification::bottom);

    QLayout layout;
    layout.performLayout (&parent);

    // With borders of 6 left, 10 right, 4 top and 2 bottom the child takes 66 x 26. That box is
    // pushed into the corner at (134, 74), and the child sits inside it at (140, 78).
    EXPECT_EQ (justified.getBounds(), juce::Rectangle<int> (200 - 66 + 6, 100 - 26 + 4, 50, 20));
}
