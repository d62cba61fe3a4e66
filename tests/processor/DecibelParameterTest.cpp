/*
 * The tests cover a decibel parameter that a host sees as a value from 0 to 1 and a user as text.
 * Both are mapped linearly onto the range of the output gain, with a separate state for silence at
 * the bottom end. They check the conversions in both directions, odd input such as NaN or
 * unreadable text, when listeners are told of a change, and the snapping to a grid.
 */
#include "processor/AudioProcessorParameterDB.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using VxLib::AudioProcessorParameterDB;

// The equalizer's output gain: -120 dB to +24 dB, a range of 144 dB.
AudioProcessorParameterDB makeOutputGain() { return { "Output Gain", -120.0, 24.0, 0.0 }; }

struct TextCase
{
    float value;
    const char* text;
};

TEST (DecibelParameter, TextsOfNormalisedValues)
{
    const auto parameter = makeOutputGain();
    // A value v stands for -120 + 144 * v dB, so 0.5 shows as -48.00dB. Values outside 0 to 1 show
    // the text of the nearer end, and NaN shows silence.
    const TextCase cases[] = {
        { 0.0f, "-oo dB" },
        { -0.5f, "-oo dB" },
        { 0.5f, "-48.00dB" },
        { 1.0f, "24.00dB" },
        { 2.0f, "24.00dB" },
        { 120.0f / 144.0f, "0.00dB" },
        { 132.5f / 144.0f, "12.50dB" },
        { std::nanf (""), "-oo dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parameter.getText (c.value, 100), c.text) << c.value;
}

TEST (DecibelParameter, DecibelsToText)
{
    // The first argument marks silence and wins over the level, so the 12 dB are ignored.
    EXPECT_EQ (VxLib::decibelsToText (true, 12.0), "-oo dB");
    EXPECT_EQ (VxLib::decibelsToText (false, -0.001), "0.00dB") << "a level that rounds to -0.00 shows as 0.00";
    EXPECT_EQ (VxLib::decibelsToText (false, -3.456), "-3.46dB");
    EXPECT_EQ (VxLib::decibelsToText (false, 6.0), "6.00dB");
}

struct ParseCase
{
    const char* text;
    float expected;
};

TEST (DecibelParameter, ParsesTypedTexts)
{
    const auto parameter = makeOutputGain();
    // A number is limited to the range and then mapped by (dB + 120) / 144: "100" becomes 24 dB
    // and so 1, and "-24.00dB" gives 96 / 144. Spaces around the text and before the unit do not
    // matter.
    const ParseCase cases[] = {
        { "-oo", 0.0f },
        { "-oo dB", 0.0f },   // the parameter's own silence text typed back
        { " -oo dB ", 0.0f },
        { "-oodB", 0.0f },
        { "12.5", 132.5f / 144.0f },
        { "12.5 dB", 132.5f / 144.0f },
        { "12.5dB", 132.5f / 144.0f },
        { "100", 1.0f },
        { "-200", 0.0f },
        { "0", 120.0f / 144.0f },
        { "loud", 120.0f / 144.0f }, // no number reads as 0 dB
        { "-24.00dB", 96.0f / 144.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parameter.getValueForText (c.text), c.expected) << c.text;
}

TEST (DecibelParameter, EveryShownTextParsesBackToItsValue)
{
    const auto parameter = makeOutputGain();

    // The steps are a quarter of a decibel apart, which two decimals show exactly; step 0 goes
    // through the silence text.
    for (int step = 0; step <= 144 * 4; ++step)
    {
        const auto value = (float) step / (144.0f * 4.0f);
        const auto text = parameter.getText (value, 100);
        // Rounding to two decimals can shift a level by at most 0.005 dB, which is 0.005 / 144 as
        // a normalised value.
        EXPECT_NEAR (parameter.getValueForText (text), value, 0.005f / 144.0f) << text;
    }
}

TEST (DecibelParameter, SetValueMapsOntoTheRange)
{
    auto parameter = makeOutputGain();
    EXPECT_FLOAT_EQ (parameter.getDefaultValue(), 120.0f / 144.0f);

    parameter.setValue (0.0f);
    EXPECT_TRUE (parameter.isMinusInfinity());
    EXPECT_EQ (parameter.getValue(), 0.0f);

    parameter.setValue (-0.5f);
    EXPECT_TRUE (parameter.isMinusInfinity());

    parameter.setValue (2.0f);
    EXPECT_FALSE (parameter.isMinusInfinity());
    EXPECT_EQ (parameter.getDecibels(), 24.0);
    EXPECT_EQ (parameter.getValue(), 1.0f);

    parameter.setValue (0.5f);
    EXPECT_EQ (parameter.getDecibels(), -48.0);
}

TEST (DecibelParameter, NotANumberFromAHostNeverGivesGain)
{
    auto parameter = makeOutputGain();
    parameter.setValue (0.25f);
    const auto before = parameter.getDecibels();

    // NaN is ignored, so the earlier value of 0.25, which is -84 dB, stays in place and silence is
    // not set.
    parameter.setValue (std::nanf (""));
    EXPECT_EQ (parameter.getDecibels(), before);
    EXPECT_FALSE (parameter.isMinusInfinity());
    EXPECT_FLOAT_EQ (parameter.getValue(), 0.25f);
}

TEST (DecibelParameter, SetDecibelsStoresUnclampedAndClampsOnReading)
{
    auto parameter = makeOutputGain();
    // 30 dB is above the range and would map to 150 / 144, about 1.04. The level is kept as given,
    // and only the normalised value is limited to 1.
    parameter.setDecibels (false, 30.0);
    EXPECT_EQ (parameter.getDecibels(), 30.0);
    EXPECT_EQ (parameter.getValue(), 1.0f);
}

TEST (DecibelParameter, OnlyRealChangesAreBroadcast)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    };

    auto parameter = makeOutputGain();
    Counter counter;
    parameter.addChangeListener (&counter);

    // A juce::ChangeBroadcaster delivers its messages later, through the message loop. The loop
    // therefore has to run before the calls are counted, and the count is reset first so that each
    // change is measured alone.
    const auto broadcastsAfter = [&] (auto&& change)
    {
        counter.calls = 0;
        change();
        plakoris::test::runMessageLoopFor (30);
        return counter.calls;
    };

    EXPECT_EQ (broadcastsAfter ([&] { parameter.setValue (0.5f); }), 1);
    EXPECT_EQ (broadcastsAfter ([&] { parameter.setValue (0.5f); }), 0) << "the same value again changes nothing";
    // The value 0.5 already is -48 dB, so this changes nothing. In the next line the level is the
    // same but the silence flag differs, and that counts as a change.
    EXPECT_EQ (broadcastsAfter ([&] { parameter.setDecibels (false, -48.0); }), 0);
    EXPECT_EQ (broadcastsAfter ([&] { parameter.setDecibels (true, -48.0); }), 1);

    // The counter is declared after the parameter and so is destroyed first; it must be removed
    // before that, or the parameter would keep a pointer to a dead listener.
    parameter.removeChangeListener (&counter);
}

TEST (DecibelParameter, SnapsToTheDecibelGrid)
{
    auto parameter = makeOutputGain();
    const auto valueOf = [] (double dB) { return (float) ((dB + 120.0) / 144.0); };

    // The level is rounded to the nearest multiple of the step: -12.3 / 0.5 = -24.6 goes to -25
    // and gives -12.5 dB, while -12.24 / 0.5 = -24.48 goes to -24 and gives -12 dB.
    EXPECT_FLOAT_EQ (parameter.snapValue (valueOf (-12.3), 0.5), valueOf (-12.5));
    EXPECT_FLOAT_EQ (parameter.snapValue (valueOf (-12.24), 0.5), valueOf (-12.0));
    EXPECT_FLOAT_EQ (parameter.snapValue (valueOf (3.2), 1.0), valueOf (3.0));
    EXPECT_EQ (parameter.snapValue (0.37f, -1.0), 0.37f) << "a negative step leaves the value";
    EXPECT_EQ (parameter.snapValue (0.0f, 0.5), 0.0f) << "silence is not snapped";
}
} // namespace
