#include "foundation/AudioBufferTree.h"

#include "foundation/IdentifierKeys.h"

#include <cmath>
#include <limits>

namespace VxLib
{
namespace
{
// A count from a stored tree: XML gives text, binary trees give numbers. Anything that is
// not a whole number within 32 bits is refused rather than converted.
bool readStoredCount (const juce::var& value, juce::int64& count)
{
    if (value.isInt() || value.isInt64())
    {
        count = (juce::int64) value;
    }
    else if (value.isDouble())
    {
        const double d = value;

        if (! std::isfinite (d) || std::abs (d) > 4.0e9 || d != std::floor (d))
            return false;

        count = (juce::int64) d;
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

        if (digits.isEmpty() || digits.length() > 10 || ! digits.containsOnly ("0123456789"))
            return false;

        count = text.getLargeIntValue();
    }
    else
    {
        return false;
    }

    return count >= 0 && count <= std::numeric_limits<int>::max();
}
} // namespace

std::unique_ptr<juce::AudioBuffer<float>> restoreAudioBufferFromValueTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    const auto* data = tree.getProperty (Keys::SampleData).getBinaryData();
    juce::int64 numChannels = 0, numSamples = 0;

    if (data == nullptr
        || ! readStoredCount (tree.getProperty (Keys::NumChannels), numChannels)
        || ! readStoredCount (tree.getProperty (Keys::NumSamples), numSamples)
        || numChannels > maxStoredBufferChannels)
        return {};

    // Both counts fit 31 bits, so the product of the three fits 64 bits unsigned.
    const auto expectedBytes = (juce::uint64) numChannels * (juce::uint64) numSamples * sizeof (float);

    if (expectedBytes != (juce::uint64) data->getSize())
        return {};

    try
    {
        auto buffer = std::make_unique<juce::AudioBuffer<float>> ((int) numChannels, (int) numSamples);
        const auto* source = static_cast<const float*> (data->getData());

        for (int ch = 0; ch < (int) numChannels; ++ch)
            buffer->copyFrom (ch, 0, source + (size_t) ch * (size_t) numSamples, (int) numSamples);

        return buffer;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
} // namespace VxLib
