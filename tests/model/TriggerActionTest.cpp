/*
 * Checks how a TriggerAction compares and how it is stored: an entry made of a played item, a
 * trigger and a colour. One helper builds a well-filled item and another turns an item into XML
 * text, which is how items are compared here, since equality of entries leaves them out. The
 * parameterised suites cover the colour as hex text in both directions. The other tests send
 * entries through a ValueTree or XML text and back, also with single parts removed.
 */
#include <gtest/gtest.h>

#include "model/ModelKeys.h"
#include "model/TriggerAction.h"

using VxLib::PlayPlanAction;
using VxLib::Trigger;
using VxLib::TriggerAction;

namespace
{
// Sets fields of several kinds, among them numbers, a text, a nested note and a routing gain, so
// that a round trip that loses one of them can show up in itemText.
PlayPlanAction playedItem()
{
    PlayPlanAction item (PlayPlanAction::PlaySampleAction);
    item.codeNum = 17;
    item.playMode = PlayPlanAction::LoopToggle;
    item.volume = -6.0;
    item.pitch = 1.5;
    item.textDesc = "intro";
    item.triggerGroup = 3;
    item.midiNote.on = true;
    item.midiNote.noteNumber = 60;
    item.routing.setGain (1, 2, 1.0f);
    return item;
}

// Takes the item by value so that the item of a const entry can be passed and createXmlText works
// on a mutable copy.
juce::String itemText (PlayPlanAction item)
{
    return item.createXmlText (false);
}

TEST (TriggerAction, StartsUndefinedOnTheDefaultTriggerInAquamarine)
{
    const TriggerAction entry;

    EXPECT_EQ (entry.action.atype, PlayPlanAction::UndefinedAction);
    EXPECT_EQ (entry.trigger, Trigger());
    EXPECT_EQ (entry.colour, juce::Colours::aquamarine);
    EXPECT_EQ (entry.colour.getARGB(), 0xff7fffd4u);
}

TEST (TriggerAction, EqualityComparesTriggerAndColourButNotTheItem)
{
    const TriggerAction base (Trigger::forKey (3), playedItem(), juce::Colour (0xff102030));

    // The items differ completely and the entries are still equal, so EXPECT_EQ on two entries
    // says nothing about their actions.
    EXPECT_EQ (base, TriggerAction (Trigger::forKey (3), PlayPlanAction (PlayPlanAction::StopAllNowAction), juce::Colour (0xff102030)));
    EXPECT_NE (base, TriggerAction (Trigger::forKey (3), playedItem(), juce::Colour (0xff102031)));
    EXPECT_NE (base, TriggerAction (Trigger::forKey (4), playedItem(), juce::Colour (0xff102030)));
    // Same code under another type: the type alone is enough to make the entries differ.
    EXPECT_NE (base, TriggerAction (Trigger (Trigger::QueueItemTrigger, Trigger::forKey (3).getCode()), playedItem(), juce::Colour (0xff102030)));
}

TEST (TriggerAction, TriggerOfAnEntryIsItsTrigger)
{
    const TriggerAction entry (Trigger::forQueueItem (12, 5), playedItem(), juce::Colours::red);
    EXPECT_EQ (Trigger (entry), Trigger::forQueueItem (12, 5));
}

struct ColourTextCase
{
    juce::uint32 argb;
    const char* text;
};

class ColourText : public ::testing::TestWithParam<ColourTextCase> {};

TEST_P (ColourText, StoresLowerCaseHexWithoutLeadingZerosAndReadsItBack)
{
    const auto& c = GetParam();
    TriggerAction entry (Trigger::forKey (0), playedItem(), juce::Colour (c.argb));

    const auto tree = entry.saveToValueTree (entry.getName());
    // The hex text is not padded: 0x0a112233 is stored as the seven digits a112233, and 0 still
    // gives one digit.
    EXPECT_EQ (tree[VxLib::ModelKeys::Colour].toString(), juce::String (c.text));

    TriggerAction restored;
    restored.restoreFromXmlText (entry.createXmlText (false));
    // Except in the first case, whose value is the default colour, a match here can only come from
    // the text that was read.
    EXPECT_EQ (restored.colour.getARGB(), c.argb);
}

INSTANTIATE_TEST_SUITE_P (Values, ColourText, ::testing::Values (
    ColourTextCase { 0xff7fffd4, "ff7fffd4" },
    ColourTextCase { 0x0a112233, "a112233" },
    ColourTextCase { 0x00000001, "1" },
    ColourTextCase { 0x00000000, "0" },
    ColourTextCase { 0x80000000, "80000000" },
    ColourTextCase { 0xffffffff, "ffffffff" }));

struct ColourReadCase
{
    const char* text;
    juce::uint32 argb;
};

class ColourRead : public ::testing::TestWithParam<ColourReadCase> {};

TEST_P (ColourRead, SkipsCharactersThatAreNoHexDigits)
{
    // Digits are collected and the rest is dropped: "green" keeps its two e's and gives 0xee,
    // while "0x0a112233" yields nine digits, of which the leading zero falls away.
    EXPECT_EQ (TriggerAction::colourFromText (GetParam().text).getARGB(), GetParam().argb);
}

INSTANTIATE_TEST_SUITE_P (Texts, ColourRead, ::testing::Values (
    ColourReadCase { "FF112233", 0xff112233 },
    ColourReadCase { "#ff112233", 0xff112233 },
    ColourReadCase { " ff-11 22:33 ", 0xff112233 },
    ColourReadCase { "0x0a112233", 0x0a112233 },
    // More than 8 digits keep the last 8 rather than overflowing.
    ColourReadCase { "123456789abcdef0", 0x9abcdef0 },
    ColourReadCase { "", 0 },
    ColourReadCase { "green", 0xee },
    ColourReadCase { "\xc3\xa9t\xc3\xa9", 0 }));

TEST (TriggerAction, RoundTripThroughXmlKeepsItemTriggerAndColour)
{
    const TriggerAction original (Trigger::forQueueItem (4, 9), playedItem(), juce::Colour (0x40a0b0c0));
    const auto text = TriggerAction (original).createXmlText (false);

    TriggerAction restored;
    restored.restoreFromXmlText (text);

    // This covers trigger and colour only, which is why the item is compared by its text on the
    // next line.
    EXPECT_EQ (restored, original);
    EXPECT_EQ (itemText (restored.action), itemText (original.action));
    EXPECT_EQ (restored.createXmlText (false), text);
}

TEST (TriggerAction, StoresActionAndTriggerAsChildren)
{
    TriggerAction entry (Trigger::forKey (7), playedItem(), juce::Colours::red);
    const auto tree = entry.saveToValueTree (entry.getName());

    EXPECT_EQ (tree.getType().toString(), "TriggerAction");
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "Action");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "Trigger");
    // Key triggers start at code 100, so key 7 is stored as 107.
    EXPECT_EQ ((int) tree.getChild (1)["codeNum"], 107);
}

TEST (TriggerAction, MissingPartsKeepWhatTheEntryHeld)
{
    TriggerAction source (Trigger::forKey (2), playedItem(), juce::Colours::red);
    // A ValueTree is a handle to shared data; the copy detaches the template from anything the
    // entry might still refer to.
    const auto full = source.saveToValueTree (source.getName()).createCopy();

    const auto without = [&full] (const juce::Identifier& part)
    {
        auto tree = full.createCopy();
        // The colour is a property while action and trigger are children. Removing the name as
        // both serves all three, because JUCE ignores the removal that finds nothing.
        tree.removeProperty (part, nullptr);
        tree.removeChild (tree.getChildWithName (part), nullptr);
        return tree;
    };

    // Differs from the source in every part (key 9 against 2, a stop action against the played
    // item, blue against red), so each check can tell a kept part from a restored one.
    const TriggerAction before (Trigger::forKey (9), PlayPlanAction (PlayPlanAction::StopAllNowAction), juce::Colours::blue);

    TriggerAction noColour (before);
    noColour.restoreFromValueTree (without (VxLib::ModelKeys::Colour));
    EXPECT_EQ (noColour.colour, juce::Colours::blue);
    EXPECT_EQ (noColour.trigger, Trigger::forKey (2));

    TriggerAction noAction (before);
    noAction.restoreFromValueTree (without (VxLib::ModelKeys::Action));
    EXPECT_EQ (noAction.action.atype, PlayPlanAction::StopAllNowAction);
    EXPECT_EQ (noAction.colour, juce::Colours::red);

    TriggerAction noTrigger (before);
    noTrigger.restoreFromValueTree (without (VxLib::ModelKeys::Trigger));
    EXPECT_EQ (noTrigger.trigger, Trigger::forKey (9));
    EXPECT_EQ (itemText (noTrigger.action), itemText (playedItem()));

    TriggerAction fresh;
    // A tree with the right type but no content leaves a new entry equal to a default one.
    fresh.restoreFromValueTree (juce::ValueTree ("TriggerAction"));
    EXPECT_EQ (fresh, TriggerAction());
}
} // namespace
