/*
 * Paints the spectrum picture: background, peak span band, channel areas, curves, peak labels and
 * overlays. A result enters through consumeNewestOutput, which swaps it in as currentOutput,
 * copies its first fields into the header, refreshes the statistics and rebuilds the marker list.
 * renderSpectrum then draws from that state and may draw the same result several times. Both hold
 * mainLock throughout and start with applyPendingReset, so a reset requested during a picture
 * takes effect before the next picture or result. Results are owned by unique_ptr and go back
 * through giveBack when replaced, skipped, reset or left over at destruction.
 */
#include "analyser/display/SpectrumDisplayRenderer.h"

#include "analyser/AnalyzerLimits.h"
#include "analyser/SpectrumAnalyzerThread.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VxLib
{
namespace
{
constexpr float glyphFontHeight = 100.0f;
// About 20/21: the part of the distance to 255 that remains after one step of raiseAgainst.
constexpr float raiseFactor = 0.952381f;
constexpr int maxRaiseSteps = 100;
// Limits what one long pause can add to the averaged frame period.
constexpr float maxShownFramePeriodMs = 1000.0f;
constexpr float cpuWarningShare = 0.97f;

// Bit i of a mask stands for channel i: mask 5 (binary 101) holds channels 0 and 2.
bool hasChannel (int mask, int channel) noexcept { return (mask & (1 << channel)) != 0; }
} // namespace

void fillVerticalGradient (juce::Graphics& g, int width, int height, juce::Colour top, juce::Colour bottom)
{
    if (top == bottom)
    {
        g.setColour (top);
        g.fillAll();
        return;
    }

    if (height < 2)
    {
        g.setColour (bottom);
        g.fillRect (0, 0, width, height);
        return;
    }

    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) height, false));
    g.fillRect (0, 0, width, height);
}

SpectrumDisplayRenderer::SpectrumDisplayRenderer (SpectrumAnalyzerThread* thread)
    : instanceNumber (RenderTimeTable::addRenderer()),
      analyzerThread (thread)
{
    // Outlines are built at one large size and scaled when drawn, so one cache serves every font
    // height.
    const juce::Font font (glyphFontHeight);

    for (int code = 0; code < (int) glyphCache.size(); ++code)
    {
        juce::GlyphArrangement arrangement;
        // The baseline lies at the font's ascent, which puts the top of the text line at y = 0.
        // drawGlyphText relies on this when it places lines by their top edge.
        arrangement.addLineOfText (font, juce::String::charToString ((juce::juce_wchar) code), 0.0f, font.getAscent());
        auto& glyph = glyphCache[(size_t) code];
        arrangement.createPath (glyph.outline);
        // This is the width of the ink, not the font's advance. A space has no outline and gets 0,
        // so drawGlyphText moves on by its fixed gap alone.
        glyph.width = glyph.outline.isEmpty() ? 0.0f : glyph.outline.getBounds().getWidth();
    }
}

SpectrumDisplayRenderer::~SpectrumDisplayRenderer()
{
    giveBack (std::move (currentOutput));
    RenderTimeTable::removeRenderer (instanceNumber);
}

void SpectrumDisplayRenderer::giveBack (std::unique_ptr<SpectrumAnalyzerOutput> output) const noexcept
{
    // Without an analyser thread the parameter still owns the result, which is deleted when this
    // call ends.
    if (analyzerThread != nullptr)
        analyzerThread->giveBack (std::move (output));
}

float SpectrumDisplayRenderer::brightness (juce::Colour c) noexcept
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Colour SpectrumDisplayRenderer::contrastColour (juce::Colour c) noexcept
{
    // The three brightness weights add up to 1, so a grey's brightness equals its channel value:
    // grey 128 gives 0.502 and gets black, grey 127 gives 0.498 and gets white.
    return brightness (c) > 0.5f ? juce::Colours::black : juce::Colours::white;
}

juce::Colour SpectrumDisplayRenderer::raiseAgainst (juce::Colour k, juce::Colour background, float threshold) noexcept
{
    const float backgroundBrightness = brightness (background);

    // A colour exactly as bright as the background also returns unchanged, so such a channel gets
    // no added contrast.
    if (! (brightness (k) > backgroundBrightness))
        return k;

    // 100 becomes 255 - 155 x 0.952381 = 107.4, cut to 107. The cut stalls a channel near the top:
    // 240 gives 240.7 and stays at 240.
    const auto raise = [] (juce::uint8 x) { return (juce::uint8) (int) (255.0f - (255.0f - (float) x) * raiseFactor); };

    // The step limit is needed because the threshold can be out of reach: on a background of
    // brightness 0.9 no colour can be 0.3 brighter, and stalled channels would keep the loop
    // running forever.
    for (int step = 0; step < maxRaiseSteps && brightness (k) - backgroundBrightness < threshold; ++step)
        k = juce::Colour (raise (k.getRed()), raise (k.getGreen()), raise (k.getBlue()), k.getAlpha());

    return k;
}

void SpectrumDisplayRenderer::drawGlyphText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                                             juce::Point<float> position, juce::Point<float> boxSize) const
{
    const float fontHeight = font.getHeight();
    // Converts cache units to pixels: a 12 pixel font gives 0.12.
    const float s = fontHeight / glyphFontHeight;
    juce::Path path;
    float x = 0.0f, lineY = 0.0f;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto code = p.getAndAdvance();

        if (code == '\n')
        {
            x = 0.0f;
            lineY += fontHeight;
            continue;
        }

        // Characters outside the cache are left out and take no space.
        if (code >= (juce::juce_wchar) glyphCache.size())
            continue;

        const auto& glyph = glyphCache[(size_t) code];
        path.addPath (glyph.outline, juce::AffineTransform::scale (s).translated (x, lineY));
        // The fixed 20 units are the gap between glyphs. At scale 0.12 a glyph 50 units wide
        // advances x by 8.4 pixels, a space by 2.4.
        x += (20.0f + glyph.width) * s;
    }

    const float d = x;
    const float top = position.y + (boxSize.y - fontHeight) * 0.5f;
    juce::AffineTransform placement;

    // Text 80 wide in a box of 40 is scaled by 0.5 horizontally and starts at the box's left edge;
    // its height stays. Text that fits is centred. A box of 1 pixel or less is not used for
    // squeezing, as the text would collapse, so there it is centred and sticks out on both sides.
    if (boxSize.x < d && boxSize.x > 1.0f)
        placement = juce::AffineTransform::scale (boxSize.x / d, 1.0f).translated (position.x, top);
    else
        placement = juce::AffineTransform::translation (position.x + (boxSize.x - d) * 0.5f, top);

    g.fillPath (path, placement);
}

void SpectrumDisplayRenderer::rebuildColourTables (int n, float b, juce::Colour mid, const juce::Array<juce::Colour>& configured)
{
    coloursDirty = false;
    // Remembers the inputs of these tables; renderSpectrum compares them on each picture to decide
    // whether to rebuild.
    coloursForChannels = n;
    coloursForBrightness = b;
    coloursForMid = mid;
    contrastHalf = contrastColour (mid).withAlpha ((juce::uint8) 0x80);

    channelColours.resize ((size_t) n);
    labelTextColours.resize ((size_t) n);

    // The share of the background's middle colour in the fills: brightness 1.5 gives 0.5,
    // brightness 3 gives 0, the pure channel colour.
    float mix = 1.0f - b / 3.0f;
    const float q = juce::jmax (mid.getFloatRed(), mid.getFloatGreen(), mid.getFloatBlue());

    // On a dark background the share drops by what the strongest component lacks to 0.5: with q =
    // 0.2, a mix of 0.5 becomes 0.2, so the fills don't sink into the dark. On lighter ones it is
    // capped at 0.8, which leaves at least a fifth of the channel colour.
    if (q == 0.0f || q < 0.5f)
        mix = juce::jmax (0.0f, mix - (0.5f - q));
    else
        mix = juce::jmin (mix, 0.8f);

    for (int i = 0; i < n; ++i)
    {
        // Channels without a configured colour start from black.
        const auto k = i < configured.size() ? configured.getReference (i) : juce::Colours::black;
        auto& entry = channelColours[(size_t) i];
        // Fills are blended towards the background, while traces stay unblended and get the larger
        // brightness distance, so a trace stands out from its own fill.
        entry.fill = raiseAgainst (k, mid, 0.2f).interpolatedWith (mid, mix);
        entry.trace = raiseAgainst (k, mid, 0.3f);
        // Kept with the entry so that mixedFill can read the lightness without converting each
        // fill again.
        entry.fillLab = LabColour (entry.fill);
        labelTextColours[(size_t) i] = contrastColour (entry.fill);
    }
}

juce::Colour SpectrumDisplayRenderer::mixedFill (int mask, int n, bool mixColours) const
{
    n = juce::jmin (n, (int) channelColours.size());

    if (! mixColours)
    {
        // Without mixing, the highest channel in the mask wins: mask 5 takes the fill of channel
        // 2.
        for (int j = n; --j >= 0;)
            if (hasChannel (mask, j))
                return channelColours[(size_t) j].fill;

        return juce::Colours::black;
    }

    juce::Colour running = juce::Colours::black;
    float sumL = 0.0f, maxL = 0.0f;
    int count = 0;

    for (int j = 0; j < n; ++j)
    {
        if (! hasChannel (mask, j))
            continue;

        const auto& entry = channelColours[(size_t) j];
        // A running mean: the weights 1, 1/2, 1/3 and so on give each channel found an equal
        // share, up to rounding. The first weight of 1 replaces the black start value completely.
        running = running.interpolatedWith (entry.fill, 1.0f / (float) (count + 1));
        sumL += entry.fillLab.L;
        maxL = count == 0 ? entry.fillLab.L : juce::jmax (maxL, entry.fillLab.L);
        ++count;
    }

    if (count == 0)
        return juce::Colours::black;

    if (count == 1)
        return running;

    LabColour average (running);
    // Averaging alone would make overlaps dull, so the lightness is moved halfway to the brightest
    // member: 40 and 80 have the mean 60 and give 70. The cap is the top of the L scale.
    average.L = juce::jmin ((sumL / (float) count + maxL) * 0.5f, 100.0f);
    return average.toColour();
}

void SpectrumDisplayRenderer::renderSpectrum (juce::Graphics& g, int width, int height)
{
    const juce::ScopedLock ml (mainLock);
    applyPendingReset();
    float minDb, maxDb;
    juce::Colour top, bottom;

    {
        // Copied in one short hold, so that threads setting colours or reading the header need not
        // wait for the whole picture.
        const juce::ScopedLock hl (headerLock);
        minDb = header.minDb;
        maxDb = header.maxDb;
        top = backgroundTop;
        bottom = backgroundBottom;
    }

    if (const float drawingScale = scale.load(); drawingScale != 1.0f)
        g.addTransform (juce::AffineTransform::scale (drawingScale));

    const auto now = juce::Time::currentTimeMillis();
    // Moves the average a tenth of the way to the newest interval: 20 ms followed by a 30 ms
    // interval gives 21 ms. The cap also covers the first picture, whose start time is measured
    // against 0.
    averageFramePeriodMs += (juce::jmin ((float) (now - lastRenderStartMs), maxShownFramePeriodMs) - averageFramePeriodMs) * 0.1f;
    lastRenderStartMs = now;

    fillVerticalGradient (g, width, height, top, bottom);
    const auto mid = top.interpolatedWith (bottom, 0.5f);

    if (analyzerThread == nullptr)
        return;

    const float spanFrom = analyzerThread->getPeakSpanFrom();
    const float spanTo = analyzerThread->getPeakSpanTo();

    // The span is given in fractions of the width: 0.25 to 0.5 on 800 pixels fills x = 200 to 400.
    // A start of -1 or less means that no band is drawn.
    if (spanFrom > -1.0f && width >= 1)
    {
        const int x = (int) ((float) width * spanFrom);
        const int w = (int) ((float) width * (spanTo - spanFrom));
        g.setColour (mid.interpolatedWith (contrastColour (mid), 0.22f));
        g.fillRect (x, 0, w, height);
        g.setColour (mid);
        drawGlyphText (g, juce::Font (14.0f), " Peak Focus ", { (float) x, 0.0f }, { (float) w, 20.0f });
    }

    // Background and band are already painted here, so a stopped analysis still shows them. This
    // return and the next also skip the render time measurement at the end, which therefore covers
    // just pictures drawn from a result.
    if (! analyzerThread->isAnalysing() || ! analyzerThread->isDataFlowing())
        return;

    const auto transformer = analyzerThread->getDisplayTransformer();

    if (maxDb - minDb == 0.0f || currentOutput == nullptr)
        return;

    const auto& output = *currentOutput;
    const int n = output.numChannels;
    auto& configuration = analyzerThread->getConfiguration();
    bool showStatistics;

    {
        const juce::ScopedLock cl (configuration.lock);
        showStatistics = configuration.getShowStatisticalData();
    }

    if (n >= 1)
    {
        bool mixColours, showContour, rmsOn;
        int mode, threeD;
        float b;
        juce::Array<juce::Colour> configured;

        {
            // All settings are copied in one hold, so the picture uses a consistent set and the
            // lock is free again before the slow drawing starts.
            const juce::ScopedLock cl (configuration.lock);
            mixColours = configuration.getMixColours();
            b = AnalyzerLimits::finite (configuration.getBrightness(), 1.5f);
            showContour = configuration.getShowContour();
            mode = configuration.getAnalzerMode();
            rmsOn = configuration.getRMSOn();
            threeD = configuration.getThreeDEffectID();
            configured = configuration.getChannelColours();
        }

        // The lower brightness raises the background share to at least 0.567 before the correction
        // for dark backgrounds, which mutes the fills beneath the curves.
        if (showContour || (mode == 2 && rmsOn))
            b = juce::jmin (b, 1.3f);

        // The configured colours themselves are not compared: after changing them, call
        // markColoursDirty, or the old tables stay in use.
        if (coloursDirty || n != coloursForChannels || b != coloursForBrightness || mid != coloursForMid)
            rebuildColourTables (n, b, mid, configured);

        // The shade lists are read with the index of areas, so they are used only when all three
        // have the same size.
        const bool withShadows = output.shadeAreas1.size() == output.areas.size() && output.shadeAreas2.size() == output.areas.size()
                              && output.shadeAreas3.size() == output.areas.size();

        for (size_t m = 0; m < output.areas.size(); ++m)
        {
            if (output.areas[m].getNumRectangles() < 1)
                continue;

            // The index of an area is its channel mask: areas[3] is filled with the mix of
            // channels 0 and 1.
            const auto colour = mixedFill ((int) m, n, mixColours);

            if (withShadows)
            {
                // Each mask's shadows go beneath its own area but over the areas of lower masks
                // drawn before it.
                g.setColour (juce::Colours::black.withAlpha (15.0f / 255.0f));
                g.fillRectList (output.shadeAreas1[m]);
                g.setColour (juce::Colours::black.withAlpha (31.0f / 255.0f));
                g.fillRectList (output.shadeAreas2[m]);
                g.setColour (juce::Colours::black.withAlpha (46.0f / 255.0f));
                g.fillRectList (output.shadeAreas3[m]);
            }

            g.setColour (colour);
            g.fillRectList (output.areas[m]);
        }

        // Bit 0 of the effect id darkens or tints the lower half: from fully transparent at its
        // upper edge to about 30 percent of the bottom colour at the lower edge.
        if ((threeD & 1) != 0)
        {
            const int half = height / 2;
            g.setGradientFill (juce::ColourGradient (mid.withAlpha ((juce::uint8) 0), 0.0f, (float) (height - half),
                                                     bottom.withAlpha ((juce::uint8) 0x4c), 0.0f, (float) height, false));
            g.fillRect (0, height - half, width, half);
        }

        const juce::PathStrokeType thinStroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

        for (size_t i = 0; i < output.contours.size(); ++i)
        {
            // Contours use the configured colours directly, without the raising against the
            // background that the RMS traces get.
            g.setColour ((int) i < configured.size() ? configured.getReference ((int) i) : juce::Colours::black);
            g.strokePath (output.contours[i], thinStroke);
        }

        g.setColour (juce::Colours::black);

        for (size_t i = 0; i < output.rmsCurves.size(); ++i)
        {
            // A curve beyond the channel count keeps the colour of the curve before it.
            if ((int) i < n)
                g.setColour (channelColours[i].trace);

            g.strokePath (output.rmsCurves[i], juce::PathStrokeType (2.0f));
        }

        g.setColour (contrastHalf);
        g.strokePath (output.holdCurve, thinStroke);

        // The list is sorted by ascending level, so the strongest label is painted last and lies
        // on top. The tests skip the filler entries (frequency and channel -1) and keep the
        // channel within the colour tables that drawLabel indexes.
        for (const auto& marker : markers.peaks)
            if (marker.lnFrequency >= 0.0f && marker.levelDb > minDb && marker.channel >= 0 && marker.channel < n)
                drawLabel (g, width, height, marker, transformer);
    }

    if (showStatistics)
    {
        g.setColour (juce::Colours::black);
        drawGlyphText (g, labelFont, statisticsText, { 0.0f, (float) (height - 30) }, { (float) width, 20.0f });
    }

    if (cpuShare > cpuWarningShare)
    {
        const juce::Rectangle<float> box ((float) (width - 60), 10.0f, 30.0f, 15.0f);
        g.setColour (juce::Colours::red);
        g.fillRect (box);
        g.setColour (juce::Colours::white);
        drawGlyphText (g, labelFont, ">CPU", box.getPosition(), { box.getWidth(), box.getHeight() });
    }

    RenderTimeTable::addMeasurement (instanceNumber, (float) (juce::Time::currentTimeMillis() - lastRenderStartMs));
}

void SpectrumDisplayRenderer::drawLabel (juce::Graphics& g, int width, int height, const Peak& marker, const DisplayTransformer& t)
{
    const auto bounds = markers.getMarkerLabelBounds (width, height, marker, t);
    const float x = (float) bounds.getX(), y = (float) bounds.getY();
    const float w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    // Labels fade with the peak's strength: 0.25 gives an opacity of 0.45, 0.5 and above the full
    // 0.9, a negative strength 0.
    const float a = marker.strength < 0.0f ? 0.0f : juce::jmin (2.0f * marker.strength, 1.0f) * 0.9f;
    // The upper two thirds form the text box and the rest the pointer: a height of 27 gives b = 18
    // and third = 9.
    const int b = 2 * bounds.getHeight() / 3;
    const int third = bounds.getHeight() / 3;

    juce::Path outline;
    outline.startNewSubPath (x, y);
    outline.lineTo (x + w, y);
    outline.lineTo (x + w, y + (float) b);
    // The pointer's base runs from three quarters to one quarter of the width, with its tip at the
    // middle of the lower edge.
    outline.lineTo (x + 3.0f * w / 4.0f, y + (float) b);
    outline.lineTo (x + w / 2.0f, y + h);
    outline.lineTo (x + w / 4.0f, y + (float) b);
    outline.lineTo (x, y + (float) b);
    outline.closeSubPath();

    g.setColour (juce::Colours::white.withAlpha (a));
    g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (channelColours[(size_t) marker.channel].fill.withAlpha (a));
    g.fillPath (outline);

    const auto [line1, line2] = PeakFrequencyMarkers::getLabelTexts (marker.lnFrequency);
    const juce::Font font (10.0f);
    const juce::Point<float> box (w - 6.0f, (float) (b - third - 6));
    g.setColour (labelTextColours[(size_t) marker.channel].withAlpha (a));
    drawGlyphText (g, font, line1, { x + 3.0f, y + 3.0f }, box);
    drawGlyphText (g, font, line2, { x + 3.0f, y + 3.0f + (float) third }, box);
}

bool SpectrumDisplayRenderer::consumeNewestOutput (SpectrumReciever& receiver, const juce::String& extraText)
{
    const juce::ScopedLock ml (mainLock);
    applyPendingReset();

    if (analyzerThread == nullptr || ! analyzerThread->isAnalysing())
        return false;

    std::unique_ptr<SpectrumAnalyzerOutput> newest (receiver.results.pop());

    // Keeps only the last result and returns each older one at once. The limit of 1000 ends the
    // loop even if the analyser keeps queuing results as fast as they are taken.
    for (int i = 0; newest != nullptr && ! receiver.results.isEmpty() && i < 1000; ++i)
        giveBack (std::exchange (newest, std::unique_ptr<SpectrumAnalyzerOutput> (receiver.results.pop())));

    if (newest == nullptr)
        return false;

    giveBack (std::exchange (currentOutput, std::move (newest)));
    const auto& output = *currentOutput;

    {
        // With this copy, getHeader needs only headerLock and doesn't wait for a picture in
        // progress.
        const juce::ScopedLock hl (headerLock);
        header.width = output.width;
        header.height = output.height;
        header.numChannels = output.numChannels;
        header.numPeaks = output.numPeaks;
        header.maxLevelDb = output.maxLevelDb;
        header.inputPeakDb = output.inputPeakDb;
        header.minDb = output.minDb;
        header.maxDb = output.maxDb;
        header.isFadingIn = output.isFadingIn;
    }

    bool showStatistics;

    {
        auto& configuration = analyzerThread->getConfiguration();
        const juce::ScopedLock cl (configuration.lock);
        showStatistics = configuration.getShowStatisticalData();
    }

    // Must follow the swap above, because the text reads the input peak from currentOutput. It is
    // built once per result rather than once per picture.
    if (showStatistics)
        statisticsText = buildStatisticsText (extraText);

    cpuShare = analyzerThread->getCpuShare();

    const int perChannel = juce::jmax (0, output.numPeaks);
    auto& list = markers.peaks;
    list.clear();

    // Takes up to numPeaks non-empty peaks from each list and pads with fillers, so each list
    // contributes exactly that many entries: with numPeaks 3 and one peak found, two fillers
    // follow.
    for (const auto& channelPeaks : output.peaks)
    {
        int taken = 0;

        for (const auto& peak : channelPeaks)
        {
            if (taken >= perChannel)
                break;

            if (! peak.isEmpty())
            {
                list.push_back (peak);
                ++taken;
            }
        }

        for (; taken < perChannel; ++taken)
            list.push_back (Peak { noLevelDb, -1.0f, 1.0f, -1 });
    }

    // Ascending order lets renderSpectrum paint stronger labels over weaker ones; the stable sort
    // keeps peaks of equal level in their list order, so their labels don't swap places.
    if (list.size() > 1)
        std::stable_sort (list.begin(), list.end(), [] (const Peak& a, const Peak& b) { return a.levelDb < b.levelDb; });

    return true;
}

juce::String SpectrumDisplayRenderer::buildStatisticsText (const juce::String& extraText) const
{
    // Expects mainLock to be held and an analyser thread to exist; consumeNewestOutput, its
    // caller, has ensured both.
    const float period = averageFramePeriodMs;
    auto& thread = *analyzerThread;
    juce::String text;
    // An average of 20 ms shows as 50.00fps. The floor of 1 ms avoids a division by zero and
    // limits the display to 1000.
    text << juce::String (1000.0f / juce::jmax (period, 1.0f), 2) << "fps ";
    text << "lost Buffer: " << thread.getDroppedInputBlocks();
    // The current block size relative to the smallest one: 512 against 256 shows 200.0%.
    text << " Time Slice "
         << juce::String ((float) juce::jmax (thread.getCurrentBlockSize(), 1) / (float) juce::jmax (thread.getMinBlockSize(), 1) * 100.0f, 1)
         << "%";
    text << " CPU " << juce::String (thread.getCpuShare() * 100.0f, 1) << "%";

    {
        // The analyser pointer is fetched and used within one hold of the thread's lock and not
        // kept beyond it.
        const juce::ScopedLock sl (thread.lock);

        if (auto* analyzer = thread.getAnalyzer(); analyzer != nullptr && analyzer->getBlockSize() < thread.getCurrentBlockSize())
            text << " no overlap";
    }

    // R is this renderer's average drawing time as a share of its frame period, so 5 ms out of 20
    // shows 0.25. S relates the sum over all renderers to the same period.
    const float divisor = juce::jmax (period, 0.00001f);
    text << " R:" << juce::String (RenderTimeTable::get (instanceNumber) / divisor, 2);
    text << " S:" << juce::String (RenderTimeTable::sum() / divisor, 2);
    text << " RR:" << juce::String (RR, 2);
    text << " " << juce::String (currentOutput != nullptr ? currentOutput->inputPeakDb : noLevelDb, 1) << "dB ";
    text << extraText;
    return text;
}

void SpectrumDisplayRenderer::resetCurrentOutput()
{
    // Set before the lock is tried: if the try fails, the flag is already there for the next
    // holder of mainLock to find.
    resetPending = true;
    resetRequests.fetch_add (1);

    // Hiding must not wait for a picture in progress: its thread resets before the next.
    if (const juce::ScopedTryLock ml (mainLock); ml.isLocked())
        applyPendingReset();
}

void SpectrumDisplayRenderer::applyPendingReset()
{
    // renderSpectrum and consumeNewestOutput call this with mainLock already held, which works
    // because the lock is recursive.
    const juce::ScopedLock ml (mainLock);

    {
        // Cleared with the header reset, so that getHeader never reads the old header.
        const juce::ScopedLock hl (headerLock);

        // Reads and clears the flag in one step, so one request is carried out once and a request
        // made after this point stays pending.
        if (! resetPending.exchange (false))
            return;

        header = Header {};
    }

    giveBack (std::move (currentOutput));
    // A label that is no longer drawn must not be clickable either.
    markers.peaks.clear();
}

SpectrumDisplayRenderer::Header SpectrumDisplayRenderer::getHeader() const
{
    const juce::ScopedLock hl (headerLock);
    return resetPending.load() ? Header {} : header;
}

void SpectrumDisplayRenderer::setBackgroundColours (juce::Colour top, juce::Colour bottom)
{
    // Both colours change in one hold, so a picture never combines a new top with an old bottom.
    const juce::ScopedLock hl (headerLock);
    backgroundTop = top;
    backgroundBottom = bottom;
}

std::pair<juce::Colour, juce::Colour> SpectrumDisplayRenderer::getBackgroundColours() const
{
    const juce::ScopedLock hl (headerLock);
    return { backgroundTop, backgroundBottom };
}

bool SpectrumDisplayRenderer::setFrequencyRange (double newMinHz, double newMaxHz)
{
    const juce::ScopedLock hl (headerLock);

    // An exact comparison; the result tells the caller whether the stored range changed.
    if (newMinHz == minHz && newMaxHz == maxHz)
        return false;

    minHz = newMinHz;
    maxHz = newMaxHz;
    return true;
}

std::pair<double, double> SpectrumDisplayRenderer::getFrequencyRange() const
{
    const juce::ScopedLock hl (headerLock);
    return { minHz, maxHz };
}

void SpectrumDisplayRenderer::setCpuShare (float share)
{
    const juce::ScopedLock ml (mainLock);
    cpuShare = share;
}

juce::String SpectrumDisplayRenderer::getStatisticsText() const
{
    // Waits for a picture in progress, since renderSpectrum holds mainLock until it returns.
    const juce::ScopedLock ml (mainLock);
    return statisticsText;
}

float SpectrumDisplayRenderer::getAverageFramePeriodMs() const
{
    const juce::ScopedLock ml (mainLock);
    return averageFramePeriodMs;
}
} // namespace VxLib
