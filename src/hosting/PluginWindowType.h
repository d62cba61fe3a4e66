#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The kinds of window a graph node can show. The type name forms the node property keys
    "uiopen_", "uiLastX_" and "uiLastY_" followed by the name, so the names are stored
    text. Immutable; any thread. */
enum class PluginWindowType
{
    Normal = 0,
    Generic = 1,
    Programs = 2,
    IO = 3,
    Debug = 4
};

/** Every window type, in the order the graph XML lists them. */
inline constexpr std::array<PluginWindowType, 5> allPluginWindowTypes {
    PluginWindowType::Normal, PluginWindowType::Generic, PluginWindowType::Programs,
    PluginWindowType::IO, PluginWindowType::Debug
};

/** "Normal", "Generic", "Programs", "IO" or "Debug"; empty for any other value. */
inline juce::String getPluginWindowTypeName (PluginWindowType type)
{
    switch (type)
    {
        case PluginWindowType::Normal:   return "Normal";
        case PluginWindowType::Generic:  return "Generic";
        case PluginWindowType::Programs: return "Programs";
        case PluginWindowType::IO:       return "IO";
        case PluginWindowType::Debug:    return "Debug";
    }

    return {};
}
