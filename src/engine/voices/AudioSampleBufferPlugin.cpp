/*
 * Copies a fixed in-memory buffer into the voice's block piece by piece, and builds the two
 * metronome clicks on top of that. process moves playPosition on and getPlayPositionProportion
 * reads it. The click classes add no playback code: their constructors pick which shared sound is
 * read.
 */
#include "engine/voices/AudioSampleBufferPlugin.h"

namespace VxLib
{
AudioSampleBufferPlugin::AudioSampleBufferPlugin (const juce::AudioBuffer<float>& bufferToPlay, double bufferSampleRate, bool shouldLoop) noexcept
    : buffer (&bufferToPlay), sampleRate (bufferSampleRate)
{
    loop = shouldLoop;
}

juce::Identifier AudioSampleBufferPlugin::getName() const
{
    static const juce::Identifier name ("AudioSampleBufferPlugin");
    return name;
}

float AudioSampleBufferPlugin::getPlayPositionProportion() const
{
    const int length = buffer->getNumSamples();

    if (length < 0)
        return 0.0f;

    // Also catches an empty buffer: 0 >= 0 gives 1, so the division below never sees a zero
    // length.
    if (playPosition >= length)
        return 1.0f;

    return (float) playPosition / (float) length;
}

void AudioSampleBufferPlugin::process (const VxAudioPluginProcessInfomation& info)
{
    auto* out = info.outputBuffer;
    const int total = info.numSamples;

    if (out == nullptr || total < 1)
        return;

    const int length = buffer->getNumSamples();
    const int sourceChannels = buffer->getNumChannels();
    int written = 0;

    while (written < total)
    {
        // Stops at the end of the buffer or of the block, whichever comes first. With 100 samples
        // left and 256 wanted, 100 are copied, and a loop then goes on from sample 0 for the other
        // 156.
        const int chunk = juce::jmin (juce::jmax (length - playPosition, 0), total - written);

        if (chunk > 0 && sourceChannels > 0)
        {
            for (int ch = 0; ch < out->getNumChannels(); ++ch)
            {
                if (buffer->hasBeenCleared())
                    out->clear (ch, info.startSample + written, chunk);
                else
                    out->copyFrom (ch, info.startSample + written, *buffer, juce::jmin (ch, sourceChannels - 1), playPosition, chunk);
            }
        }

        playPosition += chunk;
        written += chunk;

        if (playPosition >= length)
        {
            // An empty buffer has to leave here even when looping: chunk would stay 0 and the
            // while loop would never end.
            if (! loop || length <= 0)
            {
                for (int ch = 0; ch < out->getNumChannels(); ++ch)
                    out->clear (ch, info.startSample + written, total - written);

                samplesBeyondEnd += total - written;
                return;
            }

            playPosition = 0;
        }
    }
}

MetroNomeClickPluginHigh::MetroNomeClickPluginHigh()
    : AudioSampleBufferPlugin (ClaveHighClick::getInstance().getBuffer(), ClaveHighClick::getInstance().getSampleRate())
{
}

MetroNomeClickPluginLow::MetroNomeClickPluginLow()
    : AudioSampleBufferPlugin (ClaveLowClick::getInstance().getBuffer(), ClaveLowClick::getInstance().getSampleRate())
{
}
} // namespace VxLib
