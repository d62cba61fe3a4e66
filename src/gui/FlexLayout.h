#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace VxLib
{
/** Turns a tree of layout descriptions into JUCE flex items and nested flex boxes, leaving
    out the branches with nothing visible in them. The items made point into boxes this
    object owns, so it must live until the boxes have been laid out; it is meant as a local
    of one layout pass. Message thread only.

    Laying a tree out: check the root's hasVisibleContent, put makeFlexItem (root) into a
    juce::FlexBox of its own and call performLayout on it while this object is alive. */
class FlexLayout
{
public:
    /** One node of a layout description; copying copies the whole subtree. */
    struct Node
    {
        /** Nodes of this kind take part in the layout even when nothing in them is visible. */
        static constexpr int alwaysLaidOutKind = 6;

        int kind = 0;
        int grow = 0;                       // 1: the node's item grows; anything else: it does not
        int basis = 0;                      // pixels along the parent's direction
        juce::FlexItem::Margin margin;
        int labelBasis = 0;
        juce::Component* label = nullptr;   // leading fixed-size component, optional
        juce::FlexItem::Margin labelMargin;
        int controlBasis = 0;               // the control's basis when the node is a container
        juce::Component* control = nullptr;
        std::vector<Node> children;
        bool isRow = false;

        /** True when the control is visible, a child has visible content, or the node's kind
            always takes part. The label does not count. */
        bool hasVisibleContent() const;
    };

    FlexLayout();
    virtual ~FlexLayout();

    /** The item for a node: a container box holding label, control and the children with
        visible content when the node has a label or children; otherwise its control. */
    juce::FlexItem makeFlexItem (const Node& node);

    int getNumBoxes() const { return (int) boxes.size(); }

private:
    std::vector<std::unique_ptr<juce::FlexBox>> boxes;

    JUCE_DECLARE_NON_COPYABLE (FlexLayout)
};
} // namespace VxLib
