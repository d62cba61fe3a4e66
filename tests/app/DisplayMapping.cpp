#include "DisplayMapping.h"

#include <X11/Xlib.h>

namespace plakoris::test
{
bool isMappedOnDisplay (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

    // A round trip on the toolkit's own connection: the server has handled every request
    // the toolkit made so far before this returns.
    juce::Desktop::getMousePosition();

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XWindowAttributes attributes {};
    const auto known = XGetWindowAttributes (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &attributes) != 0;
    XCloseDisplay (display);
    return known && attributes.map_state != IsUnmapped;
}
} // namespace plakoris::test
