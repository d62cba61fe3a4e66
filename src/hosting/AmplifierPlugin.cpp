#include "hosting/AmplifierPlugin.h"
#include "foundation/RealtimeContext.h"

#include "hosting/VLMAudioPluginFormat.h"

#include <cmath>

namespace VxLib
{
namespace
{
// A processor configured without inputs has nothing to pass on.
bool clearIfWithoutInputs (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    if (processor.getTotalNumInputChannels() != 0)
        return false;

    if (! buffer.hasBeenCleared())
        buffer.clear();

    return true;
}

// The stored gains: a tag, the number of gains, then the gains as little-endian floats.
constexpr juce::int32 stateTag = 0x41475031; // "AGP1"
} // namespace

//==============================================================================
AmplifierPlugin::AmplifierPlugin() : SimplePluginInstance (stereoInAndOut(), "default", numGains)
{
    for (auto& gain : gains)
        gain.store (unityParameter);
}

void AmplifierPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) PLAKORIS_NONBLOCKING
{
    if (clearIfWithoutInputs (*this, buffer))
        return;

    const auto numChannels = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto multiplier = channel < numGains ? 4.0f * gains[(size_t) channel].load() : 0.0f;

        if (multiplier == 1.0f || buffer.hasBeenCleared())
            continue;

        if (multiplier == 0.0f)
            buffer.clear (channel, 0, buffer.getNumSamples());
        else
            buffer.applyGain (channel, 0, buffer.getNumSamples(), multiplier);
    }
}

void AmplifierPlugin::getStateInformation (juce::MemoryBlock& destination)
{
    juce::MemoryOutputStream out (destination, false);
    out.writeInt (stateTag);
    out.writeInt (numGains);

    for (auto& gain : gains)
        out.writeFloat (gain.load());
}

void AmplifierPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 8)
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);

    if (in.readInt() != stateTag)
        return;

    const auto count = in.readInt();

    if (count < 0 || count > numGains || in.getNumBytesRemaining() < (juce::int64) count * 4)
        return;

    // Stored state is outside input: keep every multiplier finite and within x0..x4.
    for (int i = 0; i < count; ++i)
    {
        const auto value = in.readFloat();
        gains[(size_t) i].store (std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : unityParameter);
    }
}

void AmplifierPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description = VLMAudioPluginFormat::makeDescription (pluginName);
}

const juce::String AmplifierPlugin::getParameterName (int index)
{
    return "Gain Channel " + juce::String (index);
}

float AmplifierPlugin::getParameter (int index)
{
    return juce::isPositiveAndBelow (index, numGains) ? gains[(size_t) index].load() : 0.0f;
}

const juce::String AmplifierPlugin::getParameterText (int index)
{
    // Shortest general notation with at most six significant digits, as printf's %g.
    return "x" + juce::String::formatted ("%g", 4.0 * getParameter (index));
}

void AmplifierPlugin::setParameter (int index, float value)
{
    // Automation is outside input too: a NaN or infinity is ignored, and the rest kept
    // within x0..x4, as the stored state is.
    if (juce::isPositiveAndBelow (index, numGains) && std::isfinite (value))
        gains[(size_t) index].store (juce::jlimit (0.0f, 1.0f, value));
}

//==============================================================================
SummingPlugin::SummingPlugin() : SimplePluginInstance (stereoInAndOut(), "default")
{
}

void SummingPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) PLAKORIS_NONBLOCKING
{
    clearIfWithoutInputs (*this, buffer);
}

void SummingPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description = VLMAudioPluginFormat::makeDescription (pluginName);
}
} // namespace VxLib
