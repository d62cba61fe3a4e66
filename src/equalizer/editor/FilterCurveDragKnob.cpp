/*
 * Turns mouse input on a band's handle into changes of the host parameters, and draws the handle.
 * A drag runs through mouseDown, which opens the gestures and stores the anchor, mouseDrag, which
 * turns the distance moved into parameter values, and mouseUp, which closes the gestures that were
 * opened. Menu choices and double-clicks write single parameters through the same setParameter.
 * Values travel as 0 to 1 host values and are read back from the band for the read-out, so what
 * the curve shows is what the processor holds.
 */
#include "equalizer/editor/FilterCurveDragKnob.h"

#include "analyser/display/SpectrumDisplayComponent.h"
#include "equalizer/EqualizerFilter.h"
#include "gui/ContrastColour.h"

#include <cmath>

namespace VxLib
{
namespace
{
constexpr int snapSleepMs = 5;
// Fractions of the way from the current to the snapped frequency. The full 1.0 is left out because
// mouseDrag writes the target itself after the loop.
constexpr float snapSteps[] = { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f };

// Darkens by integer arithmetic and keeps alpha: a channel of 200 at 2/3 becomes 400 / 3 = 133.
// The product is formed as int, so it doesn't overflow the byte, but the numerator must not exceed
// the denominator or the cast back would wrap.
juce::Colour scaled (juce::Colour c, int numerator, int denominator)
{
    const auto channel = [&] (juce::uint8 v) { return (juce::uint8) (v * numerator / denominator); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// Moves each colour channel by the given share of its distance to 255: 100 with 0.9 becomes 100 +
// 139.5, cut to 239. The amount has to stay within 0 to 1.
juce::Colour towardsWhite (juce::Colour c, double amount)
{
    const auto channel = [&] (juce::uint8 v) { return (juce::uint8) (v + (255 - v) * amount); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}
} // namespace

FilterCurve::FilterCurveDragKnob::FilterCurveDragKnob (int bandIndex, FilterCurve& owningCurve, EqualizerPlugin& p,
                                                       juce::Colour knobColour)
    : band (bandIndex), curve (owningCurve), processor (p), colour (knobColour), gainQLink (p, bandIndex)
{
    setSize (knobSize, knobSize);

    // Knobs come and go with the bands after the editor has cleared its children's focus
    // flags; a click on one must leave the keyboard with the host as well.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

FilterCurve::FilterCurveDragKnob::~FilterCurveDragKnob() = default;

juce::AudioProcessorParameter* FilterCurve::FilterCurveDragKnob::parameter (int slot) const
{
    return processor.getParameters()[BandSlot::parameterIndex (band, slot)];
}

// Takes a host value, not hertz or decibels. The clamp matters for drags, which can run past the
// curve's edges; the parameter then stops at its limit.
void FilterCurve::FilterCurveDragKnob::setParameter (int slot, float value) const
{
    processor.setParameterNotifyingHost (BandSlot::parameterIndex (band, slot), juce::jlimit (0.0f, 1.0f, value));
}

bool FilterCurve::FilterCurveDragKnob::typeHasGain() const
{
    return processor.getBand (band).displayDesignHas (Dsp::idGain);
}

juce::String FilterCurve::FilterCurveDragKnob::labelForChannelMode (int mode)
{
    switch (mode)
    {
        case 1: return "M";
        case 2: return "S";
        case 3: return "L";
        case 4: return "R";
        default: break;
    }

    // Modes 5 to 10 are the third to eighth channel, so mode 5 reads "3" and mode 10 reads "8".
    // Mode 0 and unknown modes give no text, and paint then draws none.
    return mode >= 5 && mode <= 10 ? juce::String (mode - 2) : juce::String();
}

//==============================================================================
void FilterCurve::FilterCurveDragKnob::showValuesInReadout()
{
    const auto& filter = processor.getBand (band);
    float frequency, level;

    {
        // Held so that the check for a gain and the values read belong to the same state of the
        // band. The scope ends before the curve is called, so the lock isn't held during
        // setReadout.
        const EqualizerPlugin::Filter::Lock::ScopedLockType sl (filter.getLock());
        const bool hasGain = filter.displayDesignHas (Dsp::idGain);
        frequency = processor.getBandParameter (BandSlot::parameterIndex (band, BandSlot::frequency));
        // A type without gain passes the marker noHoverLevel instead of a level.
        level = hasGain ? processor.getBandParameter (BandSlot::parameterIndex (band, BandSlot::gain)) : FilterCurve::noHoverLevel;
    }

    curve.setReadout (frequency, level);
}

void FilterCurve::FilterCurveDragKnob::highlightOwnBand()
{
    curve.highlight (band);
}

//==============================================================================
juce::PopupMenu FilterCurve::FilterCurveDragKnob::createBandMenu() const
{
    const auto& filter = processor.getBand (band);
    const int mode = filter.getMsMode();
    juce::PopupMenu menu;

    menu.addItem (menuBypass, "Bypass", true, filter.getPlainValue (BandSlot::bypass) != 0.0);
    menu.addSeparator();
    // Channel items carry mode + 1 as their id, because JUCE reports 0 for a menu closed without a
    // choice.
    menu.addItem (1, "All", true, mode == 0);
    menu.addItem (2, "Mid", true, mode == 1);
    menu.addItem (3, "Side", true, mode == 2);

    // The larger of the input and output counts decides, capped at 8 so that the last item is mode
    // 10, the highest that labelForChannelMode names.
    const int channels = juce::jmin (8, juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()));

    for (int k = 0; k < channels; ++k)
        menu.addItem (4 + k, processor.getInputChannelDisplayName (k, false), true, mode == k + 3);

    menu.addSeparator();
    menu.addItem (menuMsChannelPage, "active M/S Channels");
    return menu;
}

void FilterCurve::FilterCurveDragKnob::handleMenuResult (int result)
{
    // Undoes the menu's offset of one: the third channel (k = 2) has id 6, which gives mode 5, and
    // that is divided by maxMsMode to make the host value.
    if (result >= 1 && result <= 12)
    {
        processor.beginParameterGesture (BandSlot::parameterIndex (band, BandSlot::msMode));
        setParameter (BandSlot::msMode, (float) (result - 1) / (float) BandSlot::maxMsMode);
    }
    else if (result == menuMsChannelPage)
    {
        curve.getOwner().showMsChannelPage (band);
    }
    else if (result == menuBypass)
    {
        processor.beginParameterGesture (BandSlot::parameterIndex (band, BandSlot::bypass));
        setParameter (BandSlot::bypass, parameter (BandSlot::bypass)->getValue() < 0.5f ? 1.0f : 0.0f);
    }
}

//==============================================================================
void FilterCurve::FilterCurveDragKnob::mouseMove (const juce::MouseEvent&)
{
    showValuesInReadout();
}

void FilterCurve::FilterCurveDragKnob::mouseEnter (const juce::MouseEvent&)
{
    highlightOwnBand();
}

void FilterCurve::FilterCurveDragKnob::mouseDown (const juce::MouseEvent& e)
{
    // Only the right button: ctrl-dragging moves the frequency alone.
    if (e.mods.isRightButtonDown())
    {
        // The menu is asynchronous and the curve may delete this knob while it is open. The safe
        // pointer then turns null and the choice is dropped.
        const juce::Component::SafePointer<FilterCurveDragKnob> alive (this);
        createBandMenu().showMenuAsync (juce::PopupMenu::Options(), [alive] (int result)
        {
            if (auto* knob = alive.getComponent())
                knob->handleMenuResult (result);
        });
    }

    gainQLink.refresh();

    // A type without gain keeps its gain untouched by drags, so no gesture opens on it.
    gainGestureOpen = typeHasGain();
    frequencyGestureOpen = true;

    if (gainGestureOpen)
        parameter (BandSlot::gain)->beginChangeGesture();

    parameter (BandSlot::frequency)->beginChangeGesture();

    // The knob's centre pixel in the curve's coordinates: a 13 pixel knob at x = 100 gives 106.
    // mouseDrag adds the distance moved to this point, so grabbing the knob off centre doesn't
    // make it jump.
    dragAnchor = { getX() + (getWidth() - 1) / 2, getY() + (getHeight() - 1) / 2 };
}

void FilterCurve::FilterCurveDragKnob::mouseDrag (const juce::MouseEvent& e)
{
    const int cw = curve.getWidth(), ch = curve.getHeight();

    if (cw <= 0 || ch <= 0)
        return;

    // Both positions are relative to the knob, so their difference stays right while the knob
    // itself moves along with the drag.
    const auto moved = e.position - e.mouseDownPosition;
    const int newX = dragAnchor.x + juce::roundToInt (moved.x);
    // Dividing by cw - 1 puts the first pixel column at 0.0 and the last at 1.0.
    double frequency = FilterCurve::frequencyAt ((double) newX / (double) (cw - 1));

    // With ctrl and alt both held neither value is written; the read-out and highlight are still
    // refreshed.
    if (! e.mods.isCtrlDown() && typeHasGain())
    {
        const int newY = dragAnchor.y + juce::roundToInt (moved.y);
        // Maps the centre of the pixel row to decibels, positive upwards. With a half range of 12
        // dB and a height of 200, row 24 gives 24 * (0.5 - 24.5 / 200) = 9.06 dB.
        const double gain = 2.0 * curve.getHalfRangeDb() * (0.5 - ((double) newY + 0.5) / (double) ch);
        setParameter (BandSlot::gain, (float) BandSlot::hostValueFromPlain (BandSlot::gain, gain));
    }

    bool snapped = false;

    if (auto* display = curve.getOwner().getSpectrumDisplay(); display != nullptr && e.mods.isShiftDown())
    {
        auto& renderer = display->getRenderer();
        // Guards the peak list for the whole search. The nearest pointer refers into that list, so
        // its frequency is copied out before the lock is released.
        const juce::ScopedLock ml (renderer.mainLock);
        renderer.applyPendingReset();  // a hidden display's peaks are gone
        const auto lnFrequency = std::log (frequency);
        const Peak* nearest = nullptr;

        // Distance is taken between logarithms, so it compares ratios: from 200 Hz a peak at 300
        // Hz (0.41) beats one at 120 Hz (0.51), though 120 is closer in hertz.
        for (const auto& peak : renderer.markers.peaks)
            if (nearest == nullptr || std::abs (peak.lnFrequency - lnFrequency) < std::abs (nearest->lnFrequency - lnFrequency))
                nearest = &peak;

        // With no peaks, or a nearest one at 1 Hz or below, the frequency stays where the mouse
        // put it.
        if (nearest != nullptr && nearest->lnFrequency > 0.0f)
        {
            frequency = std::exp ((double) nearest->lnFrequency);
            snapped = true;
        }
    }

    if (! e.mods.isAltDown())
    {
        const auto target = (float) BandSlot::hostValueFromPlain (BandSlot::frequency, frequency);
        const auto current = parameter (BandSlot::frequency)->getValue();

        // Larger snaps glide instead of jumping. From 0.30 to 0.50 the loop writes 0.30, 0.34,
        // 0.38, 0.42 and 0.46, and the write after it sets 0.50. The pauses hold up the message
        // thread for about 25 ms; differences up to 0.01 skip them.
        if (snapped && std::abs (current - target) > 0.01f)
        {
            for (auto k : snapSteps)
            {
                setParameter (BandSlot::frequency, current + (target - current) * k);
                juce::Thread::sleep (snapSleepMs);
            }
        }

        setParameter (BandSlot::frequency, target);
    }

    // Follows the parameter writes, as do the curve and the read-out, which fetch their values
    // from the processor and would otherwise show the state before this movement.
    gainQLink.update();
    curve.updateCurveAndKnobs();
    showValuesInReadout();
    highlightOwnBand();
}

void FilterCurve::FilterCurveDragKnob::mouseUp (const juce::MouseEvent&)
{
    // Goes by the stored flags instead of asking the type again, so a type changed during the drag
    // can't leave a gain gesture open or end one that never began.
    if (gainGestureOpen)
        parameter (BandSlot::gain)->endChangeGesture();

    if (frequencyGestureOpen)
        parameter (BandSlot::frequency)->endChangeGesture();

    gainGestureOpen = frequencyGestureOpen = false;
}

void FilterCurve::FilterCurveDragKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    processor.beginParameterGesture (BandSlot::parameterIndex (band, BandSlot::bypass));
    setParameter (BandSlot::bypass, parameter (BandSlot::bypass)->getValue() < 0.5f ? 1.0f : 0.0f);
}

void FilterCurve::FilterCurveDragKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    FilterCurve::applyBandWheelStep (processor, band, wheel);
    curve.updateCurveAndKnobs();
}

//==============================================================================
void FilterCurve::FilterCurveDragKnob::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    // The darker disc shows as a one pixel rim, since the gradient disc drawn over it is inset by
    // one pixel on each side.
    g.setColour (scaled (colour, 2, 3));
    g.fillEllipse (0.0f, 0.0f, w, h);

    juce::ColourGradient gradient (towardsWhite (colour, 0.9), 0.0f, 0.0f, scaled (colour, 5, 6), 0.0f, h, false);
    gradient.addColour (0.5, colour);
    g.setGradientFill (gradient);
    g.fillEllipse (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    if (gainPlace != GainPlace::inRange)
    {
        // An arrow towards the gain beyond the edge, in place of the channel label.
        const float cx = w * 0.5f, tip = gainPlace == GainPlace::aboveRange ? 2.5f : h - 2.5f;
        const float base = gainPlace == GainPlace::aboveRange ? h - 4.0f : 4.0f;
        juce::Path arrow;
        arrow.addTriangle (cx, tip, cx - 3.5f, base, cx + 3.5f, base);
        g.setColour (contrastColourFor (colour));
        g.fillPath (arrow);
        return;
    }

    const auto label = labelForChannelMode (processor.getBand (band).getMsMode());

    if (label.isNotEmpty())
    {
        g.setColour (contrastColourFor (colour));
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (label, 3, 3, getWidth() - 6, getHeight() - 6, juce::Justification::centred, true);
    }
}

void FilterCurve::FilterCurveDragKnob::setGainPlace (GainPlace place)
{
    // Repaints only on a real change, so the place can be set repeatedly without extra drawing.
    if (gainPlace != place)
    {
        gainPlace = place;
        repaint();
    }
}
} // namespace VxLib
