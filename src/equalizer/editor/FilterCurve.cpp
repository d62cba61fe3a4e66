/*
 * Turns the bands' designs into response curves and draws them, with one drag knob for each band
 * that has a design to display. A processor change, a resize or a new level range leads to
 * updateCurveAndKnobs(), which evaluates the bands column by column into stored paths and then
 * places the knobs; painting only strokes and fills those paths. Curves, knobs and mouse read-out
 * share one mapping, set by halfRangeDb and the logarithmic frequency range. The highlighted band
 * is kept by the owner, so it has to be stored there before the paths are computed. Designs are
 * read under each band's lock, analyser settings under the configuration's.
 */
#include "equalizer/editor/FilterCurve.h"

#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "analyser/display/SpectrumDisplayComponent.h"
#include "equalizer/EqualizerFilter.h"
#include "equalizer/editor/FilterCurveDragKnob.h"
#include "foundation/IdentifierKeys.h"
#include "foundation/SkinColourIds.h"
#include "foundation/StartupStatics.h"
#include "gui/ContrastColour.h"
#include "processor/AudioProcessorParameterDB.h"

#include <cmath>
#include <complex>
#include <vector>

namespace VxLib
{
namespace
{
constexpr int numBands = EqualizerPlugin::numBands;
constexpr float strokeThickness = 1.0f;
// Equals -100 dB. Without it a response of zero, as in the centre of a notch, would send minus
// infinity through the logarithm into the sums.
constexpr double magnitudeFloor = 1.0e-5;

const juce::PathStrokeType& curveStroke()
{
    static const juce::PathStrokeType stroke (strokeThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    return stroke;
}

// A pixel coordinate the renderer can take: a division by a zero range gives infinities,
// which no integer holds. Not-a-number passes, the callers test for it.
float drawable (double y) noexcept
{
    constexpr double limit = 1.0e6;
    return (float) (y > limit ? limit : (y < -limit ? -limit : y));
}

// int() of a value that may lie beyond every int, or be no number (which lands on 0).
int truncatedPixel (double value) noexcept
{
    constexpr double limit = 1.0e8;
    return value > -limit ? (value < limit ? (int) value : (int) limit) : (value < 0.0 ? (int) -limit : 0);
}

// A path being built column by column. A path that holds only its start point counts as
// empty to juce::Path, so whether it was started is kept here.
struct ColumnPath
{
    juce::Path& path;
    bool started = false;

    void clear()
    {
        path.clear();
        started = false;
    }

    void add (float x, float y)
    {
        if (started)
        {
            path.lineTo (x, y);
        }
        else
        {
            path.startNewSubPath (x, y);
            started = true;
        }
    }

    // Continues the curve flat at its last height. A path without a start point is left alone,
    // otherwise a line from the origin would appear.
    void extendHorizontally (float x)
    {
        if (started)
            path.lineTo (x, path.getCurrentPosition().y);
    }
};

// juce::Colour::withAlpha has a byte and a float overload, and the cast selects the byte one. 0x99
// is 60 % opaque, 0x80 about half and 0x54 about a third.
juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) alpha);
}

// One range button: a disc filled in `fill`, its outline and arrow in `mark`.
void drawRangeButton (juce::Graphics& g, float left, float top, float arrowFrom, float arrowTo, juce::Colour fill,
                      juce::Colour mark, float arrowX)
{
    g.setColour (fill);
    g.fillEllipse (left, top, 13.0f, 13.0f);
    g.setColour (mark);
    g.drawEllipse (left, top, 13.0f, 13.0f, 1.0f);
    g.drawArrow ({ arrowX, arrowFrom, arrowX, arrowTo }, 1.0f, 4.0f, 4.0f);
}
} // namespace

// The hue wraps around at 1, so band 6 lands on 0.08. Fifty steps of 0.18 make exactly nine turns,
// and 9 and 50 share no factor, so no two of the 50 bands get the same hue.
juce::Colour equalizerBandColour (int band)
{
    return juce::Colour (0xffff0000).withRotatedHue ((float) band * 0.18f);
}

// The two arrow buttons are drawn whenever arrows are enabled; the bar, its labels and the "Auto
// Adjust" note are added only while the range is moving or its hold time still runs. A button in
// use has its two colours swapped.
void drawSpectrumDbRangeLabels (juce::Graphics& g, int w, int h, juce::Colour colour, SpectrumDisplayComponent& display,
                                SpectrumAnalyzerConfiguration& configuration)
{
    if (! display.arrowsEnabled)
        return;

    const auto& adjuster = display.getRangeAdjuster();
    const auto contrast = contrastColourFor (colour);
    const float arrowX = (float) w - 10.5f;

    drawRangeButton (g, (float) (w - 17), 5.0f, 16.0f, 7.0f, adjuster.movingUp ? colour : contrast,
                     adjuster.movingUp ? contrast : colour, arrowX);
    drawRangeButton (g, (float) (w - 17), (float) (h - 17), (float) (h - 15), (float) (h - 6),
                     adjuster.movingDown ? colour : contrast, adjuster.movingDown ? contrast : colour, arrowX);

    if (! (adjuster.movingUp || adjuster.movingDown || adjuster.holdMs > 0))
        return;

    float minDb, maxDb, lowestDb, highestDb;

    {
        // All four values are taken in one locked read so that they belong to the same range; the
        // drawing below works on the copies, without this lock.
        const juce::ScopedLock cl (configuration.lock);
        minDb = configuration.getDisplayMinDb();
        maxDb = configuration.getDisplayMaxDb();
        lowestDb = configuration.minimumDisplayDb;
        highestDb = configuration.maximumDisplayDb;
    }

    // Runs from y = 23 to h - 22, which leaves 5 pixels to the button above and to the one below.
    const juce::Rectangle<float> track ((float) (w - 17), 23.0f, 13.0f, (float) (h - 45));
    // Pixels per dB. With h = 245 the track is 200 high and ends at 223; for limits of -100 and 0
    // dB that is 2 pixels per dB, so a displayed range of -60 to -20 dB gives a bar from y = 63
    // with a height of 80.
    const float scale = track.getHeight() / (highestDb - lowestDb);
    const float barTop = track.getBottom() - (maxDb - lowestDb) * scale;
    const float barHeight = juce::jmax (0.0f, maxDb - minDb) * scale;

    g.setColour (withAlphaByte (contrast, 0x99));
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (withAlphaByte (colour, 0x99));
    // Inset by one pixel on each side so that the track shows as a rim; the clamps keep a very
    // thin bar from getting a negative size.
    g.fillRect (track.getX() + 1.0f, barTop + 1.0f, juce::jmax (0.0f, track.getWidth() - 2.0f),
                juce::jmax (0.0f, barHeight - 2.0f));

    if (display.showRangeLabels)
    {
        const auto drawLabel = [&] (float centreY, float db)
        {
            const juce::Rectangle<float> box (track.getX() - 80.0f, centreY - 10.0f, 70.0f, 20.0f);
            g.setColour (withAlphaByte (contrast, 0x99));
            g.fillRoundedRectangle (box, 2.0f);
            g.setColour (colour);
            g.drawText (decibelsToText (false, db), box, juce::Justification::centred, true);
        };

        drawLabel (barTop, maxDb);
        drawLabel (barTop + barHeight, minDb);
    }

    if (adjuster.autoMoved)
    {
        // Ends at w - 27, 10 pixels left of the track, at the height of the button for the
        // direction of movement.
        const juce::Rectangle<float> box ((float) juce::jmin (w - 117, w - 27), adjuster.movingUp ? 5.0f : (float) (h - 17),
                                          90.0f, 13.0f);
        g.setColour (withAlphaByte (contrast, 0x99));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (colour);
        g.drawText ("Auto Adjust", box, juce::Justification::centred, true);
    }
}

//==============================================================================
FilterCurve::FilterCurve (EqualizerPlugin& p, Owner& o)
    : processor (p),
      owner (o),
      linesColour (SkinColourIds::Spectrum_Display_Lines_and_Text),
      backgroundTop (SkinColourIds::Spectrum_Display_Background_Top),
      backgroundBottom (SkinColourIds::Spectrum_Display_Background_Bottom)
{
    // Only registers; no path or knob exists until the first resize or processor change.
    // changeListenerCallback() tells the processor's messages from those of the other two sources.
    processor.changeBroadcaster.addChangeListener (this);
    processor.getAnalyzerConfiguration().addChangeListener (this);
    skinStore->addChangeListener (this);
}

FilterCurve::~FilterCurve()
{
    skinStore->removeChangeListener (this);
    processor.getAnalyzerConfiguration().removeChangeListener (this);
    processor.changeBroadcaster.removeChangeListener (this);

    for (auto& path : channelCurves)
        path.clear();

    phaseCurve.clear();
    highlightedBandCurve.clear();

    // dragKnobs is the first member declared and would be destroyed last. Removing the knobs here
    // ends them while the rest of the curve they refer to still exists.
    for (int i = dragKnobs.size(); --i >= 0;)
        dragKnobs.remove (i);
}

//==============================================================================
double FilterCurve::frequencyAt (double fraction)
{
    const auto f = curveFrequencyLogRange.fromNormalised (fraction);
    // The comparisons are arranged so that a value that is no number ends at minFrequency too.
    return f > minFrequency ? (f < maxFrequency ? f : maxFrequency) : minFrequency;
}

double FilterCurve::fractionOf (double frequencyHz)
{
    if (frequencyHz <= minFrequency)
        return 0.0;

    if (frequencyHz >= maxFrequency)
        return 1.0;

    return curveFrequencyLogRange.toNormalised (frequencyHz);
}

// Measures at the centre of the pixel, hence the 0.5. With a height of 200 and halfRangeDb 10, y =
// 0 gives 9.95 dB and y = 99.5 gives 0 dB.
double FilterCurve::levelAt (float y) const
{
    const auto h = juce::jmax (1, getHeight());
    return halfRangeDb - 2.0 * halfRangeDb * ((double) y + 0.5) / (double) h;
}

FilterCurve::FilterCurveDragKnob* FilterCurve::getKnob (int band) const
{
    // OwnedArray returns null for an index outside its range, so this also holds before the knobs
    // are first created.
    return dragKnobs[band];
}

int FilterCurve::findNearestKnob (juce::Point<float> position) const
{
    int nearest = -1;
    float nearestDistance = 0.0f;

    for (int band = 0; band < dragKnobs.size(); ++band)
    {
        if (auto* knob = dragKnobs.getUnchecked (band))
        {
            const auto centre = knob->getPosition().toFloat() + knob->getLocalBounds().getCentre().toFloat();
            const auto distance = centre.getDistanceFrom (position);

            // The strict comparison keeps the lower band on a tie. There is no distance limit: as
            // soon as one knob exists, every position has a nearest band.
            if (nearest < 0 || distance < nearestDistance)
            {
                nearest = band;
                nearestDistance = distance;
            }
        }
    }

    return nearest;
}

//==============================================================================
void FilterCurve::updateCurveAndKnobs()
{
    computePaths();
    updateKnobs();

    // Below 3 pixels nothing is left inside the one-pixel border that repaintInner() leaves out.
    if (getWidth() >= 3 && getHeight() >= 3)
        repaintInner();
}

// Walks the width pixel by pixel and adds up the bands' dB values for each group, which equals
// multiplying their magnitudes. The cost is width times the number of active bands, so it runs on
// changes and not on each paint.
void FilterCurve::computePaths()
{
    const int w = getWidth();
    const double h = (double) getHeight();
    const double half = 0.5 * h;
    const float rightEdge = (float) w + 0.5f;

    // Rebuilt on each run, so a group disappears when its last band moves elsewhere. Groups that
    // are not drawn keep an empty path, which lets drawContent() stroke all of them without
    // asking.
    drawnGroups.fill (false);
    drawnGroups[0] = true;

    for (int band = 0; band < numBands; ++band)
    {
        const int mode = processor.getBand (band).getMsMode();

        if (mode >= 1 && mode <= 10)
            drawnGroups[(size_t) mode] = true;
    }

    std::vector<ColumnPath> groups;
    groups.reserve ((size_t) numChannelCurves);

    for (auto& path : channelCurves)
        groups.push_back ({ path });

    ColumnPath phasePath { phaseCurve }, highlightPath { highlightedBandCurve };

    for (auto& group : groups)
        group.clear();

    phasePath.clear();
    highlightPath.clear();
    highlightedBandCurve.startNewSubPath (rightEdge, (float) half);

    // Before the first preparation the processor knows no rate; it prepares at 44.1 kHz.
    const double sampleRate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 44100.0;
    const int highlighted = owner.getHighlightedBand();

    for (int e = 0; e < w; ++e)
    {
        const float f = (float) frequencyAt ((double) e / (double) w);

        // Above half the sample rate there is no response to evaluate. At 32 kHz the curves stop
        // following the bands at 16 kHz and run level to the right edge.
        if ((double) f > 0.5 * sampleRate)
        {
            for (int g = 0; g < numChannelCurves; ++g)
                if (drawnGroups[(size_t) g])
                    groups[(size_t) g].extendHorizontally (rightEdge);

            phasePath.extendHorizontally (rightEdge);
            highlightPath.extendHorizontally (rightEdge);
            break;
        }

        // Y coordinates, not dB: half the height is 0 dB, and boosts are subtracted because y
        // grows downwards.
        std::array<double, numChannelCurves> level;
        level.fill (half);
        double highlight = half, phase = half;

        for (int band = 0; band < numBands; ++band)
        {
            auto& filter = processor.getBand (band);

            // These bands do not filter, so they add nothing to the magnitude or the phase. If the
            // highlighted band is one of them, its area collapses onto the middle line.
            if (filter.outputInvalid.load() || filter.isBypassedForAudio() || ! filter.hasAppliedDesignForAudio())
                continue;

            std::complex<double> response;

            {
                // The band update may replace the design on another thread: only the pointer
                // read under the lock is used, and only while the lock is held.
                const EqualizerPlugin::Filter::Lock::ScopedLockType sl (filter.getLock());
                const auto* design = filter.getAppliedDesign();

                // The check before the lock can be outdated by now, as the design may have been
                // removed in between.
                if (design == nullptr)
                    continue;

                // Divides by the rate the design was made for, which may differ from the
                // processor's during a rate change. The lock is held for one response only, so a
                // design replaced during the run can show up from some column onwards.
                response = designResponse (*design, (double) f / design->params[Dsp::idSampleRate]);
            }

            const double magnitude = std::hypot (response.real(), response.imag());
            // Converts dB to pixels from the middle line. With h = 200 and halfRangeDb 10, a 5 dB
            // boost gives u = 50 and the curve passes y = 50.
            const double u = 20.0 * std::log10 (std::max (magnitudeFloor, magnitude)) / halfRangeDb * half;
            const int mode = filter.getMsMode();

            // A band of mode 0 acts on all channels and so counts in every group; another one
            // counts only in its own. The mid curve thus shows the mid bands together with those
            // for all channels.
            if (mode == 0)
            {
                for (auto& value : level)
                    value -= u;
            }
            else if (mode > 0 && mode < numChannelCurves)
            {
                level[(size_t) mode] -= u;
            }

            if (band == highlighted)
                highlight -= u;

            // The height stands for one full turn of phase, with 0 in the middle and positive
            // phase above it. Bands of every mode are summed here.
            phase += std::atan2 (response.imag(), response.real()) / -juce::MathConstants<double>::pi * half;
        }

        // Wraps the sum into the height. fmod keeps the sign of its first argument, so the large
        // multiple of h makes it positive first: with h = 200, -30 becomes 1999970 and then 170. A
        // height of 0 gives no number, which the test below catches.
        const float phaseY = drawable (std::fmod (phase + 10000.0 * h, h));
        const float x = (float) e + 0.5f;

        for (int g = 0; g < numChannelCurves; ++g)
        {
            if (! drawnGroups[(size_t) g])
                continue;

            if (std::isnan (level[(size_t) g]))
            {
                groups[(size_t) g].clear();
                break;
            }

            groups[(size_t) g].add (x, drawable (level[(size_t) g]));
        }

        // One such column makes the whole area unusable, so it is dropped and the run ends here.
        if (std::isnan (highlight))
        {
            highlightPath.clear();
            break;
        }

        highlightPath.add (x, drawable (highlight));

        if (std::isnan (phaseY))
        {
            phasePath.clear();
            break;
        }

        phasePath.add (x, phaseY);
    }

    // Leads the outline back along the 0 dB line, so the fill covers what lies between the band's
    // response and that line. A cleared path stays empty.
    if (! highlightedBandCurve.isEmpty())
    {
        highlightedBandCurve.lineTo (rightEdge, (float) half);
        highlightedBandCurve.lineTo (0.5f, (float) half);
        highlightedBandCurve.closeSubPath();
    }
}

std::complex<double> FilterCurve::designResponse (const Dsp::Filter& design, double fraction) const
{
    return design.response (fraction);
}

// Creates, moves or deletes each band's knob to match its display design. Values are copied under
// the band's lock, and a knob is created and placed only after it has been left.
void FilterCurve::updateKnobs()
{
    const int w = getWidth(), h = getHeight();

    // Empty slots are filled with null so that the array index is always the band number.
    while (dragKnobs.size() < numBands)
        dragKnobs.add (nullptr);

    for (int band = 0; band < numBands; ++band)
    {
        auto& filter = processor.getBand (band);
        bool hasGain = false, bypassed = false;
        double frequency = 0.0, gain = 0.0;

        {
            const EqualizerPlugin::Filter::Lock::ScopedLockType sl (filter.getLock());
            const auto* design = filter.getDisplayDesign();

            if (design == nullptr)
            {
                // The array owns the knob: replacing it deletes the component, which also takes it
                // off the curve.
                if (dragKnobs.getUnchecked (band) != nullptr)
                    dragKnobs.set (band, nullptr, true);

                continue;
            }

            hasGain = design->paramIndex[Dsp::idGain] >= 0;
            const auto values = filter.getParameters();
            bypassed = values.bypass;
            frequency = values.frequency;
            gain = values.gain;
        }

        auto* knob = dragKnobs.getUnchecked (band);

        if (knob == nullptr)
        {
            knob = new FilterCurveDragKnob (band, *this, processor, equalizerBandColour (band));
            dragKnobs.set (band, knob, true);
            addAndMakeVisible (knob);
        }

        const int half = (FilterCurveDragKnob::knobSize - 1) / 2;
        // Types without a gain have their knob on the middle line and move only along the
        // frequency axis.
        const double t = fractionOf (frequency);
        // A gain that is no number (a damaged value) leaves the knob on the middle line.
        const double v = hasGain && std::isfinite (gain) ? 0.5 - gain / (2.0 * halfRangeDb) : 0.5;
        // The same mapping as the curve: a gain of 5 dB with halfRangeDb 10 gives v = 0.25, y = 50
        // for a height of 200. A gain of 15 dB gives v = -0.25 and is caught at the top edge
        // below.
        int centreY = truncatedPixel (v * h);

        // A gain beyond the displayed range keeps its knob whole at that edge, marked, so that
        // it stays on the curve and can be grabbed.
        auto place = FilterCurveDragKnob::GainPlace::inRange;
        if (v < 0.0)
            place = FilterCurveDragKnob::GainPlace::aboveRange;
        else if (v > 1.0)
            place = FilterCurveDragKnob::GainPlace::belowRange;

        // The upper limit is applied last, so in an area lower than a knob the top edge wins.
        if (place != FilterCurveDragKnob::GainPlace::inRange)
            centreY = juce::jmax (half, juce::jmin (h - 1 - half, centreY));

        knob->setGainPlace (place);
        // Adding 0.5 before truncating rounds to the nearest pixel; fraction 1 lands on the last
        // column, w - 1. Subtracting half turns the centre into the top left corner.
        knob->setTopLeftPosition (truncatedPixel (t * (w - 1) + 0.5) - half, centreY - half);

        const float alpha = bypassed ? 0.3f : 1.0f;

        if (knob->getAlpha() != alpha)
            knob->setAlpha (alpha);
    }
}

void FilterCurve::repaintInner()
{
    repaint (1, 1, getWidth() - 2, getHeight() - 2);
}

// resized() is called for its work, not for a new size: paths, knobs and axis ranges all depend on
// this value.
void FilterCurve::setHalfRangeDb (double newHalfRangeDb)
{
    halfRangeDb = newHalfRangeDb;
    resized();
}

// The configuration's lock stays held through the recomputation, where applyAxisRanges() takes it
// again; this works because juce::CriticalSection is re-entrant. Band locks are taken inside it,
// so code holding a band's lock must not wait for this one. A range of -20 to 10 dB gives 15.
void FilterCurve::takeHalfRangeFromAnalyser()
{
    auto& configuration = processor.getAnalyzerConfiguration();
    const juce::ScopedLock cl (configuration.lock);
    setHalfRangeDb (juce::jmax (0.0, (double) configuration.getDisplayMaxDb() - (double) configuration.getDisplayMinDb()) / 2.0);
}

void FilterCurve::setReadout (float frequencyHz, float levelDb)
{
    if (frequencyHz == hoverFrequency && levelDb == hoverLevel)
        return;

    hoverFrequency = frequencyHz;
    hoverLevel = levelDb;
    repaintInner();
}

void FilterCurve::applyAxisRanges()
{
    auto& configuration = processor.getAnalyzerConfiguration();
    bool showLevels, showFrequencies;

    {
        const juce::ScopedLock cl (configuration.lock);
        showLevels = configuration.getShowLevelCoordinates();
        showFrequencies = configuration.getShowFrequencyCoordinates();
    }

    const auto lines = linesColour.getColour();
    // An axis that is switched off is passed with a transparent colour; its range is set all the
    // same.
    setAxisRanges (showLevels ? lines : juce::Colours::transparentBlack, showFrequencies ? lines : juce::Colours::transparentBlack,
                   minFrequency, maxFrequency, (double) (float) -halfRangeDb, (double) (float) halfRangeDb);
}

// Messages from the analyser configuration or the skin store affect only axes and colours, so the
// costly path computation is left out for them.
void FilterCurve::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.changeBroadcaster)
        updateCurveAndKnobs();
    else
        applyAxisRanges();
}

void FilterCurve::resized()
{
    updateCurveAndKnobs();
    applyAxisRanges();
}

//==============================================================================
void FilterCurve::paintBackground (juce::Graphics& g)
{
    if (isOpaque())
        fillVerticalGradient (g, getWidth(), getHeight(), backgroundTop, backgroundBottom);
}

// Later items cover earlier ones: the highlighted area lies at the bottom, then phase, mid and
// side, the single channels, and the curve for all channels on top.
void FilterCurve::drawContent (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto lines = linesColour.getColour();
    const auto& stroke = curveStroke();

    if (const int highlighted = owner.getHighlightedBand(); highlighted != -1)
    {
        g.setColour (withAlphaByte (equalizerBandColour (highlighted), 0x54));
        g.fillPath (highlightedBandCurve);
    }

    if (processor.getConfiguration().getShowPhase())
    {
        g.setColour (juce::Colour (0xff0000ff));
        g.strokePath (phaseCurve, stroke);
    }

    g.setColour (lines);
    g.strokePath (channelCurves[1], stroke);
    g.strokePath (channelCurves[2], stroke);

    {
        auto& configuration = processor.getAnalyzerConfiguration();
        const juce::ScopedLock cl (configuration.lock);
        const auto colours = configuration.getChannelColours();

        // Groups 0 to 2 are all, mid and side, so channel colour k belongs to group k + 3. Groups
        // beyond the list of colours are black.
        for (int k = 0; k + 3 < numChannelCurves; ++k)
        {
            g.setColour (k < colours.size() ? colours.getReference (k) : juce::Colour (0xff000000));
            g.strokePath (channelCurves[(size_t) (k + 3)], stroke);
        }
    }

    g.setColour (lines);
    g.strokePath (channelCurves[0], stroke);

    if (hoverFrequency > 1.0f)
    {
        int x = truncatedPixel ((double) w * fractionOf (hoverFrequency));

        // Keeps the 100 pixel wide text inside the curve; narrower areas skip this because the
        // limits would meet or cross.
        if (w >= 102)
            x = juce::jlimit (50, w - 50, x);

        const auto frequencyText = juce::String (hoverFrequency, 2) + "Hz";
        g.setColour (withAlphaByte (lines, 0x80));

        if (hoverLevel > -1000.0f)
        {
            // The text goes to the half the mouse is not in: at the top for levels below 0 dB, at
            // the bottom otherwise.
            const int y = hoverLevel < 0.0f ? 0 : h - 50;
            g.drawText (frequencyText, x - 50, y, 100, 25, juce::Justification::centred, true);
            g.drawText (juce::String (hoverLevel, 2) + "dB", x - 50, y + 25, 100, 25, juce::Justification::centred, true);
        }
        else
        {
            g.drawText (frequencyText, x - 50, 0, 100, 25, juce::Justification::centred, true);
        }
    }

    // Only a curve that is not opaque lets the spectrum display show through, and only then are
    // that display's range controls drawn over it.
    if (! isOpaque())
        if (auto* display = owner.getSpectrumDisplay())
            drawSpectrumDbRangeLabels (g, w, h, lines, *display, processor.getAnalyzerConfiguration());
}

//==============================================================================
void FilterCurve::highlight (int band)
{
    // Mouse moves arrive here constantly; without this test each of them would recompute every
    // path.
    if (owner.getHighlightedBand() == band)
        return;

    owner.setHighlightedBand (band);
    updateCurveAndKnobs();
}

SpectrumDisplayComponent* FilterCurve::getVisibleDisplay() const
{
    auto* display = owner.getSpectrumDisplay();
    return display != nullptr && display->isVisible() ? display : nullptr;
}

// The event is passed on with this component's coordinates, which fits as long as the display has
// the same origin.
void FilterCurve::mouseMove (const juce::MouseEvent& e)
{
    highlight (findNearestKnob (e.position));

    if (auto* display = owner.getSpectrumDisplay())
        display->mouseMove (e);

    const auto w = juce::jmax (1, getWidth());
    setReadout ((float) frequencyAt ((double) e.position.x / w), (float) levelAt (e.position.y));
}

void FilterCurve::mouseExit (const juce::MouseEvent& e)
{
    if (hoverFrequency != noHoverFrequency || hoverLevel != noHoverLevel)
        setReadout (noHoverFrequency, noHoverLevel);

    highlight (-1);

    if (auto* display = owner.getSpectrumDisplay())
        display->mouseExit (e);
}

void FilterCurve::mouseDown (const juce::MouseEvent& e)
{
    auto* display = owner.getSpectrumDisplay();

    if (display == nullptr)
        return;

    // The command key is ctrl here.
    if (e.mods.isPopupMenu() || e.mods.isCommandDown())
    {
        bool onLabel;

        {
            auto& renderer = display->getRenderer();
            // Guards only the marker search and is released before the click is passed on or a
            // menu opens.
            const juce::ScopedLock ml (renderer.mainLock);
            float lnFrequency = 0.0f, levelDb = 0.0f;
            onLabel = renderer.markers.findMarkerAt (display->getWidth(), display->getHeight(), e, lnFrequency, levelDb);
        }

        if (onLabel)
            display->mouseDown (e);
        else
            owner.showSettingsMenu();

        return;
    }

    if (display->isVisible())
        display->mouseDown (e);
}

void FilterCurve::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* display = getVisibleDisplay())
        display->mouseDrag (e);
}

// Not tied to visibility, unlike mouseDrag(), so a press that began on a visible display still
// gets its release if the display was hidden in between.
void FilterCurve::mouseUp (const juce::MouseEvent& e)
{
    if (auto* display = owner.getSpectrumDisplay())
        display->mouseUp (e);
}

void FilterCurve::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* display = owner.getSpectrumDisplay();
    const int w = display != nullptr ? display->getWidth() : getWidth();
    const int h = display != nullptr ? display->getHeight() : getHeight();
    const int x = e.x, y = e.y;

    // The areas of the two range buttons, as drawn by drawSpectrumDbRangeLabels(); quick clicks on
    // them must not create a band.
    if (x >= w - 17 && x < w - 4 && ((y >= 5 && y < 18) || (y >= h - 17 && y < h - 4)))
        return;

    // With the last band in use there is no place after it, so nothing happens even if earlier
    // bands are free. This also keeps target below numBands.
    if (processor.getBand (numBands - 1).getPlainValue (BandSlot::filterType) != 0.0)
        return;

    int target = 0;

    // Finds the place after the highest band in use; gaps are not filled. With bands 0 and 3 in
    // use the new one is band 4, with none in use band 0.
    for (int band = numBands - 1; band >= 0; --band)
    {
        if (processor.getBand (band).getPlainValue (BandSlot::filterType) != 0.0)
        {
            target = band + 1;
            break;
        }
    }

    const auto frequency = (float) frequencyAt ((double) e.position.x / juce::jmax (1, getWidth()));
    owner.showFilterTypeChooser (target, frequency, (float) levelAt (e.position.y));
}

void FilterCurve::applyBandWheelStep (EqualizerPlugin& processor, int band, const juce::MouseWheelDetails& wheel)
{
    // A deltaY of 0.4 gives 0.1, handed over as -0.1, or as 0.1 when the wheel is reversed.
    const float step = 0.25f * wheel.deltaY;
    processor.stepBandWidth (band, true, wheel.isReversed ? step : -step);
}

// Acts on the nearest knob's band at whatever distance, the same one mouseMove() highlights.
void FilterCurve::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int band = findNearestKnob (e.position);

    if (band < 0)
        return;

    applyBandWheelStep (processor, band, wheel);
    updateCurveAndKnobs();
}
} // namespace VxLib
