/*
 * Turns visibility notifications into a delayed comparison of the showing state with the last one
 * seen. The state is first taken at construction, so a component already showing then causes no
 * callback until it has been seen hidden.
 */
#include "gui/AppearsOnScreenDetector.h"

namespace VxLib
{
AppearsOnScreenDetector::AppearsOnScreenDetector (juce::Component& watched)
    : watcher (*this, watched)
{
}

AppearsOnScreenDetector::~AppearsOnScreenDetector() = default;

AppearsOnScreenDetector::Pimpl::Pimpl (AppearsOnScreenDetector& o, juce::Component& watched)
    : juce::ComponentMovementWatcher (&watched),
      owner (o),
      wasShowing (watched.isShowing())
{
}

AppearsOnScreenDetector::Pimpl::~Pimpl()
{
    stopTimer();
}

void AppearsOnScreenDetector::Pimpl::timerCallback()
{
    // Makes the timer one-shot; the next visibility change starts it again.
    stopTimer();

    auto* component = getComponent();
    if (component == nullptr)
        return;

    const bool showing = component->isShowing();
    if (showing == wasShowing)
        return;

    if (showing)
        owner.appearedOnScreen();

    wasShowing = showing;
}

void AppearsOnScreenDetector::Pimpl::componentMovedOrResized (bool, bool) {}

void AppearsOnScreenDetector::Pimpl::componentPeerChanged() {}

void AppearsOnScreenDetector::Pimpl::componentVisibilityChanged()
{
    // Starting a running juce::Timer restarts its countdown, so the check waits for 10 quiet
    // milliseconds.
    startTimer (checkDelayMs);
}
} // namespace VxLib
