/*
 * Checks how FlexLayout turns a tree of nodes into juce::FlexBox items and which branches it
 * leaves out. The table of cases builds each tree from six components, hides some of them, lays
 * the tree out in 200 by 100 pixels and compares the resulting bounds. The remaining tests look at
 * the visibility rule and at the generated items directly. A layout owns the boxes its items point
 * to, so it has to stay alive until performLayout has run.
 */
#include <gtest/gtest.h>

#include "gui/FlexLayout.h"

#include <functional>
#include <map>
#include <vector>

using Node = VxLib::FlexLayout::Node;
using Margin = juce::FlexItem::Margin;

namespace
{
/** Components a..f inside a parent, all visible unless a case hides them. */
struct Parts
{
    Parts()
    {
        // Components start out invisible in JUCE, and the layout skips invisible ones, so each has
        // to be shown explicitly.
        for (auto* c : all())
        {
            parent.addAndMakeVisible (c);
            c->setBounds (-1, -1, 1, 1);   // marks "not laid out"
        }
    }
    std::vector<juce::Component*> all() { return { &a, &b, &c, &d, &e, &f }; }
    // Depends on all() listing the components in alphabetical order. Only the letters a to f are
    // valid; there is no range check.
    juce::Component* byName (char name) { return all()[(size_t) (name - 'a')]; }

    // The parent is declared first and so destroyed last, after its children have detached
    // themselves.
    juce::Component parent, a, b, c, d, e, f;
};

// A node with a control and no children. The basis is its size along the direction of the
// enclosing container, so a height in a column and a width in a row.
Node leaf (juce::Component* control, int basis, int grow = 0, Margin margin = {})
{
    Node n;
    n.control = control;
    n.basis = basis;
    n.grow = grow;
    n.margin = margin;
    return n;
}

// A node with children and no control of its own. isRow sets the direction of the children, while
// basis and grow describe the container's own place in its parent.
Node container (std::vector<Node> children, int basis, bool isRow, int grow = 0)
{
    Node n;
    n.children = std::move (children);
    n.basis = basis;
    n.isRow = isRow;
    n.grow = grow;
    return n;
}

using Bounds = juce::Rectangle<int>;
const Bounds untouched { -1, -1, 1, 1 };

// One row of the table. Each letter in hidden names a component, and an empty string hides none.
// Components missing from expected are not checked, so a case lists those that matter to it.
struct LayoutCase
{
    const char* name;
    std::function<Node (Parts&)> tree;   // the root, laid out in a column of 200 x 100
    const char* hidden;                  // components hidden before the layout
    std::map<char, Bounds> expected;
};

// In the first case 20 + 30 + 10 leaves 40 of the 100 pixels, which c adds to its 10. A grow value
// of 2 does not count as growing: in the third case b takes all 50 spare pixels. With margins, a
// is 200 - 8 - 4 = 188 wide and b starts at 2 + 20 + 6 = 28. In the last case 70 + 70 exceeds 100
// and b simply runs on to 140.
const std::vector<LayoutCase> layoutCases {
    { "LeavesStackInAColumnAndTheGrowingOneTakesTheRest",
      [] (Parts& p) { return container ({ leaf (&p.a, 20), leaf (&p.b, 30), leaf (&p.c, 10, 1) }, 0, false, 1); },
      "", { { 'a', { 0, 0, 200, 20 } }, { 'b', { 0, 20, 200, 30 } }, { 'c', { 0, 50, 200, 50 } } } },
    { "AHiddenLeafIsLeftOutAndTakesNoSpace",
      [] (Parts& p) { return container ({ leaf (&p.a, 20), leaf (&p.b, 30), leaf (&p.c, 10) }, 0, false, 1); },
      "b", { { 'a', { 0, 0, 200, 20 } }, { 'b', untouched }, { 'c', { 0, 20, 200, 10 } } } },
    { "OnlyGrowOfOneGrows",
      [] (Parts& p) { return container ({ leaf (&p.a, 20, 2), leaf (&p.b, 30, 1) }, 0, false, 1); },
      "", { { 'a', { 0, 0, 200, 20 } }, { 'b', { 0, 20, 200, 80 } } } },
    { "MarginsOfTheItemsAreKept",
      [] (Parts& p) { return container ({ leaf (&p.a, 20, 0, Margin (2.0f, 4.0f, 6.0f, 8.0f)), leaf (&p.b, 10) }, 0, false, 1); },   // top, right, bottom, left
      "", { { 'a', { 8, 2, 188, 20 } }, { 'b', { 0, 28, 200, 10 } } } },
    { "ARowWithLabelAndControlPutsTheLabelFirst",
      [] (Parts& p) {
          // The label takes 50 and its right margin 5, then the control follows, then the
          // children. The control grows past its basis of 60: 200 - 50 - 5 - 40 leaves 105.
          Node row = container ({ leaf (&p.c, 40) }, 30, true);
          row.label = &p.a;
          row.labelBasis = 50;
          row.labelMargin = Margin (0.0f, 5.0f, 0.0f, 0.0f);
          row.control = &p.b;
          row.controlBasis = 60;
          return container ({ row, leaf (&p.d, 20) }, 0, false, 1);
      },
      "", { { 'a', { 0, 0, 50, 30 } }, { 'b', { 55, 0, 105, 30 } }, { 'c', { 160, 0, 40, 30 } }, { 'd', { 0, 30, 200, 20 } } } },
    { "AHiddenLabelIsLaidOutWhileTheNodeHasVisibleContent",
      [] (Parts& p) {
          // The visible b keeps the row in the layout, and the label is then placed without regard
          // to its own visibility, so b starts at 50.
          Node row = container ({ leaf (&p.b, 40) }, 30, true);
          row.label = &p.a;
          row.labelBasis = 50;
          return container ({ row }, 0, false, 1);
      },
      "a", { { 'a', { 0, 0, 50, 30 } }, { 'b', { 50, 0, 40, 30 } } } },
    { "AContainerWithNothingVisibleIsLeftOut",
      [] (Parts& p) {
          // With b and c hidden the row has nothing to show. Its 30 pixels vanish and d follows a
          // directly at 10.
          Node row = container ({ leaf (&p.b, 40), leaf (&p.c, 40) }, 30, true);
          return container ({ leaf (&p.a, 10), row, leaf (&p.d, 20) }, 0, false, 1);
      },
      "bc", { { 'a', { 0, 0, 200, 10 } }, { 'd', { 0, 10, 200, 20 } }, { 'b', untouched }, { 'c', untouched } } },
    { "AContainerOfKindSixKeepsItsSpaceWhenEmpty",
      [] (Parts& p) {
          // The same tree as in the case before, except for the kind. The row now keeps its 30
          // pixels, so d starts at 40.
          Node row = container ({ leaf (&p.b, 40), leaf (&p.c, 40) }, 30, true);
          row.kind = Node::alwaysLaidOutKind;
          return container ({ leaf (&p.a, 10), row, leaf (&p.d, 20) }, 0, false, 1);
      },
      "bc", { { 'a', { 0, 0, 200, 10 } }, { 'd', { 0, 40, 200, 20 } }, { 'b', untouched } } },
    { "AHiddenLabelAloneDoesNotMakeContent",
      [] (Parts& p) {
          // Only b is hidden. The label a is visible, yet it does not count as content, so the
          // whole row is dropped and a keeps its marker bounds.
          Node row = container ({ leaf (&p.b, 40) }, 30, true);
          row.label = &p.a;
          return container ({ row, leaf (&p.c, 20) }, 0, false, 1);
      },
      "b", { { 'a', untouched }, { 'c', { 0, 0, 200, 20 } } } },
    { "NestedRowsAndColumns",
      [] (Parts& p) {
          // Across the row, 50 + 80 + 10 leaves 60 for d, which becomes 70 wide. Inside the
          // column, 60 pixels high, c grows from 20 to 40.
          Node column = container ({ leaf (&p.b, 20), leaf (&p.c, 20, 1) }, 80, false);
          Node row = container ({ leaf (&p.a, 50), column, leaf (&p.d, 10, 1) }, 60, true);
          return container ({ row, leaf (&p.e, 40) }, 0, false, 1);
      },
      "", { { 'a', { 0, 0, 50, 60 } }, { 'b', { 50, 0, 80, 20 } }, { 'c', { 50, 20, 80, 40 } },
            { 'd', { 130, 0, 70, 60 } }, { 'e', { 0, 60, 200, 40 } } } },
    { "NoItemShrinksWhenSpaceRunsOut",
      [] (Parts& p) { return container ({ leaf (&p.a, 70), leaf (&p.b, 70) }, 0, false, 1); },
      "", { { 'a', { 0, 0, 200, 70 } }, { 'b', { 0, 70, 200, 70 } } } },
};

class FlexLayoutCases : public ::testing::TestWithParam<LayoutCase> {};
} // namespace

TEST_P (FlexLayoutCases, LaysTheVisibleBranchesOut)
{
    const auto& c = GetParam();
    Parts parts;
    // Hiding has to happen before makeFlexItem, which decides by visibility what to include.
    for (const char* h = c.hidden; *h != 0; ++h)
        parts.byName (*h)->setVisible (false);

    const Node root = c.tree (parts);
    ASSERT_TRUE (root.hasVisibleContent());
    {
        // The outer box only points to boxes owned by the layout, so both live in one block. The
        // bounds are read after it, as the components keep them.
        VxLib::FlexLayout layout;
        juce::FlexBox outer;
        outer.flexDirection = juce::FlexBox::Direction::column;
        // The roots have basis 0 and grow 1, so they fill the full height of 100.
        outer.items.add (layout.makeFlexItem (root));
        outer.performLayout (Bounds (0, 0, 200, 100));
    }

    for (auto& [name, bounds] : c.expected)
        EXPECT_EQ (parts.byName (name)->getBounds(), bounds) << name;
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P (Trees, FlexLayoutCases, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FlexLayout, VisibleContentLooksAtControlChildrenAndKindButNotTheLabel)
{
    // Only one component is shown; the other relies on the invisible default of a new JUCE
    // component.
    juce::Component shown, hidden;
    shown.setVisible (true);

    struct Case { const char* name; std::function<Node()> make; bool expected; };
    const std::vector<Case> cases {
        { "empty", [] { return Node(); }, false },
        { "visible control", [&] { return leaf (&shown, 0); }, true },
        { "hidden control", [&] { return leaf (&hidden, 0); }, false },
        { "kind six", [] { Node n; n.kind = 6; return n; }, true },
        { "other kind", [] { Node n; n.kind = 5; return n; }, false },
        { "visible label only", [&] { Node n; n.label = &shown; return n; }, false },
        { "deep visible child", [&] { return container ({ container ({ leaf (&hidden, 0), leaf (&shown, 0) }, 0, true) }, 0, false); }, true },
        { "deep hidden children", [&] { return container ({ container ({ leaf (&hidden, 0) }, 0, true) }, 0, false); }, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (c.make().hasVisibleContent(), c.expected) << c.name;
}

// The visibility rule applies to the children of a container. A node passed in directly gets its
// item regardless, and a leaf needs no box, hence the count of 0.
TEST (FlexLayout, ALeafRootRefersToItsControlEvenWhenHidden)
{
    juce::Component hidden;
    VxLib::FlexLayout layout;
    const auto item = layout.makeFlexItem (leaf (&hidden, 25, 1, Margin (1.0f)));
    EXPECT_EQ (item.associatedComponent, &hidden);
    EXPECT_EQ (item.associatedFlexBox, nullptr);
    EXPECT_EQ (item.flexGrow, 1.0f);
    EXPECT_EQ (item.flexShrink, 0.0f);
    EXPECT_EQ (item.flexBasis, 25.0f);
    EXPECT_EQ (layout.getNumBoxes(), 0);
}

TEST (FlexLayout, ContainerItemsReferToBoxesTheLayoutOwnsAndCopiesAreDeep)
{
    juce::Component a, b;
    a.setVisible (true);
    b.setVisible (true);
    Node original = container ({ leaf (&a, 10), container ({ leaf (&b, 20) }, 30, true) }, 40, false);
    Node copy = original;
    // Changes a node two levels down in the copy. Were the children shared, the original would
    // read 99 as well.
    copy.children[1].children[0].basis = 99;
    EXPECT_EQ (original.children[1].children[0].basis, 20);

    VxLib::FlexLayout layout;
    const auto item = layout.makeFlexItem (original);
    // One box for each container: the outer column and the row nested in it. The leaves refer to
    // their components instead.
    EXPECT_EQ (layout.getNumBoxes(), 2);
    ASSERT_NE (item.associatedFlexBox, nullptr);
    EXPECT_EQ (item.associatedComponent, nullptr);
    EXPECT_EQ (item.associatedFlexBox->flexDirection, juce::FlexBox::Direction::column);
    ASSERT_EQ (item.associatedFlexBox->items.size(), 2);
    EXPECT_EQ (item.associatedFlexBox->items[0].associatedComponent, &a);
    EXPECT_EQ (item.associatedFlexBox->items[1].associatedFlexBox->flexDirection, juce::FlexBox::Direction::row);
}
