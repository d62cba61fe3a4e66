/*
 * Builds JUCE flex items recursively from a tree of nodes, passing over children that have nothing
 * visible in them. A node with a label or children becomes a nested box, while a plain node's item
 * refers straight to its control. Items refer to boxes by address, so the boxes collect in the
 * object until the layout has run.
 */
#include "gui/FlexLayout.h"

namespace VxLib
{
bool FlexLayout::Node::hasVisibleContent() const
{
    if (control != nullptr && control->isVisible())
        return true;

    for (auto& child : children)
        if (child.hasVisibleContent())
            return true;

    return kind == alwaysLaidOutKind;
}

FlexLayout::FlexLayout() = default;
FlexLayout::~FlexLayout() = default;

juce::FlexItem FlexLayout::makeFlexItem (const Node& node)
{
    juce::FlexItem item;

    if (node.label != nullptr || ! node.children.empty())
    {
        auto box = std::make_unique<juce::FlexBox>();
        box->flexDirection = node.isRow ? juce::FlexBox::Direction::row
                                        : juce::FlexBox::Direction::column;

        if (node.label != nullptr)
            box->items.add (juce::FlexItem (*node.label)
                                .withFlex (0.0f, 0.0f, (float) node.labelBasis)
                                .withMargin (node.labelMargin));

        if (node.control != nullptr)
            box->items.add (juce::FlexItem (*node.control)
                                .withFlex (1.0f, 0.0f, (float) node.controlBasis)
                                .withMargin (juce::FlexItem::Margin()));

        for (auto& child : node.children)
            if (child.hasVisibleContent())
                box->items.add (makeFlexItem (child));

        item = juce::FlexItem (*box);
        // The item holds the box's address. Moving the unique_ptr, or growing the vector later,
        // leaves the box itself where it is.
        boxes.push_back (std::move (box));
    }
    else
    {
        // With no control this stays null and the item is a spacer that only takes up its basis
        // and margin.
        item.associatedComponent = node.control;
    }

    item.flexGrow = node.grow == 1 ? 1.0f : 0.0f;
    item.flexShrink = 0.0f;
    item.flexBasis = (float) node.basis;
    item.margin = node.margin;
    return item;
}
} // namespace VxLib
