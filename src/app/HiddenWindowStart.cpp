/*
 * Sets the frame options first, because addToDesktop reads them.
 */
#include "app/HiddenWindowStart.h"

void addHiddenToDesktop (juce::ResizableWindow& window)
{
    window.setResizable (true, true);
    window.setUsingNativeTitleBar (true);
    window.addToDesktop();
}
