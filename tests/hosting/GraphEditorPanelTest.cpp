/*
 * Drives a GraphEditorPanel without a user: tests put processors of a chosen shape into a
 * PluginGraph, let the panel build boxes, pins and cables, then send it synthetic mouse events or
 * menu choices and check both the graph and the components. The graph holds the nodes, their
 * positions as fractions of the panel, and the connections; the panel catches up when
 * updateComponents is called or when the message loop delivers the graph's change messages. A test
 * that changes the graph must therefore do one or the other before it looks for a new box, pin or
 * cable.
 */
#include "HostingTestSupport.h"
#include "ShapedTestProcessor.h"

#include "gui/MouseTestSupport.h"
#include "gui/PaintTestSupport.h"
#include "gui/VXLookAndFeel.h"
#include "hosting/views/GraphEditorPanel.h"
#include "hosting/views/PluginWindows.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace plakoris::test;
using NodeID = juce::AudioProcessorGraph::NodeID;
using NodeAndChannel = juce::AudioProcessorGraph::NodeAndChannel;
using Connection = juce::AudioProcessorGraph::Connection;
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

namespace
{
// The channel number under which the graph addresses MIDI; the tests pass it wherever an audio
// channel number could stand.
constexpr int midi = juce::AudioProcessorGraph::midiChannelIndex;

// Stands in for a real plug-in window and counts the calls that bring it to the front. The counter
// is a reference to the fixture's own, so one total covers several windows and outlasts them.
struct RecordingWindow : public NodeWindow
{
    RecordingWindow (NodeID node, PluginWindowType type, int& fronts) : NodeWindow (node, type), frontCalls (fronts) {}
    void bringToFront() override { ++frontCalls; }
    int& frontCalls;
};

// Holds an empty graph, the panel showing it and the window factory. Member order matters because
// destruction runs backwards: the windows go before the counter and list their factory writes to,
// the panel goes before the graph it shows, and the graph before its format manager.
class GraphEditorPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Let the graph start tracking its changes before the panel listens.
        runMessageLoopFor (10);
        panel = std::make_unique<GraphEditorPanel> (graph);
        // The pixel values expected in most tests come from this size: a node at (0.25, 0.25) has
        // its centre at 800 x 0.25 = 200 and 600 x 0.25 = 150.
        panel->setSize (800, 600);
    }

    // Gives the node a fixed id, so that tests can name it later, and writes its position straight
    // into the properties the panel reads. The panel is not updated here. The returned reference
    // is good for as long as the graph keeps the node.
    juce::AudioProcessorGraph::Node& addNode (juce::uint32 id, std::unique_ptr<juce::AudioProcessor> processor,
                                             juce::Point<double> position)
    {
        auto node = graph.graph.addNode (std::move (processor), NodeID (id));
        EXPECT_NE (node, nullptr);
        node->properties.set ("x", position.x);
        node->properties.set ("y", position.y);
        return *node;
    }

    // Returns the processor itself, still owned by the graph, so that a test can reach its bypass
    // parameter and state counters. The cast by reference throws if the node holds another type.
    ShapedTestProcessor& addShaped (juce::uint32 id, const ProcessorShape& shape, juce::Point<double> position)
    {
        return dynamic_cast<ShapedTestProcessor&> (*addNode (id, std::make_unique<ShapedTestProcessor> (shape), position).getProcessor());
    }

    // Finds the box of a node, which exists only once the panel has been updated after the node
    // was added.
    GraphEditorPanel::PluginComponent& box (juce::uint32 id)
    {
        auto* component = panel->getComponentForNode (NodeID (id));
        EXPECT_NE (component, nullptr) << "no box for node " << id;
        return *component;
    }

    GraphEditorPanel::PinComponent& pin (juce::uint32 id, int channel, bool isInput)
    {
        auto* component = box (id).findPin (channel, isInput);
        EXPECT_NE (component, nullptr) << "no pin " << channel << " on node " << id;
        return *component;
    }

    // Gives a pin's centre in panel coordinates. Pin bounds are relative to their box, so the
    // box's position is added: output pin 0 of a box at (150, 120) is at (25, 44) and 16 wide,
    // hence 150 + 25 + 8 = 183 and 120 + 44 + 8 = 172.
    juce::Point<float> pinCentre (juce::uint32 id, int channel, bool isInput)
    {
        auto& p = pin (id, channel, isInput);
        return (box (id).getPosition() + p.getBounds().getCentre()).toFloat();
    }

    /** A mouse event received by `origin` with the pointer at a point of the panel. */
    juce::MouseEvent eventAt (juce::Component& origin, juce::Point<float> panelPoint,
                              std::optional<juce::Point<float>> panelDownPoint = std::nullopt, juce::ModifierKeys mods = {})
    {
        // A component receives mouse positions relative to itself, while the tests think in panel
        // points; both the pointer and the press point have to be converted.
        const auto local = origin.getLocalPoint (panel.get(), panelPoint);
        // Without a press point the event counts as pressed where it is now, that is, as not
        // having been dragged.
        const auto down = panelDownPoint ? origin.getLocalPoint (panel.get(), *panelDownPoint) : local;
        return mouseEvent (origin, local, mods, down);
    }

    /** Two stereo effects one above the other: node 10 at (0.25, 0.25), node 11 at (0.25, 0.75). */
    void addTwoEffects()
    {
        // At 800 x 600 the centres are (200, 150) and (200, 450), so the boxes share one column
        // and a cable between equal channels runs straight down.
        addShaped (10, { "Upper", { 2 }, { 2 } }, { 0.25, 0.25 });
        addShaped (11, { "Lower", { 2 }, { 2 } }, { 0.25, 0.75 });
        panel->updateComponents();
    }

    static bool connected (PluginGraph& g, juce::uint32 from, int fromChannel, juce::uint32 to, int toChannel)
    {
        return g.graph.isConnected ({ { NodeID (from), fromChannel }, { NodeID (to), toChannel } });
    }

    // Declared before the graph, which is constructed with it.
    juce::AudioPluginFormatManager formats;
    PluginGraph graph { formats, nullptr, nullptr, false };
    std::unique_ptr<GraphEditorPanel> panel;
    // One entry per window created, in the order of creation.
    std::vector<std::pair<NodeID, PluginWindowType>> openedWindows;
    int frontCalls = 0;
    // The factory records the node and type asked for, then returns a RecordingWindow in place of
    // a real one.
    PluginWindows windows { [this] (PluginWindows&, PluginGraph&, juce::AudioProcessorGraph::Node& node, PluginWindowType type)
                            {
                                openedWindows.push_back ({ node.nodeID, type });
                                return std::make_unique<RecordingWindow> (node.nodeID, type, frontCalls);
                            } };
};

//==============================================================================
struct BoxCase
{
    const char* label;
    ProcessorShape shape;
    int width, height;
    std::vector<int> inputPinX, outputPinX; // in build order: audio channels, then MIDI
};

TEST_F (GraphEditorPanelTest, BoxSizesAndPinPositionsFollowTheProcessorsShape)
{
    const juce::String longName = juce::String::repeatedString ("Wide ", 20);

    // A pin's left edge is width x slot / spaces, rounded, minus 8. Spaces are the pins plus one,
    // plus a half per audio bus after the first. Two buses of two give slots 1, 2, 3.5 and 4.5 out
    // of 5.5: at width 100 the centres are 18, 36, 64 and 82, so the edges are 10, 28, 56 and 74.
    // Mono with MIDI has slots 1 and 2.5 out of 3, giving 25 and 75.
    const std::vector<BoxCase> cases {
        // 100 x 1/3 and 100 x 2/3, rounded, minus half a pin.
        { "stereo effect", { "Fx", { 2 }, { 2 } }, 100, 60, { 25, 59 }, { 25, 59 } },
        // The MIDI pin sits a half slot further right per bus: slot 1.5 of 2 spaces.
        { "mono with MIDI in", { "Fx", { 1 }, { 1 }, true }, 100, 60, { 25, 75 }, { 42 } },
        // Ten slots of 20 pixels; output 0 at 200 x 1/10.
        { "nine outputs", { "Fx", {}, { 9 } }, 200, 60, {}, { 12, 32, 52, 72, 92, 112, 132, 152, 172 } },
        // Two buses of two: an extra half slot between them (4.5 spaces).
        { "two input buses", { "Fx", { 2, 2 }, { 2 } }, 100, 60, { 10, 28, 56, 74 }, { 25, 59 } },
        // A synthesiser: MIDI in alone in the middle; MIDI out at 100 x 3.5/4 = 87.5, ties to even 88.
        { "synth with MIDI out", { "Synth", {}, { 2 }, true, true }, 100, 60, { 42 }, { 17, 42, 80 } },
        // A long name widens the box to 16 + 300 and gives it a second line.
        { "long name", { longName, { 2 }, { 2 } }, 316, 100, { 97, 203 }, { 97, 203 } },
    };

    juce::uint32 id = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        addShaped (id, c.shape, { 0.5, 0.5 });
        panel->updateComponents();

        auto& b = box (id);
        EXPECT_EQ (b.getWidth(), c.width);
        EXPECT_EQ (b.getHeight(), c.height);
        EXPECT_EQ (b.getName(), c.shape.name);
        // The centre, not the corner, sits at the node's fraction, so boxes of different sizes
        // share the expected point.
        EXPECT_EQ (b.getBounds().getCentre(), juce::Point<int> (400, 300));

        std::vector<int> inputs, outputs;
        for (int i = 0; i < b.getNumPins(); ++i)
        {
            auto* p = b.getPin (i);
            EXPECT_EQ (p->getWidth(), 16);
            EXPECT_EQ (p->getHeight(), 16);
            // Inputs lie along the top edge and outputs along the bottom one: y is 44 in a box 60
            // high and 84 in one 100 high.
            EXPECT_EQ (p->getY(), p->isInput ? 0 : c.height - 16);
            (p->isInput ? inputs : outputs).push_back (p->getX());
        }

        // The vectors were filled in pin order, so this checks the build order and the count as
        // well as the positions.
        EXPECT_EQ (inputs, c.inputPinX);
        EXPECT_EQ (outputs, c.outputPinX);
        // The node goes and the id moves on, so the next case looks up a box that was built for
        // its own shape.
        graph.graph.removeNode (NodeID (id++));
    }
}

// The MIDI pin takes the bus index after the last audio bus of its direction. With two input buses
// and one output bus, that is 2 on the input side and 1 on the output side.
TEST_F (GraphEditorPanelTest, PinsNameTheirBusChannelAndColourTheirBus)
{
    addShaped (10, { "Fx", { 2, 1 }, { 2 }, true, true }, { 0.5, 0.5 });
    panel->updateComponents();

    struct PinCase { int channel; bool input; const char* tooltip; int busIndex; bool isMidi; };
    const PinCase cases[] {
        { 0, true, "Input: L", 0, false },
        { 1, true, "Input: R", 0, false },
        { 2, true, "Input 2: C", 1, false },
        { midi, true, "MIDI Input", 2, true },
        { 1, false, "Output: R", 0, false },
        { midi, false, "MIDI Output", 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tooltip);
        auto& p = pin (10, c.channel, c.input);
        EXPECT_EQ (p.getTooltip(), c.tooltip);
        EXPECT_EQ (p.busIndex, c.busIndex);
        const auto base = c.isMidi ? juce::Colour (0xffff0000) : juce::Colour (0xff008000);
        // Each bus turns the hue by a fifth of the circle: index 0 keeps the base colour, index 1
        // turns it by 0.2 and index 2 by 0.4.
        EXPECT_EQ (p.getColour(), base.withRotatedHue ((float) c.busIndex / 5.0f));
    }

    // The first bus keeps the plain colours; later buses turn away from them.
    EXPECT_EQ (pin (10, 0, true).getColour(), juce::Colour (0xff008000));
    // Checks the turn without going through withRotatedHue, which the loop above uses for its
    // expected values too.
    EXPECT_NE (pin (10, 2, true).getColour(), juce::Colour (0xff008000));
}

TEST_F (GraphEditorPanelTest, CableRunsBetweenPinCentresWithArrowTowardsDestination)
{
    addTwoEffects();
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (10), 0 }, { NodeID (11), 0 } }));
    // The graph has the connection already; the cable component for it is made here.
    panel->updateComponents();

    ASSERT_EQ (panel->getNumCableComponents(), 1);
    auto& cable = *panel->getCableComponent (0);

    // Upper box (150, 120, 100, 60): output pin 0 at (25, 44); lower box (150, 420): input pin 0 at (25, 0).
    const juce::Point<float> source (183, 172), destination (183, 428);
    juce::Point<float> s, d;
    cable.endPoints (s, d);
    EXPECT_EQ (s, source);
    EXPECT_EQ (d, destination);
    EXPECT_EQ (pinCentre (10, 0, false), source);
    // The box around both ends, grown by 4 on each side: x from 183 - 4 = 179, y from 172 - 4 =
    // 168, width 0 + 8 and height 256 + 8.
    EXPECT_EQ (cable.getBounds(), juce::Rectangle<int> (179, 168, 8, 264));

    // The panel point (183, 300), halfway between the ends, less the cable's corner (179, 168).
    const juce::Point<float> middle (4, 132); // cable coordinates
    // Local y 20 is 16 pixels from the source centre and belongs to the cable. Local y 9 and 255
    // are each 5 pixels from an end, where a press has to reach the pin so that a new cable can be
    // started there.
    EXPECT_TRUE (cable.hitTest (4, 132));
    EXPECT_TRUE (cable.hitTest (4, 20));
    EXPECT_FALSE (cable.hitTest (4, 9)) << "near the source end the press belongs to the pin";
    EXPECT_FALSE (cable.hitTest (4, 255)) << "near the destination end the press belongs to the pin";

    // The arrow's wide base lies towards the source, its tip towards the destination.
    EXPECT_TRUE (cable.getCablePath().contains (middle + juce::Point<float> (3, -3)));
    // Three pixels to the side is still inside the arrow just above the middle but outside it just
    // below. With the arrow reversed, both checks would fail.
    EXPECT_FALSE (cable.getCablePath().contains (middle + juce::Point<float> (3, 3)));

    // A MIDI cable is red, an audio cable green.
    EXPECT_EQ (cable.getColour(), juce::Colour (0xff008000));
    // Changes the component's own copy, not the graph. The source channel is still 0, so a MIDI
    // channel at the destination end is enough to turn the cable red.
    cable.connection.destination.channelIndex = midi;
    EXPECT_EQ (cable.getColour(), juce::Colour (0xffff0000));
}

TEST_F (GraphEditorPanelTest, MovingABoxMovesItsCables)
{
    addTwoEffects();
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (10), 1 }, { NodeID (11), 0 } }));
    panel->updateComponents();

    // The lower box moves to the centre (600, 450), so its left edge is 550 and its input pin 0
    // has its centre at (550 + 25 + 8, 420 + 8) = (583, 428).
    graph.storeNodePosition (NodeID (11), { 0.75, 0.75 });
    panel->updateComponents();

    auto& cable = *panel->getCableComponent (0);
    juce::Point<float> s, d;
    cable.endPoints (s, d);
    EXPECT_EQ (d, pinCentre (11, 0, true));
    EXPECT_EQ (d, juce::Point<float> (583, 428));
    EXPECT_EQ (cable.lastDestinationPosition, d);
    // The cable now runs at an angle, so its bounds have to cover both ends with the margin, not
    // just the moved one.
    EXPECT_EQ (cable.getBounds(), juce::Rectangle<float> (s, d).expanded (4.0f).getSmallestIntegerContainer());
}

//==============================================================================
TEST_F (GraphEditorPanelTest, DraggingFromAnOutputPinToAnInputPinConnects)
{
    addTwoEffects();
    auto& from = pin (10, 1, false);
    const auto target = pinCentre (11, 0, true);

    from.mouseDown (eventAt (from, pinCentre (10, 1, false)));
    auto* dragged = panel->getDraggedCable();
    ASSERT_NE (dragged, nullptr);
    EXPECT_EQ (dragged->connection.source, (NodeAndChannel { NodeID (10), 1 }));
    // A default NodeID marks the loose end.
    EXPECT_EQ (dragged->connection.destination.nodeID, NodeID());

    // Near the pin (not on its centre): the loose end snaps to the centre and shows the pin's name.
    from.mouseDrag (eventAt (from, target + juce::Point<float> (3, 2)));
    EXPECT_EQ (dragged->lastDestinationPosition, target);
    EXPECT_EQ (dragged->getTooltip(), "Input: L");

    // Over empty space the end follows the pointer.
    from.mouseDrag (eventAt (from, { 600, 300 }));
    EXPECT_EQ (dragged->lastDestinationPosition, juce::Point<float> (600, 300));
    EXPECT_EQ (dragged->getTooltip(), "");

    // The last drag left the end over empty space, so the connection comes from where the button
    // is released, not from the last snap.
    from.mouseUp (eventAt (from, target));
    EXPECT_EQ (panel->getDraggedCable(), nullptr);
    EXPECT_TRUE (connected (graph, 10, 1, 11, 0));

    // The dragged cable is gone by now; the one counted next is built from the connection the
    // graph accepted.
    panel->updateComponents();
    ASSERT_EQ (panel->getNumCableComponents(), 1);
    EXPECT_EQ (panel->getCableComponent (0)->connection, (Connection { { NodeID (10), 1 }, { NodeID (11), 0 } }));
}

// Snapping has to tell the user in advance whether a drop would work, so each refused pin must
// leave the end at the pointer and the tooltip empty.
TEST_F (GraphEditorPanelTest, ALooseEndSnapsOnlyToPinsTheGraphAccepts)
{
    addTwoEffects();
    // Gives a MIDI input to aim at; an audio output may not be connected to it.
    addShaped (12, { "Synth", {}, { 2 }, true, true }, { 0.75, 0.25 });
    panel->updateComponents();

    struct SnapCase { const char* label; juce::uint32 node; int channel; bool input; bool snaps; };
    const SnapCase cases[] {
        { "input of another node", 11, 1, true, true },
        { "input of the same node", 10, 0, true, false },
        { "MIDI input for an audio output", 12, midi, true, false },
        { "another output", 11, 0, false, false },
    };

    auto& from = pin (10, 0, false);
    // One press serves all the cases, so the end must also let go of the pin it snapped to in the
    // case before.
    from.mouseDown (eventAt (from, pinCentre (10, 0, false)));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Off the centre by (2, 3), still over the pin: a snapped end and one that follows the
        // pointer then give different positions.
        const auto pointer = pinCentre (c.node, c.channel, c.input) + juce::Point<float> (2, 3);
        from.mouseDrag (eventAt (from, pointer));

        auto* dragged = panel->getDraggedCable();
        ASSERT_NE (dragged, nullptr);
        EXPECT_EQ (dragged->lastDestinationPosition, c.snaps ? pinCentre (c.node, c.channel, c.input) : pointer);
        EXPECT_EQ (dragged->getTooltip().isNotEmpty(), c.snaps);
    }

    // Releasing over empty space ends the drag and must leave nothing in the graph.
    from.mouseUp (eventAt (from, { 700, 550 }));
    EXPECT_EQ (graph.graph.getConnections().size(), 0u);
}

// A drop may begin at either kind of pin. From an input the cable is drawn backwards, so dropping
// on an output connects that output to the input where the drag began.
TEST_F (GraphEditorPanelTest, DropsAddOnlyConnectionsOfTheRightDirection)
{
    addTwoEffects();
    addShaped (12, { "Synth", {}, { 2 }, true, true }, { 0.75, 0.25 });
    panel->updateComponents();

    struct DropCase { const char* label; bool fromInput; juce::uint32 node; int channel; bool input; bool adds; };
    const DropCase cases[] {
        { "output on an input", false, 11, 1, true, true },
        { "output on an output", false, 11, 0, false, false },
        { "output on a MIDI input (refused by the graph)", false, 12, midi, true, false },
        { "input back to an output", true, 12, 1, false, true },
        { "input on an input", true, 11, 0, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Removes what the previous case connected, including the cable from node 12 to node 10,
        // so that the count below is 0 or 1 for this case alone.
        graph.graph.disconnectNode (NodeID (10));
        graph.graph.disconnectNode (NodeID (11));
        auto& from = c.fromInput ? pin (10, 0, true) : pin (10, 0, false);
        // Works out the pin's centre directly, because the pin may be an input or an output here.
        from.mouseDown (eventAt (from, from.getBounds().getCentre().toFloat() + box (10).getPosition().toFloat()));
        from.mouseUp (eventAt (from, pinCentre (c.node, c.channel, c.input)));

        EXPECT_EQ (panel->getDraggedCable(), nullptr);
        EXPECT_EQ (graph.graph.getConnections().size(), c.adds ? 1u : 0u);
    }

    // A press and release on the pin itself adds nothing either.
    graph.graph.disconnectNode (NodeID (10));
    auto& own = pin (10, 0, false);
    own.mouseDown (eventAt (own, pinCentre (10, 0, false)));
    own.mouseUp (eventAt (own, pinCentre (10, 0, false)));
    EXPECT_EQ (graph.graph.getConnections().size(), 0u);
}

// A drag on an existing cable loosens the end nearer to the press. Dropping it on a pin of the
// right kind makes a new connection from the end that stayed fixed. Dropping it elsewhere leaves
// none, and the original is not put back.
TEST_F (GraphEditorPanelTest, PullingACableDetachesTheNearerEndAndEmptySpaceRemovesIt)
{
    addTwoEffects();
    addShaped (12, { "Other", { 2 }, { 2 } }, { 0.75, 0.75 });
    const Connection original { { NodeID (10), 0 }, { NodeID (11), 0 } };

    // Here grabY is a height in the panel, dropNode 0 means empty space, and an empty result means
    // that no connection may remain.
    struct PullCase { const char* label; float grabY; bool sourceComesLoose; juce::uint32 dropNode; int dropChannel; bool dropInput;
                      std::optional<Connection> result; };
    const PullCase cases[] {
        // Ends at y 172 and 428: the middle (300) is a tie, which detaches the destination.
        { "tie, dropped on nothing", 300, false, 0, 0, false, std::nullopt },
        { "near the destination, re-routed", 380, false, 12, 1, true, Connection { { NodeID (10), 0 }, { NodeID (12), 1 } } },
        { "near the source, re-routed", 220, true, 12, 0, false, Connection { { NodeID (12), 0 }, { NodeID (11), 0 } } },
        { "near the source, dropped on an input", 220, true, 12, 0, true, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Earlier cases may leave a cable from 10 to 12 or from 12 to 11. Clearing both nodes
        // removes either, so original is the single connection afterwards.
        graph.graph.disconnectNode (NodeID (12));
        graph.graph.disconnectNode (NodeID (10));
        ASSERT_TRUE (graph.graph.addConnection (original));
        panel->updateComponents();
        ASSERT_EQ (panel->getNumCableComponents(), 1);

        auto* cable = panel->getCableComponent (0);
        // Both ends have x 183, so the height alone decides which is nearer: 380 is 208 from the
        // source and 48 from the destination, 220 the reverse, and 300 is 128 from both.
        const juce::Point<float> grab (183, c.grabY);
        cable->mouseDown (eventAt (*cable, grab));
        EXPECT_TRUE (graph.graph.isConnected (original)) << "a press alone keeps the connection";
        // The press point goes along as the third argument, so that the event counts as a drag of
        // 5 pixels away from it.
        cable->mouseDrag (eventAt (*cable, grab + juce::Point<float> (5, 0), grab));

        EXPECT_FALSE (graph.graph.isConnected (original));
        // The component under the mouse has to survive, since the remaining events go to the same
        // pointer. It moves out of the panel's cables, which is why their number falls to 0.
        ASSERT_EQ (panel->getDraggedCable(), cable) << "the cable itself is dragged";
        EXPECT_EQ (panel->getNumCableComponents(), 0);
        EXPECT_EQ (cable->connection.source.nodeID == NodeID(), c.sourceComesLoose);
        EXPECT_EQ (cable->connection.destination.nodeID == NodeID(), ! c.sourceComesLoose);

        const auto drop = c.dropNode != 0 ? pinCentre (c.dropNode, c.dropChannel, c.dropInput) : juce::Point<float> (700, 300);
        cable->mouseDrag (eventAt (*cable, drop, grab));
        cable->mouseUp (eventAt (*cable, drop, grab));

        EXPECT_EQ (panel->getDraggedCable(), nullptr);
        ASSERT_EQ (graph.graph.getConnections().size(), c.result ? 1u : 0u);
        if (c.result)
            EXPECT_EQ (graph.graph.getConnections()[0], *c.result);

        // Rebuilds the cables from the graph: one for a re-routed connection, none for a removed
        // one.
        panel->updateComponents();
        EXPECT_EQ (panel->getNumCableComponents(), c.result ? 1 : 0);
    }
}

//==============================================================================
TEST_F (GraphEditorPanelTest, DraggingABoxStoresItsClampedCentreAndMarksTheDocumentChanged)
{
    addTwoEffects();
    // Adding the nodes may have marked the document already; the test needs a clear flag to see
    // what the drag does.
    graph.setChangedFlag (false);
    auto& b = box (10);
    // The middle of a 100 x 60 box, in the box's own coordinates.
    const juce::Point<float> grab (50, 30);

    struct MoveCase { juce::Point<float> by; juce::Point<double> stored; juce::Point<int> centre; };
    // From the centre (200, 150) the first move reaches (400, 300), which is 0.5 and 0.5. The
    // second reaches (2200, 480): 2200 / 800 is clamped to 1.0, and 480 / 600 = 0.8. The third
    // falls below zero both ways and is clamped to 0.
    const MoveCase cases[] {
        { { 200, 150 }, { 0.5, 0.5 }, { 400, 300 } },
        { { 2000, 330 }, { 1.0, 0.8 }, { 800, 480 } },
        { { -3000, -3000 }, { 0.0, 0.0 }, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // Puts the box back first, because each move is measured from the same start.
        graph.storeNodePosition (NodeID (10), { 0.25, 0.25 });
        panel->updateComponents();
        b.mouseDown (mouseEvent (b, grab));
        // The box moves during the drag, yet the event is still given in the coordinates it had at
        // the press.
        b.mouseDrag (mouseEvent (b, grab + c.by, {}, grab));

        auto* node = graph.graph.getNodeForId (NodeID (10));
        EXPECT_DOUBLE_EQ ((double) node->properties["x"], c.stored.x);
        EXPECT_DOUBLE_EQ ((double) node->properties["y"], c.stored.y);
        // The centre is what is clamped, so at the border half of the box lies outside the panel.
        EXPECT_EQ (b.getBounds().getCentre(), c.centre);
    }

    EXPECT_FALSE (graph.hasChangedSinceSaved()) << "only the release marks the change";
    // Ends 10 pixels from its press point, so it counts as the release of a drag and not as a
    // click.
    b.mouseUp (mouseEvent (b, grab + juce::Point<float> (10, 0), {}, grab));
    EXPECT_TRUE (graph.hasChangedSinceSaved());

    // A click without a move changes nothing.
    graph.setChangedFlag (false);
    b.mouseDown (mouseEvent (b, grab));
    b.mouseUp (mouseEvent (b, grab));
    EXPECT_FALSE (graph.hasChangedSinceSaved());
}

// A second click opens the window on release. The same box must also ignore drags made with a
// button or modifier that asks for a menu, or opening the menu could shift the node.
TEST_F (GraphEditorPanelTest, DoubleClickOpensTheEditorWindowAndRightDragMovesNothing)
{
    addShaped (10, { "Fx", { 2 }, { 2 }, false, false, true }, { 0.25, 0.25 });
    panel->updateComponents();
    auto& b = box (10);
    const juce::Point<float> grab (50, 30);

    // The last argument is the number of clicks.
    b.mouseUp (mouseEvent (b, grab, {}, grab, 2));
    ASSERT_EQ (openedWindows.size(), 1u);
    EXPECT_EQ (openedWindows[0].second, PluginWindowType::Normal);
    EXPECT_EQ (frontCalls, 1);

    // A drag with the popup-menu button or ctrl leaves the box where it is.
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier),
                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) })
        b.mouseDrag (mouseEvent (b, grab + juce::Point<float> (100, 100), mods, grab));
    // Still the value given when the node was added.
    EXPECT_DOUBLE_EQ ((double) graph.graph.getNodeForId (NodeID (10))->properties["x"], 0.25);
}

//==============================================================================
std::vector<std::pair<int, bool>> readMenu (const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, bool>> items; // id (0 for a separator), enabled
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().isSeparator ? 0 : it.getItem().itemID, it.getItem().isEnabled);
    return items;
}

// The nodes with ids 1 to 4 are fixed: their delete and bypass items are shown but disabled, while
// disconnecting stays possible. Other nodes have both enabled, and one with an editor gets the
// window items in addition.
TEST_F (GraphEditorPanelTest, NodeMenusDependOnTheNodeAndNeverDeleteTheFixedNodes)
{
    addNode (1, std::make_unique<IOProcessor> (IOProcessor::audioInputNode), { 0.25, 0.1 });
    addNode (2, std::make_unique<IOProcessor> (IOProcessor::midiInputNode), { 0.5, 0.1 });
    addNode (3, std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), { 0.25, 0.9 });
    // Not an input or output processor like the three before it, yet it is expected to be just as
    // fixed.
    addShaped (4, { "Player", { 8 }, { 8 }, true }, { 0.5, 0.5 });
    addShaped (5, { "Editor Fx", { 2 }, { 2 }, false, false, true }, { 0.75, 0.5 });
    addShaped (6, { "Plain Fx", { 2 }, { 2 } }, { 0.75, 0.75 });
    panel->updateComponents();

    using Items = std::vector<std::pair<int, bool>>;
    // Item 1 deletes, 2 disconnects, 3 toggles the bypass, 20 configures the inputs and outputs,
    // and 21 tests the state. The entry with id 0 is a separator.
    const Items fixed { { 1, false }, { 2, true }, { 3, false }, { 0, true }, { 20, true }, { 21, true } };
    const Items plain { { 1, true }, { 2, true }, { 3, true }, { 0, true }, { 20, true }, { 21, true } };
    const Items withEditor { { 1, true }, { 2, true }, { 3, true }, { 0, true }, { 10, true }, { 11, true }, { 12, true },
                             { 14, true }, { 0, true }, { 20, true }, { 21, true } };

    for (juce::uint32 id : { 1u, 2u, 3u, 4u })
        EXPECT_EQ (readMenu (*box (id).createNodeMenu()), fixed) << "node " << id;

    EXPECT_EQ (readMenu (*box (5).createNodeMenu()), withEditor);
    EXPECT_EQ (readMenu (*box (6).createNodeMenu()), plain);

    juce::StringArray texts;
    // Kept in a variable because the iterator refers to the menu for the whole loop.
    const auto editorMenu = box (5).createNodeMenu();
    for (juce::PopupMenu::MenuItemIterator it (*editorMenu); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (it.getItem().text);
    EXPECT_EQ (texts.joinIntoString ("|"), "Delete this filter|Disconnect all pins|Toggle Bypass|Show plugin GUI|Show all programs"
                                           "|Show all parameters|Show debug log|Configure Audio I/O|Test state save/load");

    // Even when asked directly, the fixed nodes stay and are never bypassed; a plug-in goes.
    for (juce::uint32 id : { 1u, 2u, 3u, 4u })
    {
        // Goes past the disabled menu entry, so the refusal has to come from the action itself.
        box (id).menuItemChosen (GraphEditorPanel::PluginComponent::toggleBypassItem);
        EXPECT_FALSE (box (id).isBypassed()) << "node " << id;
        box (id).menuItemChosen (GraphEditorPanel::PluginComponent::deleteItem);
    }

    box (6).menuItemChosen (GraphEditorPanel::PluginComponent::deleteItem);
    // Six nodes were added, and of the five delete requests only the one for node 6 may succeed.
    EXPECT_EQ (graph.graph.getNumNodes(), 5);
    EXPECT_EQ (graph.graph.getNodeForId (NodeID (6)), nullptr);

    panel->updateComponents();
    EXPECT_EQ (panel->getComponentForNode (NodeID (6)), nullptr);
    EXPECT_EQ (panel->getNumNodeComponents(), 5);
}

// Sends each menu item to a box and checks what it reaches: the processor's parameter, the node's
// flag, the window factory or the graph. The steps build on each other, down to the bypass left on
// for the deleted node near the end.
TEST_F (GraphEditorPanelTest, NodeMenuActionsReachTheGraphAndTheWindows)
{
    auto& withParameter = addShaped (10, { "Param Fx", { 2 }, { 2 }, false, false, true, true }, { 0.25, 0.25 });
    auto& withFlag = addShaped (11, { "Flag Fx", { 2 }, { 2 } }, { 0.25, 0.75 });
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (10), 0 }, { NodeID (11), 0 } }));
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (10), 1 }, { NodeID (11), 1 } }));
    panel->updateComponents();
    using Item = GraphEditorPanel::PluginComponent::MenuItem;

    // Bypass: the parameter when there is one (and the node's flag as well), else the flag.
    box (10).menuItemChosen (Item::toggleBypassItem);
    EXPECT_TRUE (withParameter.bypass->get());
    EXPECT_TRUE (graph.graph.getNodeForId (NodeID (10))->isBypassed());
    EXPECT_TRUE (box (10).isBypassed());
    box (10).menuItemChosen (Item::toggleBypassItem);
    EXPECT_FALSE (withParameter.bypass->get());
    // The second toggle has to clear the node's flag along with the parameter, or the box would
    // still count as bypassed.
    EXPECT_FALSE (box (10).isBypassed());
    box (11).menuItemChosen (Item::toggleBypassItem);
    EXPECT_TRUE (graph.graph.getNodeForId (NodeID (11))->isBypassed());
    EXPECT_TRUE (box (11).isBypassed());

    // A parameter changed elsewhere shows too.
    *withParameter.bypass = true;
    // Nothing but the parameter was touched, so the box has to read it instead of relying on the
    // node's flag.
    EXPECT_TRUE (box (10).isBypassed());

    // Windows of every kind, through the graph's factory, each brought to the front.
    const std::pair<Item, PluginWindowType> windows[] {
        { Item::showEditorItem, PluginWindowType::Normal }, { Item::showProgramsItem, PluginWindowType::Programs },
        { Item::showParametersItem, PluginWindowType::Generic }, { Item::showDebugLogItem, PluginWindowType::Debug },
        { Item::configureIOItem, PluginWindowType::IO },
    };
    for (const auto& window : windows)
        box (10).menuItemChosen (window.first);
    // Must stop here on a wrong count, because the loop below reads five entries.
    ASSERT_EQ (openedWindows.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (openedWindows[i].second, windows[i].second);
    // A window that has just been created is brought to the front as well, so five choices make
    // five calls.
    EXPECT_EQ (frontCalls, 5);

    // The state test writes the state and hands the same bytes back, once.
    box (10).menuItemChosen (Item::testStateItem);
    EXPECT_EQ (withParameter.stateWrites, 1);
    EXPECT_EQ (withParameter.stateReads, 1);
    EXPECT_EQ (withParameter.lastStateRead, "state");
    // The test belongs to one node; the neighbour must not be given any state.
    EXPECT_EQ (withFlag.stateReads, 0);

    box (10).menuItemChosen (Item::disconnectItem);
    EXPECT_EQ (graph.graph.getConnections().size(), 0u);

    // A dismissed menu does nothing; a box whose node has gone does nothing either.
    box (11).menuItemChosen (0);
    // The box is fetched first and stays valid after the node is removed, because neither an
    // update nor the message loop runs in between.
    auto& orphan = box (11);
    graph.graph.removeNode (NodeID (11));
    orphan.menuItemChosen (Item::testStateItem);
    // With no node to act on, the menu comes back empty, not null.
    EXPECT_EQ (orphan.createNodeMenu()->getNumItems(), 0);

    // Until the next update a deleted node's box still paints and reads its bypass
    // parameter: the box keeps the processor alive until it goes itself.
    box (10).menuItemChosen (Item::deleteItem);
    EXPECT_EQ (graph.graph.getNodeForId (NodeID (10)), nullptr);
    paintComponent ("graph-editor-panel-deleted-nodes", *panel);
    // Still true from the parameter set further up, and read from the processor after its node has
    // left the graph.
    EXPECT_TRUE (box (10).isBypassed());
    panel->updateComponents();
    EXPECT_EQ (panel->getNumNodeComponents(), 0);
}

//==============================================================================
TEST_F (GraphEditorPanelTest, UpdateComponentsFollowsTheGraph)
{
    addTwoEffects();

    // Changes reach the panel through the graph document's change messages.
    auto& added = addShaped (12, { "Late", { 2 }, { 2 } }, { 0.75, 0.5 });
    // Nobody calls updateComponents here; the box has to appear by itself.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getComponentForNode (NodeID (12)) != nullptr; }));
    EXPECT_EQ (panel->getNumNodeComponents(), 3);
    EXPECT_EQ (panel->getNodeComponent (2)->nodeId, NodeID (12)) << "new boxes are appended";

    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (10), 0 }, { NodeID (12), 0 } }));
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (12), 1 }, { NodeID (11), 1 } }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getNumCableComponents() == 2; }));

    // A new bus layout rebuilds the pins.
    EXPECT_TRUE (added.setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::discreteChannels (4)));
    // The box exists already, so this update has to notice the changed layout and not just look
    // for new nodes.
    panel->updateComponents();
    EXPECT_EQ (box (12).getInputCount(), 4);
    // Four inputs and the two outputs that stayed.
    EXPECT_EQ (box (12).getNumPins(), 6);
    EXPECT_NE (box (12).findPin (3, true), nullptr);

    // A removed node takes its box and its cables along.
    graph.graph.removeNode (NodeID (12));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getComponentForNode (NodeID (12)) == nullptr; }));
    EXPECT_EQ (panel->getNumNodeComponents(), 2);
    // Both cables touched node 12, one as its destination and one as its source.
    EXPECT_EQ (panel->getNumCableComponents(), 0);

    // Resizing the panel re-places the boxes at their fractions.
    panel->setSize (400, 300);
    // 400 x 0.25 = 100 and 300 x 0.25 = 75. No update is requested; the resize alone has to move
    // the boxes.
    EXPECT_EQ (box (10).getBounds().getCentre(), juce::Point<int> (100, 75));
    EXPECT_EQ (box (11).getBounds().getCentre(), juce::Point<int> (100, 225));
}

// Uses a graph and panel of its own, because the fixture's graph has no plug-in list and its
// format manager is empty.
TEST_F (GraphEditorPanelTest, AddPluginAtPlacesTheNewNodeAtTheDropFractions)
{
    auto environment = makeTestEnvironment (2);
    PluginGraph hostGraph (environment->formatManager, &environment->knownPluginList, nullptr, false);
    // As in SetUp, the graph has to start tracking its changes before a panel is attached.
    runMessageLoopFor (10);
    GraphEditorPanel hostPanel (hostGraph);
    hostPanel.setSize (800, 400);

    // The point is in panel pixels: 200 / 800 = 0.25 and 300 / 400 = 0.75.
    hostPanel.addPluginAt (TestPlayerFormat::makeDescription (2), { 200, 300 });
    // The plug-in is created through the message loop, so the node and its box turn up later than
    // the call.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return hostPanel.getNumNodeComponents() == 1; }));

    auto* node = hostGraph.graph.getNode (0).get();
    EXPECT_DOUBLE_EQ ((double) node->properties["x"], 0.25);
    EXPECT_DOUBLE_EQ ((double) node->properties["y"], 0.75);
    EXPECT_EQ (hostPanel.getNodeComponent (0)->getBounds().getCentre(), juce::Point<int> (200, 300));
}

// A right click still builds a menu object, but it has no items, and no menu may open on the
// screen.
TEST_F (GraphEditorPanelTest, TheBackgroundHasNoMenu)
{
    addTwoEffects();
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    panel->mouseDown (mouseEvent (*panel, { 600, 300 }, right));
    ASSERT_NE (panel->getPanelMenu(), nullptr);
    EXPECT_EQ (panel->getPanelMenu()->getNumItems(), 0);
    // The call tells whether there was a menu to dismiss, so false means that none was showing.
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false);
    panel->mouseUp (mouseEvent (*panel, { 600, 300 }, right));
}

// Checks single pixels and small areas of the painted panel instead of a whole reference image, so
// font differences do not matter.
TEST_F (GraphEditorPanelTest, PaintsBoxesPinsAndCables)
{
    addShaped (10, { "Synth", {}, { 2 }, true, true }, { 0.25, 0.2 });
    auto& effect = addShaped (11, { "Stereo Effect With A Name", { 2, 1 }, { 2 }, true, false, true, true }, { 0.5, 0.5 });
    addShaped (12, { "Output", { 2 }, {} }, { 0.5, 0.85 });
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (10), 0 }, { NodeID (11), 0 } }));
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (10), 1 }, { NodeID (11), 1 } }));
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (10), midi }, { NodeID (11), midi } }));
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (11), 0 }, { NodeID (12), 0 } }));
    ASSERT_TRUE (graph.graph.addConnection ({ { NodeID (11), 1 }, { NodeID (12), 1 } }));
    panel->updateComponents();

    // The expected fills come from the look in use, not from fixed values.
    auto& lf = panel->getLookAndFeel();
    const auto background = lf.findColour (juce::ResizableWindow::backgroundColourId);
    const auto boxFill = lf.findColour (juce::TextEditor::backgroundColourId);

    auto image = paintComponent ("graph-editor-panel", *panel);
    // Close to the bottom right corner, away from the boxes and cables.
    EXPECT_TRUE (coloursClose (image.getPixelAt (790, 590), background));

    // Box fill inside the box area, clear of the text.
    const auto area = box (12).getBoxArea() + box (12).getPosition();
    EXPECT_TRUE (coloursClose (image.getPixelAt (area.getX() + 2, area.getY() + 2), boxFill));

    // The audio cable's middle is green, the MIDI cable's red.
    auto cableMiddle = [&] (const Connection& c)
    {
        juce::Point<float> s, d;
        panel->getComponentForConnection (c)->endPoints (s, d);
        // The arrow sits at the midpoint, so there is more colour to find there than elsewhere
        // along the thin line.
        return ((s + d) * 0.5f).toInt();
    };
    auto near = [&] (juce::Point<int> p, juce::Colour colour)
    {
        // Counts matching pixels in a 7 x 7 square around the point. More than 5 of the 49 are
        // asked for below, with a tolerance of 8, because smoothed edges mix with the background.
        return countPixels (image, juce::Rectangle<int> (p.x - 3, p.y - 3, 7, 7), [&] (juce::Colour c) { return coloursClose (c, colour, 8); });
    };
    EXPECT_GT (near (cableMiddle ({ { NodeID (11), 0 }, { NodeID (12), 0 } }), juce::Colour (0xff008000)), 5);
    EXPECT_GT (near (cableMiddle ({ { NodeID (10), midi }, { NodeID (11), midi } }), juce::Colour (0xffff0000)), 5);

    // A bypassed box is drawn brighter.
    *effect.bypass = true;
    // Painted again, since the first image was taken before the bypass.
    auto bypassed = paintComponent ("graph-editor-panel-bypassed", *panel);
    const auto effectArea = box (11).getBoxArea() + box (11).getPosition();
    EXPECT_TRUE (coloursClose (bypassed.getPixelAt (effectArea.getX() + 2, effectArea.getY() + 2), boxFill.brighter (0.4f)));
}

// A bypass that merely changes a colour could vanish in the application's own colours, so the
// difference is measured as perceived brightness, on a scale from 0 to 1.
TEST_F (GraphEditorPanelTest, ABypassedBoxDiffersFromAnActiveOneUnderTheApplicationsLook)
{
    VxLib::VXLookAndFeel lookAndFeel;
    panel->setLookAndFeel (&lookAndFeel);
    addShaped (10, { "Active Effect", { 2 }, { 2 }, false, false, false, true }, { 0.3, 0.5 });
    auto& effect = addShaped (11, { "Bypassed Effect", { 2 }, { 2 }, false, false, false, true }, { 0.7, 0.5 });
    *effect.bypass = true;
    // Puts the centres at (120, 100) and (280, 100), with the two boxes side by side.
    panel->setSize (400, 200);
    panel->updateComponents();

    const auto image = paintComponent ("graph-editor-panel-bypass-application-look", *panel);
    // Samples the fill 2 pixels inside the corner of the box area, clear of the name.
    const auto fillAt = [&] (juce::uint32 id) {
        const auto area = box (id).getBoxArea() + box (id).getPosition();
        return image.getPixelAt (area.getX() + 2, area.getY() + 2);
    };

    const auto active = fillAt (10), off = fillAt (11);
    const auto text = lookAndFeel.findColour (juce::TextEditor::textColourId);
    EXPECT_TRUE (coloursClose (active, lookAndFeel.findColour (juce::TextEditor::backgroundColourId)));
    EXPECT_GE (std::abs (active.getPerceivedBrightness() - off.getPerceivedBrightness()), 0.1f)
        << "active " << active.toDisplayString (true) << ", bypassed " << off.toDisplayString (true);

    // The name stays readable on the bypassed fill.
    EXPECT_GE (std::abs (text.getPerceivedBrightness() - off.getPerceivedBrightness()), 0.3f);
    // The look is local to this test while the panel belongs to the fixture and lives longer, so
    // the panel has to let go of it first.
    panel->setLookAndFeel (nullptr);
}
} // namespace
