#include "HostingTestSupport.h"

#include "hosting/VLMAudioPluginFormat.h"

namespace plakoris::test
{
std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::AudioPluginFormat& format,
                                                           const juce::PluginDescription& description,
                                                           juce::String* error, double sampleRate, int blockSize)
{
    juce::String message;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, message);

    // The message is copied on success too, so it replaces whatever text the caller's string held.
    if (error != nullptr)
        *error = message;

    return instance;
}

void processOnce (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, double sampleRate)
{
    juce::MidiBuffer midi;
    // The block size is the buffer's own length, so the one block processed is exactly the size
    // prepared for.
    processor.prepareToPlay (sampleRate, buffer.getNumSamples());
    processor.processBlock (buffer, midi);
}

//==============================================================================
TestPlayerProcessor::TestPlayerProcessor (int numChannels)
    : VxLib::SimplePluginInstance (BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::discreteChannels (numChannels), true)
                                     .withOutput ("Output", juce::AudioChannelSet::discreteChannels (numChannels), true))
{
}

void TestPlayerProcessor::fillInPluginDescription (juce::PluginDescription& description) const
{
    // Uses the present total of input channels, so a description taken after a bus was added
    // carries the new count.
    description = TestPlayerFormat::makeDescription (getTotalNumInputChannels());
}

juce::PluginDescription TestPlayerFormat::makeDescription (int numChannels)
{
    juce::PluginDescription description;
    description.name = "Test Player";
    // Has to equal TestPlayerFormat::getName(), because the format manager picks a format by
    // comparing this name.
    description.pluginFormatName = "TestPlayerFormat";
    description.fileOrIdentifier = "TestPlayer";
    description.numInputChannels = numChannels;
    description.numOutputChannels = numChannels;
    return description;
}

void TestPlayerFormat::createPluginInstance (const juce::PluginDescription& description, double, int,
                                             PluginCreationCallback callback)
{
    // Calls back before returning and with an empty error. Only the input count is read; the
    // constructor uses it for both directions.
    callback (std::make_unique<TestPlayerProcessor> (description.numInputChannels), {});
}

std::unique_ptr<VxLib::PluginHostEnvironment> makeTestEnvironment (int playerChannels, MultiProcessPropertiesFileWrapper* settings)
{
    auto environment = std::make_unique<VxLib::PluginHostEnvironment> (nullptr, settings, nullptr);
    environment->addFormat (std::make_unique<TestPlayerFormat>());
    environment->addFormat (std::make_unique<VxLib::VLMAudioPluginFormat>());

    // With 0 or less the format is still registered, but no player description is set.
    if (playerChannels > 0)
        environment->setPlayerDescription (TestPlayerFormat::makeDescription (playerChannels));

    return environment;
}

juce::PluginDescription makeUnknownVst3Description()
{
    juce::PluginDescription description;
    description.name = "Absent Plug-in";
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/nowhere/Absent Plug-in.vst3";
    description.uniqueId = 0x1234;
    description.deprecatedUid = 0x1234;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    return description;
}

std::unique_ptr<juce::PropertiesFile> makeSettingsFile (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    // A negative delay turns off the timed save after a change. The destructor of PropertiesFile
    // still writes unsaved changes.
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile> (file, options);
}

std::unique_ptr<MultiProcessPropertiesFileWrapper> makeSettings (const juce::File& file)
{
    return std::make_unique<MultiProcessPropertiesFileWrapper> (file);
}

juce::File getFixtureFolder() { return juce::File (PLAKORIS_FIXTURE_FOLDER); }
juce::File getGoodFixture() { return getFixtureFolder().getChildFile ("Plakoris Test Gain.vst3"); }
juce::File getCrashingFixture() { return getFixtureFolder().getChildFile ("Plakoris Test Crash.vst3"); }
} // namespace plakoris::test
