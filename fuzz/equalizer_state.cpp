#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "equalizer/EqualizerFactoryPresets.h"
#include "equalizer/EqualizerFilter.h"
#include "foundation/ValueTreeStream.h"

#include <juce_events/juce_events.h>

// Damaged equalizer states, as preset files and project data hand them over, through
// setStateInformation. The first byte chooses the form: raw bytes, or a factory preset
// stream with bytes flipped or its tree's equalizer children given odd values. Whatever is
// read, the equalizer must still write a complete state of its own and process audio.

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

VxLib::EqualizerPlugin& equalizer()
{
    static VxLib::EqualizerPlugin processor;
    return processor;
}

juce::MemoryBlock mutatedPreset (const uint8_t* data, size_t size)
{
    static const auto list = VxLib::EqualizerFactoryPresets::makeList();
    auto stream = list[(int) (size > 0 ? data[0] % 2 : 0)].data;

    // Pairs of (position, xor value).
    for (size_t i = 1; i + 2 < size; i += 3)
    {
        const auto at = ((size_t) data[i] << 8 | data[i + 1]) * 7 % stream.getSize();
        stream[at] = (char) (stream[at] ^ (char) data[i + 2]);
    }

    return stream;
}

juce::MemoryBlock oddTree (const uint8_t* data, size_t size)
{
    static const auto list = VxLib::EqualizerFactoryPresets::makeList();
    auto root = VxLib::ValueTreeStream::read (list[1].data.getData(), list[1].data.getSize());
    const juce::var values[] { juce::var(), juce::var ("yes"), juce::var (-1), juce::var (1.0e300), juce::var (juce::Array<juce::var> { 1, 2 }),
                               juce::var (std::numeric_limits<double>::quiet_NaN()), juce::var (juce::MemoryBlock (3, true)) };

    for (size_t i = 0; i + 2 < size; i += 3)
    {
        auto child = root.getChild (data[i] % juce::jmax (1, root.getNumChildren()));
        const auto& value = values[data[i + 2] % std::size (values)];

        if (child.getNumProperties() > 0)
            child.setProperty (child.getPropertyName (data[i + 1] % child.getNumProperties()), value, nullptr);

        if (data[i + 1] == 0xff)
            root.removeChild (child, nullptr);
    }

    return VxLib::ValueTreeStream::write (root);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The equalizer keeps settings and factory presets below HOME.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("eqfuzz", {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::MessageManager::getInstance();
    equalizer().prepareToPlay (48000.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    juce::MemoryBlock state;

    switch (data[0] % 3)
    {
        case 0: state.append (data + 1, size - 1); break;
        case 1: state = mutatedPreset (data + 1, size - 1); break;
        default: state = oddTree (data + 1, size - 1); break;
    }

    auto& processor = equalizer();
    processor.setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock written;
    processor.getStateInformation (written);
    const auto root = VxLib::ValueTreeStream::read (written.getData(), written.getSize());
    require (root.isValid());
    require (root.getChildWithName ("FilterBand_49").getNumProperties() == 8);
    require ((int) root.getProperty ("formatVersion") == 1);

    juce::AudioBuffer<float> buffer (2, 64);

    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, (float) (i % 7) / 7.0f);

    juce::MidiBuffer midi;

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.processBlock (buffer, midi);
    }

    return 0;
}
