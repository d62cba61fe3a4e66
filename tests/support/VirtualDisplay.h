#pragma once

namespace plakoris::test
{
/** Makes a bare virtual X display (Xvfb, no window manager) fit for JUCE windows. Call once
    before JUCE starts; does nothing without a DISPLAY. */
void prepareVirtualDisplay();
} // namespace plakoris::test
