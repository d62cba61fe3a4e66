#pragma once

#include "foundation/JuceIncludes.h"

namespace VxLib
{
/** Name and version of the application, as shown in titles and reports. */
juce::String getApplicationName();
juce::String getApplicationVersion();
} // namespace VxLib
