#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** An exclamation mark that blinks every 500 ms exactly while the button is visible: the
    phase switches between the on and off colours. Message thread only. */
class WarningButton : public juce::Button,
                      public juce::Timer
{
public:
    static constexpr int blinkMs = 500;

    explicit WarningButton (bool initialBlinkPhase = false);
    ~WarningButton() override;

    void visibilityChanged() override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;
    void timerCallback() override;

    bool blinkPhase;

private:
    JUCE_DECLARE_NON_COPYABLE (WarningButton)
};
} // namespace VxLib
