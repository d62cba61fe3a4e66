#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plakoris::test
{
/** A mouse event of the main mouse source on a component, for calling its mouse handlers
    directly: at a position, with modifiers, pressed at a point (the position itself unless given). */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys modifiers = {}, juce::Point<float> downPosition = { -1.0f, -1.0f },
                                    int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    if (downPosition == juce::Point<float> (-1.0f, -1.0f))
        downPosition = position;

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 1.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, downPosition, now, clicks,
                             position != downPosition);
}

/** Wheel details of a plain (not reversed, not smooth) wheel step. */
inline juce::MouseWheelDetails wheel (float deltaX, float deltaY)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

/** A left-button drag as the windowing system delivers it: press, one move, release
    (positions relative to the peer's component). */
inline void sendPeerDrag (juce::ComponentPeer& peer, juce::Point<float> from, juce::Point<float> to)
{
    using Source = juce::MouseInputSource::InputSourceType;
    const auto now = juce::Time::currentTimeMillis();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    peer.handleMouseEvent (Source::mouse, from, {}, 0.0f, 0.0f, now);
    peer.handleMouseEvent (Source::mouse, from, left, 1.0f, 0.0f, now + 10);
    peer.handleMouseEvent (Source::mouse, (from + to) * 0.5f, left, 1.0f, 0.0f, now + 20);
    peer.handleMouseEvent (Source::mouse, to, left, 1.0f, 0.0f, now + 30);
    peer.handleMouseEvent (Source::mouse, to, {}, 0.0f, 0.0f, now + 40);
}
} // namespace plakoris::test
