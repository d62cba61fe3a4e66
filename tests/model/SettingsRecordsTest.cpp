/*
 * Checks the click-track settings and the MIDI note record: their defaults, the names and order of
 * their stored properties, and the fields after restoring from partial or full XML. The restore
 * tests first move fields away from their defaults, so that a value put back can be told from one
 * left alone. Two calculations are covered as well: the click period, and whether a received note
 * matches a stored one.
 */
#include <gtest/gtest.h>

#include "model/MetroNomeInfo.h"
#include "model/MidiNote.h"

using VxLib::ChannelMixerArray;
using VxLib::MetroNomeInfo;
using VxLib::MidiNote;

namespace
{
// Keeps the tree's order, so comparing the result checks the order as well as the names. Children
// are not listed, which is why mixConfig is checked separately.
std::vector<juce::String> propertyNames (const juce::ValueTree& tree)
{
    std::vector<juce::String> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).toString());
    return names;
}

TEST (ClickTrack, DefaultsAndStoredForm)
{
    MetroNomeInfo click;
    EXPECT_FALSE (click.on);
    EXPECT_EQ (click.bpm, 120.0);
    EXPECT_EQ (click.volume, 0.0);
    EXPECT_FALSE (click.volumeIsMinusInfinity);
    EXPECT_EQ (click.mixConfig, ChannelMixerArray<float>());
    EXPECT_EQ (click.bar, 4);
    EXPECT_EQ (click.beat, 4);
    EXPECT_EQ (click.offset, 0.0);
    EXPECT_EQ (click.lowPassFrequency, 1.0);

    // 120 bpm in quarter notes: one click every half second.
    EXPECT_DOUBLE_EQ (click.getClickPeriodSeconds(), 0.5);
    click.beat = 8;
    // bar / beat set to 4/8 halves the period: a quarter note at 120 bpm lasts 60 / 120 = 0.5 s,
    // an eighth 0.25 s.
    EXPECT_DOUBLE_EQ (click.getClickPeriodSeconds(), 0.25);

    const auto tree = click.saveToValueTree (click.getName());
    EXPECT_EQ (tree.getType(), juce::Identifier ("MetronomeInfo"));
    // volumeIsMinusInfinity is not among the stored properties.
    EXPECT_EQ (propertyNames (tree), (std::vector<juce::String> { "on", "bpm", "offset", "beat", "bar", "volume", "lowPassFrequency" }));
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType(), juce::Identifier ("mixConfig"));
    EXPECT_EQ (tree.getChild (0)["0"].toString(), juce::String ("1;1"));
}

TEST (ClickTrack, RestoredFromOnlyOnKeepsEveryOtherDefault)
{
    MetroNomeInfo click;
    click.bpm = 60.0;
    click.bar = 7;
    click.beat = 2;
    click.volume = -3.0;
    click.volumeIsMinusInfinity = true;
    click.mixConfig = ChannelMixerArray<float> (4);

    // A missing field goes back to its default instead of keeping its value: bpm returns from 60
    // to 120, and the mix set above is replaced because there is no mixConfig child.
    click.restoreFromXmlText ("<MetronomeInfo on=\"1\"/>");

    EXPECT_TRUE (click.on);
    EXPECT_EQ (click.bpm, 120.0);
    EXPECT_EQ (click.bar, 4);
    EXPECT_EQ (click.beat, 4);
    EXPECT_EQ (click.volume, 0.0);
    EXPECT_FALSE (click.volumeIsMinusInfinity);
    EXPECT_EQ (click.mixConfig, ChannelMixerArray<float>());
}

TEST (ClickTrack, SecondInstanceRestoredFromTextEqualsTheFirst)
{
    MetroNomeInfo original;
    original.on = true;
    // This and the other fractions chosen here are exact in binary and short in decimal, so the
    // trip through text can be compared with EXPECT_EQ.
    original.bpm = 133.25;
    original.volume = -18.5;
    original.mixConfig = ChannelMixerArray<float> (0);
    original.mixConfig.setGain (0, 3, 1.0f);
    original.bar = 6;
    original.beat = 8;
    original.offset = 1.75;
    original.lowPassFrequency = 0.5;

    MetroNomeInfo restored;
    restored.restoreFromXmlText (original.createXmlStream (false)->toString());

    EXPECT_EQ (restored.on, original.on);
    EXPECT_EQ (restored.bpm, original.bpm);
    EXPECT_EQ (restored.volume, original.volume);
    EXPECT_EQ (restored.volumeIsMinusInfinity, original.volumeIsMinusInfinity);
    EXPECT_EQ (restored.mixConfig, original.mixConfig);
    EXPECT_EQ (restored.bar, original.bar);
    EXPECT_EQ (restored.beat, original.beat);
    EXPECT_EQ (restored.offset, original.offset);
    EXPECT_EQ (restored.lowPassFrequency, original.lowPassFrequency);
}

TEST (MidiNoteRecord, RestoredFromOnlyANoteIsOffOnAnyChannel)
{
    MidiNote note;
    note.on = true;
    note.channelNumber = 5;
    note.noteNumber = 10;

    // The missing on and channelNumber become false and -1, the value that matches any channel,
    // rather than staying true and 5.
    note.restoreFromXmlText ("<MidiNote noteNumber=\"60\"/>");
    EXPECT_FALSE (note.on);
    EXPECT_EQ (note.channelNumber, -1);
    EXPECT_EQ (note.noteNumber, 60);

    const auto tree = note.saveToValueTree (note.getName());
    EXPECT_EQ (tree.getType(), juce::Identifier ("MidiNote"));
    EXPECT_EQ (propertyNames (tree), (std::vector<juce::String> { "on", "channelNumber", "noteNumber" }));
}

// A stored channel of -1 accepts any channel, but a stored note of -1 is no wildcard: the last row
// does not fire for note 0. Channel 17 lies past MIDI's sixteen and does not match channel 1.
TEST (MidiNoteRecord, MatchesNotesOfItsChannelOrAnyChannelWhenOn)
{
    // (on, stored channel, stored note, received channel, received note, fires)
    const std::vector<std::tuple<bool, int, int, int, int, bool>> table {
        { true, -1, 60, 3, 60, true },
        { true, 3, 60, 3, 60, true },
        { true, 4, 60, 3, 60, false },
        { true, -1, 61, 3, 60, false },
        { false, -1, 60, 3, 60, false },
        { true, 17, 60, 1, 60, false },
        { true, -1, -1, 1, 0, false } };

    for (const auto& [on, channel, noteNumber, receivedChannel, receivedNote, fires] : table)
    {
        MidiNote note;
        note.on = on;
        note.channelNumber = channel;
        note.noteNumber = noteNumber;
        // The streamed channel and note identify the failing row, and EXPECT_EQ lets the remaining
        // rows run.
        EXPECT_EQ (note.matches (receivedChannel, receivedNote), fires) << channel << "/" << noteNumber;
    }
}

TEST (MidiNoteRecord, CopiesTakeTheFields)
{
    MidiNote original;
    original.on = true;
    original.channelNumber = 16;
    original.noteNumber = 127;

    MidiNote copy (original);
    // Declared separately so that the next line runs the assignment operator; an initialiser would
    // use the copy constructor again.
    MidiNote assigned;
    assigned = original;

    for (const auto* note : { &copy, &assigned })
    {
        EXPECT_TRUE (note->on);
        EXPECT_EQ (note->channelNumber, 16);
        EXPECT_EQ (note->noteNumber, 127);
    }
}
} // namespace
