/*
 * Keeps one visible window, a start and a length as fractions of the file, in step between a
 * scroll bar, a zoom slider and a stack of views. Mouse drags move the bar and the slider, whose
 * callbacks lead to setVisibleRange(); this stores the window, tells the views and broadcasts a
 * change. Views read the window back through the container pointer that setView() gives them. Zoom
 * is exponential, so equal slider steps scale the length by equal factors.
 */
#include "views/waveform/WaveformViewContainer.h"

#include <cmath>

namespace VxLib
{
VisibleWindow getVisibleWindow (const ZoomableWaveformViewModel& view) noexcept
{
    if (auto* container = view.getContainer())
        return { container->getVisibleStart(), container->getVisibleLength() };

    return {};
}

WaveformViewContainer::WaveformViewContainer()
{
    scrollBar.setRangeLimits (0.0, 1.0, juce::sendNotificationAsync);
    scrollBar.setCurrentRange (0.0, 1.0, juce::sendNotificationAsync);
    // Only the height counts: resized() reads it for the whole bottom row and replaces the width.
    scrollBar.setSize (1, 20);
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);

    zoomSliderBottom.setRange (0.0, 1.0, 0.001);
    zoomSliderBottom.setValue (zoomSliderBottom.getMinimum(), juce::sendNotificationAsync);
    zoomSliderBottom.addListener (this);
    zoomSliderBottom.setSize (1, 20);
    zoomSliderBottom.setSliderStyle (juce::Slider::LinearHorizontal);
    zoomSliderBottom.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (zoomSliderBottom);

    zoomSliderRight.setRange (0.05, 1.95, 0.05);
    zoomSliderRight.setValue (1.0, juce::sendNotificationAsync);
    zoomSliderRight.addListener (this);
    // resized() keeps this width, so the column at the right edge is one pixel wide.
    zoomSliderRight.setSize (1, 1);
    zoomSliderRight.setSliderStyle (juce::Slider::LinearVertical);
    zoomSliderRight.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (zoomSliderRight);
}

WaveformViewContainer::~WaveformViewContainer()
{
    scrollBar.removeListener (this);
    zoomSliderBottom.removeListener (this);
    zoomSliderRight.removeListener (this);
    // Deletes the views while the scroll bar and sliders still exist; left to member destruction,
    // the views would go last.
    views.clear();
}

juce::Component* WaveformViewContainer::getView (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) views.size()) ? views[(size_t) index].get() : nullptr;
}

void WaveformViewContainer::setView (juce::Component* view, int index)
{
    auto* model = dynamic_cast<ZoomableWaveformViewModel*> (view);

    // An ignored component is not taken over, so it still belongs to the caller.
    if (model == nullptr || index < 0)
        return;

    // Besides saving work, this keeps reset() below from deleting the very view it is asked to
    // store.
    if (index < (int) views.size() && views[(size_t) index].get() == view)
        return;

    // All views are detached and added again in stack order, because a newly added child goes in
    // front; replacing only the bottom view would put it on top.
    for (auto& existing : views)
        if (existing != nullptr)
            removeChildComponent (existing.get());

    // Set before the range is passed on, since a view that is told of a change looks up the window
    // through this pointer.
    model->container = this;

    if (index < (int) views.size())
        views[(size_t) index].reset (view);
    else
        views.emplace_back (view);

    setVisibleRange (scrollBar.getCurrentRangeStart(), scrollBar.getCurrentRangeSize());

    for (auto& existing : views)
        if (existing != nullptr)
            addAndMakeVisible (existing.get());

    resized();
}

void WaveformViewContainer::clearViews()
{
    for (auto& existing : views)
        if (existing != nullptr)
            removeChildComponent (existing.get());

    views.clear();
}

void WaveformViewContainer::setVisibleRange (double start, double length)
{
    // Compares the values as passed in, before any limiting.
    if (start == visibleStart && length == visibleLength)
        return;

    visibleStart = start;
    visibleLength = juce::jlimit (minimumVisibleLength, 1.0, length);

    if (start > 1.0)
        visibleStart = 1.0;
    else if (start < 0.0)
        visibleStart = 0.0;

    // The length wins over the start: 0.9 with a length of 0.3 would end at 1.2, so the start
    // moves back to 0.7.
    if (visibleStart + visibleLength > 1.0)
        visibleStart = 1.0 - visibleLength;

    for (auto& view : views)
        if (auto* model = dynamic_cast<ZoomableWaveformViewModel*> (view.get()))
            model->visibleRangeChanged();

    sendChangeMessage();
}

double WaveformViewContainer::zoomValueForLength (double length)
{
    // Inverse of the power in sliderValueChanged(): length 1 gives 0, 0.01 gives 0.5 and 0.0001
    // gives 1. The length must be above 0.
    return std::log (length) / std::log (minimumVisibleLength);
}

void WaveformViewContainer::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int scrollHeight = scrollBar.getHeight();
    const int rightWidth = zoomSliderRight.getWidth();
    const int viewsWidth = width - rightWidth;
    // For a width of 1001 and a right column of 1, the views get 1000, the zoom slider 300 and the
    // scroll bar 700.
    const int zoomWidth = (3 * viewsWidth) / 10;

    scrollBar.setBounds (0, height - scrollHeight, viewsWidth - zoomWidth, scrollHeight);
    zoomSliderBottom.setBounds (viewsWidth - zoomWidth, height - scrollHeight, zoomWidth, scrollHeight);
    zoomSliderRight.setBounds (width - rightWidth, 0, rightWidth, height - scrollHeight);

    for (auto& view : views)
        if (view != nullptr)
            view->setBounds (0, 0, width - rightWidth, height - scrollHeight - 3);
}

void WaveformViewContainer::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &scrollBar)
        setVisibleRange (newRangeStart, scrollBar.getCurrentRangeSize());
}

void WaveformViewContainer::sliderValueChanged (juce::Slider* slider)
{
    // The right slider reports here too and has no effect on the range.
    if (slider != &zoomSliderBottom)
        return;

    const double oldLength = scrollBar.getCurrentRangeSize();
    const double newLength = std::pow (minimumVisibleLength, zoomSliderBottom.getValue());

    // The scroll bar keeps its range inside 0..1, so the zoom stays centred where there is room.
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart() + (oldLength - newLength) * 0.5, newLength,
                               juce::sendNotificationAsync);
    // Reads back the range as the bar limited it. The bar's own notification arrives later, finds
    // the same values and changes nothing.
    setVisibleRange (scrollBar.getCurrentRangeStart(), scrollBar.getCurrentRangeSize());
}

//==============================================================================
void WaveformViewContainerDraggingComponent::mouseDown (const juce::MouseEvent& e)
{
    // The drag is always computed from this snapshot, not from the last step, so returning the
    // mouse to its starting point restores the window.
    const auto window = getVisibleWindow (*this);
    dragStartVisibleStart = window.start;
    dragStartVisibleLength = window.length;
    dragStartFraction = getWidth() > 0 ? (double) e.position.x / (double) getWidth() : 0.5;
}

void WaveformViewContainerDraggingComponent::mouseDrag (const juce::MouseEvent& e)
{
    const int width = getWidth();

    if (width <= 0)
        return;

    const double dx = e.getDistanceFromDragStartX();
    const double dy = e.getDistanceFromDragStartY();
    // Dragging up by 250 in a width of 1000 adds 0.2 to the exponent; from the full file that
    // gives a length of 0.0001^0.2, about 0.158.
    const double exponent = WaveformViewContainer::zoomValueForLength (dragStartVisibleLength) - 0.8 * dy / (double) width;
    double length = std::pow (WaveformViewContainer::minimumVisibleLength, exponent);

    auto* container = getContainer();

    if (container == nullptr)
        return;

    length = juce::jmax (length, WaveformViewContainer::minimumVisibleLength);

    // The file position under the mouse-down point stays under it; the file follows the drag.
    const double s = dragStartVisibleStart + (dragStartVisibleLength - length) * dragStartFraction - dx * length / (double) width;
    // The upper limit leaves just enough room for the minimum length of 0.0001.
    const double start = juce::jlimit (0.0, 0.9999, s);
    // A window reaching before the file is cut, not shifted: s = -0.1 with a length of 0.5 shows 0
    // to 0.4.
    double newLength = s < 0.0 ? length + s : length;
    newLength = juce::jmax (newLength, WaveformViewContainer::minimumVisibleLength);

    if (start + newLength > 1.0)
        newLength = 1.0 - start;

    container->getScrollBar().setCurrentRange (start, newLength, juce::sendNotificationAsync);

    const double zoom = WaveformViewContainer::zoomValueForLength (newLength);

    // Rounding at either end of the scale can give a value just outside 0..1; the slider then
    // stays as it is.
    if (zoom >= 0.0 && zoom <= 1.0)
        container->getZoomSlider().setValue (zoom, juce::sendNotificationAsync);
}
} // namespace VxLib
