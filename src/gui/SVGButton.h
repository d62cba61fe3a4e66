#pragma once

#include "foundation/NestedTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace VxLib
{
/** A button that draws a one-colour vector symbol parsed from built-in SVG text. Colours
    come from the juce::TextButton colour ids: the background from buttonColourId
    (buttonOnColourId while toggled on), the symbol from textColourOffId (textColourOnId
    while on), at half alpha when the button or a parent is disabled. The symbol's black is
    replaced by the symbol colour in a copy that is rebuilt only when that colour changes.

    Blinking: an owner sets blinkPhase and starts blinkTimer with its period; every tick
    flips the phase, and while it is set the background is tinted with the symbol colour.
    To stop, the owner stops the timer, clears blinkPhase and repaints.

    Message thread only.
*/
class SVGButton : public juce::Button
{
public:
    SVGButton (const void* svgData, size_t numBytes);
    ~SVGButton() override;

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    /** The colour the coloured symbol was last made for (black until the first paint). */
    juce::Colour getSymbolColour() const noexcept { return symbolColour; }
    const juce::Drawable* getColouredSymbol() const noexcept { return colouredSymbol.get(); }
    const juce::Drawable* getSymbol() const noexcept { return symbol.get(); }
    const juce::AffineTransform& getSymbolTransform() const noexcept { return symbolTransform; }

    bool blinkPhase = false;
    NestedTimer blinkTimer;

protected:
    /** The symbol with its black replaced by the colour; the copy is rebuilt only when the
        colour differs from the last one. */
    juce::Drawable& symbolInColour (juce::Colour colour);

    juce::AffineTransform symbolTransform;

private:
    std::unique_ptr<juce::Drawable> symbol;
    std::unique_ptr<juce::Drawable> colouredSymbol;
    juce::Colour symbolColour { 0xff000000 };

    JUCE_DECLARE_NON_COPYABLE (SVGButton)
};

/** The cog-wheel button. A click with Shift held also runs onShiftClick (when set); the
    button's listeners and onClick hear every click as usual. */
class OptionsButton : public SVGButton
{
public:
    OptionsButton();

    std::function<void()> onShiftClick;

    void clicked (const juce::ModifierKeys& modifiers) override;
};

/** The circular-arrow button. While its timer runs (the wait overlay starts it at 40 ms)
    every tick turns the symbol by a twentieth of a turn about the button's centre. */
class RefreshButton : public SVGButton, public juce::Timer
{
public:
    RefreshButton();
    ~RefreshButton() override;

    void timerCallback() override;

    /** Stops the turning and puts the symbol upright again. */
    void stopAndReset();

    float getRotationAngle() const noexcept { return rotationAngle; }

    static constexpr float rotationStep = 0.31415927f;

private:
    float rotationAngle = 0.0f;
};

class BypassButton : public SVGButton
{
public:
    BypassButton();
};

class AuxSendButton : public SVGButton
{
public:
    AuxSendButton();
};
} // namespace VxLib
