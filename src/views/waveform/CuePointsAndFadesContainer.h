#pragma once

#include "views/waveform/CuePoint.h"
#include "views/waveform/ZoomableWaveformViewModel.h"

#include <vector>

namespace VxLib
{
/** The top view of a waveform stack: a transparent layer that owns the cue points, lays
    them out over the visible range, lets the user drag them, and draws fade regions
    between pairs of them.

    Only points that hit a cue point (its handle, or near its line) are taken; every other
    mouse event falls through to the views below. A drag sets the grabbed cue point's
    position (limited to 0..1), which then broadcasts a change; no other cue point moves.

    Whoever changes a cue point's position posts command 1 (lay out again) or 2 (lay out
    and repaint the fades) to the layer; see CuePoint::postLayoutRequest.

    Threads: message thread only.
*/
class CuePointsAndFadesContainer : public juce::Component,
                                   public ZoomableWaveformViewModel
{
public:
    enum Command
    {
        layOutCommand = 1,
        layOutAndRepaintCommand = 2
    };

    enum FadeCurve
    {
        linearCurve = 1,
        equalPowerRising = 2,
        equalPowerFalling = 3
    };

    struct FadeRegion
    {
        int firstIndex = 0;
        double fromGain = 0.0;
        int secondIndex = 0;
        double toGain = 1.0;
        int type = linearCurve;
        int rows = 1;
        juce::uint32 fillColour = 0;
        juce::uint32 lineColour = 0;
    };

    CuePointsAndFadesContainer();
    ~CuePointsAndFadesContainer() override;

    /** Takes ownership, shows it, lays out and returns its index. */
    int addCuePoint (CuePoint* cuePoint);

    /** Deletes the cue points from `index` to the end of the list. */
    void removeCuePointsFrom (int index);

    int getNumCuePoints() const noexcept { return cuePoints.size(); }
    CuePoint* getCuePoint (int index) const noexcept { return cuePoints[index]; }

    /** Adds a region between two cue points (ignored when an index is not valid) and marks
        the cue points that end a region as in a fade. */
    void addFade (int firstIndex, int secondIndex, int type, juce::uint32 fillColour, juce::uint32 lineColour,
                  double fromGain, double toGain, int rows);

    const std::vector<FadeRegion>& getFades() const noexcept { return fades; }

    /** The cue point being dragged, or null. */
    CuePoint* getDraggedCuePoint() const noexcept { return draggedCuePoint.getComponent(); }

    /** The value of a fade curve at u (0..1). */
    static double curveValue (int type, double u) noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleCommandMessage (int commandId) override;
    void visibleRangeChanged() override;

private:
    bool hits (const CuePoint& cuePoint, juce::Point<int> point) const;
    void paintFade (juce::Graphics& g, const FadeRegion& fade) const;

    juce::Component::SafePointer<CuePoint> draggedCuePoint;
    juce::OwnedArray<CuePoint> cuePoints;
    int grabOffset = 0;
    std::vector<FadeRegion> fades;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CuePointsAndFadesContainer)
};
} // namespace VxLib
