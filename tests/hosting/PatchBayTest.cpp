/*
 * Checks a patch bay from pin layout and matrix conversion to mouse drags, cable geometry and
 * painting. The list of connections is the lasting state; cables are components that follow it in
 * an asynchronous update. Tests therefore change connections or send mouse events, then run the
 * message loop with settle() before they look at cables or count change messages. The fixture
 * listens to its own bay, and tests that build another bay and count its changes register the
 * fixture there themselves.
 */
#include "gui/MouseTestSupport.h"
#include "gui/PaintTestSupport.h"
#include "hosting/views/PatchBayMatrix.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace plakoris::test;
using VxLib::InOutPatchBay;
using VxLib::PatchBay;
using VxLib::PatchBayPin;
using Connection = PatchBay::Connection;

namespace
{
/** Refuses every connection to output 2 (channel 1). */
struct PickyPatchBay : public InOutPatchBay
{
    using InOutPatchBay::InOutPatchBay;
    bool canConnect (int, int, int, int dstChannel) override { return dstChannel != 1; }
};

/** Pins on the very edges. */
struct EdgePatchBay : public InOutPatchBay
{
    using InOutPatchBay::InOutPatchBay;
    bool pinsAreInset() const override { return false; }
};

class PatchBayTest : public ::testing::Test, public juce::ChangeListener
{
protected:
    void SetUp() override
    {
        // The drag points below are worked out for exactly this size.
        bay.setSize (200, 100);
        bay.addChangeListener (this);
    }

    void TearDown() override { bay.removeChangeListener (this); }

    // Counts delivered messages, not edits: a ChangeBroadcaster merges changes made before
    // delivery into one message. Tests that count separate edits must call settle() between them.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }

    /** Delivers the cable update and the change messages. */
    static void settle() { runMessageLoopFor (20); }

    // Lets a test compare connections without relying on the order in which the bay holds them.
    // Duplicates stay in the list, so they still show up as a difference.
    static std::vector<Connection> sorted (std::vector<Connection> list)
    {
        std::sort (list.begin(), list.end(), [] (const Connection& a, const Connection& b)
        {
            return std::tie (a.srcNode, a.srcChannel, a.dstNode, a.dstChannel) < std::tie (b.srcNode, b.srcChannel, b.dstNode, b.dstChannel);
        });
        return list;
    }

    /** A user's drag on the bay from one point to another (bay coordinates). */
    void dragOnBay (PatchBay& target, juce::Point<float> from, juce::Point<float> to)
    {
        target.mouseDown (mouseEvent (target, from));
        // Passes through the halfway point, (100, 50) for in1 to out2, so that the drag is already
        // under way when the pointer reaches its target.
        target.mouseDrag (mouseEvent (target, (from + to) * 0.5f, {}, from));
        target.mouseDrag (mouseEvent (target, to, {}, from));
        target.mouseUp (mouseEvent (target, to, {}, from));
    }

    // In a 200 x 100 bay with 14-pixel pins: inputs on the left, outputs on the right.
    static inline const juce::Point<float> in1 { 14, 14 }, in2 { 14, 86 }, out1 { 186, 14 }, out2 { 186, 86 }, nowhere { 100, 60 };

    // Inputs are node 1 and outputs node 2, with channels counted from 0, so Connection { 1, 0, 2,
    // 1 } joins input 1 to output 2.
    InOutPatchBay bay { 2, 2 };
    int changes = 0;
};

//==============================================================================
TEST_F (PatchBayTest, InOutBayPlacesInputsLeftAndOutputsRight)
{
    // Pin i of n is expected at i / (n - 1) of the height, so the second of four sits at 1/3. A
    // single pin has no such spacing and sits at 0.
    struct PlacementCase { int inputs, outputs; std::vector<double> inputRelY, outputRelY; };
    const PlacementCase cases[] {
        { 2, 2, { 0.0, 1.0 }, { 0.0, 1.0 } },
        { 4, 1, { 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0 }, { 0.0 } },
        { 1, 3, { 0.0 }, { 0.0, 0.5, 1.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " x " + juce::String (c.outputs));
        InOutPatchBay b (c.inputs, c.outputs);
        ASSERT_EQ (b.getNumPins(), c.inputs + c.outputs);

        for (int i = 0; i < b.getNumPins(); ++i)
        {
            const auto& pin = *b.getPin (i);
            const bool isInput = i < c.inputs;
            // Pins are numbered inputs first: in the 4 x 1 bay, pin 4 is the output with channel
            // 0.
            const int index = isInput ? i : i - c.inputs;
            EXPECT_EQ (pin.direction, isInput ? PatchBayPin::sourcePin : PatchBayPin::destinationPin);
            EXPECT_EQ (pin.node, isInput ? 1 : 2);
            EXPECT_EQ (pin.channel, index);
            EXPECT_EQ (pin.name, juce::String (index + 1));
            EXPECT_EQ (pin.labelPlacement, PatchBayPin::labelInside);
            EXPECT_EQ (pin.relX, isInput ? 0.0 : 1.0);
            EXPECT_DOUBLE_EQ (pin.relY, (isInput ? c.inputRelY : c.outputRelY)[(size_t) index]);
            EXPECT_EQ (pin.owner, &b);
        }
    }
}

TEST_F (PatchBayTest, PinSquaresAndHitsFollowTheBaySize)
{
    // Pin centres keep 14 pixels from the edges, so they lie at 14 + rel x (size - 28), and the
    // square begins 7 pixels before the centre. Output 2 has its centre at (186, 86) and its
    // corner at (179, 79).
    EXPECT_EQ (bay.getPin (0)->getBounds (bay), juce::Rectangle<int> (7, 7, 14, 14));
    EXPECT_EQ (bay.getPin (1)->getBounds (bay), juce::Rectangle<int> (7, 79, 14, 14));
    EXPECT_EQ (bay.getPin (2)->getBounds (bay), juce::Rectangle<int> (179, 7, 14, 14));
    EXPECT_EQ (bay.getPin (3)->getBounds (bay), juce::Rectangle<int> (179, 79, 14, 14));
    EXPECT_EQ (bay.getPin (3)->getCentre (bay), juce::Point<int> (186, 86));

    // A size whose centres fall between pixels: 14 + 1/3 x (101 - 28) = 38.33 is truncated.
    InOutPatchBay four (4, 1);
    four.setSize (50, 101);
    EXPECT_EQ (four.getPin (1)->getBounds (four), juce::Rectangle<int> (7, 31, 14, 14));

    EdgePatchBay edges (2, 2);
    edges.setSize (200, 100);
    // Without the inset the centres lie on the corners (0, 0) and (200, 100), so half of the
    // square's width and height falls outside the bay.
    EXPECT_EQ (edges.getPin (0)->getBounds (edges), juce::Rectangle<int> (-7, -7, 14, 14));
    EXPECT_EQ (edges.getPin (3)->getBounds (edges), juce::Rectangle<int> (193, 93, 14, 14));

    struct HitCase { juce::Point<float> at; int pinIndex; };
    // Squares include their left and top edges but not their right and bottom ones: pin 0 spans 7
    // to 21, so 20.9 hits and 21 misses. Index -1 stands for no pin, which relies on getPin (-1)
    // giving the same result as a miss in pinAt().
    const HitCase hits[] {
        { { 7, 7 }, 0 }, { { 20.9f, 20.9f }, 0 }, { { 21, 14 }, -1 }, { { 14, 21 }, -1 },
        { { 6.9f, 14 }, -1 }, { { 186, 86 }, 3 }, { { 100, 50 }, -1 },
    };
    for (const auto& h : hits)
        EXPECT_EQ (bay.pinAt (h.at), bay.getPin (h.pinIndex)) << h.at.toString();

    // Where pins overlap, the first in pin order wins.
    InOutPatchBay crowded (2, 2);
    // At 28 x 28 the inset leaves no room to spread, so the four centres coincide at (14, 14).
    crowded.setSize (28, 28);
    EXPECT_EQ (crowded.pinAt ({ 14, 14 }), crowded.getPin (0));

    // A pin of node 0 would stand for a loose end: it is not kept.
    bay.addPin (std::make_unique<PatchBayPin> (0, 0, 5, 0, "loose", 0.5, 0.5));
    EXPECT_EQ (bay.getNumPins(), 4);
}

//==============================================================================
TEST_F (PatchBayTest, MatrixToConnectionsAndBack)
{
    VxLib::ChannelMixerArray<float> matrix (0);
    matrix.setGain (0, 1, 1.0f);
    matrix.setGain (1, 0, 0.5f);
    matrix.setGain (2, 2, 1.0f); // outside a 2 x 2 bay

    bay.setConnectionsFromMatrix (matrix);
    // Row and column become source and destination channel, so cell (0, 1) gives { 1, 0, 2, 1 }. A
    // gain of 0.5 connects just as 1.0 does, and cell (2, 2) has no pins to join.
    EXPECT_EQ (sorted (bay.getConnections()), (std::vector<Connection> { { 1, 0, 2, 1 }, { 1, 1, 2, 0 } }));

    // Connections carry no gain: the matrix built back has unity where the source had any gain.
    auto back = VxLib::makeChannelMixerArray (bay);
    EXPECT_EQ (back.defaultGain, 0.0f);
    EXPECT_EQ (back.getNumInputs(), 2);
    EXPECT_EQ (back.getGain (0, 1), 1.0f);
    EXPECT_EQ (back.getGain (1, 0), 1.0f);
    EXPECT_EQ (back.getGain (0, 0), 0.0f);
    EXPECT_EQ (back.getGain (1, 1), 0.0f);

    // A zero cell removes its connections, duplicates included; existing ones are not added twice.
    bay.addConnection ({ 1, 0, 2, 1 }, false);
    // The bay now holds four connections: { 1, 0, 2, 1 } twice, { 1, 1, 2, 0 } and this one. The
    // next matrix has to remove the pair and leave the other two single.
    bay.addConnection ({ 1, 0, 2, 0 }, false);
    VxLib::ChannelMixerArray<float> rerouted (0);
    rerouted.setGain (0, 0, 1.0f);
    rerouted.setGain (1, 0, 1.0f);
    bay.setConnectionsFromMatrix (rerouted);
    EXPECT_EQ (sorted (bay.getConnections()), (std::vector<Connection> { { 1, 0, 2, 0 }, { 1, 1, 2, 0 } }));

    settle();
    EXPECT_EQ (changes, 0) << "setting from a matrix is no user edit";
    EXPECT_EQ (bay.getNumCables(), 2);
}

TEST_F (PatchBayTest, CellsMissingFromASmallerMatrixReadAsItsDefault)
{
    InOutPatchBay wide (3, 3);
    VxLib::ChannelMixerArray<float> small (0);
    small.defaultGain = 1.0f;
    small.setGain (0, 0, 0.0f); // one row of one cell; everything else is the default

    wide.setConnectionsFromMatrix (small);
    // Of the nine cells, eight read as the default 1.0 and connect; only (0, 0) was set to zero.
    EXPECT_EQ (wide.getConnections().size(), 8u);
    EXPECT_FALSE (wide.hasConnection ({ 1, 0, 2, 0 }));

    auto back = VxLib::makeChannelMixerArray (wide);
    EXPECT_EQ (back.getNumInputs(), 3);
    EXPECT_EQ (back.getNumOutputs(), 3);
    EXPECT_EQ (back.getGain (0, 0), 0.0f);
    EXPECT_EQ (back.getGain (2, 2), 1.0f);

    // An empty bay gives an empty matrix, not the one-input default.
    const auto none = VxLib::makeChannelMixerArray (InOutPatchBay (2, 2));
    EXPECT_EQ (none.getNumInputs(), 0);
    EXPECT_EQ (none.getGain (0, 0), 0.0f);
}

//==============================================================================
TEST_F (PatchBayTest, DrawingCablesAddsOnlyConnectionsThatFit)
{
    struct DrawCase { const char* label; juce::Point<float> from, to; std::optional<Connection> adds; };
    // The second case draws from right to left, yet the stored connection still names the input as
    // its source. The last case ends 2 pixels from where it began, still on the same pin.
    const DrawCase cases[] {
        { "input to output", in1, out2, Connection { 1, 0, 2, 1 } },
        { "output back to input", out1, in2, Connection { 1, 1, 2, 0 } },
        { "output to output", out1, out2, std::nullopt },
        { "input to input", in1, in2, std::nullopt },
        { "input to nothing", in1, nowhere, std::nullopt },
        { "input to its own pin", in1, in1 + juce::Point<float> (2, 2), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        InOutPatchBay b (2, 2);
        b.setSize (200, 100);
        b.addChangeListener (this);
        // The counter belongs to the fixture and would otherwise carry over from the case before.
        changes = 0;

        dragOnBay (b, c.from, c.to);
        // Checked before settle(): the drag must be over as soon as the button is released, not at
        // the later update.
        EXPECT_EQ (b.getDraggedCable(), nullptr);
        settle();

        EXPECT_EQ (b.getConnections().size(), c.adds ? 1u : 0u);
        if (c.adds)
            EXPECT_EQ (b.getConnections()[0], *c.adds);
        EXPECT_EQ (changes, c.adds ? 1 : 0);
        EXPECT_EQ (b.getNumCables(), c.adds ? 1 : 0);
        b.removeChangeListener (this);
    }

    // The bay's own refusal adds nothing either.
    PickyPatchBay picky (2, 2);
    picky.setSize (200, 100);
    dragOnBay (picky, in1, out2);
    // A permitted drag after the refused one shows that the refusal leaves the bay ready for use.
    dragOnBay (picky, in1, out1);
    EXPECT_EQ (picky.getConnections(), (std::vector<Connection> { { 1, 0, 2, 0 } }));
}

TEST_F (PatchBayTest, TheLooseEndSnapsOnlyToPinsThatWouldConnect)
{
    PickyPatchBay picky (2, 2);
    picky.setSize (200, 100);
    picky.mouseDown (mouseEvent (picky, in1));
    auto* cable = picky.getDraggedCable();
    ASSERT_NE (cable, nullptr);
    // Node 0 marks the loose end, so a press on input 1 gives a cable with a source and no
    // destination yet.
    EXPECT_EQ (cable->getConnection(), (Connection { 1, 0, 0, 0 }));

    struct SnapCase { const char* label; juce::Point<float> pointer; juce::Point<float> end; };
    // The offset (3, -4) stays inside the 14-pixel square, so the pointer is over the pin but off
    // its centre. Only a pin that would connect pulls the end to its centre. The cases form one
    // continuous drag, so the second also shows that the end lets go of the pin it had snapped to.
    const SnapCase cases[] {
        { "free output", out1 + juce::Point<float> (3, -4), out1 },
        { "output the bay refuses", out2 + juce::Point<float> (3, -4), out2 + juce::Point<float> (3, -4) },
        { "another input", in2 + juce::Point<float> (3, -4), in2 + juce::Point<float> (3, -4) },
        { "nothing", nowhere, nowhere },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        picky.mouseDrag (mouseEvent (picky, c.pointer, {}, in1));
        EXPECT_EQ (cable->getSourcePoint(), in1);
        EXPECT_EQ (cable->getDestinationPoint(), c.end);
        // Margin 8 around the ends, half of it before the smaller coordinates.
        EXPECT_EQ (cable->getBounds(), juce::Rectangle<int> ((int) juce::jmin (in1.x, c.end.x) - 4, (int) juce::jmin (in1.y, c.end.y) - 4,
                                                             8 + (int) std::abs (c.end.x - in1.x), 8 + (int) std::abs (c.end.y - in1.y)));
    }

    // A release on nothing discards the cable at once, so no settle() is needed before counting.
    picky.mouseUp (mouseEvent (picky, nowhere, {}, in1));
    EXPECT_EQ (picky.getNumCables(), 0);
}

TEST_F (PatchBayTest, PickingUpACableRemovesItsConnectionAndDropsReconnectOrRemove)
{
    // The end nearer the grab comes loose and the other stays. A grab at (150, 74) keeps input 1,
    // so dropping on out1 gives { 1, 0, 2, 0 }. A grab at (50, 25) keeps output 2, so in2 gives {
    // 1, 1, 2, 1 }, while out1 would join two outputs and leaves nothing.
    struct PickCase { const char* label; juce::Point<float> grab, drop; std::optional<Connection> result; };
    // The cable runs from in1 (14, 14) to out2 (186, 86).
    const PickCase cases[] {
        { "near the destination, dropped on nothing", { 150, 74 }, nowhere, std::nullopt },
        { "near the destination, re-routed", { 150, 74 }, out1, Connection { 1, 0, 2, 0 } },
        { "near the source, re-routed", { 50, 25 }, in2, Connection { 1, 1, 2, 1 } },
        { "near the source, dropped on an output", { 50, 25 }, out1, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        InOutPatchBay b (2, 2);
        b.setSize (200, 100);
        b.addConnection ({ 1, 0, 2, 1 }, false);
        // The cable exists only after this update, and getCable (0) below needs it.
        settle();
        b.addChangeListener (this);
        changes = 0;
        ASSERT_EQ (b.getNumCables(), 1);

        // Events arrive in the cable's coordinates as it is when they arrive.
        auto* cable = b.getCable (0);
        auto eventAt = [&] (juce::Point<float> p)
        {
            return mouseEvent (*cable, cable->getLocalPoint (&b, p), {}, cable->getLocalPoint (&b, c.grab));
        };
        cable->mouseDown (eventAt (c.grab));
        EXPECT_EQ (b.getConnections().size(), 1u) << "a press alone keeps the connection";

        // One pixel of movement is enough to detach the cable.
        cable->mouseDrag (eventAt (c.grab + juce::Point<float> (1, 0)));
        EXPECT_TRUE (b.getConnections().empty());
        ASSERT_EQ (b.getDraggedCable(), cable) << "the cable itself is dragged";
        settle();
        EXPECT_EQ (changes, 1) << "the removal is announced";

        // The grabs lie at x = 50 and x = 150, so the middle of the bay, 100, tells which end
        // should be loose.
        const bool sourceLoose = c.grab.x < 100;
        EXPECT_EQ (cable->srcNode, sourceLoose ? 0 : 1);
        EXPECT_EQ (cable->dstNode, sourceLoose ? 2 : 0);

        cable->mouseDrag (eventAt (c.drop));
        cable->mouseUp (eventAt (c.drop));
        settle();

        // From here the bay is asked instead of the cable, because a drop that connects nothing
        // leaves no cable behind.
        EXPECT_EQ (b.getDraggedCable(), nullptr);
        ASSERT_EQ (b.getConnections().size(), c.result ? 1u : 0u);
        if (c.result)
            EXPECT_EQ (b.getConnections()[0], *c.result);
        // One message comes from the removal and, where the drop connects, a second from the new
        // connection. The settle() between the two keeps them from being merged.
        EXPECT_EQ (changes, c.result ? 2 : 1) << "a new connection is announced";
        EXPECT_EQ (b.getNumCables(), c.result ? 1 : 0);
        b.removeChangeListener (this);
    }
}

TEST_F (PatchBayTest, ADuplicateConnectionHasOneCableThatTakesBothAway)
{
    // Drawing the same connection twice is allowed and stores it twice, and both edits are
    // announced. Cables stand for distinct connections, so there is still one.
    dragOnBay (bay, in1, out1);
    settle();
    dragOnBay (bay, in1, out1);
    settle();
    EXPECT_EQ (bay.getConnections().size(), 2u);
    EXPECT_EQ (bay.getNumCables(), 1);
    EXPECT_EQ (changes, 2);

    auto* cable = bay.getCable (0);
    const juce::Point<float> down (86, 4); // the middle of the straight cable, in its coordinates
    cable->mouseDown (mouseEvent (*cable, down));
    // The pointer moves 30 pixels down, away from the pins, so the release connects nothing and
    // both copies are gone.
    cable->mouseDrag (mouseEvent (*cable, down + juce::Point<float> (0, 30), {}, down));
    cable->mouseUp (mouseEvent (*cable, down + juce::Point<float> (0, 30), {}, down));
    settle();

    EXPECT_TRUE (bay.getConnections().empty());
    EXPECT_EQ (bay.getNumCables(), 0);
}

TEST_F (PatchBayTest, HiddenConnectionsHideEveryCableIncludingTheDraggedOne)
{
    bay.addConnection ({ 1, 0, 2, 0 }, false);
    bay.addConnection ({ 1, 1, 2, 1 }, false);
    settle();
    ASSERT_EQ (bay.getNumCables(), 2);

    bay.mouseDown (mouseEvent (bay, in1));
    ASSERT_NE (bay.getDraggedCable(), nullptr);
    bay.connectionsVisible = false;
    EXPECT_TRUE (bay.getCable (0)->isVisible()) << "cables change at the asynchronous update";
    settle();

    // Two connections plus the drag make three cables. The update must not delete the dragged one,
    // which still has to receive the rest of the drag.
    ASSERT_EQ (bay.getNumCables(), 3) << "the dragged cable is kept while it is dragged";
    for (int i = 0; i < bay.getNumCables(); ++i)
        EXPECT_FALSE (bay.getCable (i)->isVisible());

    // The drop joins input 1 to output 2, a third distinct connection: hidden cables do not stop
    // the bay from being edited, and the new cable must come out hidden too.
    bay.mouseUp (mouseEvent (bay, out2, {}, in1));
    settle();
    EXPECT_EQ (bay.getConnections().size(), 3u);
    for (int i = 0; i < bay.getNumCables(); ++i)
        EXPECT_FALSE (bay.getCable (i)->isVisible());

    bay.connectionsVisible = true;
    settle();
    for (int i = 0; i < bay.getNumCables(); ++i)
        EXPECT_TRUE (bay.getCable (i)->isVisible());
}

//==============================================================================
TEST_F (PatchBayTest, CableGeometryAndHitTest)
{
    bay.addConnection ({ 1, 0, 2, 0 }, false);
    bay.addConnection ({ 1, 0, 2, 1 }, false);
    settle();

    // Straight, from (14, 14) to (186, 14): margin 8 around the ends.
    auto& straight = *bay.getCable (0);
    // The corner is 4 pixels before the smaller coordinates, 14 - 4 = 10. The width is 172 + 8 =
    // 180, and the height is the margin alone, since both ends are level.
    EXPECT_EQ (straight.getBounds(), juce::Rectangle<int> (10, 10, 180, 8));
    EXPECT_TRUE (straight.hitTest (90, 4));
    // Local x is bay x minus 10: 9 means 19, 5 pixels from the source centre, and 170 means 180, 6
    // from the destination centre. Both are closer than the 7 pixels of half a pin. Local 20 is 16
    // pixels away and hits.
    EXPECT_FALSE (straight.hitTest (9, 4)) << "within half a pin of the source end";
    EXPECT_FALSE (straight.hitTest (170, 4)) << "within half a pin of the destination end";
    EXPECT_TRUE (straight.hitTest (20, 4));

    // The arrow at the middle (90, 4) points at the destination: its wide base lies towards the source.
    EXPECT_TRUE (straight.getLinePath().contains ({ 87, 7 }));
    EXPECT_FALSE (straight.getLinePath().contains ({ 93, 7 }));

    // Diagonal, from (14, 14) to (186, 86).
    auto& diagonal = *bay.getCable (1);
    EXPECT_EQ (diagonal.getBounds(), juce::Rectangle<int> (10, 10, 180, 80));
    EXPECT_TRUE (diagonal.hitTest (12, 4)) << "the curve leaves its ends horizontally";
    EXPECT_FALSE (diagonal.hitTest (12, 30));

    // Resizing the bay moves the pins and, at the next update, the cables.
    bay.setSize (300, 100);
    settle();
    // The output centre moves to 300 - 14 = 286, so the width is 272 + 8 = 280. The reference
    // taken before the resize is used again, which relies on the update moving the existing cable
    // instead of replacing it.
    EXPECT_EQ (straight.getBounds(), juce::Rectangle<int> (10, 10, 280, 8));
}

TEST_F (PatchBayTest, WireColourReachesEveryCable)
{
    bay.addConnection ({ 1, 0, 2, 0 }, false);
    settle();
    EXPECT_EQ (bay.getCable (0)->wireColour.getColour(), juce::Colour (0xff008000));
    EXPECT_EQ (bay.getCable (0)->wireColour.getId().toString(), "PatchBay::connectionWireColour");

    bay.setWireColourReference (VxLib::SkinColourReference ("PatchBayTestWire", juce::Colour (0xff2040c0)));
    // No settle() comes before this check: existing cables must take the new colour at once. The
    // cable added below shows that later ones get it too.
    EXPECT_EQ (bay.getCable (0)->wireColour.getColour(), juce::Colour (0xff2040c0));
    EXPECT_EQ (bay.getCable (0)->wireColour.getId().toString(), "PatchBayTestWire");

    bay.addConnection ({ 1, 1, 2, 1 }, false);
    settle();
    EXPECT_EQ (bay.getCable (1)->wireColour.getColour(), juce::Colour (0xff2040c0));
}

TEST_F (PatchBayTest, PaintsPinsLabelsAndCables)
{
    InOutPatchBay b (4, 4);
    b.setSize (240, 160);
    b.addConnection ({ 1, 0, 2, 0 }, false);
    b.addConnection ({ 1, 1, 2, 3 }, false);
    b.addConnection ({ 1, 3, 2, 1 }, false);
    settle();

    const auto image = paintComponent ("patch-bay", b);
    const auto wire = juce::Colour (0xff008000);

    // A pin is a white square with a black outline and its number inside.
    const auto pin = b.getPin (2)->getBounds (b);
    EXPECT_EQ (image.getPixelAt (pin.getX(), pin.getY()), juce::Colours::black);
    // The inner area has 12 x 12 = 144 pixels. The low limits leave room for differences in how
    // the digit is drawn.
    EXPECT_GT (countPixels (image, pin.reduced (1), [] (juce::Colour c) { return c == juce::Colours::white; }), 20);
    EXPECT_GT (countPixels (image, pin.reduced (1), [] (juce::Colour c) { return c.getBrightness() < 0.5f; }), 5);

    // The middle of each cable is wire-coloured; nothing is painted away from pins and cables.
    for (int i = 0; i < b.getNumCables(); ++i)
    {
        // Cable 0 has its middle at (120, 14). The other two cross, and both have theirs at (120,
        // 102).
        const auto middle = ((b.getCable (i)->getSourcePoint() + b.getCable (i)->getDestinationPoint()) * 0.5f).toInt();
        // More than 3 of the 25 pixels near the middle must match, within a tolerance, so that
        // softened line edges do not fail the test.
        EXPECT_GT (countPixels (image, juce::Rectangle<int> (middle.x - 2, middle.y - 2, 5, 5),
                                [&] (juce::Colour c) { return coloursClose (c, wire, 10); }), 3) << i;
    }
    // This point is 9 pixels above the top cable. Zero alpha shows that the bay paints no
    // background of its own.
    EXPECT_EQ (image.getPixelAt (120, 5).getAlpha(), 0);
}
} // namespace
