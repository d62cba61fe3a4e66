#include "gui/VuMeterComponent.h"

#include "foundation/SkinColourIds.h"
#include "gui/ColourRules.h"

#include <cmath>

namespace VxLib
{
namespace
{
// The decibel value that stands for silence: far below any range.
constexpr double silenceDb = (double) -1.0e11f;

// Pixels of a position on a bar of height h, truncated; silence lies far below any bar,
// so the product is bounded before it becomes an integer.
int toPixels (int h, float position, float offset = 0.0f)
{
    const float px = (float) h * position + offset;
    return (int) juce::jlimit (-1.0e6f, 1.0e6f, std::isnan (px) ? -1.0e6f : px);
}
} // namespace

VuMeterComponent::VuMeterComponent (int channelIndex, float minimum, float maximum, Style barStyle)
    : backgroundColour (SkinColourIds::FlatDesign_Level_Meter_Background),
      greenColour (SkinColourIds::FlatDesign_Level_Meter_Green),
      yellowColour (SkinColourIds::FlatDesign_Level_Meter_Yellow),
      redColour (SkinColourIds::FlatDesign_Level_Meter_Red),
      outlineColour (SkinColourIds::FlatDesign_Level_Meter_Outline),
      rangeDb (maximum - minimum),
      topDb (maximum),
      redFrom (1.0f - maximum / (maximum - minimum)),
      zeroLine (redFrom),
      yellowFrom (1.0f - (maximum + 12.0f) / (maximum - minimum)),
      channelText (juce::String (channelIndex + 1)),
      style (barStyle)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

float VuMeterComponent::positionOfDb (double db) const noexcept
{
    // The quotient in single precision, so that 0 dB lands exactly on redFrom.
    const float topOverRange = topDb / rangeDb;
    return (float) (db / rangeDb + 1.0 - (double) topOverRange);
}

float VuMeterComponent::positionOfAmplitude (float amplitude) const noexcept
{
    return positionOfDb (amplitude == 0.0f ? silenceDb : 20.0 * std::log10 ((double) amplitude));
}

void VuMeterComponent::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

void VuMeterComponent::setLevelAndPeak (float newLevel, float newPeak)
{
    // NaN inputs always differ, as a comparison with them is never equal.
    if (newLevel == lastLevelInput && newPeak == lastPeakInput)
        return;

    lastLevelInput = newLevel;
    lastPeakInput = newPeak;
    const float newLevelPosition = positionOfAmplitude (newLevel);
    const float newPeakPosition = positionOfAmplitude (newPeak);
    const bool newClipped = style.showClipIndicator ? newPeak > 1.0f : clipped;

    if (newLevelPosition == level && newPeakPosition == peak && newClipped == clipped)
        return;

    level = newLevelPosition;
    peak = newPeakPosition;
    clipped = newClipped;
    requestRepaint();
}

void VuMeterComponent::setMarker (float markerPosition, bool sineWeighted)
{
    // Anything not above 0 is "no marker"; all such values are one state.
    const float newMarker = markerPosition > 0.0f ? markerPosition : 0.0f;

    if (newMarker == marker && sineWeighted == sineWeightedMarker)
        return;

    marker = newMarker;
    sineWeightedMarker = sineWeighted;
    requestRepaint();
}

void VuMeterComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto red = redColour.getColour();

    if (style.flatDesign)
    {
        g.fillAll (backgroundColour);
    }
    else
    {
        g.fillAll (juce::Colour (0xff383838));
        g.setColour (juce::Colour (0xff555555));
        for (int y = 0; y < h; y += 2)
            g.fillRect (0, y, w, 1);
    }

    if (style.gainReductionStyle)
    {
        const int levelPx = juce::jlimit (0, h, toPixels (h, level, 0.5f));
        const int zeroPx = toPixels (h, zeroLine);
        g.setColour (greenColour);
        if (level > zeroLine)
            g.fillRect (0, h - levelPx, w, levelPx - zeroPx + 1);
        else
            g.fillRect (0, h - zeroPx, w, juce::jmax (1, zeroPx - levelPx));
    }
    else
    {
        const int levelPx = juce::jlimit (0, h, toPixels (h, level));
        const int yellowPx = toPixels (h, yellowFrom);
        const int redPx = toPixels (h, redFrom);
        const int greenPx = yellowFrom > level ? levelPx : yellowPx;

        g.setColour (greenColour);
        g.fillRect (0, h - greenPx, w, greenPx);

        if (level > yellowFrom)
        {
            g.setColour (yellowColour);
            g.fillRect (0, h - levelPx, w, levelPx - yellowPx);
        }
        if (level > redFrom)
        {
            g.setColour (red);
            g.fillRect (0, h - levelPx, w, levelPx - redPx);
        }

        if (peak >= 0.0f)
        {
            g.setColour (peak > redFrom ? red : (peak > yellowFrom ? yellowColour.getColour() : greenColour.getColour()));
            const int peakPx = toPixels (h, peak);
            if (h - peakPx > 0)
                g.fillRect (0, h - peakPx, w, 2);
        }
    }

    if (marker > 0.0f)
    {
        const int markerPx = toPixels (h, marker, style.gainReductionStyle ? 0.5f : 0.0f);

        if (markerPx < h)
        {
            g.setColour (! style.gainReductionStyle && marker > redFrom ? blackOrWhiteContrasting (red) : red);
            g.fillRect (0, h - markerPx - 1, w, 3);

            const float s = juce::jmin (0.4f * (float) w, 7.0f);
            const float cx = (float) w / 2.0f, cy = (float) (h - markerPx) + 0.5f;

            if (sineWeightedMarker)
            {
                g.fillEllipse (cx - s / 2.0f, cy - s / 2.0f, s, s);
            }
            else
            {
                juce::Path diamond;
                diamond.addRectangle (-s / 2.0f, -s / 2.0f, s, s);
                g.fillPath (diamond, juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f).translated (cx, cy));
            }
        }
    }

    if (! style.flatDesign)
    {
        const auto shade = [] (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); };
        g.setColour (shade (0x73));
        for (int y = 1; y < h; y += 2)
            g.fillRect (juce::Rectangle<float> (0.0f, (float) y, (float) w, 1.0f));
        if (h > 0)
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1.0f, (float) h));
        if (w >= 2)
            g.fillRect (juce::Rectangle<float> (1.0f, 0.0f, (float) (w - 1), 1.0f));
        if (h >= 2)
        {
            g.setColour (shade (0x4c));
            g.fillRect (juce::Rectangle<float> (1.0f, 1.0f, 1.0f, (float) (h - 1)));
            g.setColour (shade (0x26));
            g.fillRect (juce::Rectangle<float> (2.0f, 1.0f, 1.0f, (float) (h - 1)));
        }
    }

    if (outlineColour.getColour().getAlpha() > 0)
    {
        g.setColour (outlineColour);
        g.drawRect (0, 0, w, h, 1);
    }

    if (clipped)
    {
        g.setColour (red);
        g.fillRect (0, 0, w, 14);
    }
}
} // namespace VxLib
