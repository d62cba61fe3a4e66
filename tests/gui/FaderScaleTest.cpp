/*
 * Checks the scales that turn a fader's value into a position along its travel and back, write
 * values as text and supply the tick marks. A Value carries a number and a flag for minus
 * infinity. Tick lists are filled by rebuildTicks(), so a test calls it before reading labels,
 * values or positions. Except for the pan scale, the checks run twice through inBothLocales(),
 * because the texts must not follow the system's decimal separator. Exact comparisons are
 * deliberate where rounding would change a label, and tolerances appear where a formula is
 * evaluated.
 */
#include <gtest/gtest.h>

#include "gui/FaderScale.h"

#include <clocale>
#include <cmath>
#include <locale>

using VxLib::FaderScale;
using Value = VxLib::FaderScale::Value;

namespace
{
// The flag carries the meaning; the number beside it is 0.0, so code that reads the number alone
// would take this for 0 dB.
const Value minusInfinity { 0.0, true };

// Runs the checks once in the classic locale and once with a global locale whose decimal
// separator is a comma: the texts must not change.
class CommaDecimals : public std::numpunct<char>
{
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits, so a stream that obeyed this locale would write 1234.57 as 1.234,57.
    std::string do_grouping() const override { return "\3"; }
};

// The check runs twice and has to build its own scales inside, so the second run also rebuilds the
// ticks under the comma locale.
template <typename Check>
void inBothLocales (Check&& check)
{
    check();
    // The locale takes ownership of the facet and deletes it with the last locale using it. A
    // combined locale has no name, so installing it need not change the C library's locale; that
    // is set separately.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimals()));
    std::setlocale (LC_ALL, "de_DE.UTF-8");   // when installed; the C++ locale above always differs
    {
        SCOPED_TRACE ("comma locale");
        check();
    }
    // Reached even after a failed ASSERT in the check, because that returns from the lambda alone.
    // Without the restore, later tests in the same process would inherit the comma.
    std::locale::global (previous);
    std::setlocale (LC_ALL, "C");
}

struct TextCase
{
    Value value;
    bool withUnit;
    const char* text;
};

// The value and unit flag are added to the message, since a failure inside the loop would not
// otherwise say which case it was.
void expectTexts (FaderScale& scale, std::initializer_list<TextCase> cases)
{
    for (auto& c : cases)
        EXPECT_EQ (scale.valueToText (c.value, c.withUnit), juce::String (c.text))
            << c.value.value << (c.value.minusInfinity ? " (-oo)" : "") << (c.withUnit ? " with unit" : "");
}

// Drops the minus infinity flag, so such a tick would appear as 0.0. Lists that contain one need a
// check of the flag itself.
std::vector<double> numbers (const juce::Array<Value>& values)
{
    std::vector<double> out;
    for (auto& v : values)
        out.push_back (v.value);
    return out;
}
} // namespace

TEST (FaderScale, BaseScaleIsTheIdentityWithTicksEveryFifth)
{
    inBothLocales ([]
    {
        FaderScale scale;
        scale.rebuildTicks();
        EXPECT_TRUE (scale.areTicksBuilt());
        // Labels are not simply valueToText() results: the top label is "1.0", while the text for
        // 1.0 below is "1".
        EXPECT_EQ (scale.getLabels(), juce::StringArray ({ "0", "0.2", "0.4", "0.6", "0.8", "1.0" }));
        // 3 * 0.2 is 0.6000000000000001 in double, so the tick must come from a multiplication and
        // not from the literal 0.6. The text check below uses that same number and expects "0.6".
        EXPECT_EQ (scale.getMajorValues()[3].value, 3 * 0.2);
        ASSERT_EQ (scale.getMinorValues().size(), 15);
        // The spacing is a float widened to double, which differs from 0.05 in the later digits.
        // Three minor ticks in each of five gaps give 15.
        EXPECT_EQ (scale.getMinorValues()[0].value, (double) 0.05f);
        EXPECT_EQ (scale.getMinorValues()[14].value, 0.8 + (double) 0.15f);
        EXPECT_EQ (scale.getAllValues().size(), 21);
        // Major ticks come first in the combined list, so index 6 is the first minor one.
        EXPECT_EQ (scale.getAllPositions()[6], (double) 0.05f);
        EXPECT_EQ (scale.valueToPosition ({ 0.3, false }), 0.3);
        EXPECT_EQ (scale.positionToValue (0.7), (Value { 0.7, false }));
        EXPECT_EQ (scale.getDefaultValue(), (Value { 0.0, false }));
        EXPECT_EQ (scale.getInterval(), 0.0);
        // The texts keep six significant digits: 1234.5678 becomes 1234.57 and the rounding error
        // in 0.6 disappears.
        expectTexts (scale, { { { 0.6000000000000001, false }, true, "0.6" }, { { 1.0, false }, false, "1" },
                              { { 1234.5678, false }, false, "1234.57" } });
    });
}

TEST (FaderScale, DecibelScaleEdgeCases)
{
    inBothLocales ([]
    {
        VxLib::FaderDBScale_00_minus64dB_plus24dB scale;
        scale.rebuildTicks();

        // Value to position.
        const std::pair<Value, double> positions[] {
            { minusInfinity, 0.0 },
            { { -64.0, false }, 0.10000000149011612 },
            { { 0.0, false }, 0.7545454386960376 },
            { { 24.0, false }, 0.9999999776482582 },
            { { 100.0, false }, 1.0 },
        };
        for (auto& [value, position] : positions)
            EXPECT_DOUBLE_EQ (scale.valueToPosition (value), position) << value.value;
        // Just below -64 dB the curve changes but must join without a jump.
        EXPECT_NEAR (scale.valueToPosition ({ -64.0001, false }), 0.0999988, 1e-7);
        EXPECT_LT (scale.valueToPosition ({ -64.0001, false }), 0.1);

        // Position to value.
        EXPECT_TRUE (scale.positionToValue (0.0).minusInfinity);
        EXPECT_TRUE (scale.positionToValue (-0.5).minusInfinity);
        EXPECT_DOUBLE_EQ (scale.positionToValue (1.0).value, 24.000002185503703);
        EXPECT_DOUBLE_EQ (scale.positionToValue (2.0).value, 24.000002185503703);
        // Below position 0.1 the level follows the amplitude ratio: 0.05 is half of 0.1, and 20 *
        // log10(0.5) = -6.0206, which gives -70.0206.
        EXPECT_NEAR (scale.positionToValue (0.05).value, -70.0206, 1e-4);

        const int minusSix = scale.getMajorValues().indexOf ({ -6.0, false });
        ASSERT_GE (minusSix, 0);
        // The round trip must give exactly -6.0. Whole numbers are written without decimals and
        // others with two, so a tiny error would turn "-6" into "-6.00".
        const auto tickValue = scale.positionToValue (scale.getMajorPositions()[minusSix]);
        EXPECT_EQ (tickValue.value, -6.0);
        EXPECT_EQ (scale.valueToText (tickValue, false), juce::String ("-6"));
        EXPECT_EQ (scale.valueToText (tickValue, true), juce::String ("-6dB"));

        // Negative zero loses its sign. Position 1.0 gives 24.000002, which is not whole and
        // therefore reads "24.00", unlike the tick label "24".
        expectTexts (scale, { { minusInfinity, true, "-oodB" }, { minusInfinity, false, "-oo" },
                              { { -6.5, false }, false, "-6.50" }, { { -0.0, false }, false, "0" },
                              { { 0.0, false }, true, "0dB" }, { { 12.0, false }, true, "12dB" },
                              { scale.positionToValue (1.0), false, "24.00" } });

        // Ticks.
        EXPECT_EQ (scale.getLabels(), juce::StringArray ({ "24", "12", "6", "0", "-6", "-12", "-24", "-48", "-64", "-oo" }));
        EXPECT_TRUE (scale.getMajorValues().getLast().minusInfinity);
        // The gaps from 24 to 12 and from -12 to -64 have no minor ticks; the one at -76 lies
        // between -64 and minus infinity.
        EXPECT_EQ (numbers (scale.getMinorValues()), (std::vector<double> { 10, 8, 4, 2, -2, -4, -8, -10, -76 }));
        EXPECT_EQ (scale.getMajorPositions().getLast(), 0.0);
        EXPECT_EQ (scale.getDefaultValue(), (Value { 0.0, false }));
        EXPECT_EQ (scale.getUnitSuffix(), juce::String ("dB"));
    });
}

TEST (FaderScale, MinMaxScaleEdgeCases)
{
    inBothLocales ([]
    {
        // Four labels between the ends make five gaps, and three minor ticks per gap make 15. The
        // last argument is an exponent on the normalised value: (0.25 / 0.5) ^ 0.6 = 0.6598, and
        // the way back uses 1 / 0.6.
        VxLib::FaderScaleMinMax popup (0.0, 0.5, 4, 3, "sec.", { 0.0, false }, 0.6);
        popup.rebuildTicks();
        EXPECT_DOUBLE_EQ (popup.valueToPosition ({ 0.25, false }), 0.6597539553864471);
        EXPECT_DOUBLE_EQ (popup.positionToValue (0.5).value, 0.15749013123685915);
        EXPECT_EQ (popup.positionToValue (0.0).value, 0.0);
        EXPECT_DOUBLE_EQ (popup.positionToValue (popup.valueToPosition ({ 0.4, false })).value, 0.4);
        expectTexts (popup, { { { 0.25, false }, true, "0.25sec." }, { { 0.25, false }, false, "0.25" } });
        EXPECT_EQ (popup.getLabels(), juce::StringArray ({ "0", "0.1", "0.2", "0.3", "0.4", "0.5" }));
        EXPECT_EQ (popup.getMinorValues().size(), 15);
        EXPECT_DOUBLE_EQ (popup.getMinorValues()[0].value, 0.025);
        EXPECT_DOUBLE_EQ (popup.getMinorValues()[3].value, 0.125);
        EXPECT_DOUBLE_EQ (popup.getMinorValues().getLast().value, 0.475);

        VxLib::FaderScaleMinMax preDelay (0.0, 10.0, 4, 1, "sec.", { 0.0, false }, 1.0);
        preDelay.rebuildTicks();
        // With exponent 1 the mapping is a straight line, 15 / 10 = 1.5, and it continues past
        // both ends. Callers that need 0 to 1 must limit the result themselves.
        EXPECT_EQ (preDelay.valueToPosition ({ 15.0, false }), 1.5) << "not clamped";
        EXPECT_EQ (preDelay.positionToValue (-0.5).value, -5.0) << "extrapolated";
        EXPECT_EQ (numbers (preDelay.getMinorValues()), (std::vector<double> { 1, 3, 5, 7, 9 }));

        // Without inner labels the minor ticks vanish too, although three per gap are requested.
        VxLib::FaderScaleMinMax noBetween (0.0, 2.0, 0, 3, "sec.", { 0.5, false }, 1.0);
        noBetween.rebuildTicks();
        EXPECT_TRUE (noBetween.getMinorValues().isEmpty());
        EXPECT_EQ (noBetween.getLabels(), juce::StringArray ({ "0", "2" }));
        EXPECT_EQ (noBetween.getDefaultValue(), (Value { 0.5, false }));

        VxLib::FaderScaleMinMax across (-1.0, 3.0, 1, 0, "", { 0.0, false }, 1.0);
        // One inner tick halves the range at 1; the 0 is an extra tick for a range that crosses
        // zero.
        across.rebuildTicks();
        EXPECT_EQ (numbers (across.getMajorValues()), (std::vector<double> { -1, 0, 1, 3 }));
    });
}

TEST (FaderScale, PanScaleEdgeCases)
{
    VxLib::FaderScalePan pan;
    pan.rebuildTicks();
    EXPECT_EQ (pan.getLabels(), juce::StringArray ({ "L", "C", "R" }));
    EXPECT_EQ (numbers (pan.getMinorValues()), (std::vector<double> { -0.75, -0.5, -0.25, 0.25, 0.5, 0.75 }));
    EXPECT_EQ (pan.valueToPosition ({ 0.0, false }), 0.5);
    EXPECT_EQ (pan.positionToValue (1.0).value, 1.0);
    // The pan scale has no unit, so asking for one leaves the text unchanged.
    EXPECT_EQ (pan.valueToText ({ -0.5, false }, true), juce::String ("-0.5"));
    EXPECT_EQ (pan.getDefaultValue(), (Value { 0.0, false }));
}

TEST (FaderScale, PitchScaleEdgeCases)
{
    inBothLocales ([]
    {
        VxLib::FaderScalePitch pitch ((double) 0.1f, 2.0);
        pitch.rebuildTicks();
        // The pitch unit is a prefix, and two decimals are kept even for whole numbers.
        expectTexts (pitch, { { { 1.0, false }, true, "x1.00" }, { { 1.0, false }, false, "1.00" },
                              { { 0.5, false }, true, "x0.50" } });
        EXPECT_DOUBLE_EQ (pitch.valueToPosition ({ 2.0, false }), 1.0);
        EXPECT_DOUBLE_EQ (pitch.positionToValue (0.0).value, 0.10000000149011612);
        EXPECT_EQ (pitch.getDefaultValue(), (Value { 1.0, false }));
        EXPECT_EQ (pitch.getLabels(), juce::StringArray ({ "x2.00", "#11", "#9", "#7", "#5", "#3", "x1.00",
                                                           "b3", "b6", "b9", "b12", "b24", "x0.10" }));
        // Labels count semitones from unity: #11 is 2^(11/12), about 1.89, and b12 is 2^(-12/12) =
        // 0.5.
        EXPECT_DOUBLE_EQ (pitch.getMajorValues()[1].value, std::pow (2.0, 11.0 / 12.0));
        EXPECT_DOUBLE_EQ (pitch.getMajorValues()[10].value, 0.5);
        EXPECT_EQ (pitch.getMinorValues().size(), 6 + 8);
        EXPECT_DOUBLE_EQ (pitch.getMinorValues()[0].value, std::pow (2.0, 10.0 / 12.0));

        VxLib::FaderScalePitch fromUnity (1.0, 2.0);
        fromUnity.rebuildTicks();
        // No unity tick between the sharps and the flats; x1.00 is only the minimum's label.
        EXPECT_EQ (fromUnity.getLabels(), juce::StringArray ({ "x2.00", "#11", "#9", "#7", "#5", "#3",
                                                               "b3", "b6", "b9", "b12", "b24", "x1.00" }));
    });
}

TEST (FaderScale, LogFrequencyScaleEdgeCases)
{
    inBothLocales ([]
    {
        // Values on this scale are normalised numbers, not hertz; these two stand for 25 Hz and 32
        // kHz.
        const double min = 0.2677934622271218, max = 0.8527171419859242;
        // The first flag puts "Off" at the bottom end, the second at the top.
        VxLib::FaderScaleLogFrequency lowCut (min, max, true, false), highCut (min, max, false, true),
                                      plain (min, max, false, false);
        for (auto* s : { &lowCut, &highCut, &plain })
            s->rebuildTicks();

        EXPECT_NEAR (VxLib::FaderScaleLogFrequency::frequencyOf (0.5), 437.1875, 1e-4);
        EXPECT_NEAR (VxLib::FaderScaleLogFrequency::frequencyOf (min), 25.0, 1e-9);
        EXPECT_NEAR (VxLib::FaderScaleLogFrequency::frequencyOf (max), 32000.0, 1e-6);
        EXPECT_NEAR (VxLib::FaderScaleLogFrequency::normalisedOf (1000.0), 0.5679080291289144, 1e-12);

        // Without the unit, values under 1000 Hz are written in hertz and higher ones in thousands
        // with a "k". With it, even 437 Hz is written in kHz, rounded to 0.4.
        expectTexts (plain, { { { 0.5, false }, false, "437.188" }, { { 0.5, false }, true, "0.4kHz" },
                              { { VxLib::FaderScaleLogFrequency::normalisedOf (1000.0), false }, false, "1.0k" },
                              { { max, false }, true, "32.0kHz" } });
        expectTexts (lowCut, { { { 0.0, false }, false, "Off" }, { { min, false }, true, "Off" },
                               { { 0.5, false }, false, "437.188" } });
        expectTexts (highCut, { { { max, false }, true, "Off" }, { { 1.0, false }, false, "Off" },
                                { { min, false }, false, "25" } });

        // An end with "Off" clamps, while the plain scale runs on past 1.0.
        EXPECT_EQ (lowCut.valueToPosition ({ 0.1, false }), 0.0);
        EXPECT_EQ (highCut.valueToPosition ({ 0.9, false }), 1.0);
        EXPECT_GT (plain.valueToPosition ({ 0.9, false }), 1.0);
        // Beyond the Off end the value is the outermost 0.0 or 1.0, not the range limit min or
        // max.
        EXPECT_EQ (lowCut.positionToValue (-0.1), (Value { 0.0, false }));
        EXPECT_EQ (highCut.positionToValue (1.2), (Value { 1.0, false }));
        EXPECT_DOUBLE_EQ (plain.positionToValue (0.5).value, 0.5 * (max - min) + min);

        // A cut filter's default is its Off end, so it starts out inactive.
        EXPECT_EQ (lowCut.getDefaultValue().value, min);
        EXPECT_EQ (highCut.getDefaultValue().value, max);
        EXPECT_EQ (plain.getDefaultValue().value, 0.5);

        EXPECT_EQ (lowCut.getLabels(), juce::StringArray ({ "Off", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k", "32.0k" }));
        EXPECT_EQ (highCut.getLabels()[0], juce::String ("25"));
        EXPECT_EQ (highCut.getLabels().getReference (10), juce::String ("Off"));
        EXPECT_TRUE (lowCut.getMinorValues().isEmpty());
        // Index 5 is the "1k" label. Its position is linear in the normalised value: about 0.3001
        // / 0.5849 = 0.513.
        EXPECT_NEAR (lowCut.getMajorPositions()[5], (0.5679080291289144 - min) / (max - min), 1e-15);
    });
}
