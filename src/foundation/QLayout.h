#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Lays out a component's children in rows, left to right, wrapping when the parent's
    width is used up, and optionally shrinks rows that do not fit the parent's height.

    Children steer their own layout through component properties (the "__QLayout_..."
    keys in foundation/IdentifierKeys.h): width, height, the four borders, shrinkable,
    ignore, and a justification within the whole parent. The fields of this record
    supply the defaults. Only visible children without the ignore property take part.

    An owner keeps one as a member, sets the fields and calls performLayout (this) from
    its resized(). Message thread only.
*/
struct QLayout
{
    /** Border of children without border properties. */
    juce::BorderSize<int> border { 0, 0, 0, 0 };

    /** Width and height given to children without size properties; -1 keeps their size. */
    int defaultWidth = -1;
    int defaultHeight = -1;

    /** 1 makes children without a shrinkable property shrinkable; anything else does not. */
    int defaultShrinkable = -1;

    /** Written by performLayout: the top of the last row plus that row's extent. */
    int usedHeight = 0;

    /** Shrinks the shrinkable rows when the rows are taller than the parent. */
    bool shrinkToFit = false;

    /** Shrinking scales the width as well as the height. */
    bool shrinkHorizontally = false;

    /** With shrinkHorizontally, centres a shrunk child in the width it had. */
    bool centreHorizontally = false;

    /** Shrinking sets smaller bounds instead of giving the children a scaling transform. */
    bool shrinkByBounds = false;

    /** Flows, shrinks and justifies the parent's children. Does nothing for nullptr. */
    void performLayout (juce::Component* parent);

    /** The child's borders, each from its property or else from `border`. */
    juce::BorderSize<int> getChildBorders (const juce::Component& child) const;

    /** Stores the border as the child's four border properties; lays nothing out. */
    static void setBorder (juce::Component& child, juce::BorderSize<int> childBorder);
    static void setBorder (juce::Component& child, int top, int left, int bottom, int right);

private:
    bool takesPart (const juce::Component& child) const;
    bool isShrinkable (const juce::Component& child) const;
    void flowRows (juce::Component& parent);
    void shrinkRows (juce::Component& parent);
    void justify (juce::Component& parent);
};
} // namespace VxLib
