#pragma once

#include "support/TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace plakoris::test
{
/** Paints the component with its children into an image and, for looking at, writes it as
    "<name>.png" into the system's temporary folder under "plakoris-hosting-views". */
juce::Image paintToImage (juce::Component& component, const juce::String& name);

/** Writes an executable shell script (for stand-in programs). */
juce::File writeExecutableScript (const juce::File& file, const juce::String& body);
} // namespace plakoris::test
