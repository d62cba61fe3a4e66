#pragma once

#include "views/waveform/ZoomableWaveformViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace VxLib
{
/** Shows one audio file between a visible start and a visible length (fractions of the
    file) in a stack of views that all draw that range, with a horizontal scroll bar, a
    horizontal zoom slider ("ZoomSliderBottom") and a vertical slider ("zoomSliderRight")
    that no view reads.

    The zoom slider's value v stands for the visible length 0.0001^v. The scroll bar's thumb
    is the visible window. Every effective change of the range is told to the views (in
    stack order) and broadcast as one asynchronous change message.

    Threads: message thread only.
*/
class WaveformViewContainer : public juce::Component,
                              public juce::ScrollBar::Listener,
                              public juce::Slider::Listener,
                              public juce::ChangeBroadcaster
{
public:
    static constexpr double minimumVisibleLength = 0.0001;

    WaveformViewContainer();
    ~WaveformViewContainer() override;

    /** Puts a view (a component that is also a ZoomableWaveformViewModel) at a place of the
        stack (0 at the bottom) and takes ownership; a different view there is deleted. A
        place past the end appends. Null and unsuitable components are ignored. */
    void setView (juce::Component* view, int index);

    /** Deletes every view of the stack. */
    void clearViews();

    int getNumViews() const noexcept { return (int) views.size(); }

    /** The view at a place of the stack, or null. */
    juce::Component* getView (int index) const noexcept;

    /** The only writer of the visible range: the length is limited to [0.0001, 1] and the
        start to the file. Equal values change nothing and tell nobody. */
    void setVisibleRange (double start, double length);

    double getVisibleStart() const noexcept { return visibleStart; }
    double getVisibleLength() const noexcept { return visibleLength; }

    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    juce::Slider& getZoomSlider() noexcept { return zoomSliderBottom; }
    juce::Slider& getRightSlider() noexcept { return zoomSliderRight; }

    /** The zoom slider's value for a visible length. */
    static double zoomValueForLength (double length);

    void resized() override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void sliderValueChanged (juce::Slider* slider) override;

private:
    std::vector<std::unique_ptr<juce::Component>> views;
    juce::ScrollBar scrollBar { false };
    juce::Slider zoomSliderBottom { "ZoomSliderBottom" };
    juce::Slider zoomSliderRight { "zoomSliderRight" };
    double visibleStart = 0.0;
    double visibleLength = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformViewContainer)
};

/** A transparent view of the stack that turns mouse drags into zooming and panning:
    vertical movement zooms around the point first clicked (up zooms in; the full width
    changes the zoom exponent by 0.8), horizontal movement pans the file along.

    It moves the container's scroll bar and zoom slider; the container follows through
    their notifications. Threads: message thread only.
*/
class WaveformViewContainerDraggingComponent : public juce::Component,
                                               public ZoomableWaveformViewModel
{
public:
    WaveformViewContainerDraggingComponent() = default;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void visibleRangeChanged() override {}

private:
    double dragStartVisibleStart = 0.0;
    double dragStartVisibleLength = 1.0;
    double dragStartFraction = 0.5;
};
} // namespace VxLib
