// The audio path falls silent only while preparation really runs: queries from other
// threads never take the lock it tries, and a level parameter is never read half-changed.

#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using plakoris::test::TestProcessor;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int numBlocks = 4000;

bool isSilent (const juce::AudioBuffer<float>& block)
{
    return block.getMagnitude (0, block.getNumSamples()) == 0.0f;
}
} // namespace

TEST (AudioPathContinuity, QueriesOnAnotherThreadNeverSilenceABlock)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> done { false };
    std::atomic<int> queries { 0 };

    // Every query other threads make of a running processor, as fast as they come.
    std::thread asker ([&]
    {
        while (! done.load())
        {
            juce::ignoreUnused (processor.getInputChannelDisplayName (0, true), processor.getOutputChannelDisplayName (1, false),
                                processor.isPrepared(), processor.reprepareIfNeeded<float> (false));
            queries.fetch_add (1);
        }
    });

    while (queries.load() == 0)
        std::this_thread::yield();

    int silentBlocks = 0;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, blockSize);

        processor.processLocked (block);

        if (isSilent (block))
            ++silentBlocks;
    }

    done.store (true);
    asker.join();

    EXPECT_EQ (silentBlocks, 0) << "after " << queries.load() << " queries";
    EXPECT_EQ (processor.prepares, 1) << "nothing needed preparing again";
}

TEST (AudioPathContinuity, AMuteIsNeverReadAsZeroDecibels)
{
    // The writer only ever sets -20 dB or silence: a reader must see one of the two.
    VxLib::AudioProcessorParameterDB parameter ("Output Gain", -120.0, 24.0, -20.0);
    const float minus20 = parameter.getValue();
    std::atomic<bool> done { false };
    std::atomic<int> halfChanged { 0 }, reads { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            const auto level = parameter.getLevel();

            if (! level.minusInfinity && level.decibels != (double) (float) -20.0)
                halfChanged.fetch_add (1);

            reads.fetch_add (1);
        }
    });

    for (int i = 0; i < 20000 || reads.load() < 1000; ++i)
        parameter.setValue (i % 2 == 0 ? 0.0f : minus20);

    done.store (true);
    reader.join();

    EXPECT_EQ (halfChanged.load(), 0);
    EXPECT_TRUE (parameter.isMinusInfinity() || parameter.getDecibels() == (double) (float) -20.0);
}

TEST (AudioPathContinuity, AChangedConfigurationIsNoticedOncePerConfiguration)
{
    TestProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> stereo (2, blockSize);
    processor.processLocked (stereo);

    // Unprepared blocks keep meeting the new configuration: one notice, not one per block.
    processor.releaseResources();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));

    juce::AudioBuffer<float> block (1, blockSize);

    for (int b = 0; b < 20; ++b)
        processor.processLocked (block);

    EXPECT_EQ (processor.takeOldestNotice(), "The channel configuration has changed.");
    EXPECT_EQ (processor.takeOldestNotice(), "");
}
