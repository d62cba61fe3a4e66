/*
 * Turns linear amplitudes into positions on a decibel range and paints them as one meter bar. The
 * setters store positions and ask for a repaint only if the picture can differ; painting happens
 * later from the stored state. levelBands translates that state into rows of pixels, which paint
 * then draws either with fill calls or, for the plain striped bar, through a cached image. Both
 * routes have to give the same picture, so a change to stripes, shading or the clip strip belongs
 * in both.
 */
#include "gui/VuMeterComponent.h"

#include "foundation/SkinColourIds.h"
#include "gui/ColourRules.h"

#include <algorithm>
#include <array>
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
    // jlimit would let a NaN through, and converting that to int is undefined, so it becomes the
    // lowest value and draws like silence.
    const float px = (float) h * position + offset;
    return (int) juce::jlimit (-1.0e6f, 1.0e6f, std::isnan (px) ? -1.0e6f : px);
}
} // namespace

// The zone limits are the positions of 0 dB and -12 dB: a range of -36 to 12 dB gives redFrom = 1
// - 12/48 = 0.75 and yellowFrom = 1 - 24/48 = 0.5. The two range ends must differ, since their
// difference divides. zeroLine copies redFrom and so relies on redFrom being declared before it.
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
    // Nothing behind an opaque component is drawn, so paint has to cover the whole area itself.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

float VuMeterComponent::positionOfDb (double db) const noexcept
{
    // The quotient in single precision, so that 0 dB lands exactly on redFrom.
    const float topOverRange = topDb / rangeDb;
    // Not limited to 0..1: on -36 to 12 dB, -12 dB gives 0.5, 12 dB gives 1, and levels outside
    // the range fall below 0 or above 1.
    return (float) (db / rangeDb + 1.0 - (double) topOverRange);
}

float VuMeterComponent::positionOfAmplitude (float amplitude) const noexcept
{
    // An amplitude of 0 has no finite logarithm, so silenceDb takes its place and the position
    // stays finite.
    return positionOfDb (amplitude == 0.0f ? silenceDb : 20.0 * std::log10 ((double) amplitude));
}

void VuMeterComponent::requestRepaint()
{
    // Counts requests, not paints; JUCE may serve several requests with one paint.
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
    // The clip state is not held: the next peak of 1 or less clears it.
    const bool newClipped = style.showClipIndicator ? newPeak > 1.0f : clipped;

    // Every position below the bar and below each zone draws the same empty bar without a
    // peak line: a level still decaying out of sight (for minutes after the last sound)
    // changes nothing on screen.
    const float belowEverything = std::min ({ 0.0f, yellowFrom, redFrom, zeroLine });
    const auto drawnAlike = [belowEverything] (float a, float b) { return a == b || (a < belowEverything && b < belowEverything); };
    const bool unchangedOnScreen = drawnAlike (newLevelPosition, level) && drawnAlike (newPeakPosition, peak) && newClipped == clipped;

    // Stored even when no repaint follows, so that the getters and the next comparison see the
    // current values.
    level = newLevelPosition;
    peak = newPeakPosition;
    clipped = newClipped;

    if (! unchangedOnScreen)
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

// Rows count from the top, positions from the bottom, hence y = h - pixels. Later bands cover
// earlier ones. With yellowFrom 0.5, redFrom 0.75, a height of 200 and a level of 0.875, green
// fills rows 100 to 199, yellow rows 25 to 99, and red then covers rows 25 to 49.
juce::Array<VuMeterComponent::Band> VuMeterComponent::levelBands (int h) const
{
    juce::Array<Band> bands;
    const auto add = [&bands] (int y, int height, juce::Colour colour)
    {
        if (height > 0)
            bands.add ({ y, height, colour });
    };

    if (style.gainReductionStyle)
    {
        // Here the band grows from the zero line, up or down, and its row h - zeroPx is always
        // filled. With the line at 0.5 of 200 rows, a level of 0.75 fills rows 50 to 100 and one
        // of 0.25 rows 100 to 149.
        const int levelPx = juce::jlimit (0, h, toPixels (h, level, 0.5f));
        const int zeroPx = toPixels (h, zeroLine);
        if (level > zeroLine)
            add (h - levelPx, levelPx - zeroPx + 1, greenColour);
        else
            add (h - zeroPx, juce::jmax (1, zeroPx - levelPx), greenColour);
        return bands;
    }

    const auto red = redColour.getColour();
    const int levelPx = juce::jlimit (0, h, toPixels (h, level));
    const int yellowPx = toPixels (h, yellowFrom);
    const int redPx = toPixels (h, redFrom);
    const int greenPx = yellowFrom > level ? levelPx : yellowPx;

    add (h - greenPx, greenPx, greenColour);
    if (level > yellowFrom)
        add (h - levelPx, levelPx - yellowPx, yellowColour);
    if (level > redFrom)
        add (h - levelPx, levelPx - redPx, red);

    if (peak >= 0.0f)
    {
        // A peak at or above the top of the bar gets no line. With this one there are at most four
        // bands, the number paintStripedRows is built for.
        const int peakPx = toPixels (h, peak);
        if (h - peakPx > 0)
            add (h - peakPx, 2, peak > redFrom ? red : (peak > yellowFrom ? yellowColour.getColour() : greenColour.getColour()));
    }

    return bands;
}

void VuMeterComponent::paintStripedRows (juce::Graphics& g, int w, int h, const juce::Array<Band>& bands)
{
    // The new image is not cleared, so the loop below must write each pixel of it.
    if (rowImage.getWidth() != w || rowImage.getHeight() != h)
        rowImage = juce::Image (juce::Image::RGB, w, h, false);

    const auto shade = [] (juce::Colour c, juce::uint8 alpha) { return c.overlaidWith (juce::Colours::black.withAlpha (alpha)); };
    const auto red = redColour.getColour();

    // A row's pixels depend only on its parity and the bands covering it: work each such
    // kind of row out once (at most four bands: 16 kinds per parity).
    struct RowKind
    {
        bool known = false;
        juce::PixelARGB rest, first, second, third;
    };
    std::array<RowKind, 32> kinds {};
    jassert (bands.size() <= 4);
    const int numBands = juce::jmin (4, bands.size());

    {
        // The enclosing block ends this pixel access before the image is drawn.
        const juce::Image::BitmapData data (rowImage, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
        {
            auto* line = data.getLinePointer (y);
            const auto write = [&] (int x, juce::PixelARGB p) { reinterpret_cast<juce::PixelRGB*> (line + x * data.pixelStride)->set (p); };

            if (clipped && y < 14)
            {
                const auto p = red.getPixelARGB();
                for (int x = 0; x < w; ++x)
                    write (x, p);
                continue;
            }

            int mask = 0;
            for (int i = 0; i < numBands; ++i)
                if (y >= bands.getReference (i).y && y < bands.getReference (i).y + bands.getReference (i).height)
                    mask |= 1 << i;

            // The lowest bit is the row's parity, the bits above it the bands: an odd row under
            // bands 0 and 1 has mask 3 and index 7. Four bands give 31 at most, the last entry.
            auto& kind = kinds[(size_t) ((mask << 1) | (y % 2))];
            if (! kind.known)
            {
                auto c = juce::Colour (y % 2 == 0 ? 0xff555555 : 0xff383838);
                for (int i = 0; i < numBands; ++i)
                    if ((mask >> i) & 1)
                        c = c.overlaidWith (bands.getReference (i).colour);
                // The order matters for the colour: stripe, bands, then the darkening of odd rows
                // and of the left edge, as in paint.
                if (y % 2 == 1)
                    c = shade (c, 0x73);

                kind = { true, c.getPixelARGB(), shade (c, 0x73).getPixelARGB(), shade (c, 0x4c).getPixelARGB(),
                         shade (c, 0x26).getPixelARGB() };
            }

            // The whole top row takes the darkest edge shade, so the second and third columns get
            // theirs only from row 1 on.
            const auto rest = y == 0 ? kind.first : kind.rest;
            for (int x = 0; x < w; ++x)
                write (x, rest);

            write (0, kind.first);
            if (y >= 1 && w > 1)
                write (1, kind.second);
            if (y >= 1 && w > 2)
                write (2, kind.third);
        }
    }

    g.drawImageAt (rowImage, 0, 0);
}

void VuMeterComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto red = redColour.getColour();
    const auto bands = levelBands (h);

    // The usual striped bar, without a marker or outline, is put together row by row and
    // copied in one go: a fill call per stripe costs far more than the pixels it covers.
    if (! style.flatDesign && marker <= 0.0f && outlineColour.getColour().getAlpha() == 0 && w > 0 && h > 0)
    {
        paintStripedRows (g, w, h, bands);
        return;
    }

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

    for (const auto& band : bands)
    {
        g.setColour (band.colour);
        g.fillRect (0, band.y, w, band.height);
    }

    if (marker > 0.0f)
    {
        // The half pixel rounds the marker as levelBands rounds the level in this style, so equal
        // positions meet on the same row.
        const int markerPx = toPixels (h, marker, style.gainReductionStyle ? 0.5f : 0.0f);

        if (markerPx < h)
        {
            // A red marker would vanish in the red zone, so it takes a contrasting colour there.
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
                // Centred on the origin, so that the rotation turns the square about its own
                // middle before it is moved into place.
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
        // Starts at column 1, as the corner pixel was already darkened with the left edge.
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

    // Painted last, so that the strip covers the bands, the marker and the outline.
    if (clipped)
    {
        g.setColour (red);
        g.fillRect (0, 0, w, 14);
    }
}
} // namespace VxLib
