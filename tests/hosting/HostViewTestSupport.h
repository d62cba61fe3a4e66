#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plakoris::test
{
/** Paints the component with its children into an image and, for looking at, writes it as
    "<name>.png" into the system's temporary folder under "plakoris-hosting-views". */
juce::Image paintToImage (juce::Component& component, const juce::String& name);

/** Writes an executable shell script (for stand-in programs). */
juce::File writeExecutableScript (const juce::File& file, const juce::String& body);

/** Sets an environment variable for the life of the object and restores the old value. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

private:
    juce::String name, oldValue;
    bool hadValue;
};
} // namespace plakoris::test
