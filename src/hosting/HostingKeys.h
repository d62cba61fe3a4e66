#pragma once

#include <juce_core/juce_core.h>

/*  Keys of the plug-in host's stored forms: the project's "PluginHost" tree with its
    shadow connections, the graph XML ("FILTERGRAPH") and the known-plug-in list in the
    settings file. Written exactly as stored; changing one breaks existing files.
    Immutable after start-up; any thread may read them.
*/
namespace VxLib::HostingKeys
{
// The project's "PluginHost" tree.
inline const juce::Identifier ShadowConnections { "ShadowConnections" };
inline const juce::Identifier Connection { "Connection" };
inline const juce::Identifier destNodeId { "destNodeId" };
inline const juce::Identifier destChannelIndex { "destChannelIndex" };
inline const juce::Identifier sourceNodeId { "sourceNodeId" };
inline const juce::Identifier sourceChannelIndex { "sourceChannelIndex" };

// The graph XML.
inline const juce::Identifier FILTERGRAPH { "FILTERGRAPH" };
inline const juce::Identifier FILTER { "FILTER" };
inline const juce::Identifier STATE { "STATE" };
inline const juce::Identifier LAYOUT { "LAYOUT" };
inline const juce::Identifier INPUTS { "INPUTS" };
inline const juce::Identifier OUTPUTS { "OUTPUTS" };
inline const juce::Identifier BUS { "BUS" };
inline const juce::Identifier CONNECTION { "CONNECTION" };
inline const juce::Identifier uid { "uid" };
inline const juce::Identifier x { "x" };
inline const juce::Identifier y { "y" };
inline const juce::Identifier data { "data" };
inline const juce::Identifier index { "index" };
inline const juce::Identifier layout { "layout" };
inline const juce::Identifier srcFilter { "srcFilter" };
inline const juce::Identifier srcChannel { "srcChannel" };
inline const juce::Identifier dstFilter { "dstFilter" };
inline const juce::Identifier dstChannel { "dstChannel" };

// Prefixes of the per-window node properties; the window type's name follows.
inline const juce::String uiopenPrefix { "uiopen_" };
inline const juce::String uiLastXPrefix { "uiLastX_" };
inline const juce::String uiLastYPrefix { "uiLastY_" };

// Settings file keys and files beside it.
inline const juce::String pluginList { "pluginList" };
inline const juce::String recentFilterGraphFiles { "recentFilterGraphFiles" };
inline const juce::String deadMansPedalFileName { "RecentlyCrashedPluginsList" };
inline const juce::String audioDeviceStateFileName { "audioDevice.xml" };

} // namespace VxLib::HostingKeys
