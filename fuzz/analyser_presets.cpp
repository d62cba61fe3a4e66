#include <cstddef>
#include <cstdint>

#include "analyser/setup/SpectrumAnalyzerPresets.h"

#include <juce_events/juce_events.h>

// Damaged "Presets" values of the analyser's settings file, fed to the preset store both
// as the stored text itself and as the bytes inside a well-formed Base64 text. A value the
// store refuses leaves its list exactly as it was; one it takes holds only configuration
// trees, which load into a configuration without harm.

using VxLib::SpectrumAnalyzerConfigurationSharedProperties::SpectrumAnalyzerProperties;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SpectrumAnalyzerProperties store;
    store.addPreset (SpectrumAnalyzerProperties::makeFactoryPreset (1), "Mine", false);
    const auto before = store.encodeUserPresets();

    juce::MemoryBlock bytes (data, size);
    juce::StringArray values { bytes.toBase64Encoding() };

    if (juce::CharPointer_UTF8::isValidString ((const char*) data, (int) size))
        values.add (juce::String::fromUTF8 ((const char*) data, (int) size));

    for (const auto& value : values)
    {
        if (! store.readUserPresets (value))
        {
            if (store.encodeUserPresets() != before)
                __builtin_trap();
            continue;
        }

        for (int i = 0; i < store.getNumPresets(); ++i)
        {
            const auto preset = store.getPresetAt (i);
            if (! preset.hasType ("SpectrumAnalyzerConfiguration") || store.isFactoryPresetAt (i))
                __builtin_trap();

            VxLib::SpectrumAnalyzerConfiguration config;
            config.restoreFromValueTree (preset, false);
            (void) config.getChannelColours();
            (void) config.getWhichInputChannelsToUse();
        }

        store.readUserPresets (before);
    }

    return 0;
}
