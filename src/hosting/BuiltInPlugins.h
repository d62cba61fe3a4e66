#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace VxLib
{
/** Base of the plug-in formats whose plug-ins are built into the program (the graph's
    device nodes and examples, the maker's processors, the player): nothing to scan or
    search, every identifier is its own name, and creation is synchronous on the message
    thread. A graph trusts these formats without the known-plug-in list, because they
    cannot scan. Subclasses name the format and create its processors.
*/
class BuiltInPluginFormat : public juce::AudioPluginFormat
{
public:
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override { return fileOrIdentifier; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }
};

/** Base of small built-in processors: no editor, no programs beyond one named program,
    no tail, no MIDI, no state and any bus layout of up to maxChannelsPerBus channels per
    bus, unless a subclass says otherwise.
    Nothing here touches shared data; threads are as the subclass documents them. */
class SimplePluginInstance : public juce::AudioPluginInstance
{
public:
    /** The most channels a bus may have unless the subclass gives its own limit. */
    static constexpr int defaultMaxChannelsPerBus = 256;

    explicit SimplePluginInstance (const BusesProperties& buses, const juce::String& programName = {},
                                   int maxChannelsOnABus = defaultMaxChannelsPerBus)
        : juce::AudioPluginInstance (buses), onlyProgramName (programName), maxChannelsPerBus (maxChannelsOnABus)
    {
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return onlyProgramName; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        for (const auto* buses : { &layout.inputBuses, &layout.outputBuses })
            for (const auto& set : *buses)
                if (set.size() > maxChannelsPerBus)
                    return false;

        return true;
    }

    int getMaxChannelsPerBus() const noexcept { return maxChannelsPerBus; }

    /** Stereo in and out, both enabled. */
    static BusesProperties stereoInAndOut()
    {
        return BusesProperties()
            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }

private:
    const juce::String onlyProgramName;
    const int maxChannelsPerBus;
};
} // namespace VxLib
