/*
 * Turns mouse drags, wheel steps, menu choices and setValue calls into one stored position, and
 * paints the thumb, track and scale from it. Geometry is worked out afresh from the options and
 * the current size, so painting and tick snapping share the same pixel arithmetic. Changes that
 * are to be announced go through notifyValueChanged, which opens a gesture if none is running,
 * calls the listeners and then posts a change message. A listener may delete the fader, which is
 * why SafePointers are held across those callbacks. The bubble is shared by the faders:
 * constructor and destructor count its users, and a short timer leads to showBubble, which moves
 * it to the fader that asked.
 */
#include "gui/Fader.h"

#include "gui/LibraryEditorMarker.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>

namespace VxLib
{
namespace
{
// Both colour references in Options are built with this one identifier and the same fallback
// colour.
const juce::Identifier lineColourId { "__StyleFader_lineColour_" };

constexpr int gestureTimeoutMs = 2000;
constexpr int bubbleDelayMs = 20;
constexpr int bubbleShowMs = 2000;
constexpr int wheelGuardMs = 500;
constexpr double wheelStep = 0.05;
constexpr double fineWheelStep = 0.0125;
constexpr double fineDragFactor = 0.125;

bool fineKeyHeld (const juce::ModifierKeys& mods) noexcept
{
    return mods.isShiftDown() || mods.isCommandDown();
}

juce::int64 nowMs() noexcept
{
    return juce::Time::currentTimeMillis();
}
} // namespace

//==============================================================================
// The one value bubble of the process, created on demand and deleted with the last fader.
struct Fader::SharedBubble
{
    std::unique_ptr<juce::BubbleMessageComponent> bubble;
    // Tells whose value the bubble shows, so applyValue refreshes it just for that fader. As a
    // SafePointer it turns null when that fader is deleted.
    juce::Component::SafePointer<Fader> lastUser;

    static juce::SpinLock lock;
    static int users;
    // Changes together with users under the lock and is non-null while the count is above zero.
    // Code that reads it still tests for null.
    static SharedBubble* instance;

    static void acquire()
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (users++ == 0)
            instance = new SharedBubble();
    }

    static void release()
    {
        // The pointer is swapped out under the lock and deleted after the lock is given up, so the
        // destruction of a component does not run while a spin lock is held.
        SharedBubble* toDelete = nullptr;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            if (--users == 0)
                std::swap (toDelete, instance);
        }
        delete toDelete;
    }
};

juce::SpinLock Fader::SharedBubble::lock;
int Fader::SharedBubble::users = 0;
Fader::SharedBubble* Fader::SharedBubble::instance = nullptr;

juce::BubbleMessageComponent* Fader::getSharedBubble()
{
    auto* holder = SharedBubble::instance;
    return holder != nullptr ? holder->bubble.get() : nullptr;
}

//==============================================================================
Fader::Options::Options (bool isVertical, bool scaleIsLeftOrTop, int widthOfScale, juce::Colour fallbackColour, int styleOfThumb)
    : vertical (isVertical),
      scaleLeftOrTop (scaleIsLeftOrTop),
      scaleWidth (widthOfScale),
      lineColour (lineColourId, fallbackColour),
      wedgeColour (lineColourId, fallbackColour),
      thumbStyle (styleOfThumb)
{
}

//==============================================================================
Fader::Geometry::Geometry (const Options& o, int width, int height)
    : vertical (o.vertical),
      margin (o.margin),
      thumbLength (o.thumbLength),
      thumbThickness (o.thumbThickness),
      along (o.vertical ? height : width),
      acrossSize (o.vertical ? width : height)
{
    const int m = margin;
    // The start is held back when the component is shorter than its margins: with along 2 and
    // margin 3 it is 0, not 3, so the span cannot begin after it ends.
    spanStart = juce::jmin (m, juce::jmax (0, along - m));
    spanEnd = juce::jmax (0, along - m);
    // The distance the thumb's leading edge can move. For a vertical fader 200 high with margin 3
    // and thumb length 39 it is 200 - 6 - 39 = 155, so the thumb starts at 3 for position 1 and at
    // 158 for position 0, ending at 197, which is spanEnd.
    travel = along - 2 * m - thumbLength;

    const int d = acrossSize, t = o.scaleWidth;

    if (o.scaleLeftOrTop)
    {
        // The two branches mirror each other. With width 60, scale width 30 and margin 3, this one
        // puts the scale at 3 and the thumb area at 30, both 27 wide; the other swaps the two
        // starts.
        thumbAreaStart = juce::jmin (t, d - m);
        thumbAreaExtent = (d - m) - thumbAreaStart;
        scaleStart = m;
        scaleExtent = juce::jmax (0, t - m);
    }
    else
    {
        thumbAreaStart = m;
        thumbAreaExtent = juce::jmax (0, d - t - m);
        scaleStart = juce::jmin (d - t, d - m);
        scaleExtent = (d - m) - scaleStart;
    }
}

int Fader::Geometry::offsetOf (double p) const noexcept
{
    // Rounds to the nearest pixel with halves going up; the tiny extra term lets a product that
    // lands a hair below a half round up too. Vertical faders count from the top, so position 0.25
    // with travel 200 gives 0.75 * 200 = 150.
    return (int) std::floor ((vertical ? 1.0 - p : p) * travel + 1.5e-8 + 0.5);
}

juce::Rectangle<int> Fader::Geometry::toComponent (int alongStart, int alongExtent, int acrossStart, int acrossExtent) const noexcept
{
    return vertical ? juce::Rectangle<int> (acrossStart, alongStart, acrossExtent, alongExtent)
                    : juce::Rectangle<int> (alongStart, acrossStart, alongExtent, acrossExtent);
}

juce::Rectangle<int> Fader::Geometry::thumbRectangle (double p) const noexcept
{
    int start = thumbAreaStart, extent = thumbAreaExtent;

    if (thumbThickness > 0)
    {
        // A positive thickness is centred in the thumb area: 15 in an area of 27 moves the start
        // by 6. Zero or less lets the thumb fill the whole area.
        start += (extent - thumbThickness) / 2;
        extent = thumbThickness;
    }

    return toComponent (spanStart + offsetOf (p), thumbLength, start, extent);
}

juce::Rectangle<int> Fader::Geometry::thumbArea() const noexcept
{
    return toComponent (spanStart, spanEnd - spanStart, thumbAreaStart, thumbAreaExtent);
}

juce::Rectangle<int> Fader::Geometry::scaleStrip() const noexcept
{
    return toComponent (spanStart, spanEnd - spanStart, scaleStart, scaleExtent);
}

int Fader::Geometry::tickCentre (double p) const noexcept
{
    // Matches the centre line that paintThumb draws. With margin 3, thumb length 39 and offset 0
    // both fall on pixel 3 + 19 = 22, so a tick and a thumb at the same position line up.
    return margin + thumbLength / 2 + offsetOf (p);
}

//==============================================================================
Fader::DragStep Fader::applyDrag (int delta, int travel, double currentPosition, double startPosition,
                                  bool isFine, bool fineKey) noexcept
{
    // Without travel there is nothing to divide by, so the thumb goes to 0.
    if (travel == 0)
        return { 0.0, isFine, false, false };

    // With travel 200, a delta of 20 adds 0.1 to the start position, or 0.1 * 0.125 = 0.0125 to
    // the current one in fine mode with the key held. The event that switches fine mode on still
    // arrives with isFine false, so it is measured from the press at full rate.
    const double newPosition = isFine ? currentPosition + (double) delta / travel * (fineKey ? fineDragFactor : 1.0)
                                      : startPosition + (double) delta / travel;

    // Since the anchor stays put at an end, a fine drag that has hit the end leaves it only after
    // the pointer has come back past the last anchor. A normal drag leaves it as soon as the
    // distance from the press gives a position in range again.
    if (newPosition < 0.0)
        return { 0.0, isFine, false, false };
    if (newPosition > 1.0)
        return { 1.0, isFine, false, false };

    // Fine steps add to the current position, so the anchor has to follow the pointer or the same
    // distance would be counted again in the next event. Ticks are not snapped to here, as that
    // would swallow small movements.
    if (isFine || fineKey)
        return { newPosition, true, true, false };

    return { newPosition, false, false, true };
}

double Fader::applyWheel (double currentPosition, float deltaX, float deltaY, bool reversed, bool fineKey) noexcept
{
    // The reversed flag flips the vertical delta alone; a horizontal delta is used with the sign
    // it came with. A delta of 1 takes position 0.5 to about 0.55, or to 0.5125 with the fine key.
    float d = reversed ? -deltaY : deltaY;
    if (d == 0.0f)
        d = deltaX;

    const float step = fineKey ? (float) fineWheelStep : (float) wheelStep;
    return juce::jlimit (0.0, 1.0, currentPosition + (double) (d * step));
}

//==============================================================================
Fader::Fader (const Options& o, FaderScale* scaleToOwn)
    : options (o),
      scale (scaleToOwn != nullptr ? scaleToOwn : new FaderScale())
{
    SharedBubble::acquire();
    bubbleTimer.callback = [this] { showBubble(); };
}

Fader::~Fader()
{
    stopTimer();
    bubbleTimer.stopTimer();

    // The bubble goes with whichever fader is destroyed, while the holder stays until the last
    // user is gone. The next showBubble of another fader makes a new bubble. This has to come
    // before release, which may delete the holder.
    if (auto* holder = SharedBubble::instance)
        holder->bubble.reset();

    SharedBubble::release();
}

void Fader::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void Fader::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

// Calls the listeners from the last added to the first. The list may shrink during a call: if the
// listener at index 2 removes two of three, index 1 is skipped by the size test and index 0 is
// still called. Once a listener has deleted the fader, the loop returns without touching a member
// again.
template <typename Call>
void Fader::callListeners (Call call)
{
    juce::Component::SafePointer<Fader> alive (this);

    for (int i = listeners.size(); --i >= 0;)
    {
        if (i >= listeners.size())
            continue;

        call (*listeners.getUnchecked (i));

        if (alive == nullptr)
            return;
    }
}

FaderScale::Value Fader::getValue() const
{
    return scale->positionToValue (position);
}

//==============================================================================
void Fader::beginGesture()
{
    if (gestureActive)
        return;

    // Set before the listeners run, so a value change made from inside faderGestureStarted finds a
    // gesture in progress and does not open a second one.
    gestureActive = true;
    callListeners ([this] (Listener& l) { l.faderGestureStarted (this); });
}

void Fader::endGesture()
{
    // The timer is stopped even when no gesture is active, so a timeout left from an earlier wheel
    // step cannot end a later gesture.
    stopTimer();

    if (! gestureActive)
        return;

    gestureActive = false;
    callListeners ([this] (Listener& l) { l.faderGestureEnded (this); });
}

void Fader::notifyValueChanged()
{
    juce::Component::SafePointer<Fader> alive (this);
    // Remembered before beginGesture changes the flag, because it decides below whether this call
    // has to arrange the end of the gesture.
    const bool started = ! gestureActive;

    if (started)
    {
        beginGesture();
        if (alive == nullptr)
            return;
    }

    callListeners ([this] (Listener& l) { l.faderValueChanged (this); });
    if (alive == nullptr)
        return;

    // Changes made during a drag skip this, as mouseDown opened their gesture and mouseUp closes
    // it. Further wheel steps inside the 2000 ms do not restart the timer either, so they share
    // the first step's gesture and its end.
    if (started)
        startTimer (gestureTimeoutMs);

    sendChangeMessage();
}

void Fader::timerCallback()
{
    stopTimer();

    // A press within 2000 ms of a wheel step takes over the open gesture. The timer may then fire
    // in mid-drag, and the gesture is left for mouseUp to end.
    if (gestureActive && ! dragging)
        endGesture();
}

//==============================================================================
void Fader::snapToTicks()
{
    const auto geometry = getGeometry();

    if (scale->areTicksBuilt())
    {
        // Compares pixels, not positions: on a vertical fader with travel 155, position 0.498 and
        // a tick at 0.5 both give offset 78, so the tick's exact position is taken over. If
        // several ticks share the pixel, the first in the list wins, and rebuildTicks lists major
        // ticks before minor ones.
        const int pixel = geometry.offsetOf (position);

        for (auto tick : scale->getAllPositions())
        {
            if (geometry.offsetOf (tick) == pixel)
            {
                position = tick;
                return;
            }
        }
    }
    else if (scale->getInterval() > 0.0)
    {
        // The route for a scale without built ticks: the value is snapped by the scale itself and
        // turned back into a position.
        position = scale->valueToPosition (scale->snapValue (scale->positionToValue (position)));
    }
}

void Fader::applyValue (const FaderScale::Value& value, bool sendNotification)
{
    const double p = juce::jlimit (0.0, 1.0, scale->valueToPosition (value));

    // An unchanged position ends the call with no notification and no repaint.
    if (p == position)
        return;

    // Stored before the listeners are told, so that getValue called from inside a callback already
    // returns the new value.
    position = p;

    juce::Component::SafePointer<Fader> alive (this);
    if (sendNotification)
    {
        notifyValueChanged();
        if (alive == nullptr)
            return;
    }

    repaint();

    auto* holder = SharedBubble::instance;
    if (holder != nullptr && holder->bubble != nullptr && holder->bubble->isVisible() && holder->lastUser == this)
        startBubbleTimer();
}

void Fader::setValue (const FaderScale::Value& value, bool sendNotification)
{
    if (dragging)
        return;

    // A blocked update is dropped, not kept for later. lastWheelTime starts at 0, so the guard
    // lets updates through until the wheel has moved the fader.
    if (nowMs() - lastWheelTime < wheelGuardMs)
        return;

    applyValue (value, sendNotification);
}

//==============================================================================
juce::PopupMenu Fader::createValueMenu() const
{
    juce::PopupMenu menu;
    const auto& labels = scale->getLabels();
    const auto suffix = scale->getUnitSuffix();

    for (int i = 0; i < labels.size(); ++i)
        menu.addItem (i + 1, labels[i] + suffix);

    return menu;
}

void Fader::handleValueMenuResult (int itemId)
{
    const auto& major = scale->getMajorValues();

    // The menu is asynchronous, so a drag may have begun by the time the choice arrives; the drag
    // then wins.
    if (itemId <= 0 || itemId > major.size() || dragging)
        return;

    // The user's own choice: the guard against outside updates after a wheel step does not apply.
    applyValue (major[itemId - 1], true);
    startBubbleTimer();
}

void Fader::openValueMenu()
{
    dragging = false;
    juce::Component::SafePointer<Fader> safeThis (this);

    // The call returns at once and the choice comes later, when the fader may already be gone. The
    // SafePointer lets the callback find that out.
    createValueMenu().showMenuAsync (juce::PopupMenu::Options(), [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->handleValueMenuResult (result);
    });
}

//==============================================================================
void Fader::startBubbleTimer()
{
    // A running timer is left alone. Restarting it would let a stream of drag events closer
    // together than 20 ms keep pushing the bubble back.
    if (! bubbleTimer.isTimerRunning())
        bubbleTimer.startTimer (bubbleDelayMs);
}

juce::String Fader::getBubbleText() const
{
    auto text = scale->valueToText (getValue(), true);

    // A single character is padded, so "0" becomes " 0 " and the bubble does not get too narrow.
    if (text.length() == 1)
        text = " " + text + " ";

    return text;
}

void Fader::showBubble()
{
    auto* holder = SharedBubble::instance;
    if (holder == nullptr)
        return;

    // Walks up to the nearest ancestor that is a library editor, a plugin editor or a top-level
    // window. The result is kept in a SafePointer, so the search runs again if that component has
    // been deleted.
    if (options.bubbleInEditor && bubbleParent == nullptr)
    {
        bubbleParentIsLibraryEditor = false;

        for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        {
            if (dynamic_cast<LibraryEditorMarker*> (p) != nullptr)
            {
                bubbleParent = p;
                bubbleParentIsLibraryEditor = true;
                break;
            }

            if (dynamic_cast<juce::AudioProcessorEditor*> (p) != nullptr || dynamic_cast<juce::TopLevelWindow*> (p) != nullptr)
            {
                bubbleParent = p;
                break;
            }
        }
    }

    // The bubble may have been made by a fader in another window. It is dropped if it sits in a
    // different parent, and the block below builds a new one in this fader's parent.
    if (options.bubbleInEditor && holder->bubble != nullptr
        && holder->bubble->getParentComponent() != bubbleParent.getComponent())
        holder->bubble.reset();

    if (holder->bubble == nullptr)
    {
        holder->bubble = std::make_unique<juce::BubbleMessageComponent> (150);

        if (options.bubbleInEditor)
        {
            if (bubbleParent != nullptr)
                bubbleParent->addChildComponent (*holder->bubble);
        }
        else
        {
            holder->bubble->addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses);
        }

        holder->bubble->setVisible (true);
        holder->bubble->setAlwaysOnTop (true);
    }

    holder->lastUser = this;
    auto& bubble = *holder->bubble;

    juce::Point<int> offset;
    if (options.vertical)
    {
        bubble.setAllowedPlacement (options.scaleLeftOrTop ? juce::BubbleComponent::left : juce::BubbleComponent::right);
        // Moves the anchor 20 pixels from the thumb's centre towards the scale side, the same side
        // on which the bubble is allowed to open.
        offset = { options.scaleLeftOrTop ? -20 : 20, 0 };
    }
    else
    {
        bubble.setAllowedPlacement (options.scaleLeftOrTop ? juce::BubbleComponent::above : juce::BubbleComponent::below);
        offset = { 0, options.scaleLeftOrTop ? -20 : 20 };
    }

    const auto anchor = (getGeometry().thumbRectangle (position).getCentre() + offset).toFloat();
    const auto faderOnScreen = localAreaToGlobal (getLocalBounds()).toFloat();
    const auto faderScreenPos = faderOnScreen.getPosition();
    // The fader may be drawn scaled by a transform of its own or of a parent. A width of 60 that
    // covers 120 on screen gives 2.0, so an anchor at x 30 lies 60 from the fader's left edge on
    // screen. An empty size falls back to 1 to avoid dividing by zero.
    const float faderScaleX = getWidth() > 0 ? faderOnScreen.getWidth() / (float) getWidth() : 1.0f;
    const float faderScaleY = getHeight() > 0 ? faderOnScreen.getHeight() / (float) getHeight() : 1.0f;
    const juce::Point<float> anchorOnScreen (anchor.x * faderScaleX, anchor.y * faderScaleY);

    juce::Point<float> target;
    auto* parent = bubble.getParentComponent();

    if (parent == nullptr)
    {
        target = faderScreenPos + anchorOnScreen;
    }
    else
    {
        const auto parentOnScreen = parent->localAreaToGlobal (parent->getLocalBounds()).toFloat();
        const auto relative = faderScreenPos - parentOnScreen.getPosition();

        if (bubbleParentIsLibraryEditor && parent == bubbleParent.getComponent())
        {
            // Turns screen distances back into the editor's own units. An editor 400 wide that
            // covers 800 on screen gives 0.5, so a fader 100 to the right on screen is 50 in the
            // editor; the anchor is added unscaled.
            const float sx = parentOnScreen.getWidth() > 0 ? (float) parent->getWidth() / parentOnScreen.getWidth() : 1.0f;
            const float sy = parentOnScreen.getHeight() > 0 ? (float) parent->getHeight() / parentOnScreen.getHeight() : 1.0f;
            target = juce::Point<float> (relative.x * sx, relative.y * sy) + anchor;
        }
        else
        {
            target = relative + anchorOnScreen;
        }
    }

    const auto t = target.roundToInt();
    // The bubble points at a 3 by 3 square centred on the target. The last argument must stay
    // false: the holder's unique_ptr owns the bubble, so it must not delete itself after use.
    bubble.showAt ({ t.x - 1, t.y - 1, 3, 3 }, juce::AttributedString (getBubbleText()), bubbleShowMs, false, false);
    bubble.toFront (false);
}

//==============================================================================
void Fader::mouseEnter (const juce::MouseEvent&)
{
    startBubbleTimer();
}

void Fader::mouseDown (const juce::MouseEvent& e)
{
    const auto mods = e.mods;

    // Control is tested first, so control with alt opens no menu and starts no drag. Alt alone
    // resets to the default, and the remaining presses start a drag, including alt with shift.
    if (mods.isCtrlDown())
    {
        if (! mods.isAltDown())
            openValueMenu();
    }
    else if (mods.isPopupMenu())
    {
        openValueMenu();
    }
    else if (mods.isAltDown() && ! mods.isShiftDown() && ! mods.isCommandDown())
    {
        mouseDoubleClick (e);
    }
    else
    {
        // Set before the gesture listeners run, so a setValue call from one of them is ignored.
        // The start position is read after they return.
        dragging = true;
        juce::Component::SafePointer<Fader> alive (this);
        beginGesture();
        if (alive == nullptr)
            return;

        dragAnchor = e.position.roundToInt();
        fineMode = false;
        dragStartPosition = position;
    }

    startBubbleTimer();
}

void Fader::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto mouse = e.position.roundToInt();
    // The y coordinate grows downwards, so the vertical case subtracts the other way round: a
    // press at y 100 and a pointer at y 80 give 20, towards position 1.
    const int delta = options.vertical ? dragAnchor.y - mouse.y : mouse.x - dragAnchor.x;
    const auto step = applyDrag (delta, getGeometry().travel, position, dragStartPosition, fineMode, fineKeyHeld (e.mods));

    position = step.position;
    fineMode = step.fineMode;
    if (step.moveAnchor)
        dragAnchor = mouse;
    if (step.snap)
        snapToTicks();

    // Comes before the notification, because the fader may no longer exist afterwards. Listeners
    // hear of each drag event handled here, even if the position stayed the same.
    repaint();
    juce::Component::SafePointer<Fader> alive (this);
    notifyValueChanged();
    if (alive != nullptr)
        startBubbleTimer();
}

void Fader::mouseUp (const juce::MouseEvent&)
{
    // Cleared first, so listeners may call setValue from faderGestureEnded. An alt-click's gesture
    // is ended here too, on release, without waiting for the timer.
    dragging = false;
    endGesture();
}

void Fader::mouseDoubleClick (const juce::MouseEvent&)
{
    const double p = scale->valueToPosition (scale->getDefaultValue());

    if (p != position)
    {
        position = p;
        repaint();
        juce::Component::SafePointer<Fader> alive (this);
        notifyValueChanged();
        if (alive == nullptr)
            return;
    }

    startBubbleTimer();
}

void Fader::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A horizontal fader takes the wheel only with alt held. Otherwise the event goes to the base
    // class, which passes it to the parent, so a surrounding view can still scroll.
    if (! options.vertical && ! e.mods.isAltDown())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const double old = position;
    position = applyWheel (position, wheel.deltaX, wheel.deltaY, wheel.isReversed, fineKeyHeld (e.mods));
    snapToTicks();

    // Compared after snapping, so a step that lands back on the same tick counts as no change.
    if (position != old)
    {
        repaint();
        // Must be set before the listeners run: a host or model that echoes the new value through
        // setValue is then already held off by the guard.
        lastWheelTime = nowMs();
        juce::Component::SafePointer<Fader> alive (this);
        notifyValueChanged();
        if (alive == nullptr)
            return;
    }

    startBubbleTimer();
}

//==============================================================================
void Fader::resized()
{
    // The path holds pixel coordinates and so is rebuilt for the new size. It reads the scale's
    // tick lists as they are now; ticks changed later show once the path is rebuilt again.
    rebuildScalePath (true, scale->getMajorPositions(), scale->getLabels(), scale->getMinorPositions(), options.labelFontHeight);
}

void Fader::rebuildScalePath (bool withLabels, const juce::Array<double>& majorPositions,
                              const juce::StringArray& labels, const juce::Array<double>& minorPositions,
                              float fontHeight)
{
    scalePath.clear();

    if (options.scaleWidth == 0)
        return;

    const auto geometry = getGeometry();
    const juce::Font font (juce::jlimit (0.1f, 10000.0f, fontHeight));
    const int x = geometry.scaleStart, w = geometry.scaleExtent;

    // Without labels the ticks take the full strip. With labels a vertical strip is shared about
    // two thirds to labels and one third to ticks, a horizontal one in halves, with the ticks on
    // the thumb's side in both cases.
    int tickStart = x, tickExtent = w, labelStart = x, labelExtent = 0;
    auto justification = juce::Justification::centred;

    if (withLabels)
    {
        if (options.vertical)
        {
            if (options.scaleLeftOrTop)
            {
                // For a strip 27 wide, k is 18: labels get 17, one pixel stays free and the ticks
                // get 9. The mirrored branch reaches the same widths with the ticks first.
                const int k = 2 * w / 3;
                labelStart = x;
                labelExtent = k - 1;
                tickStart = x + k;
                tickExtent = juce::jmax (0, w - k);
                justification = juce::Justification::centredRight;
            }
            else
            {
                tickStart = x;
                tickExtent = w / 3;
                labelStart = x + w / 3 + 1;
                labelExtent = juce::jmax (0, w - w / 3 - 1);
                justification = juce::Justification::centredLeft;
            }
        }
        else
        {
            const int first = w / 2, second = w - w / 2;

            if (options.scaleLeftOrTop)
            {
                labelStart = x;
                labelExtent = first;
                tickStart = x + first;
                tickExtent = second;
                justification = juce::Justification::centredBottom;
            }
            else
            {
                tickStart = x;
                tickExtent = first;
                labelStart = x + first;
                labelExtent = second;
                justification = juce::Justification::centredTop;
            }
        }
    }

    for (int i = 0; i < majorPositions.size(); ++i)
    {
        const int centre = geometry.tickCentre (majorPositions[i]);
        scalePath.addRectangle (geometry.toComponent (centre, 1, tickStart, tickExtent).toFloat());

        if (! withLabels)
            continue;

        // A StringArray gives an empty string for an index past its end, so a major tick without a
        // label is drawn as a bare line.
        const auto label = labels[i];
        // The box reaches 50 pixels to either side of the tick, and the justification centres the
        // text on it along the track.
        auto box = geometry.toComponent (centre - 50, 100, labelStart, labelExtent).toFloat();
        auto text = label;

        // The minus sign is drawn as a small bar at the left edge of the label area and cut from
        // the text, so the signs line up whatever the number's width. At font height 13.1 the bar
        // is 3 pixels long and the text box loses about 4.4 on the left.
        if (options.vertical && label.startsWith ("-"))
        {
            scalePath.addRectangle ((float) labelStart + 1.0f, (float) centre, (float) (int) (0.3f * fontHeight), 1.0f);
            box = box.withTrimmedLeft (fontHeight / 3.0f);
            text = label.substring (1);
        }

        juce::GlyphArrangement glyphs;
        // The text stays on one line and may be squeezed to half its width before it is shortened.
        glyphs.addFittedText (font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification, 1, 0.5f);
        juce::Path outlines;
        glyphs.createPath (outlines);
        scalePath.addPath (outlines);
    }

    // Minor ticks take the half of the tick area next to the thumb. With 9 pixels and the scale on
    // the left or top they start 4 in and are 5 long; on the other side they start at the edge and
    // are 4 long.
    const int minorStart = options.scaleLeftOrTop ? tickStart + tickExtent / 2 : tickStart;
    const int minorExtent = options.scaleLeftOrTop ? tickExtent - tickExtent / 2 : tickExtent / 2;

    for (auto p : minorPositions)
        scalePath.addRectangle (geometry.toComponent (geometry.tickCentre (p), 1, minorStart, minorExtent).toFloat());
}

//==============================================================================
void Fader::paint (juce::Graphics& g)
{
    // Later steps paint over earlier ones, so the thumb comes last.
    paintBackground (g);
    paintBorder (g);
    paintTrack (g);
    paintScale (g);
    paintThumb (g, getGeometry().thumbRectangle (position));
}

void Fader::paintBackground (juce::Graphics& g)
{
    if (! options.drawWedge)
        return;

    // The wedge points downwards. Its top corners lie a quarter of the width in from the sides,
    // and it keeps half a thumb length from top and bottom.
    const float w = (float) getWidth(), h = (float) getHeight();
    const float quarter = (float) (getWidth() / 4), halfL = (float) (options.thumbLength / 2);
    juce::Path wedge;
    wedge.addTriangle (quarter, halfL, w - quarter, halfL, (float) (getWidth() / 2), h - halfL);
    g.setColour (options.wedgeColour);
    g.fillPath (wedge);
}

void Fader::paintBorder (juce::Graphics& g)
{
    g.setColour (juce::Colours::red);
    // Draws one frame per pixel of margin, each a pixel further in, so together they fill the
    // margin.
    for (int i = 0; i < options.margin; ++i)
        g.drawRect (i, i, getWidth() - 2 * i, getHeight() - 2 * i, 1);
}

void Fader::paintTrack (juce::Graphics& g)
{
    const auto geometry = getGeometry();
    // The line covers the path of the thumb's centre, not the whole span. For height 200, margin 3
    // and thumb length 39 it runs from 22 up to but not including 178, and the centre moves from
    // 22 to 177.
    const int from = geometry.spanStart + options.thumbLength / 2;
    const int to = geometry.spanEnd - options.thumbLength / 2;

    if (to <= from)
        return;

    g.setColour (options.lineColour);
    const int middle = geometry.thumbAreaStart + geometry.thumbAreaExtent / 2;
    g.fillRect (geometry.toComponent (from, to - from, middle, 1));
}

void Fader::paintScale (juce::Graphics& g)
{
    if (g.getClipBounds().isEmpty() || scalePath.isEmpty())
        return;

    g.setColour (options.lineColour);
    g.fillPath (scalePath);
}

void Fader::paintThumb (juce::Graphics& g, juce::Rectangle<int> thumb)
{
    const auto geometry = getGeometry();

    g.setColour (juce::Colours::green);
    g.drawRect (geometry.thumbArea(), 1);
    g.setColour (juce::Colours::aquamarine);
    g.drawRect (geometry.scaleStrip(), 1);
    g.setColour (juce::Colours::black);
    g.drawRect (thumb, 1);

    // The centre line runs across the track and marks the pixel that tickCentre gives for the same
    // position.
    if (options.vertical)
        g.fillRect (thumb.getX(), thumb.getCentreY(), thumb.getWidth(), 1);
    else
        g.fillRect (thumb.getCentreX(), thumb.getY(), 1, thumb.getHeight());

    g.drawText (juce::String (position), thumb.reduced (2, 0), juce::Justification::centred, false);
}
} // namespace VxLib
