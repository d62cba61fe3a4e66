/*
 * Passes ownership of images round a loop between the drawing and the showing side. The rings hold
 * raw pointers, so a unique_ptr lets go of its image only once a push has succeeded; an image
 * whose push is refused is deleted on return and counted as lost.
 */
#include "analyser/display/BackgroundRenderingManager.h"

namespace VxLib
{
namespace
{
constexpr int maxHandOverWaits = 101;
}

std::unique_ptr<juce::Image> BackgroundRenderingManager::obtainImage (int width, int height)
{
    std::unique_ptr<juce::Image> image (recycledImages.pop());

    if (image == nullptr)
    {
        ++imagesCreated;
        return std::make_unique<juce::Image> (juce::Image::ARGB, width, height, false);
    }

    // At width 0 an invalid image is accepted, or it would be replaced on every call.
    if (image->getWidth() != width || image->getHeight() != height || (! image->isValid() && width != 0))
    {
        *image = juce::Image (juce::Image::ARGB, width, height, false);
        ++imagesRecreated;
    }

    return image;
}

bool BackgroundRenderingManager::handOver (std::unique_ptr<juce::Image> image, const std::function<bool()>& shouldStop)
{
    for (int i = 0; i < maxHandOverWaits && readyImages.getFreeSpace() < 2 && ! shouldStop(); ++i)
        juce::Thread::sleep (1);

    // The wait may have ended by timeout or stop with the ring still full, so the room is checked
    // again.
    if (readyImages.getFreeSpace() >= 2 && readyImages.push (image.get()))
    {
        image.release();
        return true;
    }

    ++imagesLost;
    return false;
}

void BackgroundRenderingManager::giveBack (std::unique_ptr<juce::Image> image)
{
    if (image == nullptr)
        return;

    if (recycledImages.getFreeSpace() >= 2 && recycledImages.push (image.get()))
    {
        image.release();
        return;
    }

    ++imagesLost;
}

juce::Image* BackgroundRenderingManager::takeNewestImage()
{
    if (readyImages.isEmpty())
        return nullptr;

    // The shown image may be redrawn or deleted from here on, so pointers from earlier calls must
    // not be used any more.
    giveBack (std::move (currentImage));
    std::unique_ptr<juce::Image> newest (readyImages.pop());

    while (! readyImages.isEmpty())
    {
        giveBack (std::move (newest));
        ++imagesSkipped;
        newest.reset (readyImages.pop());
    }

    currentImage = std::move (newest);
    return currentImage.get();
}
} // namespace VxLib
