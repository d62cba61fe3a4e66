/*
 * Checks which bus layouts the base processor accepts, how it names channels and how it hands out
 * queued messages. The layout and name rules are tables of cases run in a loop, so a new rule
 * needs only a new row. Names are tested twice, through a prepared processor and through the
 * static channelDisplayName, which needs no processor at all.
 */
#include "TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
using plakoris::test::TestProcessor;
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    Set in, out;
    bool monoToStereo, supported;
};

TEST (ProcessorBase, BusLayoutRules)
{
    // Matching counts of 1, 2 and 8 channels pass, while 9 and a disabled pair are refused. Mono
    // to stereo depends on the flag. The last row sets the flag as well, to show that it does not
    // open the opposite direction.
    const LayoutCase cases[] = {
        { "stereo to stereo", Set::stereo(), Set::stereo(), false, true },
        { "mono to mono", Set::mono(), Set::mono(), false, true },
        { "8 to 8", Set::discreteChannels (8), Set::discreteChannels (8), false, true },
        { "mono to stereo", Set::mono(), Set::stereo(), false, false },
        { "mono to stereo, allowed", Set::mono(), Set::stereo(), true, true },
        { "9 to 9", Set::discreteChannels (9), Set::discreteChannels (9), false, false },
        { "no input", Set::disabled(), Set::disabled(), false, false },
        { "stereo to mono", Set::stereo(), Set::mono(), true, false },
    };

    TestProcessor processor;

    for (const auto& c : cases)
    {
        // One processor serves all rows, so the flag has to be set anew before each query or it
        // would carry over from the row before.
        processor.monoToStereo = c.monoToStereo;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

TEST (ProcessorBase, ChannelDisplayNames)
{
    // Main input stereo, stereo side-chain input, output 5.1.
    TestProcessor processor (TestProcessor::BusesProperties()
                                 .withInput ("Input", Set::stereo())
                                 .withInput ("Sidechain", Set::stereo())
                                 .withOutput ("Output", Set::create5point1()));
    processor.prepareToPlay (48000.0, 256);

    struct Case
    {
        bool input;
        int index;
        const char* shortName;
        const char* longName;
    };

    // Input indexes run on across the buses: 0 and 1 are the main pair, so index 2 is the left
    // side-chain channel.
    const Case cases[] = {
        { true, 0, "L", "Left" },
        { true, 1, "R", "Right" },
        { true, 2, "SC:L", "Sidechain Left" },
        { true, 3, "SC:R", "Sidechain Right" },
        { true, 9, "10", "Channel 10" }, // beyond the prepared list
        { false, 0, "L", "Left" },
        { false, 2, "C", "Center" },
        { false, 3, "Lfe", "Lfe (4)" },
    };

    for (const auto& c : cases)
    {
        const auto shortName = c.input ? processor.getInputChannelDisplayName (c.index, true) : processor.getOutputChannelDisplayName (c.index, true);
        const auto longName = c.input ? processor.getInputChannelDisplayName (c.index, false) : processor.getOutputChannelDisplayName (c.index, false);
        EXPECT_EQ (shortName, c.shortName) << c.index;
        EXPECT_EQ (longName, c.longName) << c.index;
    }
}

TEST (ProcessorBase, DisplayFormsOfPreparedNames)
{
    struct Case
    {
        const char* prepared;
        int index;
        const char* shortName;
        const char* longName;
    };

    // A name that is empty or only the prefix falls back to the index: 0 and 1 become L and R,
    // higher ones a number counted from 1, so "SC:" at 4 gives "SC:5". A name without a long form
    // keeps its text and adds that number, as in "Lfe (4)" for index 3.
    const Case cases[] = {
        { "", 0, "L", "Left" },
        { "", 1, "R", "Right" },
        { "", 5, "6", "Channel 6" },
        { "SC:", 4, "SC:5", "Sidechain Channel 5" },
        { "SC:", 1, "R", "Right" },
        { "SC:R", 3, "SC:R", "Sidechain Right" },
        { "m", 0, "M", "Mono" },
        { "c", 2, "C", "Center" },
        { "Lfe", 3, "Lfe", "Lfe (4)" },
        { "SC:Ls", 6, "SC:Ls", "Sidechain Ls (7)" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (TestProcessor::channelDisplayName (c.prepared, c.index, true), juce::String (c.shortName)) << c.prepared;
        EXPECT_EQ (TestProcessor::channelDisplayName (c.prepared, c.index, false), juce::String (c.longName)) << c.prepared;
    }
}

TEST (ProcessorBase, NoticesAreTakenOldestFirstAndEmptyOnesIgnored)
{
    TestProcessor processor;
    processor.postMessage ("first");
    processor.postMessage ({});
    processor.postMessage ("second");

    EXPECT_EQ (processor.takeOldestNotice(), "first");
    EXPECT_EQ (processor.takeOldestNotice(), "second");
    // An empty string is the answer when nothing is left, so a queued empty notice would look like
    // the end of the queue.
    EXPECT_EQ (processor.takeOldestNotice(), "");

    processor.postEditorMessage ("a");
    processor.postEditorMessage ("b");
    // Unlike notices, editor messages are taken all at once, and taking them clears the list.
    EXPECT_EQ (processor.takeEditorMessages(), juce::StringArray ({ "a", "b" }));
    EXPECT_TRUE (processor.takeEditorMessages().isEmpty());
}
} // namespace
