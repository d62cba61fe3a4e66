#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A filled triangle pointing left or right (previous and next preset). The triangle is
    inset by 35 % of the width on every side; a button not more than twice that inset high
    shows only its background. Message thread only. */
class ArrowButton : public juce::Button
{
public:
    explicit ArrowButton (bool pointsLeft = false);
    ~ArrowButton() override;

    /** The triangle's corners for a button of the given size. */
    static juce::Path trianglePath (int width, int height, bool pointsLeft);

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    bool pointsLeft;

private:
    JUCE_DECLARE_NON_COPYABLE (ArrowButton)
};
} // namespace VxLib
