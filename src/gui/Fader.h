#pragma once

#include "foundation/NestedTimer.h"
#include "gui/FaderScale.h"
#include "skins/SkinColourReference.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace VxLib
{
/** The kit's linear fader: a thumb travelling along a straight track, a scale strip of
    ticks and labels beside it, a value bubble shared by all faders of the process, a
    context menu of the labelled values, listeners and change messages.

    The fader stores only its position (0..1, 0 at the bottom or left); its value is the
    scale's positionToValue of the position. The scale is owned and must have its ticks
    built (FaderScale::rebuildTicks) before it is handed over.

    Gestures: listeners hear faderGestureStarted and faderGestureEnded in balanced pairs. A
    drag is a gesture from press to release; a change from a wheel step, a double-click or
    the value menu starts a gesture that the fader ends 2000 ms later.

    Threads: message thread only. The shared bubble's user count is guarded by a spin lock;
    everything else belongs to the message thread.
*/
class Fader : public juce::Component,
              public juce::ChangeBroadcaster,
              public juce::Timer
{
public:
    struct Options
    {
        Options (bool vertical, bool scaleLeftOrTop, int scaleWidth, juce::Colour fallbackColour, int thumbStyle);

        bool bubbleInEditor = true;
        bool vertical;
        bool scaleLeftOrTop;
        int thumbLength = 39;
        int thumbThickness = -1;
        int scaleWidth;
        int margin = 3;
        SkinColourReference lineColour;
        float labelFontHeight = 13.1f;
        bool drawWedge = false;
        SkinColourReference wedgeColour;
        int thumbStyle;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void faderValueChanged (Fader* fader) = 0;
        virtual void faderGestureStarted (Fader* fader) = 0;
        virtual void faderGestureEnded (Fader* fader) = 0;
    };

    /** Where the parts of a fader of a given size lie. Along is the track's direction (y
        for a vertical fader), across the other one. */
    struct Geometry
    {
        Geometry (const Options& options, int width, int height);

        /** The pixel offset along the travel of a position (0 = the start of the span). */
        int offsetOf (double position) const noexcept;
        juce::Rectangle<int> thumbRectangle (double position) const noexcept;
        /** The thumb area over the whole span. */
        juce::Rectangle<int> thumbArea() const noexcept;
        juce::Rectangle<int> scaleStrip() const noexcept;
        int tickCentre (double position) const noexcept;

        /** A rectangle given along and across, turned into component coordinates. */
        juce::Rectangle<int> toComponent (int alongStart, int alongExtent, int acrossStart, int acrossExtent) const noexcept;

        bool vertical;
        int margin, thumbLength, thumbThickness;
        int along, acrossSize;
        int spanStart, spanEnd, travel;
        int thumbAreaStart, thumbAreaExtent;
        int scaleStart, scaleExtent;
    };

    /** The outcome of one drag event (see applyDrag). */
    struct DragStep
    {
        double position;
        bool fineMode;
        bool moveAnchor;
        bool snap;
    };

    /** The drag arithmetic: delta is the pixel distance from the anchor towards position 1.
        Beyond either end the position is clamped and neither the anchor nor the mode moves.
        Fine mode starts with the first event that holds shift or command and lasts for the
        rest of the drag; in it each event moves by its own delta, an eighth as far while
        shift or command is held. Outside fine mode the position is measured from the press. */
    static DragStep applyDrag (int delta, int travel, double position, double dragStartPosition,
                               bool fineMode, bool fineKeyHeld) noexcept;

    /** The wheel arithmetic: one step of 0.05 (0.0125 with shift or command) per unit of
        wheel delta, clamped to 0..1. The horizontal delta serves when the vertical one is 0. */
    static double applyWheel (double position, float deltaX, float deltaY, bool reversed, bool fineKeyHeld) noexcept;

    Fader (const Options& options, FaderScale* scaleToOwn);
    ~Fader() override;

    /** Ignored while dragging and within 500 ms after a wheel step moved the fader (an
        outside update must not fight the user's wheel). Positions are kept within 0..1. */
    void setValue (const FaderScale::Value& value, bool sendNotification);
    FaderScale::Value getValue() const;
    double getPosition() const noexcept { return position; }
    FaderScale& getScale() const noexcept { return *scale; }
    const Options& getOptions() const noexcept { return options; }
    Geometry getGeometry() const { return Geometry (options, getWidth(), getHeight()); }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    bool isGestureActive() const noexcept { return gestureActive; }
    bool isDragging() const noexcept { return dragging; }

    /** The value menu: one item per scale label, ids from 1. */
    juce::PopupMenu createValueMenu() const;
    /** Applies a choice from the value menu; 0 (dismissed) and unknown ids do nothing. */
    void handleValueMenuResult (int itemId);

    /** The text the bubble shows for the current value. */
    juce::String getBubbleText() const;
    /** The bubble all faders share, or null while none exists. */
    static juce::BubbleMessageComponent* getSharedBubble();

    void timerCallback() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    virtual void paintThumb (juce::Graphics& g, juce::Rectangle<int> thumb);
    virtual void paintTrack (juce::Graphics& g);
    virtual void paintScale (juce::Graphics& g);
    virtual void rebuildScalePath (bool withLabels, const juce::Array<double>& majorPositions,
                                   const juce::StringArray& labels, const juce::Array<double>& minorPositions,
                                   float fontHeight);
    virtual void paintBorder (juce::Graphics& g);
    virtual void paintBackground (juce::Graphics& g);

    const juce::Path& getScalePath() const noexcept { return scalePath; }

private:
    struct SharedBubble;

    void setPositionFromUser (double newPosition);
    void snapToTicks();
    void notifyValueChanged();
    void beginGesture();
    void endGesture();
    void openValueMenu();
    void applyValue (const FaderScale::Value& value, bool sendNotification);
    void startBubbleTimer();
    void showBubble();

    template <typename Call>
    void callListeners (Call call);

    Options options;
    double position = 0.0;
    double dragStartPosition = 0.0;
    juce::Point<int> dragAnchor;
    bool fineMode = false;
    bool dragging = false;
    juce::int64 lastWheelTime = 0;
    bool gestureActive = false;
    juce::Path scalePath;
    NestedTimerAutoStop bubbleTimer;
    std::unique_ptr<FaderScale> scale;
    juce::Component::SafePointer<juce::Component> bubbleParent;
    bool bubbleParentIsLibraryEditor = false;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (Fader)
};
} // namespace VxLib
