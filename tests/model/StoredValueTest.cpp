/*
 * Pins the conversions between stored text or tree properties and numbers, mostly through tables
 * of input and expected result. The parsers read the longest leading number and clamp what does
 * not fit, while the tree getters fall back to the caller's default for a missing property or a
 * NaN. The volume tests cover both directions, text and gain, and the last test compares number
 * text with JUCE's own. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "model/StoredValue.h"

#include <cmath>
#include <limits>
#include <vector>

namespace StoredValue = VxLib::StoredValue;

namespace
{
// The integer limits serve as both the last value that fits and the result expected from anything
// beyond it, so each table tests both sides of the edge.
constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto intMin = std::numeric_limits<int>::min();
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
constexpr auto inf = std::numeric_limits<double>::infinity();

// Parsing skips leading spaces, takes an optional minus and stops at the first character that is
// not a digit: "  -7x" gives -7 and "1.9" gives 1. A plus sign is not accepted, so "+5" gives 0,
// as does text without a number.
TEST (StoredValueText, IntegersSaturateInsteadOfOverflowing)
{
    const std::vector<std::pair<const char*, int>> table {
        { "", 0 }, { "12", 12 }, { "  -7x", -7 }, { "1.9", 1 }, { "+5", 0 }, { "abc", 0 },
        { "2147483647", intMax }, { "2147483648", intMax }, { "99999999999999999999999", intMax },
        { "-2147483648", intMin }, { "-2147483649", intMin }, { "-99999999999999999999999", intMin } };

    for (const auto& [text, expected] : table)
        EXPECT_EQ (StoredValue::parseInt (text), expected) << '"' << text << '"';

    // 18446744073709551617 is 2^64 + 1, which would wrap round to 1 in 64-bit arithmetic, so
    // clamping has to happen while digits are being added, not afterwards. "1e400" gives 1 because
    // integers have no exponent.
    const std::vector<std::pair<const char*, juce::int64>> table64 {
        { "", 0 }, { " -20000", -20000 }, { "2147483648", 2147483648LL }, { "1e400", 1 },
        { "9223372036854775807", int64Max }, { "9223372036854775808", int64Max },
        { "18446744073709551617", int64Max }, { "99999999999999999999999", int64Max },
        { "-9223372036854775808", int64Min }, { "-9223372036854775809", int64Min },
        { "-99999999999999999999999", int64Min } };

    for (const auto& [text, expected] : table64)
        EXPECT_EQ (StoredValue::parseInt64 (text), expected) << '"' << text << '"';
}

// Digits and exponent must be combined before the range is judged: a 1 with 400 zeros is infinite
// alone, yet with "e-400" it is exactly 1. An exponent without digits, as in "1e+", is ignored.
TEST (StoredValueText, NumbersWithAnyExponentParse)
{
    const std::vector<std::pair<juce::String, double>> table {
        { "", 0.0 }, { "  2.5e+2", 250.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "-0.125", -0.125 },
        { "1e", 1.0 }, { "1e+", 1.0 }, { "1e-", 1.0 }, { "0x10", 0.0 }, { "3e0002", 300.0 },
        { "1e400", inf }, { "-1e400", -inf }, { "1e-400", 0.0 },
        { "1e99999999999999", inf }, { "-1e99999999999", -inf }, { "1e-99999999999", 0.0 },
        { "1" + juce::String::repeatedString ("0", 400), inf },
        { "0." + juce::String::repeatedString ("0", 400) + "1", 0.0 },
        { "1" + juce::String::repeatedString ("0", 400) + "e-400", 1.0 } };

    for (const auto& [text, expected] : table)
        EXPECT_EQ (StoredValue::parseDouble (text), expected) << '"' << text.substring (0, 40) << '"';

    // NaN compares unequal to itself, so it cannot be a row in the table above.
    EXPECT_TRUE (std::isnan (StoredValue::parseDouble ("nan")));
}

TEST (StoredValueTree, NonTextValuesConvertWithoutUndefinedCasts)
{
    juce::ValueTree tree ("T");
    tree.setProperty ("hugeDouble", 1.0e300, nullptr);
    tree.setProperty ("nan", std::numeric_limits<double>::quiet_NaN(), nullptr);
    // The cast binds tighter than the shift, so the shift is done in 64 bits. The result,
    // 1099511627776, fits an int64 but not an int.
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("flag", true, nullptr);

    EXPECT_EQ (StoredValue::getInt (tree, "hugeDouble", 3), intMax);
    EXPECT_EQ (StoredValue::getInt (tree, "nan", 3), 3);
    EXPECT_EQ (StoredValue::getInt (tree, "int64", 3), intMax);
    EXPECT_EQ (StoredValue::getInt (tree, "flag", 3), 1);
    EXPECT_EQ (StoredValue::getInt (tree, "missing", 3), 3);

    tree.setProperty ("minusHugeDouble", -1.0e300, nullptr);
    EXPECT_EQ (StoredValue::getInt64 (tree, "hugeDouble", 3), int64Max);
    EXPECT_EQ (StoredValue::getInt64 (tree, "minusHugeDouble", 3), int64Min);
    EXPECT_EQ (StoredValue::getInt64 (tree, "nan", 3), 3);
    EXPECT_EQ (StoredValue::getInt64 (tree, "int64", 3), (juce::int64) 1 << 40);
    EXPECT_EQ (StoredValue::getInt64 (tree, "flag", 3), 1);
    EXPECT_EQ (StoredValue::getInt64 (tree, "missing", 3), 3);

    EXPECT_EQ (StoredValue::getDouble (tree, "hugeDouble", 3.0), 1.0e300);
    EXPECT_EQ (StoredValue::getDouble (tree, "nan", 3.0), 3.0);
    EXPECT_EQ (StoredValue::getDouble (tree, "missing", 3.0), 3.0);

    EXPECT_TRUE (StoredValue::getBool (tree, "flag", false));
    EXPECT_TRUE (StoredValue::getBool (tree, "missing", true));
}

// The silence flag outranks the decibel value in both text and gain. Otherwise gain is 10^(dB /
// 20), so -20 dB gives 0.1 and 6.0206 dB gives about 2.
TEST (StoredVolumeText, WritesSilenceAsMinusInfinityAndDecibelsAsNumbers)
{
    EXPECT_EQ ((VxLib::StoredVolume { -20.0, true }.toText()), juce::String ("-oo"));
    EXPECT_EQ ((VxLib::StoredVolume { -6.5, false }.toText()), juce::String ("-6.5"));
    EXPECT_EQ ((VxLib::StoredVolume { 0.0, false }.toText()), juce::String ("0"));

    // A value that rounds to nothing is read as zero, written "0" and so read the same again.
    for (const auto* text : { "-0", "-4.9e-324", "-1e-46" })
        EXPECT_EQ (VxLib::StoredVolume::fromText (text).toText(), juce::String ("0")) << text;

    EXPECT_EQ ((VxLib::StoredVolume { 0.0, true }.toGain()), 0.0);
    EXPECT_EQ ((VxLib::StoredVolume { 0.0, false }.toGain()), 1.0);
    EXPECT_NEAR ((VxLib::StoredVolume { -20.0, false }.toGain()), 0.1, 1.0e-15);
    EXPECT_NEAR ((VxLib::StoredVolume { 6.0206, false }.toGain()), 2.0, 1.0e-4);
}
} // namespace

TEST (StoredValueText, NumberTextIsJucesTextOfTheNumber)
{
    std::vector<double> values { 0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 1.0 / 3.0, 123456.0, 1234567.0, 999999.5, 1e-5, 1.5e-7,
                                 -6.0, -23.99999, 3e300, 5e-324, 0.0001, 100000.0, 1e21, (double) 0.1f, (double) 0.7f,
                                 999999.0, -999999.0, 1.0e6, -1.0e6, -120.0,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN() };
    // The constant seed repeats the same 2000 values on every run, so a failure can be reproduced.
    // The exponent range excludes its upper end, giving powers from -12 to 11.
    juce::Random random (11);
    for (int i = 0; i < 2000; ++i)
        values.push_back ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -12, 12 })));

    for (const auto value : values)
    {
        // Texts are compared, not numbers, so NaN can take part and the sign of -0.0 counts.
        EXPECT_EQ (VxLib::StoredValue::numberText (value), juce::String (value)) << value;
        EXPECT_EQ (VxLib::StoredValue::numberText ((double) (float) value), juce::String ((float) value)) << value;
    }
}
