/*
 * Draws pins and the cables between them, and lets the mouse make, move and remove connections.
 * The connection list holds the truth: changing it triggers an asynchronous update, in which
 * handleAsyncUpdate makes missing cables, moves displaced ones and deletes those without a
 * connection. A drag works on one cable, held in draggedCable, with node number 0 marking its
 * loose end. The calls run in order from beginConnectorDrag over dragConnector to
 * endDraggingConnector, whether the press came to the bay or to an existing cable. Cables get
 * their end points from the pins, and the bay builds and paints their curves for them.
 */
#include "hosting/views/PatchBay.h"

#include "hosting/views/CablePaths.h"

#include <cmath>

namespace VxLib
{
PatchBayPin::PatchBayPin (int dir, int placement, int ch, int nodeNumber, const juce::String& pinName, double x, double y)
    : direction (dir), labelPlacement (placement), channel (ch), node (nodeNumber), name (pinName), relX (x), relY (y)
{
}

juce::Point<double> PatchBayPin::getExactCentre (const PatchBay& bay) const
{
    const double s = bay.getPinSize();
    const double w = bay.getWidth();
    const double h = bay.getHeight();

    // Inset pins keep one pin size between their centre and the edge. With width 200 and pin size
    // 14, relX 0 gives 14 and relX 1 gives 186, so the boxes span 7 to 21 and 179 to 193.
    if (bay.pinsAreInset())
        return { s + relX * (w - 2.0 * s), s + relY * (h - 2.0 * s) };

    // Without the inset, a pin at 0 or 1 has its centre on the edge and half of its box outside
    // the bay.
    return { relX * w, relY * h };
}

juce::Rectangle<int> PatchBayPin::getBounds (const PatchBay& bay) const
{
    const int s = bay.getPinSize();
    const auto centre = getExactCentre (bay);
    return { (int) centre.x - s / 2, (int) centre.y - s / 2, s, s };
}

// Truncates just as getBounds does, so a cable ends on the same whole pixel the pin box is built
// around.
juce::Point<int> PatchBayPin::getCentre (const PatchBay& bay) const
{
    const auto centre = getExactCentre (bay);
    return { (int) centre.x, (int) centre.y };
}

//==============================================================================
PatchBay::PatchBay()
{
    // Cables are shown or hidden in handleAsyncUpdate, so a change of the value only has to
    // trigger one.
    visibilityListener.addCallback (connectionsVisible, [this] { triggerAsyncUpdate(); });
}

PatchBay::~PatchBay()
{
    // The callback captures this and could trigger another update, so it goes before the pending
    // update is cancelled. The dragged pointer is cleared before the cables it points into are
    // deleted.
    visibilityListener.removeAllCallbacks();
    cancelPendingUpdate();
    draggedCable = nullptr;
    cables.clear();
    connections.clear();
    pins.clear();
}

void PatchBay::addPin (std::unique_ptr<PatchBayPin> pin)
{
    // Node 0 stands for a loose cable end, so a pin with that number is refused; findPin then
    // finds nothing for a loose end.
    if (pin == nullptr || pin->node == 0)
        return;

    pin->owner = this;
    pins.push_back (std::move (pin));
    repaint();
}

PatchBayPin* PatchBay::getPin (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) pins.size()) ? pins[(size_t) index].get() : nullptr;
}

PatchBayPin* PatchBay::pinAt (juce::Point<float> position) const
{
    // Where pins overlap, the one added first wins. The left and top edges belong to a pin, the
    // right and bottom ones do not.
    for (auto& pin : pins)
    {
        const auto r = pin->getBounds (*this);

        if (position.x >= (float) r.getX() && position.y >= (float) r.getY()
            && position.x < (float) r.getRight() && position.y < (float) r.getBottom())
            return pin.get();
    }

    return nullptr;
}

PatchBayPin* PatchBay::findPin (int direction, int node, int channel) const
{
    for (auto& pin : pins)
        if (pin->direction == direction && pin->node == node && pin->channel == channel)
            return pin.get();

    return nullptr;
}

PatchbayConnectorComponent* PatchBay::getCable (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) cables.size()) ? cables[(size_t) index].get() : nullptr;
}

//==============================================================================
void PatchBay::addConnection (const Connection& connection, bool notify)
{
    // Equal connections may be stored more than once. They share one cable, and removeConnection
    // takes all of them out together.
    connections.push_back (connection);
    triggerAsyncUpdate();

    if (notify)
        sendChangeMessage();
}

bool PatchBay::removeConnection (const Connection& connection)
{
    const auto oldSize = connections.size();
    // Sends no change message, unlike addConnection with notify; a caller that wants listeners
    // told sends it itself, as the cable's mouseDrag does.
    connections.erase (std::remove (connections.begin(), connections.end(), connection), connections.end());
    triggerAsyncUpdate();
    return connections.size() != oldSize;
}

bool PatchBay::hasConnection (const Connection& connection) const
{
    return std::find (connections.begin(), connections.end(), connection) != connections.end();
}

void PatchBay::setWireColourReference (const SkinColourReference& colour)
{
    // Kept for cables made later; the loop recolours those that exist.
    wireColour = colour;

    for (auto& cable : cables)
    {
        cable->wireColour = colour;
        cable->repaint();
    }
}

//==============================================================================
PatchbayConnectorComponent& PatchBay::addCable()
{
    cables.push_back (std::make_unique<PatchbayConnectorComponent> (wireColour, this));
    auto& cable = *cables.back();
    addAndMakeVisible (cable);
    return cable;
}

void PatchBay::deleteCable (PatchbayConnectorComponent* cable)
{
    // Cleared first so that draggedCable does not point to a deleted cable. A pointer that is not
    // in the list, null included, deletes nothing.
    if (cable == draggedCable)
        draggedCable = nullptr;

    const auto it = std::find_if (cables.begin(), cables.end(), [cable] (const auto& c) { return c.get() == cable; });

    if (it != cables.end())
        cables.erase (it);
}

void PatchBay::beginConnectorDrag (int srcNode, int srcChannel, int dstNode, int dstChannel, const juce::MouseEvent& event)
{
    // A drag that began on a cable goes on with that same component, because it is the one
    // receiving the mouse events. A drag from a pin has the bay as its origin and gets a new
    // cable.
    auto* grabbed = dynamic_cast<PatchbayConnectorComponent*> (event.originalComponent);

    if (grabbed != nullptr && grabbed->getParentComponent() != this)
        grabbed = nullptr;

    // A cable left over from an unfinished drag is dropped, so at most one cable is being dragged.
    if (draggedCable != nullptr && draggedCable != grabbed)
        deleteCable (draggedCable);

    draggedCable = grabbed != nullptr ? grabbed : &addCable();
    draggedCable->setSource (srcNode, srcChannel);
    draggedCable->setDestination (dstNode, dstChannel);
    draggedCable->setVisible (true);
    draggedCable->toFront (false);

    // Puts the loose end under the pointer at once instead of waiting for the next mouse move.
    dragConnector (event);
}

void PatchBay::dragConnector (const juce::MouseEvent& event)
{
    if (draggedCable == nullptr)
        return;

    auto& cable = *draggedCable;
    cable.setTooltip ({});
    auto position = event.getEventRelativeTo (this).position;

    if (auto* pin = pinAt (position))
    {
        // A copy, so that trying the pin leaves the cable's own end loose. Only a pin of the
        // missing direction can complete it: a cable from node 1 with a loose destination ignores
        // source pins.
        auto candidate = cable.getConnection();
        bool completes = false;

        if (candidate.srcNode == 0 && pin->direction == PatchBayPin::sourcePin)
        {
            candidate.srcNode = pin->node;
            candidate.srcChannel = pin->channel;
            completes = true;
        }
        else if (candidate.dstNode == 0 && pin->direction == PatchBayPin::destinationPin)
        {
            candidate.dstNode = pin->node;
            candidate.dstChannel = pin->channel;
            completes = true;
        }

        // Snapping only where a drop would connect: a pin that cannot take the loose end
        // leaves the end at the pointer.
        if (completes && canConnect (candidate.srcNode, candidate.srcChannel, candidate.dstNode, candidate.dstChannel))
            position = pin->getCentre (*this).toFloat();
    }

    // The loose end has no pin, so updateBounds keeps the point stored here; the fixed end is read
    // from its pin again.
    cable.setLoosePoint (position);
    cable.updateBounds();
}

void PatchBay::endDraggingConnector (const juce::MouseEvent& event)
{
    if (draggedCable == nullptr)
        return;

    // The event may come from the dragged cable itself: take all it gives before deleting it.
    draggedCable->setTooltip ({});
    const auto position = event.getEventRelativeTo (this).position;
    auto connection = draggedCable->getConnection();
    deleteCable (draggedCable);

    auto* pin = pinAt (position);

    // Released over no pin, a new cable just disappears. One pulled off an existing connection
    // leaves that connection removed, since the cable's mouseDrag took it out when the drag began.
    if (pin == nullptr)
        return;

    if (connection.srcNode != 0)
    {
        // Two sources cannot be joined. With the source fixed at node 1, channel 0, a drop on the
        // destination pin of node 2, channel 3 gives 1/0 to 2/3.
        if (pin->direction == PatchBayPin::sourcePin)
            return;

        connection.dstNode = pin->node;
        connection.dstChannel = pin->channel;
    }
    else
    {
        if (pin->direction == PatchBayPin::destinationPin)
            return;

        connection.srcNode = pin->node;
        connection.srcChannel = pin->channel;
    }

    // The dragged cable is already gone; handleAsyncUpdate makes a fresh one for the new
    // connection.
    if (canConnect (connection.srcNode, connection.srcChannel, connection.dstNode, connection.dstChannel))
        addConnection (connection, true);
}

//==============================================================================
void PatchBay::handleAsyncUpdate()
{
    for (const auto& connection : connections)
    {
        PatchbayConnectorComponent* cable = nullptr;

        // Searches from the newest cable back. The index is unsigned, so it is tested before it is
        // decremented and the loop ends after index 0.
        for (auto i = cables.size(); i-- > 0;)
        {
            if (cables[i]->matches (connection))
            {
                cable = cables[i].get();
                break;
            }
        }

        if (cable == nullptr)
        {
            cable = &addCable();
            cable->toFront (false);
            cable->setSource (connection.srcNode, connection.srcChannel);
            cable->setDestination (connection.dstNode, connection.dstChannel);
        }

        // Pins move when the bay is resized, so the current pin centres are compared with the
        // points the cable was last laid out for; an unmoved cable is left alone.
        float x1, y1, x2, y2;
        cable->getEndPoints (x1, y1, x2, y2);

        if (juce::Point<float> (x1, y1) != cable->getSourcePoint() || juce::Point<float> (x2, y2) != cable->getDestinationPoint())
            cable->updateBounds();
    }

    const bool visible = (bool) connectionsVisible.getValue();
    // Deleted after the loop, because the loop still calls setVisible on each cable it has listed.
    std::vector<PatchbayConnectorComponent*> orphans;

    for (auto i = cables.size(); i-- > 0;)
    {
        auto* cable = cables[i].get();
        const bool connected = std::any_of (connections.begin(), connections.end(),
                                            [cable] (const Connection& c) { return cable->matches (c); });

        // The dragged cable has a loose end and matches no connection, but must survive until the
        // mouse is released.
        if (cable != draggedCable && ! connected)
            orphans.push_back (cable);

        cable->setVisible (visible);
    }

    for (auto* cable : orphans)
        deleteCable (cable);
}

// Accepts every pair of ends. Snapping in dragConnector and the drop in endDraggingConnector both
// ask here, so a cable snaps only where it would connect.
bool PatchBay::canConnect (int, int, int, int)
{
    return true;
}

// Side length of the square pin in pixels. It also sets the inset of the pins, the width of the
// labels and the zone around a cable's ends that leaves the mouse to the pin.
int PatchBay::getPinSize() const
{
    return 14;
}

bool PatchBay::pinsAreInset() const
{
    return true;
}

// The black colour and the font set last stay in force for the name that paint draws next. The
// label gap is left as paint set it, at 0.
void PatchBay::drawPin (juce::Graphics& g, juce::Rectangle<int> bounds, const PatchBayPin&, int&)
{
    g.setColour (juce::Colours::white);
    g.fillRect (bounds);
    g.setColour (juce::Colours::black);
    g.drawRect (bounds, 1);
    g.setFont ((float) bounds.getHeight());
}

void PatchBay::createConnectorPaths (juce::Path& linePath, juce::Path& hitPath, float x1, float y1, float x2, float y2)
{
    // The control points lie about a third and two thirds along, at the heights of the two ends,
    // so the cable leaves and arrives horizontally. From (0, 0) to (100, 60) they are (33, 0) and
    // (66, 60).
    const float dx = x2 - x1;

    juce::Path curve;
    curve.startNewSubPath (x1, y1);
    curve.cubicTo (x1 + 0.33f * dx, y1, x1 + 0.66f * dx, y2, x2, y2);

    buildCableOutlines (curve, { x1, y1 }, { x2, y2 }, linePath, hitPath);
}

void PatchBay::drawConnector (juce::Graphics& g, juce::Path& linePath, PatchbayConnectorComponent& cable)
{
    const auto colour = cable.wireColour.getColour();
    // The outline is stroked first and the fill covers its inner half, which leaves a contrasting
    // rim one pixel wide.
    g.setColour (colour.contrasting (0.7f));
    g.strokePath (linePath, juce::PathStrokeType (2.0f));
    g.setColour (colour);
    g.fillPath (linePath);
}

int PatchBay::getConnectorMargin() const
{
    // The total for both sides: updateBounds puts half of it, 4 pixels, around the end points on
    // each side.
    return 8;
}

void PatchBay::mouseDownOutsidePins (const juce::MouseEvent&)
{
}

void PatchBay::mouseDown (const juce::MouseEvent& event)
{
    // The pressed pin becomes the fixed end and the opposite end starts loose, with node 0.
    auto* pin = pinAt (event.getEventRelativeTo (this).position);

    if (pin == nullptr)
        mouseDownOutsidePins (event);
    else if (pin->direction == PatchBayPin::destinationPin)
        beginConnectorDrag (0, pin->channel, pin->node, pin->channel, event);
    else
        beginConnectorDrag (pin->node, pin->channel, 0, pin->channel, event);
}

void PatchBay::mouseDrag (const juce::MouseEvent& event)
{
    dragConnector (event);
}

void PatchBay::mouseUp (const juce::MouseEvent& event)
{
    endDraggingConnector (event);
}

void PatchBay::paint (juce::Graphics& g)
{
    const int s = getPinSize();

    for (auto& pin : pins)
    {
        const auto r = pin->getBounds (*this);
        g.setFont ((float) r.getHeight());
        // Starts at 0 for each pin; drawPin may set it to push an outside label further away.
        int labelGap = 0;
        drawPin (g, r, *pin, labelGap);

        switch (pin->labelPlacement)
        {
            case PatchBayPin::labelLeft:
                // The text box ends 2 pixels left of the pin. With pin size 14, a pin at x 100 and
                // no gap, it runs from 44 to 98.
                g.drawFittedText (pin->name, { r.getX() - 4 * s - labelGap, r.getY(), 4 * s - 2, r.getHeight() },
                                  juce::Justification::centredRight, 1, 0.7f);
                break;
            case PatchBayPin::labelRight:
                g.drawFittedText (pin->name, { r.getRight() + labelGap + 2, r.getY(), 4 * s - 2, r.getHeight() },
                                  juce::Justification::centredLeft, 1, 0.7f);
                break;
            default:
                g.drawFittedText (pin->name, { r.getX() + 1, r.getY(), r.getWidth() - 2, r.getHeight() },
                                  juce::Justification::centred, 1, 0.7f);
                break;
        }
    }
}

void PatchBay::resized()
{
    // Pin positions are relative, so a new size moves their centres and the cables have to follow.
    triggerAsyncUpdate();
}

//==============================================================================
InOutPatchBay::InOutPatchBay (int inputs, int outputs)
    : numInputs (inputs), numOutputs (outputs)
{
    // Inputs are the sources, in a column on the left, spread evenly from top to bottom: four pins
    // get 0, 1/3, 2/3 and 1. The divisor is at least 1, so a single pin sits at the top without a
    // division by zero.
    for (int i = 0; i < numInputs; ++i)
        addPin (std::make_unique<PatchBayPin> (PatchBayPin::sourcePin, PatchBayPin::labelInside, i, inputNode,
                                               juce::String (i + 1), 0.0, i / (double) (juce::jmax (numInputs, 2) - 1)));

    // Outputs are the destinations, spread the same way on the right.
    for (int j = 0; j < numOutputs; ++j)
        addPin (std::make_unique<PatchBayPin> (PatchBayPin::destinationPin, PatchBayPin::labelInside, j, outputNode,
                                               juce::String (j + 1), 1.0, j / (double) (juce::jmax (numOutputs, 2) - 1)));
}

//==============================================================================
PatchbayConnectorComponent::PatchbayConnectorComponent (const SkinColourReference& colour, PatchBay* owner)
    : wireColour (colour), bay (owner)
{
    setAlwaysOnTop (true);
}

void PatchbayConnectorComponent::setSource (int node, int channel)
{
    // Setting the same end again costs nothing; a real change lays the cable out anew.
    if (srcNode != node || srcChannel != channel)
    {
        srcNode = node;
        srcChannel = channel;
        endsChanged();
    }
}

void PatchbayConnectorComponent::setDestination (int node, int channel)
{
    if (dstNode != node || dstChannel != channel)
    {
        dstNode = node;
        dstChannel = channel;
        endsChanged();
    }
}

void PatchbayConnectorComponent::endsChanged()
{
    updateBounds();
}

bool PatchbayConnectorComponent::matches (const PatchBay::Connection& connection) const noexcept
{
    return getConnection() == connection;
}

void PatchbayConnectorComponent::getEndPoints (float& x1, float& y1, float& x2, float& y2) const
{
    // Starts from the stored points and replaces them only where a pin is found, so a loose end
    // keeps its last position. updateBounds and resized pass the members themselves, which this
    // assignment leaves unchanged.
    x1 = sourceX;
    y1 = sourceY;
    x2 = destinationX;
    y2 = destinationY;

    if (bay == nullptr)
        return;

    if (auto* pin = bay->findPin (PatchBayPin::sourcePin, srcNode, srcChannel))
    {
        const auto centre = pin->getCentre (*bay);
        x1 = (float) centre.x;
        y1 = (float) centre.y;
    }

    if (auto* pin = bay->findPin (PatchBayPin::destinationPin, dstNode, dstChannel))
    {
        const auto centre = pin->getCentre (*bay);
        x2 = (float) centre.x;
        y2 = (float) centre.y;
    }
}

void PatchbayConnectorComponent::setLoosePoint (juce::Point<float> position)
{
    // A source with a node is fixed, so the position belongs to the destination; otherwise it
    // belongs to the source.
    if (srcNode != 0)
    {
        destinationX = position.x;
        destinationY = position.y;
    }
    else
    {
        sourceX = position.x;
        sourceY = position.y;
    }
}

void PatchbayConnectorComponent::updateBounds()
{
    const int margin = bay != nullptr ? bay->getConnectorMargin() : 2;
    getEndPoints (sourceX, sourceY, destinationX, destinationY);

    // For ends at (20, 30) and (120, 90) and a margin of 8, the area starts at (16, 26) and
    // measures 108 by 68.
    const juce::Rectangle<int> area ((int) juce::jmin (sourceX, destinationX) - margin / 2,
                                     (int) juce::jmin (sourceY, destinationY) - margin / 2,
                                     margin + (int) std::abs (destinationX - sourceX),
                                     margin + (int) std::abs (destinationY - sourceY));

    // setBounds with unchanged bounds would not rebuild the curve, yet the ends can change inside
    // the same rectangle, as when a cable flips to the other diagonal.
    if (area == getBounds())
        resized();
    else
        setBounds (area);

    repaint();
}

void PatchbayConnectorComponent::resized()
{
    getEndPoints (sourceX, sourceY, destinationX, destinationY);
    linePath.clear();
    hitPath.clear();

    if (bay != nullptr)
    {
        // End points are in bay coordinates, while the paths are drawn relative to the cable's own
        // corner: a source at (20, 30) in a cable at (16, 26) becomes (4, 4).
        const auto x = (float) getX();
        const auto y = (float) getY();
        bay->createConnectorPaths (linePath, hitPath, sourceX - x, sourceY - y, destinationX - x, destinationY - y);
    }
}

void PatchbayConnectorComponent::paint (juce::Graphics& g)
{
    if (bay != nullptr)
        bay->drawConnector (g, linePath, *this);
}

bool PatchbayConnectorComponent::hitTest (int x, int y)
{
    const juce::Point<float> point ((float) x, (float) y);

    if (! hitPath.contains (point))
        return false;

    // Within half a pin size of either end the cable ignores the mouse, so a press there reaches
    // the pin beneath and starts a new cable instead of grabbing this one.
    const float r = bay != nullptr ? (float) bay->getPinSize() / 2.0f : 2.5f;
    const auto inBay = point + getPosition().toFloat();
    return inBay.getDistanceFrom (getSourcePoint()) > r && inBay.getDistanceFrom (getDestinationPoint()) > r;
}

void PatchbayConnectorComponent::mouseDown (const juce::MouseEvent&)
{
    // A press alone changes nothing; the connection is taken off only once a real drag starts.
    dragging = false;
}

void PatchbayConnectorComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (bay == nullptr)
        return;

    if (dragging)
    {
        bay->dragConnector (event);
        return;
    }

    // Small movements during a click do not count as a drag and leave the connection in place.
    if (! event.mouseWasDraggedSinceMouseDown())
        return;

    dragging = true;
    // Copied before beginConnectorDrag loosens one end. The update that removeConnection triggers
    // runs later, when this cable is already the dragged one and so is not deleted as an orphan.
    const auto connection = getConnection();
    bay->removeConnection (connection);
    bay->sendChangeMessage();

    const auto position = event.getEventRelativeTo (bay).position;
    const auto toSource = position.getDistanceFrom (getSourcePoint());
    const auto toDestination = position.getDistanceFrom (getDestinationPoint());

    // The end nearer to the pointer comes loose: at 30 pixels from the source and 70 from the
    // destination it is the source. On a tie it is the destination.
    if (toDestination > toSource)
        bay->beginConnectorDrag (0, connection.srcChannel, connection.dstNode, connection.dstChannel, event);
    else
        bay->beginConnectorDrag (connection.srcNode, connection.srcChannel, 0, connection.dstChannel, event);
}

void PatchbayConnectorComponent::mouseUp (const juce::MouseEvent& event)
{
    // This call can delete the cable itself, so nothing may touch its members afterwards.
    if (dragging && bay != nullptr)
        bay->endDraggingConnector (event);
}
} // namespace VxLib
