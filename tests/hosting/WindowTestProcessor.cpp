/*
 * Builds a processor's buses and parameters from a Shape, and counts prepares and blocks for a
 * test to read. The Shape stays in use after construction: isBusesLayoutSupported reads it on each
 * query, so a test may change the rules later.
 */
#include "WindowTestProcessor.h"

namespace plakoris::test
{
WindowTestProcessor::BusesProperties WindowTestProcessor::makeBuses (const Shape& shape)
{
    BusesProperties buses;

    for (int i = 0; i < shape.inputBuses; ++i)
        buses.addBus (true, "In " + juce::String (i + 1), juce::AudioChannelSet::stereo(), true);

    for (int i = 0; i < shape.outputBuses; ++i)
        buses.addBus (false, "Out " + juce::String (i + 1), juce::AudioChannelSet::stereo(), true);

    return buses;
}

WindowTestProcessor::WindowTestProcessor (const Shape& s) : juce::AudioProcessor (makeBuses (s)), shape (s)
{
    // The id is the name in lower case without spaces, "Cut Off" giving "cutoff", so names that
    // differ only in those would share an id.
    for (auto& name : shape.parameterNames)
        addParameter (new juce::AudioParameterFloat (juce::ParameterID (name.removeCharacters (" ").toLowerCase(), 1), name,
                                                     0.0f, 1.0f, 0.5f));
}

void WindowTestProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    ++prepares;
    lastSampleRate = sampleRate;
    lastBlockSize = blockSize;

    if (onPrepare)
        onPrepare();
}

void WindowTestProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() != juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()))
        ++mismatchedBlocks;

    ++blocks;
}

bool WindowTestProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (shape.refuseLayoutChanges)
        return layout == getBusesLayout();

    // A disabled set has size 0 and passes the channel limit, so busesCanBeDisabled alone decides
    // on it.
    for (auto* sets : { &layout.inputBuses, &layout.outputBuses })
        for (auto& set : *sets)
            if ((set.isDisabled() && ! shape.busesCanBeDisabled) || set.size() > shape.maxChannels)
                return false;

    return true;
}
} // namespace plakoris::test
