#include "app/WindowFrame.h"

namespace WindowFrame
{
namespace
{
juce::Point<int> frameOffset (const juce::Component& window)
{
    const auto* peer = window.getPeer();

    if (peer == nullptr)
        return {};

    const auto frame = peer->getFrameSize();
    return { frame.getLeft(), frame.getTop() };
}
} // namespace

juce::Point<int> getFramePosition (const juce::Component& window)
{
    return window.getScreenPosition() - frameOffset (window);
}

juce::Rectangle<int> getBoundsForFrameAt (const juce::Component& window, juce::Point<int> framePosition, int width, int height)
{
    // The toolkit asks the window manager for the content's corner less the extents it
    // knows; with none known that is the frame's corner, where the manager puts the frame.
    return juce::Rectangle<int> (width, height).withPosition (framePosition + frameOffset (window));
}
} // namespace WindowFrame
