#pragma once

#include "equalizer/EqualizerParameters.h"
#include "equalizer/editor/FilterCurve.h"

namespace VxLib
{
/** The small round handle of one band on the response curve, at the band's frequency and,
    for types with a gain, at its gain.

    Dragging moves frequency and gain (ctrl: frequency only, alt: gain only, shift: the
    frequency snaps to the nearest peak the analyser found); the wheel changes Q; a
    double-click switches the band on or off; the right button opens the band menu (bypass,
    channel assignment, the M/S channel page). Every change goes through the processor's
    host parameters, so the host and every view see it.

    The curve creates, places and deletes the knobs. Threads: message thread only; the
    band's frequency, gain and descriptor design are read under the band's lock. */
class FilterCurve::FilterCurveDragKnob : public juce::Component
{
public:
    static constexpr int knobSize = 13;

    /** Band menu ids: 1 + the channel mode for the channel items, then these. */
    enum MenuId
    {
        menuMsChannelPage = 40,
        menuBypass = 50
    };

    FilterCurveDragKnob (int band, FilterCurve& curve, EqualizerPlugin& processor, juce::Colour colour);
    ~FilterCurveDragKnob() override;

    int getBand() const noexcept { return band; }
    juce::Colour getColour() const noexcept { return colour; }
    int getGainQLinkMode() const noexcept { return gainQLink.getCachedMode(); }

    /** The band menu as it is shown: bypass, the channel assignments, the M/S page. */
    juce::PopupMenu createBandMenu() const;
    /** Applies a band menu choice (0 does nothing). */
    void handleMenuResult (int result);

    /** The band's frequency and, where its type has one, gain into the curve's read-out. */
    void showValuesInReadout();
    /** Makes the knob's band the highlighted one. */
    void highlightOwnBand();

    /** Where the band's gain lies against the displayed range: the curve keeps a knob whose
        gain is above (or below) the range at the top (or bottom) edge, marked with an arrow
        that points the way the gain lies. */
    enum class GainPlace
    {
        inRange,
        aboveRange,
        belowRange
    };

    void setGainPlace (GainPlace place);
    GainPlace getGainPlace() const noexcept { return gainPlace; }

    /** The text drawn on the knob for a channel mode ("M", "S", "L", "R", "3".."8", or none). */
    static juce::String labelForChannelMode (int mode);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    juce::AudioProcessorParameter* parameter (int slot) const;
    void setParameter (int slot, float value) const;
    bool typeHasGain() const;

    const int band;
    FilterCurve& curve;
    EqualizerPlugin& processor;
    juce::Point<int> dragAnchor;
    const juce::Colour colour;
    EqualizerPlugin::GainQLink gainQLink;
    bool gainGestureOpen = false;
    bool frequencyGestureOpen = false;
    GainPlace gainPlace = GainPlace::inRange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterCurveDragKnob)
};
} // namespace VxLib
