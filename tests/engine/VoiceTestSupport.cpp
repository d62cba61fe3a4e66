/*
 * Builds an audio pool whose test files are real WAV files in a temporary folder, and renders its
 * voices offline. A file is written, registered and loaded completely before its id goes back, so
 * a later render does not depend on loading in between. An action made for that id starts a voice,
 * and successive render calls carry the pool's voices on from where the last call stopped. The
 * free functions choose block lengths and find where sound starts and ends in the result.
 */
#include "VoiceTestSupport.h"

#include "EngineTestFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>

namespace plakoris::test
{
VoiceTest::VoiceTest()
    : pool (std::make_unique<VxLib::AudioPool> (status, false, 200, false, VxLib::AudioPool::projectCacheBudget,
                                                VxLib::AudioPool::projectKeepSize))
{
}

VoiceTest::~VoiceTest()
{
    // The pool goes before the folder that holds its files and before the status object its
    // constructor was given.
    pool.reset();
}

int VoiceTest::addFile (int channels, int numSamples, double sampleRate, const std::function<float (int, int)>& signal,
                        juce::AudioBuffer<float>* fileSamples)
{
    const auto file = folder.getChildFile ("voice" + juce::String (fileCounter++) + ".wav");
    writeFloatTestFile (file, channels, numSamples, sampleRate, signal);

    int openStatus = 0;
    const int id = pool->registerFile (file.getFullPathName(), openStatus);
    EXPECT_EQ (openStatus, VxLib::AudioPoolItem::fileOpened);

    // EXPECT_EQ above records a failure but carries on, so a negative id has to leave here before
    // getItem uses it.
    if (id < 0)
        return id;

    const auto result = pool->getItem (id)->getBuffer().loadParts (nullptr, -1, 0);
    EXPECT_EQ (result.partsLoaded, pool->getItem (id)->getBuffer().getNumParts());

    if (fileSamples != nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        EXPECT_NE (reader, nullptr);

        if (reader != nullptr)
        {
            fileSamples->setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (fileSamples, 0, (int) reader->lengthInSamples, 0, true, true);
        }
    }

    return id;
}

int VoiceTest::addNoiseFile (int channels, int numSamples, double sampleRate, juce::AudioBuffer<float>* fileSamples)
{
    std::vector<std::vector<float>> noise ((size_t) channels);
    // The counter is read before addFile raises it: the first file gets seed 1234, the second
    // 1235. Files differ from each other, yet repeat from run to run.
    std::mt19937 random (1234u + (unsigned) fileCounter);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);

    for (auto& channel : noise)
        for (int i = 0; i < numSamples; ++i)
            channel.push_back (distribution (random));

    return addFile (channels, numSamples, sampleRate, [&noise] (int ch, int i) { return noise[(size_t) ch][(size_t) i]; }, fileSamples);
}

VxLib::PlayPlanAction VoiceTest::playAction (int fileId, int playMode)
{
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
    action.codeNum = fileId;
    action.playMode = playMode;
    action.routing = VxLib::ChannelMixerArray<float> (2);
    return action;
}

juce::AudioBuffer<float> VoiceTest::render (int numOutputs, int numSamples, double rate, const std::vector<int>& blockSizes)
{
    juce::AudioBuffer<float> output (numOutputs, numSamples);
    // A new JUCE buffer holds undefined samples, and renderInto adds to what is there.
    output.clear();
    renderInto (output, 0, numSamples, rate, blockSizes);
    return output;
}

void VoiceTest::renderInto (juce::AudioBuffer<float>& output, int start, int numSamples, double rate, const std::vector<int>& blockSizes)
{
    size_t next = 0;

    for (int done = 0; done < numSamples;)
    {
        // The last block is cut to fit: 1000 samples with { 512 } give 512 and 488. The list must
        // not be empty, and its sizes must be positive for the loop to advance.
        const int n = juce::jmin (blockSizes[next++ % blockSizes.size()], numSamples - done);
        // This buffer only refers to the output's memory, so the voices land at start + done
        // without a copy.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start + done, n);
        pool->renderVoices (block, rate);
        done += n;
    }
}

std::vector<int> randomBlockSizes (int seed, int count, int maxSize)
{
    std::mt19937 random ((unsigned) seed);
    std::uniform_int_distribution<int> distribution (1, maxSize);
    std::vector<int> sizes;

    for (int i = 0; i < count; ++i)
        sizes.push_back (distribution (random));

    return sizes;
}

int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold, int from, int to)
{
    const int end = to < 0 ? buffer.getNumSamples() : to;

    for (int i = from; i < end; ++i)
        if (std::abs (buffer.getSample (channel, i)) > threshold)
            return i;

    return -1;
}

int endOfSound (const juce::AudioBuffer<float>& buffer, int channel, float threshold)
{
    // The decrement sits in the condition, so the scan begins at the last sample and an empty
    // buffer falls through to 0.
    for (int i = buffer.getNumSamples(); --i >= 0;)
        if (std::abs (buffer.getSample (channel, i)) > threshold)
            return i + 1;

    return 0;
}
} // namespace plakoris::test
