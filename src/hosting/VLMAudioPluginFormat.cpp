/*
 * Creates built-in processors by looking up a description's name in a table of creator functions.
 * The constructor lists two types, and addProcessorType adds more or replaces one.
 * createPluginInstance answers through its callback before it returns, handing out the new
 * processor inside a VLMAudioPluginWrapper.
 */
#include "hosting/VLMAudioPluginFormat.h"

#include "hosting/AmplifierPlugin.h"

namespace VxLib
{
VLMAudioPluginFormat::VLMAudioPluginFormat()
{
    addProcessorType ({ AmplifierPlugin::pluginName, [] { return std::make_unique<AmplifierPlugin>(); }, {} });
    addProcessorType ({ SummingPlugin::pluginName, [] { return std::make_unique<SummingPlugin>(); }, {} });
}

void VLMAudioPluginFormat::addProcessorType (ProcessorType type)
{
    for (auto& existing : types)
    {
        // Names stay unique in the table, so a later registration replaces the earlier one in
        // place and the lookup has one candidate.
        if (existing.name == type.name)
        {
            existing = std::move (type);
            return;
        }
    }

    types.push_back (std::move (type));
}

juce::PluginDescription VLMAudioPluginFormat::makeDescription (const juce::String& name,
                                                              const juce::String& fileOrIdentifier)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = formatName;
    description.category = "Internal";
    description.manufacturerName = "Velmora";
    description.version = "1.0";
    description.fileOrIdentifier = fileOrIdentifier;
    // Both ids come from the name alone: they are the same in each session, and renaming a type
    // changes them.
    description.uniqueId = description.deprecatedUid = name.hashCode();
    description.isInstrument = false;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    return description;
}

void VLMAudioPluginFormat::createPluginInstance (const juce::PluginDescription& description,
                                                 double initialSampleRate, int initialBufferSize,
                                                 PluginCreationCallback callback)
{
    if (description.pluginFormatName == formatName)
    {
        for (auto& type : types)
        {
            // An entry without a creator function is passed over like one with another name.
            if (type.name != description.name || type.create == nullptr)
                continue;

            if (auto inner = type.create())
            {
                auto wrapper = std::make_unique<VLMAudioPluginWrapper> (std::move (inner), type.convertUnversionedState);

                // Counts from a stored description that the processor cannot take (a
                // damaged or hostile file) are refused: the processor keeps its own.
                wrapper->setMainChannelCounts (description.numInputChannels, description.numOutputChannels);
                wrapper->setRateAndBufferSizeDetails (initialSampleRate, initialBufferSize);
                callback (std::move (wrapper), {});
                return;
            }
        }
    }

    // Reached for another format's description, an unknown name, or a creator that returned null;
    // the caller gets no instance and the error text.
    callback (nullptr, invalidNameError);
}
} // namespace VxLib
