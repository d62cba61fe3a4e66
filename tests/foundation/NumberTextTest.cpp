/*
 * Pins down the text VxLib::NumberText gives for doubles. One test turns values into text and back
 * and compares the bits, another fixes the exact spelling of chosen values, and the last copies a
 * ValueTree so that doubles become text while the other types stay as they are.
 */
#include <gtest/gtest.h>

#include "foundation/NumberText.h"

#include <cstring>
#include <limits>

namespace
{
// Compares the bytes because == takes 0.0 and -0.0 as equal, and the sign of zero has to survive
// the round trip too.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}
} // namespace

TEST (NumberText, EveryFiniteDoubleReadsBackExactly)
{
    const double values[] = { 1.0594630943592953e-5, -1.0594630943592953e-5, 1.0 / 3.0e4, 2.0 / 3.0e5, 9.87654321012345e-4,
                              1.2345678901234567e-3, 0.1, 0.3, 1.0 / 3.0, 2.0 / 3.0, 1.0, 44100.0, 1.0e-5, 1.0e6,
                              123456.789, 3.0e300, 2.2250738585072014e-308, -0.0,
                              0.0, 1.7976931348623157e308, 0.2677934622271218 };

    for (const auto value : values)
    {
        const auto text = VxLib::NumberText::fromDouble (value);
        SCOPED_TRACE (text);
        EXPECT_TRUE (sameBits (text.getDoubleValue(), value)) << value;
        // Writing the value that was read back must give the same text, so saving, loading and
        // saving again changes nothing.
        EXPECT_EQ (VxLib::NumberText::fromDouble (text.getDoubleValue()), text);
    }

    // Below the smallest normal double the reader gives 0: such a value is written as what
    // it reads back as, so that the next save writes the same text.
    const auto tiny = VxLib::NumberText::fromDouble (4.9406564584124654e-324);
    EXPECT_EQ (VxLib::NumberText::fromDouble (tiny.getDoubleValue()), tiny);
}

TEST (NumberText, KeepsTheToolkitsTextWhereItIsExactAndIsShortOtherwise)
{
    struct Case
    {
        double value;
        const char* text;
    };

    // The last case ends in ...952e-05 although the literal ends in ...953e-5: both spellings
    // parse to the same double, so the round trip stays exact. The other cases keep the toolkit's
    // spelling, such as 1.0e-5 without a padded exponent.
    for (const auto& c : { Case { 1.0, "1.0" }, Case { 0.5, "0.5" }, Case { 44100.0, "44100.0" }, Case { -6.5, "-6.5" },
                           Case { 0.1, "0.1" }, Case { 1.0e-5, "1.0e-5" },
                           Case { 1.0594630943592953e-5, "1.0594630943592952e-05" } })
        EXPECT_EQ (VxLib::NumberText::fromDouble (c.value), c.text) << c.value;

    // The toolkit writes this value with twenty decimals and loses its last digits.
    EXPECT_NE (juce::var (1.0594630943592953e-5).toString().getDoubleValue(), 1.0594630943592953e-5);

    const auto infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ (VxLib::NumberText::fromDouble (infinity), juce::var (infinity).toString());
    EXPECT_EQ (VxLib::NumberText::fromVar (juce::var (7)), "7");
    EXPECT_EQ (VxLib::NumberText::fromVar (juce::var (1.0594630943592953e-5)), "1.0594630943592952e-05");
}

TEST (NumberText, TreeCopyTurnsDoublesIntoTheirText)
{
    juce::ValueTree child ("Child", { { "small", 1.0594630943592953e-5 }, { "count", 3 } });
    juce::ValueTree tree ("Root", { { "name", "x" }, { "half", 0.5 } }, { child });

    const auto copy = VxLib::NumberText::withDoublesAsText (tree);
    EXPECT_EQ (copy.getProperty ("half"), juce::var ("0.5"));
    EXPECT_EQ (copy.getProperty ("name"), juce::var ("x"));
    EXPECT_TRUE (copy.getChild (0).getProperty ("count").isInt());
    EXPECT_EQ (copy.getChild (0).getProperty ("small").toString().getDoubleValue(), 1.0594630943592953e-5);
    // The conversion works on a copy, so the source tree must still hold a real double.
    EXPECT_TRUE (tree.getChild (0).getProperty ("small").isDouble());
}
