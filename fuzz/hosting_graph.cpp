#include <cstddef>
#include <cstdint>

#include "foundation/XmlText.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/PluginHostEnvironment.h"
#include "hosting/VLMAudioPluginFormat.h"

#include <juce_events/juce_events.h>

// Restores a project's "PluginHost" tree (graph XML with node states and bus layouts,
// shadow connections) from arbitrary bytes taken as outside text, as a project file
// hands it over. Whatever is accepted must keep the id and size bounds and store again.

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

struct Host
{
    Host()
    {
        environment.addFormat (std::make_unique<VxLib::VLMAudioPluginFormat>());
        document.getPluginGraph().onCreationError = [] (const juce::String&) {};
    }

    VxLib::PluginHostEnvironment environment { nullptr, nullptr, nullptr };
    VxLib::PluginHostDocument document { environment, nullptr, false };
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Host host;
    auto& document = host.document;

    document.restoreFromXmlText (VxLib::XmlText::fromBytes (data, size));

    require ((int) document.getShadowConnections().size() <= VxLib::PluginHostDocument::maxStoredShadowConnections);

    for (auto* node : document.getPluginGraph().graph.getNodes())
    {
        require (node->nodeID.uid >= 1 && node->nodeID.uid <= PluginGraph::maxNodeId);
        // The built-in processors take at most their own channel limits, whatever a file says.
        require (node->getProcessor()->getTotalNumInputChannels() <= VxLib::SimplePluginInstance::defaultMaxChannelsPerBus);
        require (node->getProcessor()->getTotalNumOutputChannels() <= VxLib::SimplePluginInstance::defaultMaxChannelsPerBus);
    }

    require (document.createXmlText (false).isNotEmpty());
    return 0;
}
