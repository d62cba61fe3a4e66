#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** The mapping behind a fader: converts between the fader's position (0..1 along its
    travel, 0 at the bottom or left) and a value in the scale's unit, writes values as text,
    supplies the default a double-click restores and lists the tick marks the fader draws.

    Number texts use the classic "C" notation whatever the user's locale: the plain text of a
    number has at most six significant digits (0.6000000000000001 is written 0.6), an
    n-decimal text has exactly n decimals, and a unit follows without a space.

    Whoever creates a scale calls rebuildTicks() once before handing it to a fader, which
    then only reads the cached ticks. Message thread only; no locks.
*/
class FaderScale
{
public:
    /** A fader value: a number in the scale's unit, or minus infinity (silence, "-oo"),
        which only the decibel scale produces or reads. */
    struct Value
    {
        double value = 0.0;
        bool minusInfinity = false;

        bool operator== (const Value& other) const noexcept
        {
            return minusInfinity == other.minusInfinity && (minusInfinity || value == other.value);
        }
        bool operator!= (const Value& other) const noexcept { return ! operator== (other); }
    };

    FaderScale() = default;
    virtual ~FaderScale() = default;

    virtual double valueToPosition (const Value& value);
    virtual void createTicks (juce::Array<Value>& major, juce::StringArray& labels, juce::Array<Value>& minor);
    virtual Value positionToValue (double position);
    virtual juce::String valueToText (const Value& value, bool withUnit);
    virtual juce::String getUnitSuffix();
    virtual Value getDefaultValue();
    virtual Value snapValue (const Value& value);

    /** Rebuilds the tick cache: the ticks, their labels and their positions. */
    void rebuildTicks();

    bool areTicksBuilt() const noexcept { return ticksBuilt; }
    const juce::Array<Value>& getMajorValues() const noexcept { return majorValues; }
    const juce::Array<Value>& getMinorValues() const noexcept { return minorValues; }
    const juce::Array<Value>& getAllValues() const noexcept { return allValues; }
    const juce::Array<double>& getMajorPositions() const noexcept { return majorPositions; }
    const juce::Array<double>& getMinorPositions() const noexcept { return minorPositions; }
    const juce::Array<double>& getAllPositions() const noexcept { return allPositions; }
    const juce::StringArray& getLabels() const noexcept { return labels; }
    double getInterval() const noexcept { return interval; }

    /** The plain text of a number: general notation, six significant digits, "C" locale. */
    static juce::String plainText (double number);

    /** Fixed notation with exactly the given number of decimals, "C" locale. */
    static juce::String decimalText (double number, int decimals);

protected:
    juce::Array<Value> majorValues, minorValues, allValues;
    juce::Array<double> majorPositions, minorPositions, allPositions;
    juce::StringArray labels;
    bool ticksBuilt = false;
    double interval = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE (FaderScale)
};

/** A linear or power-curved scale between a minimum and a maximum, with a unit text. */
class FaderScaleMinMax : public FaderScale
{
public:
    FaderScaleMinMax (double min, double max, int numMajorBetween, int numMinorPerInterval,
                      const juce::String& unitSuffix, Value defaultValue, double power);

    double valueToPosition (const Value& value) override;
    void createTicks (juce::Array<Value>& major, juce::StringArray& labels, juce::Array<Value>& minor) override;
    Value positionToValue (double position) override;
    juce::String getUnitSuffix() override { return unitSuffix; }
    Value getDefaultValue() override { return defaultValue; }

protected:
    const double min, max, range;
    const int numMajorBetween, numMinorPerInterval;
    const juce::String unitSuffix;
    const Value defaultValue;
    const double power;
};

/** Panorama -1..+1 labelled left, centre and right. */
class FaderScalePan : public FaderScaleMinMax
{
public:
    FaderScalePan();
    void createTicks (juce::Array<Value>& major, juce::StringArray& labels, juce::Array<Value>& minor) override;
};

/** A playback-speed factor with semitone ticks. */
class FaderScalePitch : public FaderScale
{
public:
    FaderScalePitch (double min, double max);

    double valueToPosition (const Value& value) override;
    void createTicks (juce::Array<Value>& major, juce::StringArray& labels, juce::Array<Value>& minor) override;
    Value positionToValue (double position) override;
    juce::String valueToText (const Value& value, bool withUnit) override;
    Value getDefaultValue() override { return { 1.0, false }; }

private:
    const double min, max, range;
};

/** The intermediate base of the decibel scales. */
class FaderDBScale : public FaderScale
{
};

/** Silence and -64..+24 dB: the top nine tenths of the travel are linear in decibels, the
    bottom tenth linear in gain down to silence at 0. */
class FaderDBScale_00_minus64dB_plus24dB : public FaderDBScale
{
public:
    FaderDBScale_00_minus64dB_plus24dB() = default;

    double valueToPosition (const Value& value) override;
    void createTicks (juce::Array<Value>& major, juce::StringArray& labels, juce::Array<Value>& minor) override;
    Value positionToValue (double position) override;
    juce::String valueToText (const Value& value, bool withUnit) override;
    juce::String getUnitSuffix() override { return "dB"; }
    Value getDefaultValue() override { return { 0.0, false }; }

private:
    const double power = 1.0, low = -64.0, high = 24.0, range = 88.0;
};

/** A logarithmic frequency scale. Values are normalised: v in 0..1 stands for
    f(v) = 192000.99166666667^v - 1 + 1/120 Hz. Optionally the lowest or highest end reads "Off". */
class FaderScaleLogFrequency : public FaderScale
{
public:
    FaderScaleLogFrequency (double min, double max, bool offAtLow, bool offAtHigh);

    double valueToPosition (const Value& value) override;
    void createTicks (juce::Array<Value>& major, juce::StringArray& labels, juce::Array<Value>& minor) override;
    Value positionToValue (double position) override;
    juce::String valueToText (const Value& value, bool withUnit) override;
    juce::String getUnitSuffix() override { return "Hz"; }
    Value getDefaultValue() override;

    static double frequencyOf (double normalised);
    static double normalisedOf (double frequency);

private:
    const double min, max, range;
    const bool offAtLow, offAtHigh;
};
} // namespace VxLib
