/*
 * Checks that saving and loading stay consistent when they overlap, and that a load sets the
 * preset's modified flag from the state alone. The first test lets one thread load two presets in
 * turn while the test thread saves, then looks in each save for a gain and content that belong
 * together. The second loads a state into a processor with the opposite flag and runs the message
 * loop, because parameter listeners are told only after the load.
 */
#include "TestProcessor.h"
#include "foundation/ValueTreeStream.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using plakoris::test::TestProcessor;

namespace
{
juce::MemoryBlock stateOf (VxLib::VXAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The gain parameter and the processor's own content as a written state holds them. */
std::pair<float, juce::String> gainAndContentOf (const juce::MemoryBlock& state)
{
    const auto root = VxLib::ValueTreeStream::read (state.getData(), state.getSize());
    const auto gain = (float) root.getChildWithName ("Parameters")["id_gain"];
    const auto content = root.getChildWithName ("TestData")["content"].toString();
    return { gain, content };
}
} // namespace

TEST (ProcessorState, AStateWrittenWhileAnotherLoadsIsOneOrTheOtherNeverAMix)
{
    plakoris::test::TemporaryFolder folder;
    const auto presetA = folder.getChildFile ("a.preset"), presetB = folder.getChildFile ("b.preset");

    for (const auto& [file, gain, content] : { std::tuple { presetA, 0.2f, "A" }, std::tuple { presetB, 0.8f, "B" } })
    {
        TestProcessor source;
        source.gain->setValueNotifyingHost (gain);
        source.content = content;
        // The bytes come from one write and the size from another, so this relies on an unchanged
        // processor writing the same length twice. Both blocks live until the end of the full
        // expression.
        ASSERT_TRUE (file.replaceWithData (stateOf (source).getData(), stateOf (source).getSize()));
    }

    TestProcessor processor;
    // Loaded before the thread starts, as a save of the default values would match neither preset
    // and count as a mix.
    processor.loadStateFromFile (presetA, false);

    // A preset thread switches between the two while the host saves the project.
    std::atomic<bool> stop { false };
    std::thread presetThread ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            processor.loadStateFromFile (i % 2 == 0 ? presetB : presetA, false);
    });

    int mixes = 0, saves = 0;
    const auto end = juce::Time::getMillisecondCounter() + 1000;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto [gain, content] = gainAndContentOf (stateOf (processor));
        // The gain is compared with a small tolerance, the content exactly. Gain 0.2 with content
        // "B" fails both tests and is a mix.
        const auto isA = std::abs (gain - 0.2f) < 1.0e-4f && content == "A";
        const auto isB = std::abs (gain - 0.8f) < 1.0e-4f && content == "B";
        mixes += (isA || isB) ? 0 : 1;

        ++saves;
    }

    // The thread uses the processor and both files, so it must be joined before they go out of
    // scope.
    stop = true;
    presetThread.join();

    // Without a minimum number of saves, zero mixes could simply mean that hardly anything was
    // checked.
    EXPECT_GT (saves, 10);
    EXPECT_EQ (mixes, 0) << "of " << saves << " saves";
}

TEST (ProcessorState, ALoadLeavesTheModifiedFlagAsTheStateSays)
{
    for (const auto storedModified : { false, true })
    {
        TestProcessor source;
        source.gain->setValueNotifyingHost (0.75f);
        // Set after the gain, since changing the gain through the host marks the preset as
        // modified.
        source.setActivePresetModified (storedModified);
        const auto state = stateOf (source);

        TestProcessor processor;
        // Starting from the opposite value makes sure the flag seen later really comes from the
        // state.
        processor.setActivePresetModified (! storedModified);

        struct Announcements : juce::AudioProcessorParameter::Listener
        {
            void parameterValueChanged (int, float) override { ++count; }
            void parameterGestureChanged (int, bool) override {}
            std::atomic<int> count { 0 };
        } announcements;

        processor.gain->addListener (&announcements);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (processor.isActivePresetModified(), storedModified);

        // The restored values are announced shortly afterwards; that is no edit.
        EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return announcements.count.load() > 0; }));
        // Gives late announcements time to arrive, as one of them could still set the flag after
        // the first was counted.
        plakoris::test::runMessageLoopFor (20);
        EXPECT_EQ (processor.isActivePresetModified(), storedModified) << "stored " << storedModified;

        // A real change afterwards still counts.
        processor.setActivePresetModified (false);
        processor.gain->setValueNotifyingHost (0.25f);
        EXPECT_TRUE (processor.isActivePresetModified());
        // The listener is declared after the processor and so destroyed before it, and must not
        // stay registered.
        processor.gain->removeListener (&announcements);
    }
}
