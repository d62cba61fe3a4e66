#pragma once

#include "processor/CircularFIFO.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace VxLib
{
/** The images between a display's drawing thread and its showing side (the message thread
    in render mode 2, the OpenGL thread in mode 4): finished images go through readyImages
    (at most one waits), shown images come back through recycledImages (at most five), so
    no image is allocated per frame while the size stays.

    Threads: obtainImage and handOver only on the drawing thread, takeNewestImage and
    getCurrentImage only on the showing side; each ring has exactly one writer and one
    reader. The counters feed the statistics text; imagesLost is raised by both sides.
*/
class BackgroundRenderingManager
{
public:
    BackgroundRenderingManager() = default;
    virtual ~BackgroundRenderingManager() = default;

    /** Drawing thread: a recycled image of the size, a recycled one replaced by a new one
        of that size, or a new one when none came back. Not cleared. */
    std::unique_ptr<juce::Image> obtainImage (int width, int height);

    /** Drawing thread: waits up to about 101 ms (1 ms steps, less when shouldStop turns
        true) for room in the ready ring, then queues the image or drops it as lost. */
    bool handOver (std::unique_ptr<juce::Image> image, const std::function<bool()>& shouldStop);

    /** Showing side: the newest finished image as the new current image (older ones go back
        as skipped), or null when nothing new is ready (the current image stays). */
    juce::Image* takeNewestImage();
    /** Showing side: the image being shown, or null before the first. */
    juce::Image* getCurrentImage() const noexcept { return currentImage.get(); }

    std::atomic<int> imagesCreated { 0 };
    std::atomic<int> imagesLost { 0 };
    std::atomic<int> imagesRecreated { 0 };
    std::atomic<int> imagesSkipped { 0 };

    CircularFIFOOwned<juce::Image*, juce::DummyCriticalSection, juce::DummyCriticalSection> readyImages { 2 };
    CircularFIFOOwned<juce::Image*, juce::DummyCriticalSection, juce::DummyCriticalSection> recycledImages { 6 };

private:
    void giveBack (std::unique_ptr<juce::Image> image);

    std::unique_ptr<juce::Image> currentImage;

    JUCE_DECLARE_NON_COPYABLE (BackgroundRenderingManager)
};
} // namespace VxLib
