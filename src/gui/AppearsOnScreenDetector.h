#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A mix-in that calls its owner back when a watched component has become showing on the
    screen: visibility changes of the component or any of its parents start a 10 ms check,
    and only a change of the showing state seen after that delay counts, so a burst of
    changes leads to one check. Moves, resizes and peer changes start no check.
    Message thread only; the watched component may be deleted before the detector. */
class AppearsOnScreenDetector
{
public:
    explicit AppearsOnScreenDetector (juce::Component& watched);
    virtual ~AppearsOnScreenDetector();

    /** Called on the message thread when the watched component has become showing. */
    virtual void appearedOnScreen() = 0;

    static constexpr int checkDelayMs = 10;

private:
    class Pimpl : public juce::Timer,
                  public juce::ComponentMovementWatcher
    {
    public:
        Pimpl (AppearsOnScreenDetector& owner, juce::Component& watched);
        ~Pimpl() override;

        void timerCallback() override;
        void componentMovedOrResized (bool wasMoved, bool wasResized) override;
        void componentPeerChanged() override;
        void componentVisibilityChanged() override;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

    private:
        AppearsOnScreenDetector& owner;
        bool wasShowing;
    };

    Pimpl watcher;

    JUCE_DECLARE_NON_COPYABLE (AppearsOnScreenDetector)
};
} // namespace VxLib
