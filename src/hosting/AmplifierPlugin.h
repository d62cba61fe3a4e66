#pragma once

#include "hosting/BuiltInPlugins.h"

#include <array>
#include <atomic>

namespace VxLib
{
/** Multiplies each channel by its own gain: the multiplier of channel i is 4 x gains[i],
    so a parameter value of 0.25 is unity gain and 1.0 is x4. Every channel starts at
    unity, and the gains travel in the processor's state.

    Parameters use the toolkit's index-based interface: getParameter / setParameter with
    a channel index. A bus has at most one channel per gain.

    Threads: processBlock runs on the audio thread and reads the gains without a lock;
    setParameter may be called from any thread (each gain is one atomic float). Creation,
    state and description run on the message thread.
*/
class AmplifierPlugin : public SimplePluginInstance
{
public:
    static constexpr int numGains = 150;
    static constexpr float unityParameter = 0.25f;
    static constexpr const char* pluginName = "Amplifier";

    AmplifierPlugin();

    const juce::String getName() const override { return pluginName; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    int getNumParameters() override { return numGains; }
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float value) override;

private:
    std::array<std::atomic<float>, numGains> gains;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmplifierPlugin)
};

/** A pass-through node at which several sources meet: the graph sums every connection
    that ends on the same input channel. No parameters, no state. Audio thread: processBlock. */
class SummingPlugin : public SimplePluginInstance
{
public:
    static constexpr const char* pluginName = "Summing";

    SummingPlugin();

    const juce::String getName() const override { return pluginName; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    int getNumParameters() override { return 0; }
    const juce::String getParameterName (int) override { return {}; }
    float getParameter (int) override { return 0.0f; }
    const juce::String getParameterText (int) override { return {}; }
    void setParameter (int, float) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SummingPlugin)
};
} // namespace VxLib
