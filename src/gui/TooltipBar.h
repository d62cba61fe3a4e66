#pragma once

#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A one-line status bar that shows the tooltip of the component under the mouse, in place
    of a floating tooltip window. It polls the mouse ten times a second and repaints only
    when the text changes. It takes no mouse clicks and paints no background, so whatever
    lies behind it shows through.

    The text is empty while a mouse button is held over the hovered component and when a
    modal component blocks it; then idleText shows (empty unless set).

    Threads: message thread only.
*/
class TooltipBar : public juce::Component,
                   private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 100;

    TooltipBar();
    ~TooltipBar() override;

    void paint (juce::Graphics&) override;

    /** The text shown now. */
    const juce::String& getShownText() const noexcept { return shownText; }

    /** What the bar would show for this hovered component (null for none). */
    juce::String textFor (juce::Component* hovered) const;

    /** The colour the text is drawn in now. */
    juce::Colour getTextColour() const { return textColour.getColour(); }

    /** One poll, as the timer runs it. */
    void poll() { timerCallback(); }

    juce::String idleText;

private:
    void timerCallback() override;

    juce::String shownText;
    SkinColourReference textColour;

    JUCE_DECLARE_NON_COPYABLE (TooltipBar)
};
} // namespace VxLib
