#include <cstddef>
#include <cstdint>

#include "../tests/processor/TestProcessor.h"
#include "foundation/ValueTreeStream.h"

#include <juce_events/juce_events.h>

// Restores a processor's binary state from arbitrary bytes, as a host, a preset file or
// the A/B slot hands them over. The first byte chooses the reading flags; the rest is the
// state. Whatever is accepted must leave a processor that still writes a readable state
// and processes audio.

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto restorePermanentData = (data[0] & 1) != 0;
    const auto isPresetLoad = (data[0] & 2) != 0;

    plakoris::test::TestProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    processor.readState (data + 1, (int) (size - 1), restorePermanentData, isPresetLoad);

    juce::MemoryBlock written;
    processor.writeState (written);

    if (! VxLib::ValueTreeStream::read (written.getData(), written.getSize()).isValid())
        __builtin_trap();

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processor.processLocked (buffer);
    return 0;
}
