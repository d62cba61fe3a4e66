#pragma once

#include <juce_core/juce_core.h>

/** The product's name and version texts. */
namespace AppVersion
{
inline const juce::String productName { "Plakoris" };
inline const juce::String version { "1.7.071" };

/** The update check's product key. */
inline const juce::String updateProductKey { "plakoris" };

/** "Plakoris Version 1.7.071": the application's name, window and splash title. */
inline juce::String getApplicationTitle() { return productName + " Version " + version; }
} // namespace AppVersion
