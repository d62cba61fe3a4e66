/*
 * Checks the Trigger value, a type and a code, in each form it takes. Queue items and keys are
 * packed into the code, type and code together into one 64-bit id, and both numbers are stored as
 * properties of a ValueTree or as XML text. The tests build a trigger, convert it and convert it
 * back. Input out of range or not readable as a trigger is expected to give the default trigger,
 * type 0 with code -1.
 */
#include <gtest/gtest.h>

#include "model/Trigger.h"

#include <set>

using VxLib::Trigger;

namespace
{
struct QueueItemCase
{
    int queueId, position;
    int expectedType, expectedCode;
};

class QueueItemTrigger : public ::testing::TestWithParam<QueueItemCase> {};

TEST_P (QueueItemTrigger, CombinesOnlyIdsAndPositionsInRange)
{
    const auto& c = GetParam();
    const auto trigger = Trigger::forQueueItem (c.queueId, c.position);

    EXPECT_EQ (trigger.getType(), c.expectedType);
    EXPECT_EQ (trigger.getCode(), c.expectedCode);

    // Only a real queue trigger can be split again; for rejected input the parts are not looked
    // at.
    if (c.expectedType == Trigger::QueueItemTrigger)
    {
        EXPECT_EQ (trigger.getQueueId(), c.queueId);
        EXPECT_EQ (trigger.getQueuePosition(), c.position);
    }
}

// The code is queueId * 10000 + position, so 12 and 5 give 120005 and both limits of 9999 give
// 99999999. A position of 10000 would collide with the next queue's position 0, so it is refused.
// The last case would overflow an int if the sum were formed before the range check.
INSTANTIATE_TEST_SUITE_P (Edges, QueueItemTrigger, ::testing::Values (
    QueueItemCase { 0, 0, 3, 0 },
    QueueItemCase { 0, 9999, 3, 9999 },
    QueueItemCase { 12, 5, 3, 120005 },
    QueueItemCase { 1, 0, 3, 10000 },
    QueueItemCase { 9999, 9999, 3, 99999999 },
    QueueItemCase { 10000, 0, 0, -1 },
    QueueItemCase { 0, 10000, 0, -1 },
    QueueItemCase { 0, -1, 0, -1 },
    QueueItemCase { -1, 0, 0, -1 },
    QueueItemCase { std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0, -1 }));

struct TriggerIdCase
{
    int type, code;
    juce::int64 id;
};

class TriggerId : public ::testing::TestWithParam<TriggerIdCase> {};

TEST_P (TriggerId, PutsCodeHighAndTypeLowAndConvertsBack)
{
    const auto& c = GetParam();
    const Trigger trigger (c.type, c.code);

    // The code fills the upper 32 bits and the type the lower ones: type 3 with code 9999 is 9999
    // * 2^32 + 3.
    EXPECT_EQ (trigger.getTriggerId(), c.id);
    EXPECT_EQ (Trigger::fromTriggerId (c.id), trigger);
}

// The 1 is widened before the shift, since shifting a 32-bit int by 32 is undefined.
constexpr juce::int64 twoTo32 = juce::int64 (1) << 32;

INSTANTIATE_TEST_SUITE_P (Edges, TriggerId, ::testing::Values (
    TriggerIdCase { 1, 100, 100 * twoTo32 + 1 },
    TriggerIdCase { 1, 177, 177 * twoTo32 + 1 },
    TriggerIdCase { 0, -1, -twoTo32 },
    TriggerIdCase { 3, 99999999, 99999999 * twoTo32 + 3 },
    TriggerIdCase { 3, 9999, 9999 * twoTo32 + 3 },
    TriggerIdCase { 52, 0, 52 },
    // A negative type keeps its 32-bit pattern in the low half.
    TriggerIdCase { -1, 0, 0xffffffffLL },
    TriggerIdCase { 50, std::numeric_limits<int>::min(), std::numeric_limits<juce::int64>::min() + 50 }));

TEST (TriggerId, SortedIdsOrderByCodeThenType)
{
    // A std::set iterates in ascending order, so reading it back shows how the ids sort.
    const std::set<juce::int64> ids { Trigger (1, 101).getTriggerId(),
                                      Trigger (3, 100).getTriggerId(),
                                      Trigger (1, 100).getTriggerId(),
                                      Trigger().getTriggerId() };

    std::vector<Trigger> order;
    for (auto id : ids)
        order.push_back (Trigger::fromTriggerId (id));

    // The default trigger comes first because its code of -1 makes the id negative. At code 100
    // the lower type wins, and type 3 with code 100 still precedes type 1 with code 101.
    const std::vector<Trigger> expected { Trigger(), Trigger (1, 100), Trigger (3, 100), Trigger (1, 101) };
    EXPECT_EQ (order, expected);
}

TEST (Trigger, EqualityComparesBothNumbers)
{
    EXPECT_EQ (Trigger(), Trigger());
    EXPECT_EQ (Trigger(), Trigger (Trigger::NoTrigger, -1));
    EXPECT_EQ (Trigger (1, 176), Trigger (1, 176));
    EXPECT_NE (Trigger (1, 176), Trigger (3, 176));
    EXPECT_NE (Trigger (1, 176), Trigger (1, 177));
}

TEST (Trigger, KeyTriggersCoverTheSeventyEightKeys)
{
    EXPECT_EQ (Trigger::forKey (0), Trigger (Trigger::KeyTrigger, 100));
    EXPECT_EQ (Trigger::forKey (77), Trigger (Trigger::KeyTrigger, 177));
    EXPECT_EQ (Trigger::forKey (77).getKeyIndex(), 77);
    // One past the last key gives the default trigger, not code 178.
    EXPECT_EQ (Trigger::forKey (78), Trigger());
    EXPECT_EQ (Trigger::forKey (-1), Trigger());
}

TEST (TriggerState, XmlTextOfATriggerRebuildsIt)
{
    for (auto original : { Trigger (1, 150), Trigger::forQueueItem (9999, 9999), Trigger (52, 0), Trigger() })
    {
        const auto text = original.createXmlStream (false)->toString();
        EXPECT_EQ (Trigger (text), original) << text;
    }
}

TEST (TriggerState, TextThatIsNoTriggerDocumentGivesTheDefault)
{
    // The last two texts carry valid numbers but the wrong tag, one of them differing only in its
    // lower-case first letter, so the tag name must match exactly.
    for (const auto* text : { "", "plain words", "<Action codeNum=\"101\" ttype=\"1\"/>",
                              "<trigger codeNum=\"101\" ttype=\"1\"/>" })
        EXPECT_EQ (Trigger (juce::String (text)), Trigger()) << text;
}

TEST (TriggerState, MissingPropertiesResetToTheDefaults)
{
    Trigger trigger (1, 150);
    juce::ValueTree tree ("Trigger");
    tree.setProperty ("codeNum", 101, nullptr);
    trigger.restoreFromValueTree (tree);
    // The type falls back to 0 and does not stay at 1: restoring replaces the whole value, even
    // where the tree is silent.
    EXPECT_EQ (trigger, Trigger (0, 101));

    trigger = Trigger (1, 150);
    trigger.restoreFromValueTree (juce::ValueTree ("Trigger"));
    EXPECT_EQ (trigger, Trigger());
}

TEST (TriggerState, StoresCodeThenType)
{
    Trigger trigger (3, 120005);
    const auto tree = trigger.saveToValueTree (trigger.getName());

    ASSERT_EQ (tree.getNumProperties(), 2);
    // Properties are checked by index, so swapping the two writes fails here even though the
    // values stay the same.
    EXPECT_EQ (tree.getPropertyName (0), juce::Identifier ("codeNum"));
    EXPECT_EQ (tree.getPropertyName (1), juce::Identifier ("ttype"));
    EXPECT_EQ ((int) tree["codeNum"], 120005);
    EXPECT_EQ ((int) tree["ttype"], 3);
    EXPECT_EQ (tree.getType(), juce::Identifier ("Trigger"));
}

TEST (TriggerState, NumbersBeyondTheIntRangeSaturate)
{
    Trigger trigger;
    // The code is exactly the smallest int and must survive as it is. The type is too large even
    // for 64 bits and must stop at the largest int, not wrap round.
    trigger.restoreFromXmlText ("<Trigger codeNum=\"-2147483648\" ttype=\"99999999999999999999\"/>");
    EXPECT_EQ (trigger.getCode(), std::numeric_limits<int>::min());
    EXPECT_EQ (trigger.getType(), std::numeric_limits<int>::max());
}
} // namespace
