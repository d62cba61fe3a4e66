#pragma once

#include "hosting/BuiltInPlugins.h"

class MainProcessor;

namespace VxLib
{
class PluginHostEnvironment;
}

/** The player's own plug-in format ("PlakorPluginFormat"): it creates PlakorPluginWrapper
    nodes around the one MainProcessor, so that every project's graph can hold the player.
    It never scans; its one plug-in is named by the description it makes.

    Message thread only; creation completes before createPluginInstance returns. The
    processor must outlive the format.
*/
class PlakorPluginFormat : public VxLib::BuiltInPluginFormat
{
public:
    static constexpr const char* formatName = "PlakorPluginFormat";
    static constexpr const char* invalidNameError = "Invalid internal plugin name";

    explicit PlakorPluginFormat (MainProcessor& processor);

    /** Adds the player's format to the environment and makes its description the player
        node that new projects' graphs start with. */
    static void installPlayer (VxLib::PluginHostEnvironment& environment, MainProcessor& processor);

    /** The description of the player node (from a wrapper's fillInPluginDescription). */
    juce::PluginDescription makePlayerDescription() const;

    juce::String getName() const override { return formatName; }

private:
    void createPluginInstance (const juce::PluginDescription& description, double initialSampleRate,
                               int initialBufferSize, PluginCreationCallback callback) override;

    MainProcessor& processor;
};
