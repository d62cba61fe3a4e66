#pragma once

#include "equalizer/editor/EqualizerPluginGUI.h"
#include "equalizer/editor/ScaleAbleAudioProcessEditorWrapper.h"

namespace VxLib
{
/** The equalizer's editor as the host receives it; light grey behind the editor. Message
    thread only. */
class EqualizerPluginGUIScaleWrapper : public ScaleAbleAudioProcessEditorWrapper<EqualizerPluginGUI>
{
public:
    static constexpr juce::uint32 equalizerBackgroundColour = 0xffd9d9d9;

    explicit EqualizerPluginGUIScaleWrapper (EqualizerPlugin& processor)
        : ScaleAbleAudioProcessEditorWrapper<EqualizerPluginGUI> (processor)
    {
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (equalizerBackgroundColour)); }
};
} // namespace VxLib
