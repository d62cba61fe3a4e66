#pragma once

// What the chrome tests share: a processor for the chrome to work on, and a HOME of their
// own (set before main), so the equalizer's settings and presets never touch the real one.

#include "../processor/TestProcessor.h"
#include "foundation/IdentifierKeys.h"
#include "support/ProgramHome.h"

namespace plakoris::test
{
/** The test processor with a preset folder, an extension, and optional preset data. */
class ChromeTestProcessor : public TestProcessor
{
public:
    static constexpr const char* extension = "ChromeTestPreset";

    explicit ChromeTestProcessor (const juce::File& folder = {})
    {
        presetFolder = folder.getFullPathName();
        presetFileExtension = extension;
        content = "default";
        initialiseDefaultAndABState();
    }

    bool fadesOnPresetLoad() const override { return fades; }
    VxLib::Settings* getPresetData() override { return withPresetData ? &presetData : nullptr; }
    juce::String getAboutBoxText() override { return acknowledgements; }
    juce::String getAdditionalInfoText() override { return "Input Channels:2\nOutput Channels:2\nUsed Channels:XX"; }
    juce::String getTopBarText() override { return topBarText; }

    juce::String description() const
    {
        const juce::ScopedLock sl (presetData.settingsLock);
        return presetData.state[VxLib::Keys::PresetDescription].toString();
    }

    bool fades = false;
    bool withPresetData = false;
    VxLib::Settings presetData { "PresetData" };
    juce::String acknowledgements, topBarText;
};

} // namespace plakoris::test
