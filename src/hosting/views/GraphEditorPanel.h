#pragma once

#include "hosting/PluginGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The patch-bay view of a project's plug-in graph: one box per node with pins for its
    audio channels and MIDI, and a curved cable with an arrow per connection.

    The panel keeps no model of its own: every edit goes straight to the PluginGraph, and
    updateComponents() rebuilds the children from the graph on each change message of the
    graph document, on resize and after each step of a box drag. Node positions live in the
    graph as fractions of the panel's size ("x", "y"), so the picture scales with the panel.
    Plug-ins enter only through addPluginAt (the host view's drop); the background has no menu.

    The four nodes every project has (audio in, MIDI in, audio out, the player) cannot be
    deleted from the node menu: nothing could add them back.

    Threads: message thread only; the panel takes no locks (the graph synchronises node and
    connection changes with the audio thread itself). The graph must outlive the panel.
*/
class GraphEditorPanel : public juce::Component,
                         public juce::ChangeListener,
                         private juce::Timer
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;
    using NodeAndChannel = juce::AudioProcessorGraph::NodeAndChannel;
    using Connection = juce::AudioProcessorGraph::Connection;

    class PinComponent;
    class PluginComponent;
    class ConnectorComponent;

    explicit GraphEditorPanel (PluginGraph& graph);
    ~GraphEditorPanel() override;

    /** Deletes the boxes and cables of nodes and connections that are gone, re-places the
        rest and adds components for new nodes and connections, in graph order. */
    void updateComponents();

    /** Asks the graph for an instance placed at a point of the panel (in its own pixels). */
    void addPluginAt (const juce::PluginDescription& description, juce::Point<int> position);

    /** The cable-drag protocol of pins and cables. Node id 0 marks the free end. */
    void beginConnectorDrag (NodeAndChannel source, NodeAndChannel destination, const juce::MouseEvent& event);
    void followConnectorDrag (const juce::MouseEvent& event);
    void finishConnectorDrag (const juce::MouseEvent& event);

    /** The first pin (boxes in list order) under a point in panel coordinates, or null. */
    PinComponent* pinAt (juce::Point<float> position) const;

    /** The background's menu: stays empty and is never shown. */
    void showPopupMenu();

    PluginComponent* getComponentForNode (NodeID nodeId) const;
    ConnectorComponent* getComponentForConnection (const Connection& connection) const;
    int getNumNodeComponents() const noexcept { return (int) nodeComponents.size(); }
    PluginComponent* getNodeComponent (int index) const noexcept;
    int getNumCableComponents() const noexcept { return (int) cableComponents.size(); }
    ConnectorComponent* getCableComponent (int index) const noexcept;
    ConnectorComponent* getDraggedCable() const noexcept { return draggedCable.get(); }
    const juce::PopupMenu* getPanelMenu() const noexcept { return panelMenu.get(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    PluginGraph& graph;

    /** How long a touch must stay before it opens a menu, and how far it may move. */
    static constexpr int longPressMilliseconds = 750;
    static constexpr int longPressMoveLimit = 6;
    /** Delay before menus close after a touch ends, so the lifting finger cannot pick an item. */
    static constexpr int closeMenusDelayMilliseconds = 250;

    /** Whether the desktop's main pointer is a touch screen (long presses open menus). */
    static bool isTouchDevice();

private:
    void timerCallback() override;

    std::vector<std::unique_ptr<PluginComponent>> nodeComponents;
    std::vector<std::unique_ptr<ConnectorComponent>> cableComponents;
    std::unique_ptr<ConnectorComponent> draggedCable;
    std::unique_ptr<juce::PopupMenu> panelMenu;
    juce::Point<int> touchDownPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphEditorPanel)
};

//==============================================================================
/** One node's box: its name, its pins on the top (inputs) and bottom (outputs) edges, and
    the node menu. Dragging the box stores the node's new position in the graph. */
class GraphEditorPanel::PluginComponent : public juce::Component,
                                          private juce::Timer,
                                          private juce::AudioProcessorParameter::Listener,
                                          private juce::AsyncUpdater
{
public:
    PluginComponent (GraphEditorPanel& panel, NodeID nodeId);
    ~PluginComponent() override;

    /** Size, name and place from the node; rebuilds the pins when a channel count changed. */
    void refreshFromNode();

    /** The node menu for the node as it is now; empty when the node is gone. */
    std::unique_ptr<juce::PopupMenu> createNodeMenu() const;
    /** Builds the node menu and shows it asynchronously at the mouse. */
    void showPopupMenu();
    /** Runs the action of a node-menu item (0: dismissed). */
    void menuItemChosen (int itemId);

    /** The node's bypass: its processor's bypass parameter when it has one, else its own flag. */
    bool isBypassed() const;
    /** The area drawn as the box, inside the pin rows. */
    juce::Rectangle<int> getBoxArea() const;

    PinComponent* findPin (int channel, bool isInput) const;
    int getNumPins() const noexcept { return (int) pins.size(); }
    PinComponent* getPin (int index) const noexcept;
    int getInputCount() const noexcept { return inputCount; }
    int getOutputCount() const noexcept { return outputCount; }
    const juce::PopupMenu* getNodeMenu() const noexcept { return nodeMenu.get(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    enum MenuItem
    {
        deleteItem = 1,
        disconnectItem = 2,
        toggleBypassItem = 3,
        showEditorItem = 10,
        showProgramsItem = 11,
        showParametersItem = 12,
        showDebugLogItem = 14,
        configureIOItem = 20,
        testStateItem = 21
    };

    GraphEditorPanel& panel;
    PluginGraph& graph;
    const NodeID nodeId;

    static constexpr int pinSize = 16;

private:
    juce::AudioProcessorGraph::Node* getNode() const;
    void openWindow (PluginWindowType type);
    void toggleBypass();
    void testStateSaveAndLoad();

    void timerCallback() override;
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override { repaint(); }

    std::vector<std::unique_ptr<PinComponent>> pins;
    int builtInputCount = 0, builtOutputCount = 0;
    juce::Point<int> dragStartScreenPosition;
    juce::Font labelFont { 13.0f, juce::Font::bold };
    int inputCount = 0, outputCount = 0;
    juce::DropShadowEffect shadow;
    std::unique_ptr<juce::PopupMenu> nodeMenu;
    // Held so that the processor and its bypass parameter outlive the box even when the
    // node leaves the graph before the next updateComponents() deletes the box.
    juce::AudioProcessorGraph::Node::Ptr shownNode;
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginComponent)
};

//==============================================================================
/** A pin: one audio channel or the MIDI of a node, as a dot with a stem into the box.
    Pressing it starts a cable from (output) or to (input) it. Always pinSize square. */
class GraphEditorPanel::PinComponent : public juce::Component,
                                       public juce::SettableTooltipClient
{
public:
    PinComponent (GraphEditorPanel& panel, NodeAndChannel pin, bool isInput);

    bool isMidi() const noexcept { return pin.isMIDI(); }
    /** Green for audio, red for MIDI, the hue turned a fifth further per bus. */
    juce::Colour getColour() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    GraphEditorPanel& panel;
    PluginGraph& graph;
    const NodeAndChannel pin;
    const bool isInput;
    /** The bus that holds an audio pin's channel; the number of buses for the MIDI pin. */
    int busIndex = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinComponent)
};

//==============================================================================
/** A cable from an output pin to an input pin, drawn as a curve with an arrow in its middle.
    Pulling it near an end detaches that end for re-routing; dropping it on nothing leaves
    the connection removed. */
class GraphEditorPanel::ConnectorComponent : public juce::Component,
                                             public juce::SettableTooltipClient
{
public:
    explicit ConnectorComponent (GraphEditorPanel& panel);

    void setSourceEnd (NodeAndChannel source);
    void setDestinationEnd (NodeAndChannel destination);

    /** The end points in panel coordinates: pin centres where the boxes exist, else the last points. */
    void endPoints (juce::Point<float>& source, juce::Point<float>& destination) const;
    /** Bounds around both ends (4 pixels of margin), then the geometry rebuilt. */
    void fitToEnds();

    const juce::Path& getCablePath() const noexcept { return cablePath; }
    const juce::Path& getHitOutline() const noexcept { return hitOutline; }
    juce::Colour getColour() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    GraphEditorPanel& panel;
    PluginGraph& graph;
    Connection connection { { NodeID(), 0 }, { NodeID(), 0 } };
    juce::Point<float> lastSourcePosition, lastDestinationPosition;

    /** Presses this close to an end go to the pin below. */
    static constexpr float endClearance = 7.0f;

private:
    void refreshEnds();

    juce::Path cablePath;
    juce::Path hitOutline;
    bool isDraggingEnd = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectorComponent)
};
