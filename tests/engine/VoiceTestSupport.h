#pragma once

#include <gtest/gtest.h>

#include "engine/pool/AudioPool.h"
#include "support/TestHelpers.h"

#include <functional>
#include <vector>

namespace plakoris::test
{
/** A pool without cache regulation whose files are loaded completely when added, and
    offline rendering of its voices. */
struct VoiceTest : public ::testing::Test
{
    VoiceTest();
    ~VoiceTest() override;

    /** Writes a WAV file (24 bits) of the signal, registers and loads it; `fileSamples`
        receives the samples as a reader gives them back. */
    int addFile (int channels, int numSamples, double sampleRate, const std::function<float (int, int)>& signal,
                 juce::AudioBuffer<float>* fileSamples = nullptr);

    /** A file of independent noise on every channel. */
    int addNoiseFile (int channels, int numSamples, double sampleRate, juce::AudioBuffer<float>* fileSamples = nullptr);

    /** An item playing the file once (or in another mode), every setting neutral. */
    static VxLib::PlayPlanAction playAction (int fileId, int playMode = VxLib::PlayPlanAction::PlayOnce);

    /** Routing from each of `channels` inputs to the output of the same index. */
    static VxLib::ChannelMixerArray<float> straightRouting (int channels) { return VxLib::ChannelMixerArray<float> (channels); }

    void execute (const VxLib::PlayPlanAction& action, const VxLib::Trigger& trigger, double rate = 44100.0)
    {
        pool->executePlayPlanAction (action, trigger, rate);
    }

    /** Renders `numSamples` more samples into a cleared buffer, in blocks whose lengths
        cycle through `blockSizes`. */
    juce::AudioBuffer<float> render (int numOutputs, int numSamples, double rate, const std::vector<int>& blockSizes = { 512 });

    /** Renders into part of an existing buffer (added to what it holds). */
    void renderInto (juce::AudioBuffer<float>& output, int start, int numSamples, double rate, const std::vector<int>& blockSizes);

    PoolMemoryStatus status;
    TemporaryFolder folder;
    std::unique_ptr<VxLib::AudioPool> pool;
    int fileCounter = 0;
};

/** Block sizes for a sequence of random blocks, reproducible from the seed. */
std::vector<int> randomBlockSizes (int seed, int count = 64, int maxSize = 700);

/** Index of the first sample whose magnitude exceeds the threshold in [from, to), or -1. */
int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold, int from = 0, int to = -1);

/** Index after the last sample whose magnitude exceeds the threshold, or 0. */
int endOfSound (const juce::AudioBuffer<float>& buffer, int channel, float threshold);
} // namespace plakoris::test
