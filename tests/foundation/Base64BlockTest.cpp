#include <gtest/gtest.h>

#include "foundation/Base64Block.h"

// Stored blocks come back from settings and state files that may be damaged: the byte count
// in front of the dot must not make the toolkit reserve memory the text cannot fill.

TEST (Base64Block, WellFormedTextRoundTripsAndDamagedTextDecodesToNothing)
{
    juce::MemoryBlock original;
    for (int i = 0; i < 300; ++i)
        original.append (&i, 1);

    const auto encoded = original.toBase64Encoding();
    juce::MemoryBlock decoded;
    ASSERT_TRUE (VxLib::decodeBase64Block (encoded, decoded));
    EXPECT_EQ (decoded, original);

    const auto groups = encoded.fromFirstOccurrenceOf (".", false, false);

    struct Case
    {
        juce::String text;
        const char* why;
    };

    const Case cases[] = {
        { "-5." + groups, "a negative count (reserved as an enormous size)" },
        { "99999999." + groups, "a count the text cannot fill" },
        { "12345678901." + groups, "a count of more than ten digits" },
        { "+300." + groups, "a sign" },
        { " 300." + groups, "a blank" },
        { "0x12C." + groups, "a hexadecimal count" },
        { "." + groups, "no count" },
        { groups, "no dot" },
        { "", "nothing" },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock block (16, true);
        EXPECT_FALSE (VxLib::decodeBase64Block (c.text, block)) << c.why;
        EXPECT_TRUE (block.isEmpty()) << c.why;
    }
}
