#pragma once

#include "hosting/BuiltInPlugins.h"
#include "hosting/PluginHostEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace plakoris::test
{
/** Creates a plug-in synchronously through a format; null with the error on failure. */
std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::AudioPluginFormat& format,
                                                           const juce::PluginDescription& description,
                                                           juce::String* error = nullptr,
                                                           double sampleRate = 48000.0, int blockSize = 512);

/** Prepares a processor for (sample rate, block size) and runs one block through it. */
void processOnce (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, double sampleRate = 48000.0);

/** A pass-through processor with MIDI in, standing in for the player node. Its buses can
    be added and removed, as a graph's stored layout may ask. */
class TestPlayerProcessor : public VxLib::SimplePluginInstance
{
public:
    explicit TestPlayerProcessor (int numChannels);

    const juce::String getName() const override { return "Test Player"; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlock;
    bool acceptsMidi() const override { return true; }
    bool canAddBus (bool) const override { return true; }
    bool canRemoveBus (bool) const override { return true; }
    void fillInPluginDescription (juce::PluginDescription&) const override;
};

/** The player's stand-in format ("TestPlayerFormat"): cannot scan, creates the player. */
class TestPlayerFormat : public VxLib::BuiltInPluginFormat
{
public:
    static juce::PluginDescription makeDescription (int numChannels);

    juce::String getName() const override { return "TestPlayerFormat"; }

private:
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback) override;
};

/** An environment without settings file or device, with the maker's format and the test
    player (8 channels unless told otherwise) added as the application adds its own. */
std::unique_ptr<VxLib::PluginHostEnvironment> makeTestEnvironment (int playerChannels = 8,
                                                                    MultiProcessPropertiesFileWrapper* settings = nullptr);

/** A VST3 description of a plug-in that is not installed anywhere. */
juce::PluginDescription makeUnknownVst3Description();

/** A settings file in the folder, saved only when asked. */
std::unique_ptr<juce::PropertiesFile> makeSettingsFile (const juce::File& file);

/** The application's kind of settings: a properties file at that place with the wrapper
    that writes it. */
std::unique_ptr<MultiProcessPropertiesFileWrapper> makeSettings (const juce::File& file);

/** The folder of the fixture plug-ins and the two bundles in it. */
juce::File getFixtureFolder();
juce::File getGoodFixture();
juce::File getCrashingFixture();
} // namespace plakoris::test
