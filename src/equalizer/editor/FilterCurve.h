#pragma once

#include "gui/DiagramDisplay.h"
#include "skins/SkinColourReference.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <complex>

namespace Dsp
{
class Filter;
}

namespace VxLib
{
class EqualizerPlugin;
class SpectrumAnalyzerConfiguration;
class SpectrumDisplayComponent;

/** The colour every equalizer view gives band `band` (0..49): opaque red with its hue
    turned by 0.18 per band. */
juce::Colour equalizerBandColour (int band);

/** Draws the level-range arrows, bar and labels of a spectrum display's range adjuster at
    the right edge of a w x h area that covers the display, in `colour` with its contrast
    colour. Message thread; reads the display range under the configuration's lock. */
void drawSpectrumDbRangeLabels (juce::Graphics& g, int w, int h, juce::Colour colour, SpectrumDisplayComponent& display,
                                SpectrumAnalyzerConfiguration& configuration);

/** The response display of the equalizer's editor.

    Draws, per group of channels some band is assigned to (all, mid, side, channel 1..8),
    the summed magnitude response of the bands that filter, optionally the summed phase,
    and the highlighted band's own response as a filled area; shows a frequency/level
    read-out under the mouse; owns one drag knob per band that has a filter type. Mouse
    gestures it does not use itself go to the spectrum display underneath.

    X is a logarithmic frequency, 20 Hz at the left edge to 22050 Hz at the right; the middle
    of the height is 0 dB and the top edge +halfRangeDb.

    Threads: message thread only. A band's designs, frequency and gain are read under the
    band's own lock, one read at a time; the band update replaces the designs under that
    lock from any thread, so a design is never used after the lock is left. The owner,
    processor and display outlive the curve. */
class FilterCurve : public DiagramDisplay,
                    public juce::ChangeListener
{
public:
    class FilterCurveDragKnob;

    /** What the curve and its knobs need of the editor around them. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The band whose own response is filled and whose panel is marked, -1 for none. */
        virtual int getHighlightedBand() const = 0;
        /** Stores the highlighted band and repaints the editor. */
        virtual void setHighlightedBand (int band) = 0;
        /** The spectrum display that lies under the curve; may be null. */
        virtual SpectrumDisplayComponent* getSpectrumDisplay() = 0;
        /** A popup click on free space: the equalizer's settings menu. */
        virtual void showSettingsMenu() = 0;
        /** A double-click on free space: the filter-type chooser of the band's panel, with
            the frequency (Hz) and level (dB) the new band starts with. */
        virtual void showFilterTypeChooser (int band, float frequencyHz, float levelDb) = 0;
        /** Shows (or hides, when shown) the band's M/S channel page. */
        virtual void showMsChannelPage (int band) = 0;
    };

    static constexpr int numChannelCurves = 19;
    static constexpr float noHoverFrequency = -1.0f;
    static constexpr float noHoverLevel = -10000.0f;
    static constexpr double minFrequency = 20.0;
    static constexpr double maxFrequency = 22050.0;

    /** Listens to the processor, its analyser configuration and the skin store. */
    FilterCurve (EqualizerPlugin& processor, Owner& owner);
    ~FilterCurve() override;

    /** Recomputes every path, creates, places and removes the knobs and repaints. */
    void updateCurveAndKnobs();

    /** The level of the top edge above the middle line, in dB; applies the axis ranges and
        recomputes. */
    void setHalfRangeDb (double newHalfRangeDb);
    double getHalfRangeDb() const noexcept { return halfRangeDb; }
    /** Half the analyser configuration's displayed range, max (0, max - min) / 2. */
    void takeHalfRangeFromAnalyser();

    /** The read-out values (Hz, dB); repaints when either changed. noHoverLevel shows the
        frequency alone, noHoverFrequency nothing. */
    void setReadout (float frequencyHz, float levelDb);
    float getHoverFrequency() const noexcept { return hoverFrequency; }
    float getHoverLevel() const noexcept { return hoverLevel; }

    /** Axis mapping: the frequency (clamped to 20..22050 Hz) at a fraction of the width,
        and back (0 at or below 20 Hz, 1 at or above 22050 Hz). */
    static double frequencyAt (double fraction);
    static double fractionOf (double frequencyHz);
    /** The level in dB at a y pixel. */
    double levelAt (float y) const;

    /** The knob of a band, or null. */
    FilterCurveDragKnob* getKnob (int band) const;
    /** The band whose knob centre lies nearest to the position (lower band on a tie), -1
        without knobs. */
    int findNearestKnob (juce::Point<float> position) const;

    const juce::Path& getChannelCurve (int group) const { return channelCurves[(size_t) group]; }
    const juce::Path& getPhaseCurve() const noexcept { return phaseCurve; }
    const juce::Path& getHighlightedBandCurve() const noexcept { return highlightedBandCurve; }
    /** Whether group 0..18 is drawn (group 0 always; a group once a band is assigned to it). */
    bool isGroupDrawn (int group) const { return drawnGroups[(size_t) group]; }

    EqualizerPlugin& getProcessor() const noexcept { return processor; }
    Owner& getOwner() const noexcept { return owner; }

    /** One wheel step on a band: Q up by a quarter of the wheel's vertical delta (the other
        way unless the wheel is reversed), or the bandwidth down by it where the type has no
        Q; nothing for a type with neither. */
    static void applyBandWheelStep (EqualizerPlugin& processor, int band, const juce::MouseWheelDetails& wheel);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;
    void paintBackground (juce::Graphics& g) override;
    void paintContent (juce::Graphics& g) override { drawContent (g); }
    void drawContent (juce::Graphics& g);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

protected:
    /** A band design's response at a frequency given as a fraction of the design's rate.
        Called with the band's lock held. */
    virtual std::complex<double> designResponse (const Dsp::Filter& design, double fraction) const;

private:
    void computePaths();
    void updateKnobs();
    void applyAxisRanges();
    void repaintInner();
    void highlight (int band);
    SpectrumDisplayComponent* getVisibleDisplay() const;

    juce::OwnedArray<FilterCurveDragKnob> dragKnobs;
    std::array<juce::Path, numChannelCurves> channelCurves;
    std::array<bool, numChannelCurves> drawnGroups {};
    juce::Path phaseCurve;
    juce::Path highlightedBandCurve;
    EqualizerPlugin& processor;
    Owner& owner;
    double halfRangeDb = 10.0;
    SkinDb::SharedSkinStore skinStore;
    // Hides the diagram's own lines colour: the curve draws in the spectrum display's.
    SkinColourReference linesColour;
    SkinColourReference backgroundTop;
    SkinColourReference backgroundBottom;
    float hoverFrequency = noHoverFrequency;
    float hoverLevel = noHoverLevel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterCurve)
};
} // namespace VxLib
