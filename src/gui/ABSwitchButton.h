#pragma once

#include "foundation/NestedTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Paints the common face of the A/B buttons: the look-and-feel's background in the on or
    off colour by toggle state, then "A" on the left half and "B" on the right half in the
    matching text colour (half alpha when disabled), each optionally bold. Returns the text
    colour. */
juce::Colour paintABFace (juce::Graphics& g, juce::Button& button, bool isHighlighted, bool isDown, bool boldA, bool boldB);

/** Switches between the two setting slots; the letter of the current slot is bold. The
    owner keeps aIsActive equal to the processor's flag and repaints. Message thread only. */
class ABSwitchButton : public juce::TextButton
{
public:
    ABSwitchButton();
    ~ABSwitchButton() override;

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    bool aIsActive = true;

private:
    JUCE_DECLARE_NON_COPYABLE (ABSwitchButton)
};

/** Copies the current slot to the other; an arrow between the letters points at the slot
    written. After a click the owner calls flash(), so the button shows its on colours for
    200 ms. Message thread only. */
class ABCopyButton : public juce::TextButton
{
public:
    static constexpr int flashMs = 200;

    ABCopyButton();
    ~ABCopyButton() override;

    /** Turns the toggle state on (without notification) until the flash timer ends it. */
    void flash();

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    NestedTimerAutoStop flashTimer;
    bool copiesAToB = true;

private:
    JUCE_DECLARE_NON_COPYABLE (ABCopyButton)
};
} // namespace VxLib
