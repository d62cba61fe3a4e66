#pragma once

#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** One bar of the level meter array: a level with green, yellow (from -12 dB) and red (from
    0 dB) zones, a peak line, an optional marker and a clip strip, on a decibel range.
    Positions are fractions 0..1 from the bottom of the bar.

    The bar is opaque and ignores mouse clicks (they reach the array). It repaints only
    when a shown value changes. Message thread only.
*/
class VuMeterComponent : public juce::Component
{
public:
    struct Style
    {
        bool flatDesign = false;
        bool showClipIndicator = true;
        bool gainReductionStyle = false;
    };

    VuMeterComponent (int channelIndex, float minDb, float maxDb, Style style);

    /** Level and peak as linear amplitudes (1 = full scale); repaints when either changed. */
    void setLevelAndPeak (float level, float peak);
    /** A marker position (fraction), or a value of 0 or below for none. */
    void setMarker (float markerPosition, bool sineWeighted);

    /** The position of a level in dB on this bar's range. */
    float positionOfDb (double db) const noexcept;
    /** The position of a linear amplitude (0 lies far below the range). */
    float positionOfAmplitude (float amplitude) const noexcept;

    float getRangeDb() const noexcept { return rangeDb; }
    float getLevel() const noexcept { return level; }
    float getPeak() const noexcept { return peak; }
    float getMarker() const noexcept { return marker; }
    bool isClipped() const noexcept { return clipped; }
    float getRedFrom() const noexcept { return redFrom; }
    float getYellowFrom() const noexcept { return yellowFrom; }
    float getZeroLine() const noexcept { return zeroLine; }
    const juce::String& getChannelText() const noexcept { return channelText; }
    const Style& getStyle() const noexcept { return style; }
    bool isSineWeightedMarker() const noexcept { return sineWeightedMarker; }

    /** How often the bar asked to be repainted since construction. */
    int getRepaintRequestCount() const noexcept { return repaintRequests; }

    void paint (juce::Graphics& g) override;

private:
    /** A filled band of rows: the level zones and the peak line, in painting order. */
    struct Band
    {
        int y, height;
        juce::Colour colour;
    };
    juce::Array<Band> levelBands (int height) const;
    void paintStripedRows (juce::Graphics& g, int width, int height, const juce::Array<Band>& bands);
    void requestRepaint();

    SkinColourReference backgroundColour, greenColour, yellowColour, redColour, outlineColour;
    float rangeDb, topDb;
    float level = 0.0f, lastLevelInput = 0.0f;
    float peak = 0.0f, lastPeakInput = 0.0f;
    float marker = 0.0f;
    float redFrom, zeroLine, yellowFrom;
    bool clipped = false;
    juce::String channelText;
    Style style;
    bool sineWeightedMarker = false;
    int repaintRequests = 0;
    juce::Image rowImage; // the striped bar put together row by row

    JUCE_DECLARE_NON_COPYABLE (VuMeterComponent)
};
} // namespace VxLib
