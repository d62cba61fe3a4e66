/*
 * Checks a play plan item from construction with the defaults of its type, through saving to a
 * ValueTree or XML text and restoring from good, incomplete and extreme input, to copying.
 * makeEditedItem supplies an item full of unusual values, and expectSameItem compares two items
 * field by field, with helpers for the click track and the MIDI note. Single stored properties are
 * tried by putting text into an ActionTree and restoring an item from it. Further tests pin the
 * labels, the play modes and the numbering of groups that the editor list and execution share.
 */
#include <gtest/gtest.h>

#include "model/PlayPlanAction.h"
#include "model/StoredValue.h"

#include <functional>

using VxLib::ChannelMixerArray;
using VxLib::MetroNomeInfo;
using VxLib::MidiNote;
using VxLib::PlayPlanAction;

namespace
{
void expectSameClickTrack (const MetroNomeInfo& a, const MetroNomeInfo& b)
{
    // Numbers are compared exactly, with no tolerance, as a round trip must lose no digit. A field
    // added to the click track has to be added here too, or its loss in a save or a copy goes
    // unnoticed.
    EXPECT_EQ (a.on, b.on);
    EXPECT_EQ (a.bpm, b.bpm);
    EXPECT_EQ (a.volume, b.volume);
    EXPECT_EQ (a.volumeIsMinusInfinity, b.volumeIsMinusInfinity);
    EXPECT_EQ (a.mixConfig, b.mixConfig);
    EXPECT_EQ (a.bar, b.bar);
    EXPECT_EQ (a.beat, b.beat);
    EXPECT_EQ (a.offset, b.offset);
    EXPECT_EQ (a.lowPassFrequency, b.lowPassFrequency);
}

void expectSameMidiNote (const MidiNote& a, const MidiNote& b)
{
    EXPECT_EQ (a.on, b.on);
    EXPECT_EQ (a.channelNumber, b.channelNumber);
    EXPECT_EQ (a.noteNumber, b.noteNumber);
}

void expectSameItem (const PlayPlanAction& a, const PlayPlanAction& b)
{
    // Each field has its own check, so a failure names the field that differs. savedStateHash is
    // not compared, since it is no content of the item; ItemCopy checks it by itself.
    EXPECT_EQ (a.atype, b.atype);
    EXPECT_EQ (a.codeNum, b.codeNum);
    EXPECT_EQ (a.playMode, b.playMode);
    EXPECT_EQ (a.queueBehaviour, b.queueBehaviour);
    EXPECT_EQ (a.volume, b.volume);
    EXPECT_EQ (a.volumeIsMinusInfinity, b.volumeIsMinusInfinity);
    EXPECT_EQ (a.attackTime, b.attackTime);
    EXPECT_EQ (a.releaseTime, b.releaseTime);
    EXPECT_EQ (a.pitch, b.pitch);
    EXPECT_EQ (a.pan, b.pan);
    EXPECT_EQ (a.startPosition, b.startPosition);
    EXPECT_EQ (a.endPosition, b.endPosition);
    expectSameClickTrack (a.metronome, b.metronome);
    EXPECT_EQ (a.preDelay, b.preDelay);
    EXPECT_EQ (a.textDesc, b.textDesc);
    EXPECT_EQ (a.muteGroup, b.muteGroup);
    EXPECT_EQ (a.triggerGroup, b.triggerGroup);
    EXPECT_EQ (a.triggerQueueID, b.triggerQueueID);
    expectSameMidiNote (a.midiNote, b.midiNote);
    EXPECT_EQ (a.xFadeTime, b.xFadeTime);
    EXPECT_EQ (a.xFadeConstantPower, b.xFadeConstantPower);
    EXPECT_EQ (a.internalIdentChannelNumber, b.internalIdentChannelNumber);
    EXPECT_EQ (a.highPassFrequency, b.highPassFrequency);
    EXPECT_EQ (a.lowPassFrequency, b.lowPassFrequency);
    EXPECT_EQ (a.routing, b.routing);
}

/** Every field away from its default. Volumes are values a float holds exactly, since
    restore rounds them to single precision; other numbers need no more digits than the
    XML text of a double property carries. */
PlayPlanAction makeEditedItem()
{
    PlayPlanAction item (PlayPlanAction::PlaySampleAction);
    item.codeNum = 4711;
    item.playMode = PlayPlanAction::LoopToggle;
    item.queueBehaviour = PlayPlanAction::TriggerNextWhenFinished;
    // Exact in single precision, as is -12.25 below; -6.02 would come back as the nearest float
    // and no longer equal the original. Both silence flags stay false here, because silence is
    // stored in place of the number and would hide it.
    item.volume = -6.5;
    item.attackTime = 0.125;
    item.releaseTime = 2.75;
    item.pitch = 1.0625;
    item.pan = -0.3;
    item.startPosition = 0.1;
    item.endPosition = 0.9;
    item.metronome.on = true;
    item.metronome.bpm = 93.5;
    item.metronome.volume = -12.25;
    item.metronome.mixConfig = ChannelMixerArray<float> (3);
    item.metronome.bar = 3;
    item.metronome.beat = 8;
    item.metronome.offset = 0.4;
    item.metronome.lowPassFrequency = 0.6;
    item.preDelay = 1.5;
    // The text holds what XML has to escape: angle brackets, an ampersand, quotes and a line
    // break, which a parser would otherwise turn into spaces within an attribute. CharPointer_UTF8
    // is needed for the accented letters, as juce::String takes a plain char pointer for ASCII.
    item.textDesc = juce::CharPointer_UTF8 ("Intro <A&B> \"\xc3\xa9t\xc3\xa9\"\r\nline 2");
    item.muteGroup = 3;
    item.triggerGroup = 14;
    item.triggerQueueID = 12;
    item.midiNote.on = true;
    item.midiNote.channelNumber = 10;
    item.midiNote.noteNumber = 60;
    item.xFadeTime = 0.02;
    item.xFadeConstantPower = true;
    item.internalIdentChannelNumber = 7;
    item.highPassFrequency = 0.2677934622271218;
    item.lowPassFrequency = 0.8527171419859242;
    // Starts from no rows, so the three calls give rows of uneven length: 0;1 in row 0, 0.7 in row
    // 1, nothing in row 2 and six cells in row 3. Empty and padded rows thus go through the round
    // trips too.
    item.routing = ChannelMixerArray<float> (0);
    item.routing.setGain (0, 1, 1.0f);
    item.routing.setGain (1, 0, 0.7f);
    item.routing.setGain (3, 5, 0.5f);
    return item;
}

/** A stored item with an empty click-track child, to put single properties into. */
struct ActionTree
{
    // A ValueTree is a reference to shared data, so after this a property set through click is
    // seen below item as well. The link must exist before item is restored, or the click track
    // would just get its defaults.
    ActionTree() { item.appendChild (click, nullptr); }

    juce::ValueTree item { "Action" };
    juce::ValueTree click { "metronome" };
};

//==============================================================================
struct RoundTripCase
{
    const char* name;
    std::function<PlayPlanAction()> make;
};

class ItemRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P (ItemRoundTrip, ASecondItemRestoredFromTheTreeEqualsTheFirst)
{
    auto original = GetParam().make();
    // Starts as another type with default values, so a field that the restore skips keeps its
    // default and shows up in the comparison.
    PlayPlanAction restored (PlayPlanAction::UndefinedAction);
    restored.restoreFromValueTree (original.saveToValueTree (original.getName()));
    expectSameItem (restored, original);
}

TEST_P (ItemRoundTrip, ASecondItemRestoredFromTheXmlTextEqualsTheFirst)
{
    auto original = GetParam().make();
    PlayPlanAction restored (PlayPlanAction::UndefinedAction);
    restored.restoreFromXmlText (original.createXmlStream (true)->toString());
    expectSameItem (restored, original);

    // The restored item writes the very same text again.
    EXPECT_EQ (restored.createXmlStream (true)->toString(), original.createXmlStream (true)->toString());
}

INSTANTIATE_TEST_SUITE_P (Items, ItemRoundTrip, ::testing::Values (
    RoundTripCase { "everyFieldEdited", makeEditedItem },
    RoundTripCase { "silentWithSilentClicks", [] {
        auto item = makeEditedItem();
        item.volumeIsMinusInfinity = true;
        // Silence is stored as "-oo", with no room for a number, and is restored with the volume
        // 0. Any other number here would be lost and the comparison would fail; the same goes for
        // the click track below.
        item.volume = 0.0;
        item.metronome.volumeIsMinusInfinity = true;
        item.metronome.volume = 0.0;
        return item; } },
    RoundTripCase { "metronomeItem", [] { return PlayPlanAction (PlayPlanAction::MetronomeAction); } },
    RoundTripCase { "valuesKeptAsStored", [] {
        // Restore leaves order and meaning to execution: end before start, pitch 0,
        // unknown action type and play mode, MIDI channel 17.
        auto item = makeEditedItem();
        item.atype = 99;
        item.playMode = 17;
        item.startPosition = 0.8;
        item.endPosition = 0.2;
        item.pitch = 0.0;
        item.midiNote.channelNumber = 17;
        // Neither 0 nor -7 is a group when executed, yet both are kept as read and not turned into
        // -1, so loading and saving leaves the stored values as they were.
        item.muteGroup = 0;
        item.triggerGroup = -7;
        return item; } },
    RoundTripCase { "limitsOfTheRanges", [] {
        auto item = makeEditedItem();
        // A limit belongs to its range, so restoring must leave each of these values where it is.
        // The code number and the channel number may take any int, hence the two ends of its
        // range.
        item.volume = VxLib::StoredVolume::maxDecibels;
        item.metronome.volume = VxLib::StoredVolume::minDecibels;
        item.attackTime = PlayPlanAction::maxTimeSeconds;
        item.pan = 1.0;
        item.startPosition = 0.0;
        item.endPosition = 1.0;
        item.metronome.bpm = MetroNomeInfo::maxBpm;
        item.metronome.bar = MetroNomeInfo::maxClicksPerBar;
        item.metronome.beat = 1;
        item.codeNum = std::numeric_limits<int>::min();
        item.internalIdentChannelNumber = std::numeric_limits<int>::max();
        return item; } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ItemState, StoresTheKeysInTheirOrder)
{
    auto item = makeEditedItem();
    const auto tree = item.saveToValueTree (item.getName());

    // The order counts, since it is also the order of the attributes in the XML text: a key that
    // moves changes the text of an item whose values are the same. A new property must be added to
    // this list at its place.
    const std::vector<const char*> properties { "codeNum", "atype", "playMode", "queueBehaviour", "volume",
                                                "attackTime", "releaseTime", "pitch", "pan", "startPosition",
                                                "endPosition", "lowPassFrequency", "highPassFrequency",
                                                "internalIdentChannelNumber", "preDelay", "textDesc", "muteGroup",
                                                "triggerGroup", "triggerQueueID", "xFadeTime", "xFadeConstantPower" };
    EXPECT_EQ (tree.getType(), juce::Identifier ("Action"));
    ASSERT_EQ (tree.getNumProperties(), (int) properties.size());
    for (int i = 0; i < tree.getNumProperties(); ++i)
        EXPECT_EQ (tree.getPropertyName (i), juce::Identifier (properties[(size_t) i])) << i;

    ASSERT_EQ (tree.getNumChildren(), 3);
    EXPECT_EQ (tree.getChild (0).getType(), juce::Identifier ("ChannelMixerArray"));
    EXPECT_EQ (tree.getChild (1).getType(), juce::Identifier ("metronome"));
    EXPECT_EQ (tree.getChild (2).getType(), juce::Identifier ("midiNote"));
    // The item's routing is stored under the type name of the matrix, but the click track's
    // matrix, though of the same class, under the name "mixConfig".
    EXPECT_EQ (tree.getChild (1).getChild (0).getType(), juce::Identifier ("mixConfig"));
}

//==============================================================================
struct ConstructorCase
{
    int actionType;
    int playMode;
    bool clickOn;
};

class ItemConstructor : public ::testing::TestWithParam<ConstructorCase> {};

TEST_P (ItemConstructor, StartsAtTheDefaultsOfItsType)
{
    const auto& c = GetParam();
    const PlayPlanAction item (c.actionType);

    // This only supplies the object: every field that is compared is then set by hand, so the
    // expected defaults are spelled out and do not come from the constructor under test.
    PlayPlanAction expected (PlayPlanAction::UndefinedAction);
    expected.atype = c.actionType;
    expected.codeNum = -1;
    expected.playMode = c.playMode;
    expected.queueBehaviour = 1;
    expected.volume = 0.0;
    expected.volumeIsMinusInfinity = false;
    expected.attackTime = 0.0;
    expected.releaseTime = 0.0;
    expected.pitch = 1.0;
    expected.pan = 0.0;
    expected.startPosition = 0.0;
    expected.endPosition = 1.0;
    expected.metronome.on = c.clickOn;
    expected.metronome.bpm = 120.0;
    expected.metronome.volume = 0.0;
    expected.metronome.volumeIsMinusInfinity = false;
    // One row with two cells, 1;1: the click, a single input, goes to the first two outputs.
    // ChannelMixerArray (2) would be something else, two inputs with one output each.
    expected.metronome.mixConfig = ChannelMixerArray<float> (0);
    expected.metronome.mixConfig.setGain (0, 0, 1.0f);
    expected.metronome.mixConfig.setGain (0, 1, 1.0f);
    expected.metronome.bar = 4;
    expected.metronome.beat = 4;
    expected.metronome.offset = 0.0;
    expected.metronome.lowPassFrequency = 1.0;
    expected.preDelay = 0.0;
    expected.textDesc = {};
    expected.muteGroup = -1;
    expected.triggerGroup = -1;
    expected.triggerQueueID = -1;
    expected.midiNote.on = false;
    expected.midiNote.channelNumber = -1;
    expected.midiNote.noteNumber = -1;
    expected.xFadeTime = 0.0;
    expected.xFadeConstantPower = false;
    expected.internalIdentChannelNumber = 0;
    expected.highPassFrequency = 0.0;
    expected.lowPassFrequency = 1.0;
    // A new item has no routing rows at all, unlike an item restored without them, which gets the
    // identity matrix of two channels (see MissingChildrenGiveTheirDefaults).
    expected.routing = ChannelMixerArray<float> (0);

    expectSameItem (item, expected);
    EXPECT_EQ (item.routing.getNumInputs(), 0);
}

// Type 20, the metronome, is the one type listed here that switches the click on and starts in
// play mode 5. The types 21 and -1 have no label; the constructor keeps them and gives the plain
// defaults.
INSTANTIATE_TEST_SUITE_P (ActionTypes, ItemConstructor, ::testing::Values (
    ConstructorCase { 0, 0, false },
    ConstructorCase { 1, 0, false },
    ConstructorCase { 2, 0, false },
    ConstructorCase { 3, 0, false },
    ConstructorCase { 4, 0, false },
    ConstructorCase { 20, 5, true },
    ConstructorCase { 30, 0, false },
    ConstructorCase { 21, 0, false },
    ConstructorCase { -1, 0, false }));

//==============================================================================
TEST (ItemState, SmallNumbersSurviveSaveLoadSaveUnchanged)
{
    // A writer with a fixed number of decimal places would shorten these values, and turn the
    // last, about 2.2e-308, into 0.
    for (const double value : { 1.0594630943592953e-5, 1.0 / 3.0e4, 9.87654321012345e-4, 2.2250738585072014e-308 })
    {
        SCOPED_TRACE (value);
        PlayPlanAction item (PlayPlanAction::PlaySampleAction);
        item.pitch = value;
        item.startPosition = value;
        item.highPassFrequency = value;

        const auto written = item.createXmlText (false);
        PlayPlanAction loaded (PlayPlanAction::UndefinedAction);
        loaded.restoreFromXmlText (written);
        EXPECT_EQ (loaded.pitch, value);
        EXPECT_EQ (loaded.startPosition, value);
        EXPECT_EQ (loaded.highPassFrequency, value);
        EXPECT_EQ (loaded.createXmlText (false), written);
    }
}

TEST (ItemRestore, MissingKeysResetEveryFieldButTheTargetQueue)
{
    auto item = makeEditedItem();
    item.restoreFromValueTree (juce::ValueTree ("Action"));

    PlayPlanAction expected (PlayPlanAction::UndefinedAction);
    // The target queue is the exception: without its key the item keeps what it had, 12 from
    // makeEditedItem.
    expected.triggerQueueID = 12;
    expected.routing = ChannelMixerArray<float> (2);
    expectSameItem (item, expected);
}

TEST (ItemRestore, MissingChildrenGiveTheirDefaults)
{
    auto item = makeEditedItem();
    auto tree = makeEditedItem().saveToValueTree ("Action").createCopy();
    tree.removeAllChildren (nullptr);
    item.restoreFromValueTree (tree);

    EXPECT_EQ (item.routing, ChannelMixerArray<float> (2));
    expectSameClickTrack (item.metronome, MetroNomeInfo());
    expectSameMidiNote (item.midiNote, MidiNote());
    // The properties are still there, so the code number is read from the tree; with the key
    // missing it would have become -1.
    EXPECT_EQ (item.codeNum, 4711);
}

//==============================================================================
struct VolumeTextCase
{
    const char* text;  // nullptr: the property is missing
    double decibels;
    bool silent;
};

class VolumeText : public ::testing::TestWithParam<VolumeTextCase> {};

TEST_P (VolumeText, ItemAndClickTrackReadTheSameWay)
{
    const auto& c = GetParam();

    ActionTree tree;
    if (c.text != nullptr)
    {
        tree.item.setProperty ("volume", juce::String (c.text), nullptr);
        tree.click.setProperty ("volume", juce::String (c.text), nullptr);
    }

    PlayPlanAction item (PlayPlanAction::PlaySampleAction);
    // Both volumes start at 3 and both flags at the opposite of what is expected, so the check
    // passes only if the restore writes the number and the flag, even when the property is
    // missing.
    item.volume = 3.0;
    item.volumeIsMinusInfinity = ! c.silent;
    item.metronome.volume = 3.0;
    item.metronome.volumeIsMinusInfinity = ! c.silent;
    item.restoreFromValueTree (tree.item);

    EXPECT_EQ (item.volume, c.decibels);
    EXPECT_EQ (item.volumeIsMinusInfinity, c.silent);
    EXPECT_EQ (item.metronome.volume, c.decibels);
    EXPECT_EQ (item.metronome.volumeIsMinusInfinity, c.silent);
    // Decibels become a factor by 10^(dB / 20): 0 dB gives 1 and -6.02 dB about 0.5. Silence has
    // to give exactly 0, although its volume field is 0 dB, which alone would mean a factor of 1.
    EXPECT_EQ (item.getGain(), c.silent ? 0.0 : std::pow (10.0, c.decibels / 20.0));
}

// Only a minus and two letters o, in either case and with white space around them, mean silence;
// one letter more or less gives 0 dB. Text after a number is dropped, and -6.02 is rounded to the
// nearest float. What is not finite falls back to 0 dB, but a finite number out of range goes to
// the nearer limit: -1e30 ends at minDecibels, while -1e999999999999, which overflows, ends at 0.
INSTANTIATE_TEST_SUITE_P (Texts, VolumeText, ::testing::Values (
    VolumeTextCase { "-oo", 0.0, true },
    VolumeTextCase { "-OO", 0.0, true },
    VolumeTextCase { "-Oo", 0.0, true },
    VolumeTextCase { "-oO", 0.0, true },
    VolumeTextCase { " -oo\r\n", 0.0, true },
    VolumeTextCase { "-o", 0.0, false },
    VolumeTextCase { "-ooo", 0.0, false },
    VolumeTextCase { "oo", 0.0, false },
    VolumeTextCase { nullptr, 0.0, false },
    VolumeTextCase { "", 0.0, false },
    VolumeTextCase { "loud", 0.0, false },
    VolumeTextCase { "0", 0.0, false },
    VolumeTextCase { "-6.02", (double) -6.02f, false },
    VolumeTextCase { "12.5dB", 12.5, false },
    VolumeTextCase { "nan", 0.0, false },
    VolumeTextCase { "inf", 0.0, false },
    VolumeTextCase { "-1e999999999999", 0.0, false },
    VolumeTextCase { "1000", VxLib::StoredVolume::maxDecibels, false },
    VolumeTextCase { "-1e30", VxLib::StoredVolume::minDecibels, false }));

TEST (VolumeText, SilenceIsWrittenAsMinusInfinityText)
{
    PlayPlanAction item (PlayPlanAction::PlaySampleAction);
    item.volume = -20.0;
    item.volumeIsMinusInfinity = true;
    item.metronome.volumeIsMinusInfinity = true;
    const auto tree = item.saveToValueTree (item.getName());

    EXPECT_EQ (tree["volume"].toString(), juce::String ("-oo"));
    EXPECT_EQ (tree.getChildWithName ("metronome")["volume"].toString(), juce::String ("-oo"));
}

//==============================================================================
struct HostileValueCase
{
    const char* key;
    const char* text;
    // Returns the field as a double, so one table serves fractions, whole numbers and flags. A
    // double holds each int exactly, so the comparison is exact even at the ends of the int range.
    std::function<double (const PlayPlanAction&)> field;
    double expected;
};

class ItemRestoreLimits : public ::testing::TestWithParam<HostileValueCase> {};

TEST_P (ItemRestoreLimits, KeepsNumbersPlayableAndFinite)
{
    const auto& c = GetParam();
    ActionTree tree;

    const juce::String key (c.key);
    // A key with this prefix goes to the click-track child without the prefix: "metronome.bpm"
    // sets "bpm" there. That way lowPassFrequency, which both the item and the click track have,
    // can be tried in either place.
    if (key.startsWith ("metronome."))
        tree.click.setProperty (key.fromFirstOccurrenceOf (".", false, false), c.text, nullptr);
    else
        tree.item.setProperty (key, c.text, nullptr);

    PlayPlanAction item (PlayPlanAction::PlaySampleAction);
    item.restoreFromValueTree (tree.item);
    EXPECT_EQ (c.field (item), c.expected) << c.key << " = " << c.text;
}

#define FIELD(name) [] (const PlayPlanAction& i) { return (double) i.name; }

// A finite number out of range goes to the nearer limit, but nan, inf or an overflowing number
// gives the field's default: pan 7 becomes 1, while bpm nan becomes 120 and not minBpm. Text
// without a number reads 0, so pitch "abc" is 0 but pitch "nan" is 1. Whole numbers stop at the
// ends of int and are read up to the first character that does not fit, so "1e5" is 1. A flag is
// true for "yes" and for a number other than 0.
INSTANTIATE_TEST_SUITE_P (Values, ItemRestoreLimits, ::testing::Values (
    HostileValueCase { "attackTime", "-5", FIELD (attackTime), 0.0 },
    HostileValueCase { "attackTime", "1e300", FIELD (attackTime), PlayPlanAction::maxTimeSeconds },
    HostileValueCase { "releaseTime", "nan", FIELD (releaseTime), 0.0 },
    HostileValueCase { "preDelay", "-inf", FIELD (preDelay), 0.0 },
    HostileValueCase { "preDelay", "1e9999999999999999", FIELD (preDelay), 0.0 },
    HostileValueCase { "xFadeTime", "86400", FIELD (xFadeTime), PlayPlanAction::maxTimeSeconds },
    HostileValueCase { "pan", "7", FIELD (pan), 1.0 },
    HostileValueCase { "pan", "-7", FIELD (pan), -1.0 },
    HostileValueCase { "startPosition", "-0.5", FIELD (startPosition), 0.0 },
    HostileValueCase { "endPosition", "2", FIELD (endPosition), 1.0 },
    HostileValueCase { "endPosition", "nan", FIELD (endPosition), 1.0 },
    HostileValueCase { "lowPassFrequency", "inf", FIELD (lowPassFrequency), 1.0 },
    HostileValueCase { "highPassFrequency", "-1", FIELD (highPassFrequency), 0.0 },
    HostileValueCase { "pitch", "nan", FIELD (pitch), 1.0 },
    HostileValueCase { "pitch", "0", FIELD (pitch), 0.0 },
    HostileValueCase { "pitch", "abc", FIELD (pitch), 0.0 },
    HostileValueCase { "codeNum", "99999999999", FIELD (codeNum), std::numeric_limits<int>::max() },
    HostileValueCase { "muteGroup", "-2147483648", FIELD (muteGroup), std::numeric_limits<int>::min() },
    HostileValueCase { "triggerGroup", "-99999999999999999999", FIELD (triggerGroup), std::numeric_limits<int>::min() },
    HostileValueCase { "atype", "1e5", FIELD (atype), 1.0 },
    HostileValueCase { "xFadeConstantPower", "yes", FIELD (xFadeConstantPower), 1.0 },
    HostileValueCase { "xFadeConstantPower", "-2147483648", FIELD (xFadeConstantPower), 1.0 },
    HostileValueCase { "xFadeConstantPower", "false", FIELD (xFadeConstantPower), 0.0 },
    HostileValueCase { "metronome.bpm", "0", FIELD (metronome.bpm), MetroNomeInfo::minBpm },
    HostileValueCase { "metronome.bpm", "-3", FIELD (metronome.bpm), MetroNomeInfo::minBpm },
    HostileValueCase { "metronome.bpm", "1e9", FIELD (metronome.bpm), MetroNomeInfo::maxBpm },
    HostileValueCase { "metronome.bpm", "nan", FIELD (metronome.bpm), 120.0 },
    HostileValueCase { "metronome.beat", "0", FIELD (metronome.beat), 1.0 },
    HostileValueCase { "metronome.bar", "-4", FIELD (metronome.bar), 1.0 },
    HostileValueCase { "metronome.bar", "100000", FIELD (metronome.bar), MetroNomeInfo::maxClicksPerBar },
    HostileValueCase { "metronome.offset", "-1", FIELD (metronome.offset), 0.0 },
    HostileValueCase { "metronome.lowPassFrequency", "9", FIELD (metronome.lowPassFrequency), 1.0 }));

#undef FIELD

TEST (ItemRestoreLimits, ClickPeriodStaysFiniteAndPositive)
{
    PlayPlanAction item (PlayPlanAction::MetronomeAction);
    // A tempo of 0 would give an endless click period. The restore raises bpm to minBpm, and beat
    // and bar to 1, before the period is asked for.
    item.restoreFromXmlText ("<Action><metronome bpm=\"0\" beat=\"0\" bar=\"0\"/></Action>");
    const auto period = item.metronome.getClickPeriodSeconds();
    EXPECT_TRUE (std::isfinite (period));
    EXPECT_GT (period, 0.0);
}

//==============================================================================
TEST (ActionTypeName, LabelsEveryTypeAndNothingElse)
{
    // The numbers have gaps, so the table also tries the neighbours of the known types (5, 19, 21,
    // 29, 31) and both ends of int; each must give an empty label.
    const std::vector<std::pair<int, const char*>> table {
        { 0, "Undefined" }, { 1, "Play sample" }, { 2, "Stop all now" }, { 3, "Stop all fade-out" },
        { 4, "Audio In Trough" }, { 20, "Metronome" }, { 30, "Trigger Queue" },
        { 5, "" }, { 19, "" }, { 21, "" }, { 29, "" }, { 31, "" }, { -1, "" },
        { std::numeric_limits<int>::min(), "" }, { std::numeric_limits<int>::max(), "" } };

    for (const auto& [type, label] : table)
        EXPECT_EQ (PlayPlanAction::getActionTypeName (type), juce::String (label)) << type;
}

TEST (PlayModes, LabelsListOrderAndKeyRelease)
{
    EXPECT_EQ (PlayPlanAction::getPlayModeName (2), juce::String ("play once while key is pressed"));
    EXPECT_EQ (PlayPlanAction::getPlayModeName (3), juce::String ("play as loop while key is pressed"));
    EXPECT_EQ (PlayPlanAction::getPlayModeName (4), juce::String ("play as loop, stop when key is pressed again"));
    EXPECT_EQ (PlayPlanAction::getPlayModeName (5), juce::String ("play once, stop when key is pressed again"));
    EXPECT_TRUE (PlayPlanAction::getPlayModeName (1).isNotEmpty());
    EXPECT_TRUE (PlayPlanAction::getPlayModeName (0).isEmpty());
    EXPECT_TRUE (PlayPlanAction::getPlayModeName (6).isEmpty());

    // The list shows the modes in another order than their numbers: the second entry is mode 5.
    // The numbers are stored in the playMode property, so a new order belongs in this array and
    // not in the numbering.
    EXPECT_EQ (PlayPlanAction::playModeListOrder, (std::array<int, 5> { 1, 5, 2, 4, 3 }));

    // The loop also covers numbers that are no modes (-1, 0 and 6), for which a key release must
    // stop nothing.
    for (int mode = -1; mode <= 6; ++mode)
        EXPECT_EQ (PlayPlanAction::stopsOnKeyRelease (mode), mode == 2 || mode == 3) << mode;

    EXPECT_EQ (PlayPlanAction::getQueueBehaviourName (1), juce::String ("standard"));
    EXPECT_EQ (PlayPlanAction::getQueueBehaviourName (2), juce::String ("trigger next item when finished"));
}

//==============================================================================
TEST (Groups, EditorListAndExecutionAgree)
{
    // (stored value, list id shown, counts as a group when executed)
    const std::vector<std::tuple<int, int, bool>> table {
        { -1, 1, false }, { 0, 1, false }, { -5, 1, false }, { 1, 2, true }, { 2, 3, true }, { 14, 15, true } };

    for (const auto& [group, listId, isGroup] : table)
    {
        // List id 1 stands for no group, and group n has id n + 1: group 14 is shown as id 15.
        // Values below 1 share id 1, so -5 comes back from the list as -1, which is no group
        // either.
        EXPECT_EQ (PlayPlanAction::groupToListId (group), listId) << group;
        EXPECT_EQ (PlayPlanAction::isGroup (group), isGroup) << group;

        PlayPlanAction item (PlayPlanAction::PlaySampleAction);
        item.muteGroup = group;
        item.triggerGroup = group;
        EXPECT_EQ (item.hasMuteGroup(), isGroup) << group;
        EXPECT_EQ (item.hasTriggerGroup(), isGroup) << group;

        // What the list shows is exactly what execution does.
        EXPECT_EQ (PlayPlanAction::isGroup (PlayPlanAction::listIdToGroup (listId)), isGroup) << group;
    }

    EXPECT_EQ (PlayPlanAction::listIdToGroup (1), -1);
    EXPECT_EQ (PlayPlanAction::listIdToGroup (2), 1);
    EXPECT_EQ (PlayPlanAction::listIdToGroup (4), 3);
    EXPECT_EQ (PlayPlanAction::listIdToGroup (15), 14);
}

//==============================================================================
TEST (ItemCopy, CopiesEveryFieldButNoPersistenceState)
{
    auto original = makeEditedItem();
    // Gives the original a hash of its saved state, so that the zeros below show that neither the
    // copy nor the assignment takes it over.
    original.updateSavedStateHash();

    PlayPlanAction copy (original);
    expectSameItem (copy, original);
    EXPECT_EQ (copy.savedStateHash, 0);

    PlayPlanAction assigned (PlayPlanAction::StopAllNowAction);
    assigned = original;
    expectSameItem (assigned, original);
    EXPECT_EQ (assigned.savedStateHash, 0);

    // Assigning an item to itself must leave it whole; an assignment that cleared fields before
    // copying them would fail here.
    assigned = *&assigned;
    expectSameItem (assigned, original);
}
} // namespace
