/*
 * Shows a plug-in graph as boxes with pins and cables, and turns mouse and touch input into
 * changes of that graph. The graph decides what exists: edits go to it, and updateComponents then
 * brings boxes and cables in line, whether a change message, a resize or a box drag called it.
 * Boxes are matched by node id and cables by connection. A cable being dragged leaves the ordinary
 * list, lives in draggedCable and becomes a connection only when it is dropped on a fitting pin.
 */
#include "hosting/views/GraphEditorPanel.h"

#include "hosting/HostingKeys.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/views/CablePaths.h"

#include <cmath>

namespace HostingKeys = VxLib::HostingKeys;

namespace
{
const juce::Colour audioColour (0xff008000);
const juce::Colour midiColour (0xffff0000);

bool isFixedNode (juce::AudioProcessorGraph::NodeID nodeId)
{
    // Both limits are included, so an ordinary node must not get an id inside this range: it could
    // then be neither deleted nor bypassed from its menu.
    return nodeId.uid >= VxLib::PluginHostDocument::audioInputNodeId && nodeId.uid <= VxLib::PluginHostDocument::playerNodeId;
}

/** A bypassed box is brighter; a fill too bright to brighten visibly (white) moves a third
    of the way to the text colour instead, so a bypassed box never looks like an active one. */
juce::Colour bypassedFill (juce::Colour fill, juce::Colour text)
{
    const auto brighter = fill.brighter (0.4f);

    // White brightened is still white, a difference of 0, so with black text the result is a grey
    // of about 65 percent brightness.
    if (std::abs (brighter.getPerceivedBrightness() - fill.getPerceivedBrightness()) >= 0.1f)
        return brighter;

    return fill.interpolatedWith (text, 0.35f);
}

bool isPopupMenuClick (const juce::MouseEvent& event)
{
    return event.mods.isPopupMenu() || event.mods.isCtrlDown();
}
} // namespace

//==============================================================================
GraphEditorPanel::GraphEditorPanel (PluginGraph& g)
    : graph (g)
{
    graph.addChangeListener (this);
    setOpaque (true);
}

GraphEditorPanel::~GraphEditorPanel()
{
    // Once teardown starts, no change message may run updateComponents, which would create new
    // components. The children are then deleted while the panel they refer to still exists.
    graph.removeChangeListener (this);
    draggedCable.reset();

    while (! nodeComponents.empty())
        nodeComponents.pop_back();

    cableComponents.clear();
}

bool GraphEditorPanel::isTouchDevice()
{
    return juce::Desktop::getInstance().getMainMouseSource().isTouch();
}

GraphEditorPanel::PluginComponent* GraphEditorPanel::getNodeComponent (int index) const noexcept
{
    // An index out of range, negative ones included, gives null.
    return juce::isPositiveAndBelow (index, (int) nodeComponents.size()) ? nodeComponents[(size_t) index].get() : nullptr;
}

GraphEditorPanel::ConnectorComponent* GraphEditorPanel::getCableComponent (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) cableComponents.size()) ? cableComponents[(size_t) index].get() : nullptr;
}

GraphEditorPanel::PluginComponent* GraphEditorPanel::getComponentForNode (NodeID nodeId) const
{
    // Gives null for the empty node id of a cable's free end as well; endPoints relies on that to
    // keep the dragged position.
    for (auto& box : nodeComponents)
        if (box->nodeId == nodeId)
            return box.get();

    return nullptr;
}

GraphEditorPanel::ConnectorComponent* GraphEditorPanel::getComponentForConnection (const Connection& connection) const
{
    for (auto& cable : cableComponents)
        if (cable->connection == connection)
            return cable.get();

    return nullptr;
}

GraphEditorPanel::PinComponent* GraphEditorPanel::pinAt (juce::Point<float> position) const
{
    // Each box is asked in its own coordinates. A point on the box's body yields the box itself,
    // which fails the cast, so only a pin is returned. Boxes are tried in list order, not by which
    // lies in front.
    for (auto& box : nodeComponents)
        if (auto* pin = dynamic_cast<PinComponent*> (box->getComponentAt (position.toInt() - box->getPosition())))
            return pin;

    return nullptr;
}

// The order matters: components of vanished nodes and connections go first, then the boxes are
// refreshed, then the cables, whose ends are taken from the pins. New boxes come before new cables
// for the same reason.
void GraphEditorPanel::updateComponents()
{
    auto& g = graph.graph;

    // Counts down, so that erasing an element does not shift those still to be visited: three
    // boxes are checked as 2, 1, 0.
    for (auto i = nodeComponents.size(); i-- > 0;)
        if (g.getNodeForId (nodeComponents[i]->nodeId) == nullptr)
            nodeComponents.erase (nodeComponents.begin() + (std::ptrdiff_t) i);

    for (auto i = cableComponents.size(); i-- > 0;)
        if (! g.isConnected (cableComponents[i]->connection))
            cableComponents.erase (cableComponents.begin() + (std::ptrdiff_t) i);

    for (auto& box : nodeComponents)
        box->refreshFromNode();

    for (auto& cable : cableComponents)
    {
        juce::Point<float> source, destination;
        cable->endPoints (source, destination);

        // The stored positions are the ends the outline was last built for, so a cable whose pins
        // stayed in place is not rebuilt.
        if (source != cable->lastSourcePosition || destination != cable->lastDestinationPosition)
            cable->fitToEnds();
    }

    for (auto* node : g.getNodes())
    {
        if (getComponentForNode (node->nodeID) == nullptr)
        {
            nodeComponents.push_back (std::make_unique<PluginComponent> (*this, node->nodeID));
            auto& box = *nodeComponents.back();
            addAndMakeVisible (box);
            // Must follow addAndMakeVisible, as the position is worked out from the parent's size;
            // it also creates the pins that the new cables below look for.
            box.refreshFromNode();
        }
    }

    for (auto& connection : g.getConnections())
    {
        if (getComponentForConnection (connection) == nullptr)
        {
            cableComponents.push_back (std::make_unique<ConnectorComponent> (*this));
            auto& cable = *cableComponents.back();
            addAndMakeVisible (cable);
            cable.setSourceEnd (connection.source);
            cable.setDestinationEnd (connection.destination);
        }
    }
}

void GraphEditorPanel::addPluginAt (const juce::PluginDescription& description, juce::Point<int> position)
{
    // The position is passed as a fraction of the panel's size, so that it survives resizing: x =
    // 200 in a panel 800 wide gives 0.25. The lower limit of 1 avoids a division by zero while the
    // panel has no size.
    graph.addPlugin (description, { position.x / (double) juce::jmax (1, getWidth()),
                                    position.y / (double) juce::jmax (1, getHeight()) });
}

//==============================================================================
void GraphEditorPanel::beginConnectorDrag (NodeAndChannel source, NodeAndChannel destination, const juce::MouseEvent& event)
{
    // A drag that starts on an existing cable must go on with that same component, because it is
    // the one receiving the mouse events; a drag from a pin gets a new cable.
    auto* grabbed = dynamic_cast<ConnectorComponent*> (event.originalComponent);
    const auto it = std::find_if (cableComponents.begin(), cableComponents.end(),
                                  [grabbed] (const auto& cable) { return cable.get() == grabbed; });

    if (grabbed != nullptr && it != cableComponents.end())
    {
        // The cable is moved out before its slot is erased, so that it is not deleted while its
        // own event is handled. Outside the list, updateComponents cannot delete it either for
        // being no longer connected.
        auto cable = std::move (*it);
        cableComponents.erase (it);
        draggedCable = std::move (cable);
    }
    else if (grabbed == nullptr || grabbed != draggedCable.get())
    {
        // Replaces any cable left from an earlier drag. If the grabbed cable is already the
        // dragged one, neither branch runs and it only gets its ends again.
        draggedCable = std::make_unique<ConnectorComponent> (*this);
    }

    draggedCable->setSourceEnd (source);
    draggedCable->setDestinationEnd (destination);
    addAndMakeVisible (*draggedCable);
    draggedCable->toFront (false);

    // Applies the first movement at once, so that the free end starts under the pointer.
    followConnectorDrag (event);
}

void GraphEditorPanel::followConnectorDrag (const juce::MouseEvent& event)
{
    if (draggedCable == nullptr)
        return;

    draggedCable->setTooltip ({});
    auto position = event.getEventRelativeTo (this).position;

    if (auto* pin = pinAt (position))
    {
        // Only this copy is completed with the pin under the pointer; the cable's own end stays
        // free until the button is released. A pin of the wrong direction leaves the copy with an
        // empty end, which canConnect refuses.
        auto candidate = draggedCable->connection;

        if (candidate.source.nodeID == NodeID() && ! pin->isInput)
            candidate.source = pin->pin;
        else if (candidate.destination.nodeID == NodeID() && pin->isInput)
            candidate.destination = pin->pin;

        if (graph.graph.canConnect (candidate))
        {
            auto* box = pin->getParentComponent();
            // Snaps the free end to the pin's centre in panel coordinates: a box at (100, 50) with
            // a pin at (40, 0), 16 by 16 pixels, gives (148, 58).
            position = (box->getPosition() + pin->getPosition() + juce::Point<int> (pin->getWidth() / 2, pin->getHeight() / 2)).toFloat();
            draggedCable->setTooltip (pin->getTooltip());
        }
    }

    // The free end belongs to no box, so endPoints returns the stored position for it; writing
    // that position is what moves the cable.
    if (draggedCable->connection.source.nodeID == NodeID())
        draggedCable->lastSourcePosition = position;
    else
        draggedCable->lastDestinationPosition = position;

    draggedCable->fitToEnds();
}

void GraphEditorPanel::finishConnectorDrag (const juce::MouseEvent& event)
{
    if (draggedCable == nullptr)
        return;

    // The event may come from the dragged cable itself: take all it gives before deleting it.
    const auto position = event.getEventRelativeTo (this).position;
    draggedCable->setTooltip ({});
    auto connection = draggedCable->connection;
    draggedCable.reset();

    auto* pin = pinAt (position);

    // Dropped beside the pins: a new cable vanishes, and one pulled off a pin stays disconnected,
    // since its connection was removed when the drag began.
    if (pin == nullptr)
        return;

    if (connection.source.nodeID == NodeID())
    {
        // With the source still open only an output pin fits; the other branch needs an input pin.
        if (pin->isInput)
            return;

        connection.source = pin->pin;
    }
    else
    {
        if (! pin->isInput)
            return;

        connection.destination = pin->pin;
    }

    // Refuses by itself a connection that is impossible or already there, so no check is needed
    // before it. The lasting cable component is created by updateComponents.
    graph.graph.addConnection (connection);
}

//==============================================================================
void GraphEditorPanel::showPopupMenu()
{
    panelMenu = std::make_unique<juce::PopupMenu>();
}

void GraphEditorPanel::mouseDown (const juce::MouseEvent& event)
{
    touchDownPosition = event.getPosition();

    // On touch the menu waits for a long press: moving too far or lifting the finger stops the
    // timer before it fires.
    if (isTouchDevice())
        startTimer (longPressMilliseconds);
    else if (isPopupMenuClick (event))
        showPopupMenu();
}

void GraphEditorPanel::mouseDrag (const juce::MouseEvent& event)
{
    if (isTouchDevice() && event.getPosition().getDistanceFrom (touchDownPosition) >= longPressMoveLimit)
        stopTimer();
}

void GraphEditorPanel::mouseUp (const juce::MouseEvent&)
{
    if (isTouchDevice())
    {
        stopTimer();
        // The callback captures nothing, so it may run after the panel is gone. It closes all of
        // the program's open popup menus.
        juce::Timer::callAfterDelay (closeMenusDelayMilliseconds, [] { juce::PopupMenu::dismissAllActiveMenus(); });
    }
}

void GraphEditorPanel::timerCallback()
{
    // A juce::Timer repeats until it is stopped; this makes the long press fire once.
    stopTimer();
    showPopupMenu();
}

void GraphEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void GraphEditorPanel::resized()
{
    // Box positions are kept as fractions of the panel's size, so a new size means placing the
    // boxes again and refitting their cables.
    updateComponents();
}

void GraphEditorPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateComponents();
}

//==============================================================================
GraphEditorPanel::PluginComponent::PluginComponent (GraphEditorPanel& p, NodeID id)
    : panel (p), graph (p.graph), nodeId (id)
{
    shadow.setShadowProperties (juce::DropShadow (juce::Colour (0x80000000), 3, { 0, 1 }));
    setComponentEffect (&shadow);

    shownNode = getNode();

    if (shownNode != nullptr)
    {
        if (auto* processor = shownNode->getProcessor())
        {
            // Remembered so that the destructor can take the listener off the same parameter; null
            // when the processor has none, and the node's own flag is then used.
            bypassParameter = processor->getBypassParameter();

            if (bypassParameter != nullptr)
                bypassParameter->addListener (this);
        }
    }

    // A provisional size, replaced by refreshFromNode once the box has been added to the panel.
    setSize (150, 60);
}

GraphEditorPanel::PluginComponent::~PluginComponent()
{
    // The listener goes before the pending update is cancelled: in the other order, a parameter
    // change on another thread could queue a new update in between.
    if (bypassParameter != nullptr)
        bypassParameter->removeListener (this);

    cancelPendingUpdate();
    // The effect is a member of this box, so the component must let go of it before it is
    // destroyed.
    setComponentEffect (nullptr);
}

juce::AudioProcessorGraph::Node* GraphEditorPanel::PluginComponent::getNode() const
{
    return graph.graph.getNodeForId (nodeId);
}

GraphEditorPanel::PinComponent* GraphEditorPanel::PluginComponent::getPin (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) pins.size()) ? pins[(size_t) index].get() : nullptr;
}

GraphEditorPanel::PinComponent* GraphEditorPanel::PluginComponent::findPin (int channel, bool isInput) const
{
    // The direction is needed besides the channel, as input 0 and output 0 share the same index.
    for (auto& pin : pins)
        if (pin->pin.channelIndex == channel && pin->isInput == isInput)
            return pin.get();

    return nullptr;
}

void GraphEditorPanel::PluginComponent::refreshFromNode()
{
    auto* node = getNode();

    if (node == nullptr)
        return;

    auto* processor = node->getProcessor();

    if (processor == nullptr)
        return;

    // MIDI adds one pin to its side, next to one pin for each audio channel.
    inputCount = processor->getTotalNumInputChannels() + (processor->acceptsMidi() ? 1 : 0);
    outputCount = processor->getTotalNumOutputChannels() + (processor->producesMidi() ? 1 : 0);

    // 20 pixels for each pin plus one spare, but at least 100: two pins would need 60 and get 100,
    // eight pins get 180.
    int width = juce::jmax (100, (juce::jmax (inputCount, outputCount) + 1) * 20);
    const auto name = processor->getName();
    const int textWidth = (int) std::ceil (labelFont.getStringWidthFloat (name));
    // A name widens the box to 316 pixels at most. One longer than 300 pixels gets a taller box
    // instead, which leaves room for the two lines that paint allows.
    width = juce::jmax (width, 16 + juce::jmin (textWidth, 300));
    setSize (width, textWidth > 300 ? 100 : 60);
    setName (name);

    const auto x = (double) node->properties[HostingKeys::x];
    const auto y = (double) node->properties[HostingKeys::y];
    // Turns the stored fraction into pixels of the panel: 0.25 in a panel 800 wide puts the centre
    // at 200. A missing property reads as 0.
    setCentreRelative ((float) x, (float) y);

    // Pins are rebuilt only when a count changes. A refresh during a cable drag thus normally
    // keeps the pressed pin alive, which still has to receive the mouse events.
    if (inputCount != builtInputCount || outputCount != builtOutputCount)
    {
        builtInputCount = inputCount;
        builtOutputCount = outputCount;
        pins.clear();

        auto addPin = [this] (int channel, bool isInput)
        {
            pins.push_back (std::make_unique<PinComponent> (panel, NodeAndChannel { nodeId, channel }, isInput));
            addAndMakeVisible (*pins.back());
        };

        for (int i = 0; i < processor->getTotalNumInputChannels(); ++i)
            addPin (i, true);

        if (processor->acceptsMidi())
            addPin (juce::AudioProcessorGraph::midiChannelIndex, true);

        for (int i = 0; i < processor->getTotalNumOutputChannels(); ++i)
            addPin (i, false);

        if (processor->producesMidi())
            addPin (juce::AudioProcessorGraph::midiChannelIndex, false);

        // The setSize above ran before these pins existed, and it calls resized only when the size
        // changes, so the new pins are laid out by hand.
        resized();
    }
}

void GraphEditorPanel::PluginComponent::resized()
{
    auto* node = getNode();
    auto* processor = node != nullptr ? node->getProcessor() : nullptr;

    if (processor == nullptr)
        return;

    for (auto& pin : pins)
    {
        const bool isInput = pin->isInput;
        int busIndex = 0;
        processor->getOffsetInBusBufferForAbsoluteChannelIndex (isInput, pin->pin.channelIndex, busIndex);

        const int total = isInput ? inputCount : outputCount;
        // The MIDI channel index is a marker far above the real channels, not a position; the MIDI
        // pin therefore takes the last place on its side.
        const int index = pin->isMidi() ? total - 1 : pin->pin.channelIndex;
        const int busCount = processor->getBusCount (isInput);

        // Each further bus adds a gap of half a pin. Two stereo buses on a box 100 wide give 4.5
        // spaces and slots 0, 1, 2.5 and 3.5, so the pin centres lie at 18, 36, 64 and 82.
        const float spaces = (float) total + (float) juce::jmax (0, busCount - 1) * 0.5f;
        const float slot = (float) index + (float) busIndex * 0.5f;
        const int x = (int) std::nearbyint ((float) getWidth() * (1.0f + slot) / (spaces + 1.0f)) - pinSize / 2;

        pin->setBounds (x, isInput ? 0 : getHeight() - pinSize, pinSize, pinSize);
    }
}

juce::Rectangle<int> GraphEditorPanel::PluginComponent::getBoxArea() const
{
    // Leaves a strip one pin high free at the top and bottom, where resized places the pins; a
    // very small box gives an empty area, not a negative one.
    return { 4, pinSize, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 2 * pinSize) };
}

bool GraphEditorPanel::PluginComponent::isBypassed() const
{
    // The processor's own bypass parameter takes precedence over the node's flag; any value other
    // than 0 counts as bypassed.
    if (bypassParameter != nullptr)
        return bypassParameter->getValue() != 0.0f;

    return shownNode != nullptr && shownNode->isBypassed();
}

void GraphEditorPanel::PluginComponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const auto text = lf.findColour (juce::TextEditor::textColourId);
    auto fill = lf.findColour (juce::TextEditor::backgroundColourId);

    if (isBypassed())
        fill = bypassedFill (fill, text);

    const auto area = getBoxArea();
    g.setColour (fill);
    g.fillRect (area);

    g.setColour (text);
    g.setFont (labelFont);
    g.drawFittedText (getName(), area, juce::Justification::centred, 2);
}

bool GraphEditorPanel::PluginComponent::hitTest (int x, int y)
{
    // Pins are tested first because they lie outside the body. The empty stretches between them
    // are no part of the box, so a click there goes to whatever is beneath.
    for (auto* child : getChildren())
        if (child->getBounds().contains (x, y))
            return true;

    return x >= 3 && x < getWidth() - 6 && y >= pinSize && y < getHeight() - pinSize;
}

void GraphEditorPanel::PluginComponent::mouseDown (const juce::MouseEvent& event)
{
    // The screen position at the press is the fixed reference for the whole drag: mouseDrag adds
    // the total offset to it, so rounding errors do not pile up while the box moves.
    dragStartScreenPosition = getScreenPosition();
    toFront (true);

    if (isTouchDevice())
        startTimer (longPressMilliseconds);
    else if (isPopupMenuClick (event))
        showPopupMenu();
}

void GraphEditorPanel::PluginComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (isTouchDevice() && event.getDistanceFromDragStart() >= longPressMoveLimit)
        stopTimer();

    // A popup click must not move the box as well, and a panel without a size would make the
    // fractions below divide by zero.
    if (isPopupMenuClick (event) || panel.getWidth() <= 0 || panel.getHeight() <= 0)
        return;

    const auto corner = panel.getLocalPoint (nullptr, dragStartScreenPosition + event.getOffsetFromDragStart());
    const auto centre = corner + juce::Point<int> (getWidth() / 2, getHeight() / 2);
    // The box is not moved directly: the graph stores the centre, and updateComponents places the
    // box from there and refits its cables. A corner at (340, 170) with a box of 120 by 60 has its
    // centre at (400, 200), which in a panel of 800 by 400 is stored as (0.5, 0.5).
    graph.storeNodePosition (nodeId, { centre.x / (double) panel.getWidth(), centre.y / (double) panel.getHeight() });
    panel.updateComponents();
}

void GraphEditorPanel::PluginComponent::mouseUp (const juce::MouseEvent& event)
{
    if (isTouchDevice())
    {
        stopTimer();
        juce::Timer::callAfterDelay (closeMenusDelayMilliseconds, [] { juce::PopupMenu::dismissAllActiveMenus(); });
    }

    // The changed flag is set once, on release, rather than at each step of the drag. A double
    // click opens the window only if the mouse did not drag.
    if (event.mouseWasDraggedSinceMouseDown())
        graph.setChangedFlag (true);
    else if (event.getNumberOfClicks() >= 2)
        openWindow (PluginWindowType::Normal);
}

void GraphEditorPanel::PluginComponent::timerCallback()
{
    stopTimer();
    showPopupMenu();
}

void GraphEditorPanel::PluginComponent::parameterValueChanged (int, float)
{
    // Hosts and plug-ins may announce the bypass from any thread.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        repaint();
    else
        triggerAsyncUpdate();
}

//==============================================================================
std::unique_ptr<juce::PopupMenu> GraphEditorPanel::PluginComponent::createNodeMenu() const
{
    auto menu = std::make_unique<juce::PopupMenu>();
    auto* node = getNode();

    // An empty menu rather than null, so the caller can use the result without a check.
    if (node == nullptr)
        return menu;

    menu->addItem (deleteItem, "Delete this filter", ! isFixedNode (nodeId));
    menu->addItem (disconnectItem, "Disconnect all pins");
    // Bypassing the player silences every key and the device's nodes have nothing to bypass:
    // the fixed nodes offer it as little as they offer deleting.
    menu->addItem (toggleBypassItem, "Toggle Bypass", ! isFixedNode (nodeId));

    if (auto* processor = node->getProcessor(); processor != nullptr && processor->hasEditor())
    {
        menu->addSeparator();
        menu->addItem (showEditorItem, "Show plugin GUI");
        menu->addItem (showProgramsItem, "Show all programs");
        menu->addItem (showParametersItem, "Show all parameters");
        menu->addItem (showDebugLogItem, "Show debug log");
    }

    menu->addSeparator();
    menu->addItem (configureIOItem, "Configure Audio I/O");
    menu->addItem (testStateItem, "Test state save/load");
    return menu;
}

void GraphEditorPanel::PluginComponent::showPopupMenu()
{
    if (getNode() == nullptr)
        return;

    nodeMenu = createNodeMenu();
    // The menu answers later, and the box may be deleted while it is open, for instance when its
    // node is removed; the safe pointer is then null and the choice is dropped.
    nodeMenu->showMenuAsync ({}, [safeThis = juce::Component::SafePointer<PluginComponent> (this)] (int result)
    {
        if (auto* self = safeThis.getComponent())
            self->menuItemChosen (result);
    });
}

void GraphEditorPanel::PluginComponent::menuItemChosen (int itemId)
{
    // Looked up again, because the node may have gone since the menu was opened.
    auto* node = getNode();

    if (node == nullptr)
        return;

    switch (itemId)
    {
        case deleteItem:
            // Tested here as well as in the menu, where the item is only greyed out, so the rule
            // does not depend on how the menu was built.
            if (! isFixedNode (nodeId))
                graph.graph.removeNode (nodeId);
            break;
        case disconnectItem:     graph.graph.disconnectNode (nodeId); break;
        case toggleBypassItem:
            if (! isFixedNode (nodeId))
                toggleBypass();
            break;
        case showEditorItem:     openWindow (PluginWindowType::Normal); break;
        case showProgramsItem:   openWindow (PluginWindowType::Programs); break;
        case showParametersItem: openWindow (PluginWindowType::Generic); break;
        case showDebugLogItem:   openWindow (PluginWindowType::Debug); break;
        case configureIOItem:    openWindow (PluginWindowType::IO); break;
        case testStateItem:      testStateSaveAndLoad(); break;
        // Closing the menu without a choice gives 0 and ends here.
        default: break;
    }
}

void GraphEditorPanel::PluginComponent::openWindow (PluginWindowType type)
{
    // The window owner is shared by all graphs; while none is set, the request does nothing.
    if (auto* node = getNode(); node != nullptr && PluginGraph::windowOwner != nullptr)
        PluginGraph::windowOwner->showWindow (graph, *node, type);
}

void GraphEditorPanel::PluginComponent::toggleBypass()
{
    auto* node = getNode();

    if (node == nullptr)
        return;

    // Worked out once before anything is written, since isBypassed may read the very parameter
    // that is set next. Parameter and node flag then get the same state: from 0, the parameter
    // goes to 1 and the flag to true.
    const bool bypass = ! isBypassed();

    if (bypassParameter != nullptr)
        bypassParameter->setValueNotifyingHost (bypass ? 1.0f : 0.0f);

    node->setBypassed (bypass);
    repaint();
}

void GraphEditorPanel::PluginComponent::testStateSaveAndLoad()
{
    auto* node = getNode();
    auto* processor = node != nullptr ? node->getProcessor() : nullptr;

    if (processor == nullptr)
        return;

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // The state goes back into the same processor it was just taken from; the result is not
    // compared with anything.
    processor->setStateInformation (state.getData(), (int) state.getSize());
}

//==============================================================================
GraphEditorPanel::PinComponent::PinComponent (GraphEditorPanel& p, NodeAndChannel pinToUse, bool input)
    : panel (p), graph (p.graph), pin (pinToUse), isInput (input)
{
    setSize (PluginComponent::pinSize, PluginComponent::pinSize);

    auto* node = graph.graph.getNodeForId (pin.nodeID);
    auto* processor = node != nullptr ? node->getProcessor() : nullptr;

    if (pin.isMIDI())
    {
        setTooltip (isInput ? "MIDI Input" : "MIDI Output");

        // Puts MIDI one step behind the last audio bus, which getColour uses to turn its hue.
        if (processor != nullptr)
            busIndex = processor->getBusCount (isInput);
    }
    else if (processor != nullptr)
    {
        // Splits the absolute channel into bus and channel within it: with two stereo buses,
        // channel 3 is channel 1 of bus 1. A negative offset means no bus holds the channel, and
        // the tooltip falls back to a number counted from 1.
        const auto offset = processor->getOffsetInBusBufferForAbsoluteChannelIndex (isInput, pin.channelIndex, busIndex);

        if (auto* bus = processor->getBus (isInput, busIndex); bus != nullptr && offset >= 0)
            setTooltip (bus->getName() + ": "
                        + juce::AudioChannelSet::getAbbreviatedChannelTypeName (bus->getCurrentLayout().getTypeOfChannel (offset)));
        else
            setTooltip ((isInput ? "Main Input: " : "Main Output: ") + juce::String (pin.channelIndex + 1));
    }
}

juce::Colour GraphEditorPanel::PinComponent::getColour() const
{
    // Each bus turns the hue by a fifth of the circle: bus 0 keeps the base colour, bus 1 is 72
    // degrees on, and bus 5 would look like bus 0 again.
    return (pin.isMIDI() ? midiColour : audioColour).withRotatedHue ((float) busIndex / 5.0f);
}

void GraphEditorPanel::PinComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    juce::Path p;
    p.addEllipse (w * 0.25f, h * 0.25f, w * 0.5f, h * 0.5f);
    // The stem points from the disc towards the box: down for an input at the top edge, up for an
    // output at the bottom edge.
    p.addRectangle (w * 0.4f, isInput ? (0.5f * h) : 0.0f, w * 0.2f, h * 0.5f);

    g.setColour (getColour());
    g.fillPath (p);
}

void GraphEditorPanel::PinComponent::mouseDown (const juce::MouseEvent& event)
{
    // An empty node id marks the end still to be connected; the panel's drag methods test for
    // exactly this. The pressed pin becomes the fixed end.
    const NodeAndChannel free { NodeID(), 0 };

    if (isInput)
        panel.beginConnectorDrag (free, pin, event);
    else
        panel.beginConnectorDrag (pin, free, event);
}

void GraphEditorPanel::PinComponent::mouseDrag (const juce::MouseEvent& event)
{
    // The pressed pin goes on receiving the drag after the pointer has left it, so it hands the
    // events to the panel, which knows the other pins.
    panel.followConnectorDrag (event);
}

void GraphEditorPanel::PinComponent::mouseUp (const juce::MouseEvent& event)
{
    panel.finishConnectorDrag (event);
}

//==============================================================================
GraphEditorPanel::ConnectorComponent::ConnectorComponent (GraphEditorPanel& p)
    : panel (p), graph (p.graph)
{
    // Keeps the cables above the boxes even when a pressed box brings itself to the front.
    setAlwaysOnTop (true);
}

void GraphEditorPanel::ConnectorComponent::setSourceEnd (NodeAndChannel source)
{
    if (connection.source != source)
    {
        connection.source = source;
        refreshEnds();
    }
}

void GraphEditorPanel::ConnectorComponent::setDestinationEnd (NodeAndChannel destination)
{
    if (connection.destination != destination)
    {
        connection.destination = destination;
        refreshEnds();
    }
}

void GraphEditorPanel::ConnectorComponent::refreshEnds()
{
    juce::Point<float> source, destination;
    endPoints (source, destination);

    if (source != lastSourcePosition || destination != lastDestinationPosition)
        fitToEnds();
}

void GraphEditorPanel::ConnectorComponent::endPoints (juce::Point<float>& source, juce::Point<float>& destination) const
{
    // Starts from the stored positions, because a free end has no box to ask and must stay where
    // the drag put it.
    source = lastSourcePosition;
    destination = lastDestinationPosition;

    auto pinCentre = [] (const PluginComponent& box, const PinComponent* pin)
    {
        // Pin bounds are relative to the box, so the box's position is added to get panel
        // coordinates.
        return pin != nullptr ? (box.getPosition() + pin->getBounds().getCentre()).toFloat() : juce::Point<float>();
    };

    if (auto* box = panel.getComponentForNode (connection.source.nodeID))
        source = pinCentre (*box, box->findPin (connection.source.channelIndex, false));

    if (auto* box = panel.getComponentForNode (connection.destination.nodeID))
        destination = pinCentre (*box, box->findPin (connection.destination.channelIndex, true));
}

void GraphEditorPanel::ConnectorComponent::fitToEnds()
{
    juce::Point<float> source, destination;
    endPoints (source, destination);

    // The margin of 4 pixels is half the width of the hit outline. A vertical cable from (100, 50)
    // to (100, 150) thus gets an area at (96, 46), 8 wide and 108 high, instead of one without
    // width.
    const auto area = juce::Rectangle<float> (juce::jmin (source.x, destination.x) - 4.0f,
                                              juce::jmin (source.y, destination.y) - 4.0f,
                                              std::abs (destination.x - source.x) + 8.0f,
                                              std::abs (destination.y - source.y) + 8.0f)
                          .getSmallestIntegerContainer();

    // With equal bounds setBounds would do nothing, yet the ends may have swapped sides inside the
    // same area, so the outlines are rebuilt directly.
    if (area == getBounds())
        resized();
    else
        setBounds (area);

    repaint();
}

void GraphEditorPanel::ConnectorComponent::resized()
{
    juce::Point<float> source, destination;
    endPoints (source, destination);
    // Records the ends these outlines are built for; updateComponents and refreshEnds compare
    // against them.
    lastSourcePosition = source;
    lastDestinationPosition = destination;

    const auto origin = getPosition().toFloat();
    const auto s = source - origin;
    const auto d = destination - origin;
    const auto dy = d.y - s.y;

    juce::Path curve;
    curve.startNewSubPath (s);
    // The control points lie straight above or below the ends, so the cable leaves and enters its
    // pins vertically: from (0, 0) to (60, 100) they are (0, 33) and (60, 66).
    curve.cubicTo (s.x, s.y + dy * 0.33f, d.x, s.y + dy * 0.66f, d.x, d.y);

    VxLib::buildCableOutlines (curve, s, d, cablePath, hitOutline);
}

juce::Colour GraphEditorPanel::ConnectorComponent::getColour() const
{
    return connection.source.isMIDI() || connection.destination.isMIDI() ? midiColour : audioColour;
}

void GraphEditorPanel::ConnectorComponent::paint (juce::Graphics& g)
{
    g.setColour (getColour());
    g.fillPath (cablePath);
}

bool GraphEditorPanel::ConnectorComponent::hitTest (int x, int y)
{
    const juce::Point<float> point ((float) x, (float) y);

    if (! hitOutline.contains (point))
        return false;

    juce::Point<float> source, destination;
    endPoints (source, destination);
    const auto inPanel = point + getPosition().toFloat();
    // Close to either end the cable lets the click through to the pin beneath, although it lies on
    // top, so a further cable can be drawn from a connected pin.
    return inPanel.getDistanceFrom (source) > endClearance && inPanel.getDistanceFrom (destination) > endClearance;
}

void GraphEditorPanel::ConnectorComponent::mouseDown (const juce::MouseEvent&)
{
    isDraggingEnd = false;
}

void GraphEditorPanel::ConnectorComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (isDraggingEnd)
    {
        panel.followConnectorDrag (event);
        return;
    }

    // Until the mouse counts as dragged nothing is changed, so a plain click on a cable leaves its
    // connection in place.
    if (! event.mouseWasDraggedSinceMouseDown())
        return;

    isDraggingEnd = true;
    // Takes the connection out of the graph at the start of the drag. This component's own copy
    // still names both ends, which the lines below need.
    graph.graph.removeConnection (connection);

    juce::Point<float> source, destination;
    endPoints (source, destination);
    const auto position = event.getEventRelativeTo (&panel).position;
    const NodeAndChannel free { NodeID(), 0 };

    // The end nearer to the pointer comes loose: with ends at (100, 50) and (100, 250) and the
    // pointer at (100, 90), the distances are 40 and 160, so the source is freed and the
    // destination stays.
    if (position.getDistanceFrom (source) < position.getDistanceFrom (destination))
        panel.beginConnectorDrag (free, connection.destination, event);
    else
        panel.beginConnectorDrag (connection.source, free, event);
}

void GraphEditorPanel::ConnectorComponent::mouseUp (const juce::MouseEvent& event)
{
    // After a click without a drag there is nothing to finish.
    if (isDraggingEnd)
        panel.finishConnectorDrag (event);
}
