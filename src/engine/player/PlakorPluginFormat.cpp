/*
 * Registers the player with the plug-in host and builds a new wrapper around the one processor for
 * each accepted creation request. The description given to the environment carries the format name
 * that createPluginInstance checks, so a request made from it is accepted.
 */
#include "engine/player/PlakorPluginFormat.h"

#include "engine/player/MainProcessor.h"
#include "engine/player/PlakorPluginWrapper.h"
#include "hosting/PluginHostEnvironment.h"

PlakorPluginFormat::PlakorPluginFormat (MainProcessor& p)
    : processor (p)
{
}

void PlakorPluginFormat::installPlayer (VxLib::PluginHostEnvironment& environment, MainProcessor& processor)
{
    auto format = std::make_unique<PlakorPluginFormat> (processor);
    // The description has to be made before the move below, which leaves format null.
    environment.setPlayerDescription (format->makePlayerDescription());
    environment.addFormat (std::move (format));
}

juce::PluginDescription PlakorPluginFormat::makePlayerDescription() const
{
    juce::PluginDescription description;
    // The temporary wrapper is destroyed at the end of this statement; its destructor then calls
    // releaseDriver for an address that was never prepared.
    PlakorPluginWrapper (processor).fillInPluginDescription (description);
    return description;
}

void PlakorPluginFormat::createPluginInstance (const juce::PluginDescription& description, double, int,
                                               PluginCreationCallback callback)
{
    if (description.pluginFormatName != formatName)
    {
        callback (nullptr, invalidNameError);
        return;
    }

    // The real rate and block size arrive with prepareToPlay.
    auto wrapper = std::make_unique<PlakorPluginWrapper> (processor);
    wrapper->setPlayConfigDetails (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels(), 1.0, 1);
    callback (std::move (wrapper), {});
}
