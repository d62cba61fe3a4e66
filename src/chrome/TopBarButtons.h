#pragma once

#include "foundation/NestedTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VxLib
{
/** A panel frame with a bar on chosen edges: the top bar's switches for the editor's
    panels. Colours are the juce::TextButton colour ids: background buttonColourId, drawing
    textColourOnId while toggled on, else textColourOffId (half alpha when disabled).
    Message thread only. */
class PanelButton : public juce::Button
{
public:
    PanelButton (bool left, bool right, bool top, bool bottom);
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    bool showLeft = false, showRight = false, showTop = false, showBottom = false;
};

/** Shows the maker's web address. A first press changes the text to "open website" for a
    second; a second press within that second, or a double click, opens the home page in the
    web browser. It sends no click notifications. Message thread only. */
class VelHomePageTextButton : public juce::TextButton
{
public:
    static constexpr int confirmMs = 1000;

    VelHomePageTextButton();
    ~VelHomePageTextButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** Opens the home page; tests replace it. */
    std::function<void()> openHomePage;

    NestedTimerAutoStop restoreTimer;

private:
    void setTextAndRepaint (const juce::String& text);
    JUCE_DECLARE_NON_COPYABLE (VelHomePageTextButton)
};
} // namespace VxLib
