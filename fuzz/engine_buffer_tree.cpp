#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/pool/AudioBufferUtilities.h"
#include "foundation/IdentifierKeys.h"

// Rebuilds an audio buffer from a stored tree whose counts and data are arbitrary bytes, as a
// stored preset or state gives them (numbers, or text when read back from XML). A buffer
// comes back only when its size agrees exactly with its data.
namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

void check (const juce::ValueTree& tree)
{
    auto buffer = VxLib::restoreAudioBufferFromValueTree (tree);

    if (buffer == nullptr)
        return;

    const auto* data = tree.getProperty (VxLib::Keys::SampleData).getBinaryData();
    require (data != nullptr);
    require ((size_t) buffer->getNumChannels() * (size_t) buffer->getNumSamples() * sizeof (float) == data->getSize());
    require (buffer->getNumChannels() <= VxLib::maxStoredBufferChannels);

    if (buffer->getNumChannels() > 0 && buffer->getNumSamples() > 0)
        require (std::memcmp (buffer->getReadPointer (0), data->getData(), (size_t) buffer->getNumSamples() * sizeof (float)) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;

    std::int32_t channels = 0, samples = 0;
    std::memcpy (&channels, data + 1, 4);
    std::memcpy (&samples, data + 5, 4);

    juce::ValueTree tree ("Buffer");
    const bool asText = (data[0] & 2) != 0;
    tree.setProperty (VxLib::Keys::NumChannels, asText ? juce::var (juce::String (channels)) : juce::var (channels), nullptr);
    tree.setProperty (VxLib::Keys::NumSamples, asText ? juce::var (juce::String (samples)) : juce::var (samples), nullptr);
    tree.setProperty (VxLib::Keys::SampleData, juce::MemoryBlock (data + 9, size - 9), nullptr);
    check (tree);
    return 0;
}
