#pragma once

namespace VxLib
{
class WaveformViewContainer;

/** A view in the stack of a WaveformViewContainer: it draws the container's visible range
    of one audio file and is told after every change of that range.

    Threads: message thread only.
*/
class ZoomableWaveformViewModel
{
public:
    virtual ~ZoomableWaveformViewModel() = default;

    /** Called by the container after every effective change of its visible range. */
    virtual void visibleRangeChanged() = 0;

    /** The container that shows the view; null until it is placed in one. */
    WaveformViewContainer* getContainer() const noexcept { return container; }

private:
    friend class WaveformViewContainer;
    WaveformViewContainer* container = nullptr;
};

/** The visible window of a view: start and length as fractions of the file, (0, 1) for a
    view outside any container. */
struct VisibleWindow
{
    double start = 0.0;
    double length = 1.0;

    /** Width in pixels the whole file would have in a view `width` pixels wide. */
    int fileWidth (int width) const noexcept { return (int) ((double) width / length); }

    /** Pixels of the file left of the window, for a file `fileWidthPixels` wide. */
    int offset (int fileWidthPixels) const noexcept { return (int) (start * (double) fileWidthPixels); }
};

/** The window of the view's container, or the whole file without one. */
VisibleWindow getVisibleWindow (const ZoomableWaveformViewModel& view) noexcept;
} // namespace VxLib
