#include "engine/voices/SamplePlayItemAudioChain.h"

#include <cmath>

namespace VxLib
{
namespace
{
// The stages are prepared for this block length; any length is served.
constexpr int preparedBlockSize = 4096;

// Output samples the resampler should serve from one read at the largest ratio.
constexpr int resamplerReadSpan = 512;
constexpr int resamplerBufferLimit = 8192;
} // namespace

int SamplePlayItemAudioChain::resamplerBufferSize (double materialRate, double sampleRate, double maximumPitch) noexcept
{
    double maxRatio = 1.0;

    if (materialRate > 0.0 && sampleRate > 0.0 && maximumPitch > 0.0)
        maxRatio = materialRate / sampleRate * maximumPitch;

    if (! std::isfinite (maxRatio) || maxRatio > 1.0e6)
        maxRatio = 1.0e6;

    // Room for one output at the largest ratio at least; for a whole read span when that
    // stays within the limit.
    const double minimum = std::ceil (maxRatio) + 4.0;
    const double wanted = std::ceil (resamplerReadSpan * maxRatio) + 4.0;
    return (int) juce::jmax (minimum, juce::jmin (wanted, (double) resamplerBufferLimit));
}

SamplePlayItemAudioChain::SamplePlayItemAudioChain (std::unique_ptr<PlaybackAudioPlugin> plugin, double sampleRate,
                                                    double maximumPitch, int attackLength, int releaseLength)
{
    jassert (plugin != nullptr);
    playbackPlugin = std::move (plugin);
    numChannels = juce::jmax (1, playbackPlugin->getNumChannels());

    sourceWrapper = std::make_unique<VxAudioPluginToAudioSourceWrapper> (*playbackPlugin, false);
    resampler = std::make_unique<VoiceResampler> (*sourceWrapper, numChannels,
                                                  resamplerBufferSize (playbackPlugin->getSampleRate(), sampleRate, maximumPitch));
    resampler->prepareToPlay (preparedBlockSize, sampleRate);

    highPass = std::make_unique<VoiceFilterSource> (*resampler, numChannels, VoiceFilterSource::Kind::highPass);
    lowPass = std::make_unique<VoiceFilterSource> (*highPass, numChannels, VoiceFilterSource::Kind::lowPass);
    gainStage = std::make_unique<AttackReleaseAudioPlugin> (attackLength, releaseLength, numChannels);
}

void SamplePlayItemAudioChain::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // The same as pulling the block through the low-pass, with the resampling and both
    // filters in one pass.
    const juce::AudioSourceChannelInfo info (&buffer, startSample, numSamples);
    VoiceResampler::FollowingSections following;
    highPass->appendTo (following);
    lowPass->appendTo (following);
    resampler->getNextAudioBlock (info, following);
    gainStage->process ({ startSample, numSamples, &buffer, &buffer });
}

double SamplePlayItemAudioChain::getMaterialPosition() const noexcept
{
    const auto readPosition = (double) playbackPlugin->getPlayPosition() + (double) playbackPlugin->getSamplesBeyondEnd();
    return readPosition - resampler->getInputLookAhead();
}

bool SamplePlayItemAudioChain::hasPlayedToEnd() const noexcept
{
    return playbackPlugin->getPlayPositionProportion() == 1.0f
           && getMaterialPosition() >= (double) playbackPlugin->getLengthInSamples();
}
} // namespace VxLib
