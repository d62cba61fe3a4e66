#pragma once

#include "gui/SVGButton.h"

namespace VxLib
{
/** The analyser toggle: five bars of a spectrum. While showActive is set (the analyser runs)
    the background takes the on colour even when the button is not toggled on. Colours as
    for every SVGButton. Message thread only. */
class AnalyzerButton : public SVGButton
{
public:
    AnalyzerButton();
    ~AnalyzerButton() override;

    /** Shows or clears the active indication; repaints only on a change. */
    void setShowActive (bool shouldShowActive);
    bool getShowActive() const noexcept { return showActive; }

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    /** The symbol: black bars on transparent in an 18 x 18 view box. */
    static const char analyzerSymbolSvg[];

private:
    bool showActive = false;

    JUCE_DECLARE_NON_COPYABLE (AnalyzerButton)
};
} // namespace VxLib
