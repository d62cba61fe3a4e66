/*
 * Converts between a fader's position from 0 to 1 and the values it stands for, and supplies the
 * texts and tick marks to go with them. The base class maps values straight to positions; the
 * derived scales replace the mapping, the texts or the ticks for linear or curved ranges, pan,
 * pitch ratios, decibels and logarithmic frequencies. rebuildTicks ties them together: it asks
 * createTicks for values and labels, then runs them through valueToPosition. The resulting lists
 * run in parallel, and the decibel scale reads them back in positionToValue.
 */
#include "gui/FaderScale.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace VxLib
{
namespace
{
// Single-precision constants of the scales, widened to double as the positions need them.
constexpr double float0_05 = (double) 0.05f;
constexpr double float0_1 = (double) 0.1f;
constexpr double float0_15 = (double) 0.15f;
constexpr double float0_9 = (double) 0.9f;
} // namespace

// Up to six significant digits without trailing zeros, so 3 * 0.2, which is not exactly 0.6 in
// binary, still reads "0.6". The classic locale keeps the decimal mark a point whatever the
// system's language.
juce::String FaderScale::plainText (double number)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << std::setprecision (6) << number;
    return out.str();
}

// Keeps a fixed number of decimals, zeros included: 0.5 with two decimals gives "0.50".
juce::String FaderScale::decimalText (double number, int decimals)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (decimals) << number;
    return out.str();
}

//==============================================================================
double FaderScale::valueToPosition (const Value& value) { return value.value; }
FaderScale::Value FaderScale::positionToValue (double position) { return { position, false }; }
juce::String FaderScale::getUnitSuffix() { return {}; }
FaderScale::Value FaderScale::getDefaultValue() { return { 0.0, false }; }
FaderScale::Value FaderScale::snapValue (const Value& value) { return value; }

juce::String FaderScale::valueToText (const Value& value, bool withUnit)
{
    return plainText (value.value) + (withUnit ? getUnitSuffix() : juce::String());
}

void FaderScale::createTicks (juce::Array<Value>& major, juce::StringArray& majorLabels, juce::Array<Value>& minor)
{
    for (int i = 0; i <= 5; ++i)
    {
        const double m = i * 0.2;
        major.add ({ m, false });
        // plainText would shorten the last value to "1", so its label is written out.
        majorLabels.add (i < 5 ? plainText (m) : juce::String ("1.0"));
    }

    // Puts three minor ticks into each of the five intervals, 15 in all. Indexing major from 0
    // relies on the list being empty on entry, which rebuildTicks sees to.
    for (int i = 0; i < 5; ++i)
        for (double step : { float0_05, float0_1, float0_15 })
            minor.add ({ major[i].value + step, false });
}

// Calls the virtual createTicks and valueToPosition, so it has to run on a finished object: called
// from a base constructor it would not reach the derived scale's versions.
void FaderScale::rebuildTicks()
{
    majorValues.clear();
    minorValues.clear();
    allValues.clear();
    majorPositions.clear();
    minorPositions.clear();
    allPositions.clear();
    labels.clear();
    ticksBuilt = true;

    createTicks (majorValues, labels, minorValues);

    allValues.addArray (majorValues);
    allValues.addArray (minorValues);

    for (auto& v : majorValues)
        majorPositions.add (valueToPosition (v));
    for (auto& v : minorValues)
        minorPositions.add (valueToPosition (v));

    // Same order as allValues above, major before minor, so one index fits both lists. The decibel
    // scale and the fader's tick snapping depend on that order.
    allPositions.addArray (majorPositions);
    allPositions.addArray (minorPositions);
}

//==============================================================================
FaderScaleMinMax::FaderScaleMinMax (double minimum, double maximum, int majorBetween, int minorPerInterval,
                                    const juce::String& unit, Value defaultVal, double curvePower)
    : min (minimum), max (maximum), range (maximum - minimum),
      numMajorBetween (majorBetween), numMinorPerInterval (minorPerInterval),
      unitSuffix (unit), defaultValue (defaultVal), power (curvePower)
{
}

// The power bends the linear share of the range. With min 0, max 10 and power 0.5, value 2.5 gives
// 0.25 and then position 0.5. The range is a divisor, so min and max must differ.
double FaderScaleMinMax::valueToPosition (const Value& value)
{
    double p = (value.value - min) / range;

    if (power != 1.0)
        p = std::pow (p, power);

    return p;
}

FaderScale::Value FaderScaleMinMax::positionToValue (double position)
{
    double p = position;

    // The inverse of the power, written with logarithms: position 0.5 with power 0.5 gives exp(2 *
    // log 0.5) = 0.25. Position 0 is left out because it has no finite logarithm, and it maps to
    // min anyway.
    if (power != 1.0 && position > 0.0)
        p = std::exp (std::log (position) / power);

    return { p * range + min, false };
}

void FaderScaleMinMax::createTicks (juce::Array<Value>& major, juce::StringArray& majorLabels, juce::Array<Value>& minor)
{
    auto addMajor = [&] (double v)
    {
        major.add ({ v, false });
        majorLabels.add (valueToText ({ v, false }, false));
    };

    const int n = numMajorBetween, m = numMinorPerInterval;
    // n major ticks between the ends make n + 1 intervals, and m minor ticks cut each into m + 1
    // steps. For 0 to 10 with n = 4 and m = 1 the step is 10 / 5 / 2 = 1, giving majors at 0, 2,
    // 4, 6, 8, 10 and minors at the odd numbers.
    const double minorStep = range / (n + 1) / (m + 1);

    addMajor (min);

    if (min < 0.0 && 0.0 < max)
        addMajor (0.0);

    for (int d = 0; d < n; ++d)
    {
        // The minor ticks below the first inner major belong to no earlier pass, so the first pass
        // adds them; the loop further down fills the interval above the major just added.
        if (d == 0)
            for (int i = 1; i <= m; ++i)
                minor.add ({ min + i * minorStep, false });

        addMajor ((d + 1) * range / (n + 1) + min);

        for (int i = 1; i <= m; ++i)
            minor.add ({ min + i * minorStep + range * (d + 1) / (n + 1), false });
    }

    addMajor (max);
}

//==============================================================================
FaderScalePan::FaderScalePan() : FaderScaleMinMax (-1.0, 1.0, 1, 3, {}, { 0.0, false }, 1.0) {}

void FaderScalePan::createTicks (juce::Array<Value>& major, juce::StringArray& majorLabels, juce::Array<Value>& minor)
{
    // Fixed ticks replace those the base class would work out from its counts. The letters serve
    // as labels alone: valueToText is inherited, so the bubble shows the number.
    major.addArray ({ Value { -1.0, false }, Value { 0.0, false }, Value { 1.0, false } });
    majorLabels.addArray ({ "L", "C", "R" });

    for (double v : { -0.75, -0.5, -0.25, 0.25, 0.5, 0.75 })
        minor.add ({ v, false });
}

//==============================================================================
FaderScalePitch::FaderScalePitch (double minimum, double maximum)
    : min (minimum), max (maximum), range (maximum - minimum)
{
}

// Values are frequency ratios and the position is linear in the ratio, not in semitones. With min
// 0.25 and max 2, ratio 1 lies at 0.75 / 1.75, about 0.43.
double FaderScalePitch::valueToPosition (const Value& value) { return (value.value - min) / range; }
FaderScale::Value FaderScalePitch::positionToValue (double position) { return { position * range + min, false }; }

juce::String FaderScalePitch::valueToText (const Value& value, bool withUnit)
{
    return (withUnit ? "x" : "") + decimalText (value.value, 2);
}

void FaderScalePitch::createTicks (juce::Array<Value>& major, juce::StringArray& majorLabels, juce::Array<Value>& minor)
{
    // Twelve semitones double the ratio: 12 gives 2.0, and its reciprocal 0.5 is an octave down.
    auto semitones = [] (int s) { return std::pow (2.0, s / 12.0); };
    auto addMajor = [&] (double v, const juce::String& label)
    {
        major.add ({ v, false });
        majorLabels.add (label);
    };

    addMajor (max, valueToText ({ max, false }, true));

    for (int s = 11; s >= 1; --s)
    {
        // Going up, 11, 9, 7, 5 and 3 semitones get labels, while 1 and the even numbers become
        // minor ticks.
        if (s % 2 == 1 && s != 1)
            addMajor (semitones (s), "#" + juce::String (s));
        else
            minor.add ({ semitones (s), false });
    }

    // A ratio of 1 gets its own tick just when it lies strictly inside the range; at an end the
    // tick for min or max marks it already.
    if (min != 1.0 && max > 1.0 && min < 1.0)
        addMajor (1.0, valueToText ({ 1.0, false }, true));

    for (int s = 1; s <= 12; ++s)
    {
        if (s % 3 == 0)
            addMajor (1.0 / semitones (s), "b" + juce::String (s));
        else
            minor.add ({ 1.0 / semitones (s), false });
    }

    // 24 semitones down is two octaves, 2 to the power of -2 = 0.25.
    addMajor (0.25, "b24");
    addMajor (min, valueToText ({ min, false }, true));
}

//==============================================================================
double FaderDBScale_00_minus64dB_plus24dB::valueToPosition (const Value& value)
{
    // The flag is tested before the number, because a minus-infinity value carries 0.0 in its
    // value field, which would otherwise read as 0 dB.
    if (value.minusInfinity)
        return 0.0;

    // Two pieces that meet at low, position 0.1. Above it the position is linear in decibels;
    // below it the position follows the amplitude, so 20 dB under low gives 0.1 * 0.1 = 0.01 and
    // the curve nears 0 without reaching it.
    double p = value.value >= low ? (value.value - low) / range * float0_9 + float0_1
                                  : std::pow (10.0, (value.value - low) / 20.0) * 0.1;

    if (power != 1.0)
        p = std::pow (juce::jlimit (0.0, 1.0, p), power);

    return juce::jlimit (0.0, 1.0, p);
}

FaderScale::Value FaderDBScale_00_minus64dB_plus24dB::positionToValue (double position)
{
    double p = position;

    if (power != 1.0)
        p = std::pow (juce::jlimit (0.0, 1.0, p), 1.0 / power);

    p = juce::jlimit (0.0, 1.0, p);

    // A position taken from a tick reads back as the tick's exact value.
    const int tick = allPositions.indexOf (p);
    if (tick >= 0)
        return allValues[tick];

    if (p >= 0.1 && p <= 1.0)
        return { (p - float0_1) * range / float0_9 + low, false };

    // Has to come before the logarithm below, which has no finite result for 0.
    if (p == 0.0)
        return { 0.0, true };

    // Undoes the amplitude piece: position 0.01 is a tenth of 0.1, so the result is low - 20.
    return { low + 20.0 * std::log10 (p / float0_1), false };
}

juce::String FaderDBScale_00_minus64dB_plus24dB::valueToText (const Value& value, bool withUnit)
{
    const auto unit = withUnit ? getUnitSuffix() : juce::String();

    if (value.minusInfinity)
        return "-oo" + unit;

    const double v = value.value;

    // Catches negative zero as well, which would otherwise be printed as "-0".
    if (! (v > 0.0) && ! (v < 0.0))
        return "0" + unit;

    // The size test comes first because converting a double outside the integer's range is
    // undefined. Whole numbers print plainly, as in "-6"; others get two decimals, as in "3.50".
    const bool isWhole = std::abs (v) < 2147483648.0 && v == (double) (juce::int32) v;
    return (isWhole ? plainText (v) : decimalText (v, 2)) + unit;
}

void FaderDBScale_00_minus64dB_plus24dB::createTicks (juce::Array<Value>& major, juce::StringArray& majorLabels,
                                                      juce::Array<Value>& minor)
{
    for (double v : { high, 12.0, 6.0, 0.0, -6.0, -12.0, -24.0, -48.0, low })
    {
        major.add ({ v, false });
        majorLabels.add (valueToText ({ v, false }, false));
    }

    major.add ({ 0.0, true });
    majorLabels.add (valueToText ({ 0.0, true }, false));

    // The last minor tick lies below low, in the amplitude part of the scale, at a position of
    // about 0.025 when the power is 1.
    for (double v : { 10.0, 8.0, 4.0, 2.0, -2.0, -4.0, -8.0, -10.0, low - 12.0 })
        minor.add ({ v, false });
}

//==============================================================================
namespace
{
// Equal to 192000 + 1 - frequencyOffset, the number whose logarithm normalisedOf divides by, so
// the two functions are inverses of each other.
constexpr double frequencyBase = 192000.99166666667;
constexpr double frequencyOffset = 0.008333333333333333;
} // namespace

FaderScaleLogFrequency::FaderScaleLogFrequency (double minimum, double maximum, bool offLow, bool offHigh)
    : min (minimum), max (maximum), range (maximum - minimum), offAtLow (offLow), offAtHigh (offHigh)
{
}

// Values on this scale are normalised numbers, not hertz. An input of 0 gives the offset itself
// and 1 gives 192000; subtracting 1 lets the curve start near zero.
double FaderScaleLogFrequency::frequencyOf (double normalised)
{
    return std::pow (frequencyBase, normalised) - 1.0 + frequencyOffset;
}

double FaderScaleLogFrequency::normalisedOf (double frequency)
{
    return std::log (frequency + 1.0 - frequencyOffset) / std::log (192000.0 + 1.0 - frequencyOffset);
}

double FaderScaleLogFrequency::valueToPosition (const Value& value)
{
    // With an off end, values at or beyond that limit are pinned to the end of the travel. Without
    // one, they continue on the linear formula and may leave 0 to 1.
    if (offAtLow && value.value <= min)
        return 0.0;
    if (offAtHigh && value.value >= max)
        return 1.0;
    return (value.value - min) / range;
}

FaderScale::Value FaderScaleLogFrequency::positionToValue (double position)
{
    // The off ends return the normalised extremes 0 and 1, not min and max. valueToText reads them
    // as "Off" as long as min is not below 0 and max not above 1.
    if (offAtLow && position <= 0.0)
        return { 0.0, false };
    if (offAtHigh && position >= 1.0)
        return { 1.0, false };
    return { position * range + min, false };
}

juce::String FaderScaleLogFrequency::valueToText (const Value& value, bool withUnit)
{
    const double v = value.value;

    if ((offAtLow && min >= v) || (offAtHigh && v >= max))
        return "Off";

    const double f = frequencyOf (v);
    // Without the unit, numbers below 1000 are written plainly and larger ones in thousands, so
    // 12500 becomes "12.5k". With the unit, thousands are used throughout.
    const auto number = (! withUnit && f < 1000.0) ? plainText (f) : decimalText (f / 1000.0, 1) + "k";
    return number + (withUnit ? getUnitSuffix() : juce::String());
}

// An off end is the default, the low one first if both are set. Otherwise it is the normalised
// middle, 0.5, which is about 437 in frequencyOf.
FaderScale::Value FaderScaleLogFrequency::getDefaultValue()
{
    if (offAtLow)
        return { min, false };
    if (offAtHigh)
        return { max, false };
    return { 0.5, false };
}

void FaderScaleLogFrequency::createTicks (juce::Array<Value>& major, juce::StringArray& majorLabels, juce::Array<Value>&)
{
    major.add ({ min, false });
    majorLabels.add (valueToText ({ min, false }, false));

    // The numbers are normalisedOf applied to the labelled frequencies: for 1000 it is
    // log(1000.99) / log(192000.99), about 0.5679. A change to the frequency constants means
    // working these out again.
    const std::pair<double, const char*> octaves[] {
        { 0.34185494571381947, "63" }, { 0.3975432855975317, "125" }, { 0.45419675686682826, "250" },
        { 0.5110118160776945, "500" }, { 0.5679080291289144, "1k" },  { 0.624844909552884, "2k" },
        { 0.6818021463373817, "4k" },  { 0.7387695669783304, "8k" },  { 0.7957420809675094, "16k" }
    };

    for (auto& [v, label] : octaves)
    {
        major.add ({ v, false });
        majorLabels.add (label);
    }

    // The two ends take their labels from valueToText, so a limit with an off setting is labelled
    // "Off". This scale adds no minor ticks.
    major.add ({ max, false });
    majorLabels.add (valueToText ({ max, false }, false));
}
} // namespace VxLib
