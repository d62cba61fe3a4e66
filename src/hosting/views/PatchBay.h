#pragma once

#include "gui/ScopedListeners.h"
#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace VxLib
{
class PatchBay;

/** One connection point of a patch bay, drawn as a square with a label. A cable starts at a
    source pin and ends at a destination pin. The bay owns its pins. */
class PatchBayPin
{
public:
    enum Direction { sourcePin = 0, destinationPin = 1 };
    enum LabelPlacement { labelInside = 0, labelLeft = 1, labelRight = 2 };

    PatchBayPin (int direction, int labelPlacement, int channel, int node, const juce::String& name, double relX, double relY);
    virtual ~PatchBayPin() = default;

    /** The pin's square in the bay's coordinates, for the bay's current size and pin size. */
    juce::Rectangle<int> getBounds (const PatchBay& bay) const;
    /** The centre of that square, truncated to whole pixels. */
    juce::Point<int> getCentre (const PatchBay& bay) const;

    int direction;
    int labelPlacement;
    int channel;
    /** 0 stands for a loose cable end: a pin of node 0 is never kept. */
    int node;
    juce::String name;
    /** The centre's place in the bay, 0..1 in each direction. */
    double relX, relY;
    PatchBay* owner = nullptr;

private:
    juce::Point<double> getExactCentre (const PatchBay& bay) const;
};

class PatchbayConnectorComponent;

/** A small graphical editor of connections: pins, and cables (curves with an arrow) that the
    user draws from a source pin to a destination pin, picks up at either end and drops on
    another pin or on nothing, which removes the connection.

    The bay sends a change message whenever the user made or removed a connection; listeners
    read getConnections() then. Subclasses decide which connections are allowed and how pins
    and cables look.

    Threads: message thread only; cables follow the connection list in an asynchronous update.
*/
class PatchBay : public juce::Component,
                 public juce::AsyncUpdater,
                 public juce::ChangeBroadcaster
{
public:
    struct Connection
    {
        int srcNode = 0, srcChannel = 0, dstNode = 0, dstChannel = 0;

        bool operator== (const Connection& other) const noexcept
        {
            return srcNode == other.srcNode && srcChannel == other.srcChannel
                && dstNode == other.dstNode && dstChannel == other.dstChannel;
        }
        bool operator!= (const Connection& other) const noexcept { return ! operator== (other); }
    };

    PatchBay();
    ~PatchBay() override;

    /** Keeps the pin (deleted at once when its node is 0) and repaints. */
    void addPin (std::unique_ptr<PatchBayPin> pin);
    int getNumPins() const noexcept { return (int) pins.size(); }
    PatchBayPin* getPin (int index) const noexcept;
    /** The first pin, in pin order, whose square holds the point (bay coordinates). */
    PatchBayPin* pinAt (juce::Point<float> position) const;
    /** The first pin of that direction, node and channel. */
    PatchBayPin* findPin (int direction, int node, int channel) const;

    /** Appends the connection (an equal one may already be there) and updates the cables;
        with notify set, sends a change message. */
    void addConnection (const Connection& connection, bool notify);
    /** Removes every connection equal to this one and updates the cables; no message. */
    bool removeConnection (const Connection& connection);
    bool hasConnection (const Connection& connection) const;
    const std::vector<Connection>& getConnections() const noexcept { return connections; }

    /** Takes the reference's colour id and colour for the bay and every cable. */
    void setWireColourReference (const SkinColourReference& colour);
    const SkinColourReference& getWireColourReference() const noexcept { return wireColour; }

    /** The cable-drag protocol of the bay and its cables; node 0 marks the loose end. */
    void beginConnectorDrag (int srcNode, int srcChannel, int dstNode, int dstChannel, const juce::MouseEvent& event);
    void dragConnector (const juce::MouseEvent& event);
    void endDraggingConnector (const juce::MouseEvent& event);

    PatchbayConnectorComponent* getDraggedCable() const noexcept { return draggedCable; }
    int getNumCables() const noexcept { return (int) cables.size(); }
    PatchbayConnectorComponent* getCable (int index) const noexcept;

    //==============================================================================
    void handleAsyncUpdate() override;
    virtual bool canConnect (int srcNode, int srcChannel, int dstNode, int dstChannel);
    virtual int getPinSize() const;
    /** True: pin centres lie at least one pin size inside the bay's edges. */
    virtual bool pinsAreInset() const;
    /** Draws the pin's square; may widen the gap between the square and its label. The text
        is drawn afterwards in the colour this leaves set. */
    virtual void drawPin (juce::Graphics& g, juce::Rectangle<int> bounds, const PatchBayPin& pin, int& labelGap);
    virtual void createConnectorPaths (juce::Path& linePath, juce::Path& hitPath, float x1, float y1, float x2, float y2);
    virtual void drawConnector (juce::Graphics& g, juce::Path& linePath, PatchbayConnectorComponent& cable);
    virtual int getConnectorMargin() const;
    virtual void mouseDownOutsidePins (const juce::MouseEvent& event);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Whether cables are shown; a change takes effect at the next cable update. */
    juce::Value connectionsVisible { juce::var (true) };

protected:
    static inline const juce::Identifier wireColourId { "PatchBay::connectionWireColour" };

private:
    friend class PatchbayConnectorComponent;

    PatchbayConnectorComponent& addCable();
    void deleteCable (PatchbayConnectorComponent* cable);

    PatchbayConnectorComponent* draggedCable = nullptr;
    std::vector<std::unique_ptr<PatchBayPin>> pins;
    std::vector<Connection> connections;
    SkinColourReference wireColour { wireColourId, juce::Colour (0xff008000) };
    ScopedValueListener visibilityListener;
    std::vector<std::unique_ptr<PatchbayConnectorComponent>> cables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBay)
};

//==============================================================================
/** A patch bay with one column of source pins on its left edge (node 1, "1", "2", ...) and
    one column of destination pins on its right edge (node 2), whose connections stand for a
    routing matrix: a connection {1, i, 2, j} routes input i to output j. */
class InOutPatchBay : public PatchBay
{
public:
    static constexpr int inputNode = 1, outputNode = 2;

    InOutPatchBay (int numInputs, int numOutputs);

    /** Makes the connections follow a routing matrix (any type with getGain (row, column),
        answering its default for missing cells): a connection for every non-zero cell, none
        for a zero cell. Sends no change message. */
    template <typename Matrix>
    void setConnectionsFromMatrix (const Matrix& matrix)
    {
        for (int i = 0; i < numInputs; ++i)
        {
            for (int j = 0; j < numOutputs; ++j)
            {
                const Connection connection { inputNode, i, outputNode, j };

                if (matrix.getGain (i, j) != 0)
                {
                    if (! hasConnection (connection))
                        addConnection (connection, false);
                }
                else
                {
                    removeConnection (connection);
                }
            }
        }
    }

    const int numInputs;
    const int numOutputs;
};

//==============================================================================
/** One cable of a patch bay. An end at node 0 is loose and sits at its stored point; an end
    at a pin sits on the pin's centre. Pressing and moving the cable removes its connection and
    picks up the nearer end. Always on top of its siblings. */
class PatchbayConnectorComponent : public juce::Component,
                                   public juce::SettableTooltipClient
{
public:
    PatchbayConnectorComponent (const SkinColourReference& wireColour, PatchBay* bay);

    void setSource (int node, int channel);
    void setDestination (int node, int channel);
    bool matches (const PatchBay::Connection& connection) const noexcept;
    PatchBay::Connection getConnection() const noexcept { return { srcNode, srcChannel, dstNode, dstChannel }; }

    /** The stored points, with ends at pins moved to the pins' centres (bay coordinates). */
    void getEndPoints (float& x1, float& y1, float& x2, float& y2) const;
    /** Stores the end points and sets the bounds around them with the bay's margin. */
    void updateBounds();

    const juce::Path& getLinePath() const noexcept { return linePath; }
    const juce::Path& getHitPath() const noexcept { return hitPath; }
    juce::Point<float> getSourcePoint() const noexcept { return { sourceX, sourceY }; }
    juce::Point<float> getDestinationPoint() const noexcept { return { destinationX, destinationY }; }
    void setLoosePoint (juce::Point<float> position);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    int srcNode = 0, dstNode = 0, srcChannel = 0, dstChannel = 0;
    SkinColourReference wireColour;

private:
    void endsChanged();

    float sourceX = 0, sourceY = 0, destinationX = 0, destinationY = 0;
    juce::Path linePath, hitPath;
    bool dragging = false;
    juce::Component::SafePointer<PatchBay> bay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchbayConnectorComponent)
};
} // namespace VxLib
