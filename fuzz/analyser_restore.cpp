/*
 * Each input is decoded front to back by one Reader, whose bytes choose the properties, an
 * optional frozen state, the sample rate and a flag for process. The resulting tree is restored
 * into a configuration, from which planBuild and then createAnalyzer work. The checks after each
 * stage trap on a broken limit, and a plan marked invalid ends the run early as an accepted
 * outcome.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "analyser/AnalyzerLimits.h"
#include "analyser/SpectrumAnalyzerThread.h"

#include <juce_events/juce_events.h>

// Restores an analyser configuration whose values come from arbitrary bytes, as a project,
// a shared preset or the settings file hands them over (numbers of any type, text, arrays,
// a frozen trace), then plans the rebuild, builds the analyser and runs one block. Whatever
// is built must stay within the analyser's limits.

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

// Views the fuzzer's bytes without owning them. Once they run out, every read yields zero, so a
// short input still decodes completely and repeatably.
struct Reader
{
    const uint8_t* data;
    size_t size;

    bool empty() const { return size == 0; }

    uint8_t byte()
    {
        if (size == 0)
            return 0;

        --size;
        return *data++;
    }

    // First byte highest: 01 02 03 04 gives 0x01020304. Shifting as unsigned keeps a set top bit
    // from overflowing a signed value.
    int32_t int32()
    {
        int32_t v = 0;

        for (int i = 0; i < 4; ++i)
            v = (int32_t) ((uint32_t) v << 8 | byte());

        return v;
    }

    // Any bit pattern can come out, including NaN and the infinities.
    double number()
    {
        uint64_t bits = 0;

        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();

        double d;
        std::memcpy (&d, &bits, sizeof d);
        return d;
    }

    juce::var value()
    {
        switch (byte() % 6)
        {
            case 0: return int32();
            case 1: return number();
            case 2: return (bool) (byte() & 1);
            case 3: return juce::String (int32());
            case 4:
            {
                juce::Array<juce::var> list;

                for (int n = byte() % 20; --n >= 0;)
                    list.add ((int) (int8_t) byte());

                return list;
            }
            // Widened before multiplying, so the product cannot overflow yet can exceed the 32-bit
            // range.
            default: return (juce::int64) int32() * 256;
        }
    }
};

juce::ValueTree bufferTree (const juce::Identifier& type, Reader& in)
{
    juce::ValueTree tree (type);
    const int channels = in.byte() % 20;
    // The mask gives 0 to 16383, even from a negative number.
    const int samples = (int) (in.int32() & 0x3fff);
    tree.setProperty (VxLib::Keys::NumChannels, channels, nullptr);
    tree.setProperty (VxLib::Keys::NumSamples, samples, nullptr);
    // Three in four byte values give data matching the declared dimensions; the others give 0 to
    // 255 bytes regardless of them.
    const bool exact = (in.byte() & 3) != 0;
    const size_t bytes = exact ? (size_t) channels * (size_t) samples * sizeof (float) : (size_t) in.byte();
    tree.setProperty (VxLib::Keys::SampleData, juce::MemoryBlock (bytes, true), nullptr);
    return tree;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Reader in { data, size };
    juce::ValueTree tree (VxLib::Keys::SpectrumAnalyzerConfiguration);
    const auto& keys = VxLib::Keys::analyzerConfigurationProperties;

    for (int n = in.byte() % 24; --n >= 0 && ! in.empty();)
        tree.setProperty (*keys[in.byte() % keys.size()], in.value(), nullptr);

    if (in.byte() & 1)
    {
        juce::ValueTree frozen (VxLib::Keys::FrozenState);
        // A copy, because a tree can have only one parent and this one becomes the parent of the
        // frozen state below.
        frozen.appendChild (tree.createCopy(), nullptr);
        frozen.appendChild (bufferTree (VxLib::Keys::FrozenMagnitudeBuffer, in), nullptr);
        frozen.appendChild (bufferTree (VxLib::Keys::FrozenHoldBuffer, in), nullptr);
        frozen.appendChild (bufferTree (VxLib::Keys::FrozenRMSBuffer, in), nullptr);
        tree.appendChild (frozen, nullptr);
    }

    VxLib::SpectrumAnalyzerConfiguration config;
    config.restoreFromValueTree (tree, true);

    const double rate = (in.byte() & 1) ? 96000.0 : 44100.0;
    const auto plan = VxLib::SpectrumAnalyzerThread::planBuild (config, rate, 8, 49152);

    if (! plan.valid)
        return 0;

    require (plan.numChannels >= 1 && plan.numChannels <= 8);
    require (plan.minBlockSize >= 16 && plan.minBlockSize <= plan.maxBlockSize);

    const VxLib::DisplayTransformer display { 200, 100, std::log (20.0f), std::log (20000.0f) };
    auto analyzer = VxLib::SpectrumAnalyzerThread::createAnalyzer (config, display, rate);
    require (analyzer->getBlockSize() <= 1 << VxLib::AnalyzerLimits::maxFftOrder);

    juce::AudioBuffer<float> block (plan.numChannels, juce::jmin (plan.minBlockSize, 4096));

    // A repeatable pattern within -1 to 1: on channel 0, sample 0 is -1.0 and sample 1 is (7919 %
    // 2001 - 1000) / 1000 = 0.916.
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (c, i, (float) ((i * 7919 + c * 104729) % 2001 - 1000) / 1000.0f);

    auto output = analyzer->process (block, (in.byte() & 1) != 0, -1.0f, -1.0f);
    require (output != nullptr);
    require (output->numPeaks <= VxLib::AnalyzerLimits::maxPeaks);
    return 0;
}
