/*
 * Places a component's children in up to three passes that hand results on through the children's
 * own bounds and usedHeight. The flow pass sizes and positions the children and records the height
 * they need; the shrink pass compares that height with the parent's and scales rows down; the
 * justify pass then moves single children to a place in the whole parent. The order matters,
 * because shrinking recognises a row by the equal y its children got from the flow. Per-child
 * settings are read from component properties in each pass, with the record's fields as fallbacks.
 */
#include "foundation/QLayout.h"

#include "foundation/IdentifierKeys.h"

namespace VxLib
{
namespace
{
// The fallback is used only when the key is absent, so a stored 0 or -1 still overrides the
// default.
int intProperty (const juce::Component& child, const juce::Identifier& key, int fallback)
{
    const auto& properties = child.getProperties();
    return properties.contains (key) ? static_cast<int> (properties[key]) : fallback;
}

// Drops the fraction towards zero, so 15.9 becomes 15.
int truncated (float value)
{
    return static_cast<int> (value);
}
} // namespace

bool QLayout::takesPart (const juce::Component& child) const
{
    // The presence of the ignore key is what counts; even a stored false excludes the child.
    return child.isVisible() && ! child.getProperties().contains (Keys::QLayout_Ignore);
}

bool QLayout::isShrinkable (const juce::Component& child) const
{
    return static_cast<bool> (child.getProperties().getWithDefault (Keys::QLayout_Shrinkable,
                                                                    defaultShrinkable == 1));
}

juce::BorderSize<int> QLayout::getChildBorders (const juce::Component& child) const
{
    return { intProperty (child, Keys::QLayout_BorderTop, border.getTop()),
             intProperty (child, Keys::QLayout_BorderLeft, border.getLeft()),
             intProperty (child, Keys::QLayout_BorderBottom, border.getBottom()),
             intProperty (child, Keys::QLayout_BorderRight, border.getRight()) };
}

void QLayout::setBorder (juce::Component& child, juce::BorderSize<int> childBorder)
{
    setBorder (child, childBorder.getTop(), childBorder.getLeft(), childBorder.getBottom(), childBorder.getRight());
}

void QLayout::setBorder (juce::Component& child, int top, int left, int bottom, int right)
{
    // Zeros are stored too, and from then on they override the layout's default border for this
    // child.
    auto& properties = child.getProperties();
    properties.set (Keys::QLayout_BorderTop, top);
    properties.set (Keys::QLayout_BorderLeft, left);
    properties.set (Keys::QLayout_BorderBottom, bottom);
    properties.set (Keys::QLayout_BorderRight, right);
}

void QLayout::performLayout (juce::Component* parent)
{
    if (parent == nullptr)
        return;

    flowRows (*parent);

    if (shrinkToFit)
        shrinkRows (*parent);

    justify (*parent);
}

void QLayout::flowRows (juce::Component& parent)
{
    // x is the right edge used so far in the row, rowTop the y shared by its children, and
    // rowExtent the largest height plus bottom border below rowTop.
    int x = 0, rowTop = 0, rowExtent = 0;

    for (auto* child : parent.getChildren())
    {
        if (! takesPart (*child))
            continue;

        // A width property of -1 keeps the child's own width even when defaultWidth is set.
        const auto width = intProperty (*child, Keys::QLayout_Width, defaultWidth);
        if (width != -1)
            child->setSize (width, child->getHeight());

        const auto height = intProperty (*child, Keys::QLayout_Height, defaultHeight);
        if (height != -1)
            child->setSize (child->getWidth(), height);

        const auto childBorder = getChildBorders (*child);
        const auto w = child->getWidth();
        int y;

        // The first child of a row never wraps, however wide it is. A top border only
        // counts for the very first row and for a row started by wrapping.
        if (x == 0)
        {
            y = rowTop == 0 ? childBorder.getTop() : rowTop;
        }
        else if (x + childBorder.getLeft() + w + childBorder.getRight() > parent.getWidth())
        {
            // Example: in a parent 100 wide, two borderless children of 60 by 20 need 120, so the
            // second wraps to y = 0 + 20 = 20 and usedHeight ends at 40.
            y = rowTop + rowExtent + childBorder.getTop();
            rowExtent = 0;
            x = 0;
        }
        else
        {
            y = rowTop;
        }

        x += childBorder.getLeft();
        child->setBounds (x, y, w, child->getHeight());

        rowExtent = juce::jmax (rowExtent, child->getHeight() + childBorder.getBottom());
        x += childBorder.getRight() + w;
        rowTop = y;
    }

    usedHeight = rowTop + rowExtent;
}

void QLayout::shrinkRows (juce::Component& parent)
{
    // Transforms are cleared before the early return, so children scaled by an earlier layout
    // return to full size once the rows fit.
    const auto& children = parent.getChildren();

    for (auto* child : children)
        if (takesPart (*child))
            child->setTransform ({});

    const auto excess = usedHeight - parent.getHeight();
    if (excess <= 0)
        return;

    // Each row counts with the height of its first shrinkable child.
    int shrinkableHeight = 0;
    const juce::Component* lastCounted = nullptr;

    for (auto* child : children)
    {
        if (! takesPart (*child))
            continue;

        // Children of one row share their y, so a match means this row is already counted.
        if (lastCounted != nullptr && lastCounted->getY() == child->getY())
            continue;

        if (isShrinkable (*child))
        {
            shrinkableHeight += child->getHeight();
            lastCounted = child;
        }
    }

    if (shrinkableHeight <= 0)
        return;

    // Borders are not scaled, so the children's heights absorb the whole excess. With 40 used, 30
    // available and 40 shrinkable, the scale is 1 - 10 / 40 = 0.75. The floor of 0.01 keeps it
    // positive when the excess reaches or passes the shrinkable height.
    const auto scale = juce::jmax (1.0f - (float) excess / (float) shrinkableHeight, 0.01f);
    const auto scaleX = shrinkHorizontally ? scale : 1.0f;
    float shift = 0.0f;

    for (int i = 0; i < children.size(); ++i)
    {
        auto* child = children.getUnchecked (i);

        if (! takesPart (*child))
            continue;

        // A copy taken before the child changes: the row test below needs the flowed y, which
        // later children still have.
        const auto bounds = child->getBounds();

        if (! isShrinkable (*child))
        {
            // A child that keeps its size still moves up by the height lost in the rows above it.
            child->setTransform (juce::AffineTransform::translation (0.0f, -shift));
            continue;
        }

        // Half of the lost width: 60 wide at scale 0.75 loses 15 and moves right by 7.5.
        const auto centring = shrinkHorizontally && centreHorizontally
                                  ? (1.0f - scale) * (float) bounds.getWidth() * 0.5f
                                  : 0.0f;

        if (shrinkByBounds)
        {
            child->setBounds (truncated ((float) bounds.getX() + centring),
                              truncated ((float) bounds.getY() - shift),
                              truncated ((float) bounds.getWidth() * scaleX),
                              truncated ((float) bounds.getHeight() * scale));
        }
        else
        {
            // Scaling about the child's own top-left corner keeps that corner in place, so the
            // translation alone decides where it lands.
            child->setTransform (juce::AffineTransform::scale (scaleX, scale, (float) bounds.getX(), (float) bounds.getY())
                                     .translated (centring, -shift));
        }

        // The rows below move up by what this row lost, once the row is finished.
        const juce::Component* nextVisible = nullptr;

        for (int j = i + 1; j < children.size() && nextVisible == nullptr; ++j)
            if (children.getUnchecked (j)->isVisible())
                nextVisible = children.getUnchecked (j);

        // Added once per row, not per child, since neighbours lose their height side by side. Two
        // rows of 20 at scale 0.75 give a shift of 5, so the second goes from y = 20 to 15 and
        // ends at 30.
        if (nextVisible == nullptr || nextVisible->getY() != bounds.getY())
            shift += (float) bounds.getHeight() * (1.0f - scale);
    }
}

void QLayout::justify (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        // A justified child has already taken its space in the flow, so the others do not close up
        // when it moves.
        if (! takesPart (*child) || ! child->getProperties().contains (Keys::QLayout_Justification))
            continue;

        const juce::Justification flags (static_cast<int> (child->getProperties()[Keys::QLayout_Justification]));
        const auto childBorder = getChildBorders (*child);
        const auto w = child->getWidth();
        const auto h = child->getHeight();
        // Negative when the child and its borders are wider than the parent; right justification
        // then pushes it past the left edge.
        const auto spareWidth = parent.getWidth() - (childBorder.getLeft() + w + childBorder.getRight());
        const auto spareHeight = parent.getHeight() - (childBorder.getTop() + h + childBorder.getBottom());

        int dx = 0, dy = 0;

        if (flags.testFlags (juce::Justification::horizontallyCentred))
            dx = spareWidth / 2;
        else if (flags.testFlags (juce::Justification::right))
            dx = spareWidth;

        if (flags.testFlags (juce::Justification::verticallyCentred))
            dy = spareHeight / 2;
        else if (flags.testFlags (juce::Justification::bottom))
            dy = spareHeight;

        // Replaces the flowed position and keeps the size. With 100 available, a width of 40 and a
        // left border of 10, the spare width is 50: centred gives x = 25 + 10 = 35, right gives
        // 60, and no horizontal flag gives 10.
        child->setBounds (dx + childBorder.getLeft(), dy + childBorder.getTop(), w, h);
    }
}
} // namespace VxLib
