/*
 * Checks the oversampling settings: their defaults in a value tree, the texts shown for factors,
 * the limits set by the algorithm, and saving, restoring and copying. One helper struct writes a
 * set of values into a configuration and later compares them, so a round trip is write, save,
 * restore, expect. Change messages arrive asynchronously, so another helper runs the message loop
 * before it counts them.
 */
#include <gtest/gtest.h>

#include "../support/TestHelpers.h"
#include "dsp/oversampling/OverSamplingConfiguration.h"

#include <limits>

using VxLib::OverSamplingConfiguration;

namespace
{
/** The configuration every internal processor starts with. */
std::unique_ptr<OverSamplingConfiguration> makeProcessorDefaults()
{
    // The 2, 1.0, 32, false and 4 reappear in the stored defaults as factor, cut-off, filter size,
    // minimum phase and its order.
    return std::make_unique<OverSamplingConfiguration> (OverSamplingConfiguration::GenerationV1, true, false, false, 2, 1.0, 32,
                                                        false, 4, 3);
}

/** Counts the change messages that reach it. */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** The seven stored values. */
struct StoredValues
{
    int algorithm, factor, offlineFactor;
    double cutOff;
    int kernelSize;
    bool minimumPhase;
    int minimumPhaseOrder;

    void writeInto (OverSamplingConfiguration& config) const
    {
        // The algorithm has to come first, because setting it clamps both factors to its own
        // maximum. The factors assigned afterwards stay as given.
        config.setAlgorithm (static_cast<OverSamplingConfiguration::Algorithm> (algorithm));
        config.factor = factor;
        config.offlineFactor = offlineFactor;
        config.cutOff = cutOff;
        config.kernelSize = kernelSize;
        config.minimumPhase = minimumPhase;
        config.minimumPhaseOrder = minimumPhaseOrder;
    }

    void expectIn (const OverSamplingConfiguration& config) const
    {
        EXPECT_EQ ((int) config.algorithm, algorithm);
        EXPECT_EQ (config.factor, factor);
        EXPECT_EQ (config.offlineFactor, offlineFactor);
        // Exact comparison is right here, as the value is stored and read back without arithmetic.
        EXPECT_EQ (config.cutOff, cutOff);
        EXPECT_EQ (config.kernelSize, kernelSize);
        EXPECT_EQ (config.minimumPhase, minimumPhase);
        EXPECT_EQ (config.minimumPhaseOrder, minimumPhaseOrder);
    }
};

// Returns the number of messages delivered, not the number of changes made: several changes within
// the action can merge into one message.
int countChangesDuring (OverSamplingConfiguration& config, const std::function<void()>& action)
{
    ChangeCounter counter;
    config.addChangeListener (&counter);
    action();
    // Without this the count would be read before the pending message is delivered.
    plakoris::test::runMessageLoopFor (50);
    // The counter is a local, so it must leave the listener list before it goes out of scope.
    config.removeChangeListener (&counter);
    return counter.count;
}
} // namespace

TEST (OverSamplingConfiguration, StoresSevenKeysInOrderWithTheProcessorDefaults)
{
    const auto config = makeProcessorDefaults();
    const auto& tree = config->defaultValues;

    ASSERT_EQ (tree.getNumProperties(), 7);
    const char* keys[] = { "Algorithm",
                           "OverSamplingFactor",
                           "OverSamplingFactorOffline",
                           "OverSamplingCutOffNyquist",
                           "OverSamplingBandlimitFilterSize",
                           "OverSamplingUseMinimumPhase",
                           "OverSamplingMinimumPhaseOrder" };
    const juce::var values[] = { 1, 2, 0, 1.0, 32, false, 4 };

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (tree.getPropertyName (i).toString(), keys[i]);
        EXPECT_EQ (tree.getProperty (keys[i]), values[i]) << keys[i];
    }

    // The comparison above converts between types, so 1 would pass for 1.0 and 0 for false. The
    // types are checked separately.
    EXPECT_TRUE (tree[keys[3]].isDouble());
    EXPECT_TRUE (tree[keys[5]].isBool());
    // The exponent is a power of two, so 8 allows factors up to 256.
    EXPECT_EQ (config->algorithmMaxFactorExponent, 8);
    EXPECT_TRUE (config->algorithmHasFilterSettings);

    // Equivalence also compares the tree's type name, so the target has to be named like the
    // defaults.
    juce::ValueTree saved ("defaultValues");
    config->saveToValueTree (saved);
    EXPECT_TRUE (saved.isEquivalentTo (tree));
}

TEST (OverSamplingConfiguration, FactorTexts)
{
    const auto config = makeProcessorDefaults();
    const struct
    {
        // An offline factor of 0 means the same as online, and the text then shows a single
        // factor.
        int factor, offline;
        const char* text;
    } factorTexts[] = { { 4, 0, "x4" }, { 1, 0, "x1" }, { 2, 16, "x2 | x16" }, { 2, 8, "x2 | x8" } };

    for (const auto& row : factorTexts)
    {
        config->factor = row.factor;
        config->offlineFactor = row.offline;
        EXPECT_EQ (config->getFactorText(), row.text);
    }

    const struct
    {
        // The warning starts above 32: x32 goes without it, x33 has it.
        int factor;
        const char* text;
    } menuTexts[] = { { 0, "same as online" }, { 1, "x1 (no oversampling)" }, { 2, "x2" },
                      { 32, "x32" },           { 33, "x33 (high CPU usage)" }, { 256, "x256 (high CPU usage)" } };

    for (const auto& row : menuTexts)
        EXPECT_EQ (OverSamplingConfiguration::getFactorMenuText (row.factor), row.text);
}

TEST (OverSamplingConfiguration, SetAlgorithmClampsFactorsAndBroadcastsOnlyOnChange)
{
    auto config = makeProcessorDefaults();
    // Both factors are above the maximum of 2^4 = 16 that the next algorithm allows.
    config->factor = 64;
    config->offlineFactor = 32;

    EXPECT_EQ (countChangesDuring (*config, [&] { config->setAlgorithm (OverSamplingConfiguration::Juce); }), 1);
    EXPECT_EQ (config->factor, 16);
    EXPECT_EQ (config->offlineFactor, 16);
    EXPECT_EQ (config->algorithmMaxFactorExponent, 4);
    EXPECT_FALSE (config->algorithmHasFilterSettings);

    // Choosing the algorithm that is already set must stay silent.
    EXPECT_EQ (countChangesDuring (*config, [&] { config->setAlgorithm (OverSamplingConfiguration::Juce); }), 0);

    config->setAlgorithm (OverSamplingConfiguration::GenerationV1);
    // Going back raises the limit to 256 again but does not bring back the earlier 64.
    EXPECT_EQ (config->factor, 16);

    // An unknown algorithm number is kept and saved as it is, with the limit of 256 and the filter
    // settings enabled.
    config->setAlgorithm (static_cast<OverSamplingConfiguration::Algorithm> (7));
    EXPECT_EQ ((int) config->algorithm, 7);
    EXPECT_EQ (config->algorithmMaxFactorExponent, 8);
    EXPECT_TRUE (config->algorithmHasFilterSettings);

    juce::ValueTree saved ("state");
    config->saveToValueTree (saved);
    EXPECT_EQ ((int) saved["Algorithm"], 7);

    config->setAlgorithm (OverSamplingConfiguration::GenerationV2FIR);
    EXPECT_EQ (config->algorithmMaxFactorExponent, 8);
    EXPECT_TRUE (config->algorithmHasFilterSettings);
}

TEST (OverSamplingConfiguration, SaveIntoAnotherAndRestoreRoundTrips)
{
    // None of these equals its default, so a value that was not restored would show.
    const StoredValues values { 3, 8, 16, 0.75, 64, true, 12 };
    auto a = makeProcessorDefaults();
    values.writeInto (*a);

    juce::ValueTree state ("state");
    a->saveToValueTree (state);

    auto b = makeProcessorDefaults();
    // The algorithm's message and the values' one arrive as one asynchronous update.
    EXPECT_EQ (countChangesDuring (*b, [&] { b->restoreFromValueTree (state); }), 1);

    values.expectIn (*b);

    // Writing the same values again tells the tree's listeners of nothing.
    struct PropertyCounter : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
        int count = 0;
    } listener;
    state.addListener (&listener);
    // The tree already holds these values, and a value tree notifies its listeners just when a
    // property really changes.
    b->saveToValueTree (state);
    EXPECT_EQ (listener.count, 0);
    state.removeListener (&listener);

    juce::ValueTree invalid;
    // Saving into an invalid tree must do nothing, and the tree stays invalid.
    b->saveToValueTree (invalid);
    EXPECT_FALSE (invalid.isValid());
}

TEST (OverSamplingConfiguration, RestoringAnEmptyTreeFallsBackToTheDefaultTwins)
{
    auto config = makeProcessorDefaults();
    // These values all differ from the defaults, so the check below shows that missing properties
    // are reset and do not keep their current value.
    StoredValues { 2, 8, 4, 0.5, 8, true, 9 }.writeInto (*config);

    config->restoreFromValueTree (juce::ValueTree ("empty"));
    StoredValues { 1, 2, 0, 1.0, 32, false, 4 }.expectIn (*config);
}

TEST (OverSamplingConfiguration, RestoredValuesAreClampedIntoTheirValidRanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        int algorithm;
        // Stored as variants, so that a case can hold numbers of the wrong type, out of integer
        // range or text.
        juce::var factor, offline, cutOff, kernelSize, order;
        int wantFactor, wantOffline;
        double wantCutOff;
        // The cases pin these ranges: factor 1 to 256, offline factor 0 to 256, cut-off 0.01 to 1,
        // filter size 4 to 128 and order 1 to 50. An order of 51 becomes 50, and a cut-off that is
        // not a number becomes 1.
        int wantKernelSize, wantOrder;
    } cases[] = {
        // Within range: kept as stored.
        { 1, 4, 8, 0.5, 16, 20, 4, 8, 0.5, 16, 20 },
        // The JUCE family makes at most x16.
        { 2, 64, 32, 1.0, 32, 4, 16, 16, 1.0, 32, 4 },
        // Zero and negative values: nothing may divide by them or size a kernel from them.
        { 1, 0, -3, 0.0, 0, 0, 1, 0, 0.01, 4, 1 },
        { 3, -8, 0, -1.0, -5, -2, 1, 0, 0.01, 4, 1 },
        // Absurd sizes.
        { 1, 1 << 30, 1 << 20, 1e300, 1 << 28, 1000, 256, 256, 1.0, 128, 50 },
        { 3, 1e12, -1e12, nan, 1e40, 51, 256, 0, 1.0, 128, 50 },
        // Text where numbers belong reads as 0 and is clamped like it.
        { 1, "abc", "", "x", "y", "z", 1, 0, 0.01, 4, 1 },
    };

    for (const auto& row : cases)
    {
        juce::ValueTree state ("state");
        state.setProperty ("Algorithm", row.algorithm, nullptr);
        state.setProperty ("OverSamplingFactor", row.factor, nullptr);
        state.setProperty ("OverSamplingFactorOffline", row.offline, nullptr);
        state.setProperty ("OverSamplingCutOffNyquist", row.cutOff, nullptr);
        state.setProperty ("OverSamplingBandlimitFilterSize", row.kernelSize, nullptr);
        state.setProperty ("OverSamplingMinimumPhaseOrder", row.order, nullptr);

        auto config = makeProcessorDefaults();
        config->restoreFromValueTree (state);

        // Prints the stored tree with a failed check, which tells which case it was.
        SCOPED_TRACE (state.toXmlString());
        EXPECT_EQ (config->factor, row.wantFactor);
        EXPECT_EQ (config->offlineFactor, row.wantOffline);
        EXPECT_EQ (config->cutOff, row.wantCutOff);
        EXPECT_EQ (config->kernelSize, row.wantKernelSize);
        EXPECT_EQ (config->minimumPhaseOrder, row.wantOrder);
    }
}

TEST (OverSamplingConfiguration, CopyIsIndependentWithADeepCopyOfTheDefaults)
{
    auto original = makeProcessorDefaults();
    original->factor = 8;
    original->offerOnlyFirstGeneration = true;

    // A value tree is a handle to shared data, so copying the member alone would leave both
    // configurations with the same defaults. Writing 64 through the copy shows that they are
    // separate.
    OverSamplingConfiguration copy (*original);
    EXPECT_EQ (copy.factor, 8);
    EXPECT_TRUE (copy.offerOnlyFirstGeneration);
    EXPECT_EQ (copy.algorithmMaxFactorExponent, 8);
    EXPECT_TRUE (copy.defaultValues.isEquivalentTo (original->defaultValues));

    copy.defaultValues.setProperty ("OverSamplingFactor", 64, nullptr);
    // Still 2 although the factor was set to 8 above: assigning the field does not write into the
    // defaults.
    EXPECT_EQ ((int) original->defaultValues["OverSamplingFactor"], 2);

    ChangeCounter counter;
    original->addChangeListener (&counter);
    // The helper listens to the copy while the outer counter listens to the original. It runs the
    // message loop, so a message from the original would have arrived before the count is checked.
    EXPECT_EQ (countChangesDuring (copy, [&] { copy.setAlgorithm (OverSamplingConfiguration::Juce); }), 1);
    EXPECT_EQ (counter.count, 0);
    original->removeChangeListener (&counter);
}
