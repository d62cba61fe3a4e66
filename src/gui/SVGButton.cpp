/*
 * Paints vector symbols on buttons in the current colours. paintButton picks the colours from the
 * toggle state, draws the background and then the symbol, using a recoloured copy that
 * symbolInColour keeps between paints. Blinking and turning only change a field, blinkPhase or
 * symbolTransform, and ask for a repaint; the next paint reads it.
 */
#include "gui/SVGButton.h"

#include "gui/ColourRules.h"
#include "resources/Symbols.h"

namespace VxLib
{
SVGButton::SVGButton (const void* svgData, size_t numBytes)
    : juce::Button ("SVGButton"),
      symbol (juce::Drawable::createFromImageData (svgData, numBytes))
{
    // The symbols are built in; one that does not parse is a build fault.
    jassert (symbol != nullptr);
    // An empty drawable stands in, so the copying and painting below need no null check.
    if (symbol == nullptr)
        symbol = std::make_unique<juce::DrawableComposite>();

    // Matches symbolColour's initial black, so painting in black needs no rebuild.
    colouredSymbol = symbol->createCopy();

    blinkTimer.callback = [this]
    {
        blinkPhase = ! blinkPhase;
        repaint();
    };
}

SVGButton::~SVGButton()
{
    blinkTimer.stopTimer();
    colouredSymbol.reset();
    symbol.reset();
}

void SVGButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const bool on = getToggleState();
    auto background = findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    const auto colour = dimmedUnlessEnabled (findColour (on ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId),
                                             isEnabled());

    // Three quarters background, one quarter symbol colour: with opaque colours, a symbol channel
    // of 0 and a background channel of 200 give about 150.
    if (blinkPhase)
        background = colour.interpolatedWith (background, 0.75f);

    getLookAndFeel().drawButtonBackground (g, *this, background, isHighlighted, isDown);

    auto& coloured = symbolInColour (colour);
    const juce::Graphics::ScopedSaveState saved (g);
    // Added after the background is drawn, so only the symbol turns; the saved state undoes it on
    // return.
    g.addTransform (symbolTransform);
    // A 30 x 30 button leaves 22 x 22 for the symbol, one pixel lower while pressed.
    coloured.drawWithin (g, juce::Rectangle<float> (4.0f, isDown ? 5.0f : 4.0f,
                                                           (float) getWidth() - 8.0f, (float) getHeight() - 8.0f),
                                juce::RectanglePlacement::centred, 1.0f);
}

juce::Drawable& SVGButton::symbolInColour (juce::Colour colour)
{
    if (colour != symbolColour)
    {
        // Made before the old copy goes, so a rebuilt symbol never reuses its address.
        auto recoloured = symbol->createCopy();
        // Starts from the untouched symbol, because a copy that was already recoloured has no
        // black left to replace.
        recoloured->replaceColour (juce::Colour (0xff000000), colour);
        colouredSymbol = std::move (recoloured);
        symbolColour = colour;
    }
    return *colouredSymbol;
}

//==============================================================================
OptionsButton::OptionsButton() : SVGButton (Symbols::optionsSymbolSvg, Symbols::optionsSymbolSvgSize) {}

void OptionsButton::clicked (const juce::ModifierKeys& modifiers)
{
    if (modifiers.isShiftDown() && onShiftClick)
        onShiftClick();
}

RefreshButton::RefreshButton() : SVGButton (Symbols::refreshSymbolSvg, Symbols::refreshSymbolSvgSize) {}

RefreshButton::~RefreshButton()
{
    stopTimer();
}

void RefreshButton::timerCallback()
{
    // About 18 degrees a tick: five ticks make a quarter turn, twenty a full one.
    rotationAngle += rotationStep;
    symbolTransform = juce::AffineTransform::rotation (rotationAngle, (float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    repaint();
}

void RefreshButton::stopAndReset()
{
    // Only a running timer leads to the reset, so end the turning here and not with stopTimer(),
    // which would leave the symbol tilted.
    if (! isTimerRunning())
        return;

    stopTimer();
    rotationAngle = 0.0f;
    symbolTransform = juce::AffineTransform();
    repaint();
}

BypassButton::BypassButton() : SVGButton (Symbols::bypassSymbolSvg, Symbols::bypassSymbolSvgSize) {}

AuxSendButton::AuxSendButton() : SVGButton (Symbols::auxSendSymbolSvg, Symbols::auxSendSymbolSvgSize) {}
} // namespace VxLib
