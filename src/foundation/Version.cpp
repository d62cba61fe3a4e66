/*
 * Returns the application name and version from JUCE's build macros.
 */
#include "foundation/Version.h"

namespace VxLib
{
juce::String getApplicationName() { return JUCE_APPLICATION_NAME_STRING; }
juce::String getApplicationVersion() { return JUCE_APPLICATION_VERSION_STRING; }
} // namespace VxLib
