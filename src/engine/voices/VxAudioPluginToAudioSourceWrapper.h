#pragma once

#include "engine/voices/VxAudioPlugin.h"

namespace VxLib
{
/** Lets a VxAudioPlugin feed a juce::AudioSource chain: each requested range becomes one
    process call whose input and output are the requested buffer.

    Threads: as the plug-in it wraps (audio thread inside the pool's pass). The plug-in
    outlives the wrapper unless the wrapper owns it.
*/
class VxAudioPluginToAudioSourceWrapper : public juce::AudioSource
{
public:
    VxAudioPluginToAudioSourceWrapper (VxAudioPlugin& pluginToWrap, bool ownsPlugin) noexcept
        : plugin (&pluginToWrap), ownsThePlugin (ownsPlugin)
    {
    }

    ~VxAudioPluginToAudioSourceWrapper() override
    {
        if (ownsThePlugin)
            delete plugin;
    }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override
    {
        plugin->prepareToPlay (samplesPerBlockExpected, sampleRate);
    }

    void releaseResources() override { plugin->releaseResources(); }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        plugin->process ({ info.startSample, info.numSamples, info.buffer, info.buffer });
    }

private:
    VxAudioPlugin* plugin;
    const bool ownsThePlugin;

    JUCE_DECLARE_NON_COPYABLE (VxAudioPluginToAudioSourceWrapper)
};
} // namespace VxLib
