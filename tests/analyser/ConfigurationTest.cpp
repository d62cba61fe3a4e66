/*
 * Checks the configuration as a store of typed values: getters fall back to defaults, and writes,
 * arrays, colours, restored trees and resets must leave the expected state behind. copyState()
 * returns the plain properties as a tree, while the resistant values, the frozen buffers and the
 * snapshot are kept apart from it and survive some restores. Changes reach listeners and analyser
 * threads asynchronously, so a test has to run the message loop before it reads a counter, and has
 * to keep it running to show that no further call comes.
 */
#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "analyser/SpectrumAnalyzerThread.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VxLib;
namespace Keys = VxLib::Keys;

namespace
{
using Getter = std::function<juce::var (const SpectrumAnalyzerConfiguration&)>;

// One row of the key table, used in two passes: a fresh configuration must answer defaultValue,
// and after written has been stored under key the same getter must answer written.
struct KeyCase
{
    // A reference, not a copy, so the identifier has to outlive the static table.
    const juce::Identifier& key;
    Getter get;
    juce::var defaultValue;
    juce::var written;  // of the type the setup panel writes
};

// Wraps a const getter of any return type that juce::var accepts into one common signature, so
// getters of different types fit the same table. T is deduced from the member pointer.
template <typename T>
Getter g (T (SpectrumAnalyzerConfiguration::*getter)() const)
{
    return [getter] (const SpectrumAnalyzerConfiguration& c) { return juce::var ((c.*getter)()); };
}

const std::vector<KeyCase>& keyCases()
{
    using C = SpectrumAnalyzerConfiguration;
    // Each written value differs from its default, so a lost write shows up. Where one key
    // supplies another's default, the two written values differ as well: DefaultFFTSizePowerOfTwo
    // gets 15 and FFTSizePowerOfTwo gets 11, so a getter that read the base key instead would
    // fail. A new row has to keep both properties.
    static const std::vector<KeyCase> cases {
        { Keys::NumInputChannels, g (&C::getNumInputChannels), 2, 5 },
        { Keys::AttackSpeed, g (&C::getAttackSpeed), 0.0, 12.5 },
        { Keys::ReleaseSpeed, g (&C::getReleaseSpeed), 18.0, 30.5 },
        { Keys::HoldOn, g (&C::getHoldOn), false, true },
        { Keys::HoldSpeed, g (&C::getHoldSpeed), 2.0, 4.5 },
        { Keys::HoldTime, g (&C::getHoldTime), 3.0, 1.5 },
        { Keys::RMSOn, g (&C::getRMSOn), false, true },
        { Keys::RMSIntegration, g (&C::getRMSIntegration), 6.0, 60.0 },
        { Keys::RMSSinusWeighted, g (&C::getRMSSinusWeighted), true, false },
        { Keys::AnalzerMode, g (&C::getAnalzerMode), 1, 2 },
        { Keys::FFTWindow, g (&C::getFFTWindow), 1, 12 },
        { Keys::BandsPerOctave, g (&C::getBandsPerOctave), 3, 12 },
        { Keys::BandWidth, g (&C::getBandWidth), -1, 6 },
        { Keys::FilterSteepness, g (&C::getFilterSteepness), 2, 1 },
        { Keys::DefaultFFTSizePowerOfTwo, g (&C::getDefaultFFTSizePowerOfTwo), 14, 15 },
        { Keys::FFTSizePowerOfTwo, g (&C::getFFTSizePowerOfTwo), 14, 11 },
        { Keys::TimeBufferDivisor, g (&C::getTimeBufferDivisor), 3, 8 },
        { Keys::ShowPinkNoiseAsFlatFrequencyResponse, g (&C::getShowPinkNoiseAsFlatFrequencyResponse), true, false },
        { Keys::FrequencyResponseCompensationPerOctave, g (&C::getFrequencyResponseCompensationPerOctave), 0.0, -4.5 },
        { Keys::DefaultTimeBufferInMS, g (&C::getDefaultTimeBufferInMS), 40, 80 },
        { Keys::TimeBufferInMS, g (&C::getTimeBufferInMS), 40.0, 123.456 },
        { Keys::IsTimeBufferDefinedInMS, g (&C::getIsTimeBufferDefinedInMS), true, false },
        { Keys::MinimunPitchDistancesInHalftonesOfDetectedFrequencies, g (&C::getMinimunPitchDistancesInHalftonesOfDetectedFrequencies), 5.0, 2.5 },
        { Keys::NumberOfPeakFrequenciesToDetect, g (&C::getNumberOfPeakFrequenciesToDetect), 2, 7 },
        { Keys::Smoothing, g (&C::getSmoothing), 0.0, 0.25 },
        { Keys::SmoothingAvg, g (&C::getSmoothingAvg), 0.0, 0.5 },
        { Keys::FrequencyPeakHold, g (&C::getFrequencyPeakHold), 3.0, 1.5 },
        { Keys::DisplayMinDb, g (&C::getDisplayMinDb), -72.0, -90.0 },
        { Keys::DisplayMaxDb, g (&C::getDisplayMaxDb), -12.0, 6.0 },
        { Keys::AutoAdjustMinMaxDbID, g (&C::getAutoAdjustMinMaxDbID), true, false },
        { Keys::DefaultBrightness, g (&C::getDefaultBrightness), 1.5, 2.0 },
        { Keys::Brightness, g (&C::getBrightness), 1.5, 0.75 },
        { Keys::ShowContour, g (&C::getShowContour), false, true },
        { Keys::MixColours, g (&C::getMixColours), true, false },
        { Keys::ThreeDEffectID, g (&C::getThreeDEffectID), 0, 3 },
        { Keys::ShineTrough, g (&C::getShineTrough), 0.0, 0.5 },
        { Keys::GapSize, g (&C::getGapSize), 0, 4 },
        { Keys::ShowFrequencyCoordinates, g (&C::getShowFrequencyCoordinates), true, false },
        { Keys::ShowLevelCoordinates, g (&C::getShowLevelCoordinates), true, false },
        { Keys::ShowStatisticalData, g (&C::getShowStatisticalData), false, true },
        { Keys::ChannelCombinerMode, g (&C::getChannelCombinerMode), 1, 3 },
        { Keys::Frozen, g (&C::isFrozen), false, true },
    };
    return cases;
}

bool sameValue (const juce::var& a, const juce::var& b)
{
    // A float getter's result becomes a double in the var, so as soon as one side is a double the
    // comparison is numeric with a tolerance of 0.0001. This also lets an integer match a double
    // of the same value.
    if (a.isDouble() || b.isDouble())
        return std::abs ((double) a - (double) b) < 1.0e-4;

    return a == b;
}

// Counts the change callbacks of one broadcaster. It unregisters in its destructor through the
// stored reference, so it has to be declared after the broadcaster and thus be destroyed before
// it.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// Builds a stored sample buffer as a restore reads it: two sizes and a block of raw floats, one
// channel after the other. The values count up through the whole block, so channel c, sample s
// holds firstValue + c * samples + s; with 2 channels of 8 samples from 1.0, channel 1 starts at
// 9.0. A nonzero extraBytes makes the block longer than the two sizes say.
juce::ValueTree bufferTree (const juce::Identifier& type, int channels, int samples, float firstValue, int extraBytes = 0)
{
    juce::ValueTree tree (type);
    tree.setProperty (Keys::NumChannels, channels, nullptr);
    tree.setProperty (Keys::NumSamples, samples, nullptr);
    juce::MemoryBlock data ((size_t) (channels * samples) * sizeof (float) + (size_t) extraBytes, true);

    for (int i = 0; i < channels * samples; ++i)
        static_cast<float*> (data.getData())[i] = firstValue + (float) i;

    tree.setProperty (Keys::SampleData, data, nullptr);
    return tree;
}

// Opaque ARGB values in channel order. Entries 10, 11, 13 and 14 repeat entries 0, 1, 3 and 4, so
// a colour does not identify its channel.
const uint32_t expectedInitialColours[16] = { 0xff0000ff, 0xffff0033, 0xff008000, 0xff0099ff, 0xffff00cc, 0xfff0e68c, 0xff00ffcc, 0xff9900ff,
                                              0xffff6600, 0xff00ff33, 0xff0000ff, 0xffff0033, 0xff66ff00, 0xff0099ff, 0xffff00cc, 0xffffff00 };
} // namespace

TEST (AnalyserConfiguration, FreshConfigurationAnswersEveryKeyWithItsDefaultAndReadsBackWhatIsWritten)
{
    SpectrumAnalyzerConfiguration config;

    for (const auto& c : keyCases())
    {
        SCOPED_TRACE (c.key.toString().toStdString());
        EXPECT_TRUE (sameValue (c.get (config), c.defaultValue)) << c.get (config).toString();
    }

    // All keys are written before the first is read back, so a write that disturbed another key
    // would be noticed. The defaults have to be read before this loop, because writing a base key
    // moves the defaults that depend on it.
    for (const auto& c : keyCases())
        config.setProperty (c.key, c.written);

    for (const auto& c : keyCases())
    {
        SCOPED_TRACE (c.key.toString().toStdString());
        EXPECT_TRUE (sameValue (c.get (config), c.written)) << c.get (config).toString();
    }

    // The stored tree keeps the written value and type: nothing is converted or limited on the way in.
    const auto tree = config.copyState();
    EXPECT_TRUE (tree.getProperty (Keys::TimeBufferInMS).isDouble());
    EXPECT_TRUE (tree.getProperty (Keys::GapSize).isInt());
    EXPECT_TRUE (tree.getProperty (Keys::HoldOn).isBool());
}

// Writes only the base keys. The dependent keys stay unset, so their getters must answer the base
// key's current value and not a fixed number: 15 for the FFT size where a fresh configuration says
// 14.
TEST (AnalyserConfiguration, DependentDefaultsFollowTheirBaseKeys)
{
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::DefaultFFTSizePowerOfTwo, 15);
    config.setProperty (Keys::DefaultTimeBufferInMS, 25);
    config.setProperty (Keys::Smoothing, 0.75);
    config.setProperty (Keys::DefaultBrightness, 2.5);

    EXPECT_EQ (config.getFFTSizePowerOfTwo(), 15);
    EXPECT_DOUBLE_EQ (config.getTimeBufferInMS(), 25.0);
    EXPECT_FLOAT_EQ (config.getSmoothingAvg(), 0.75f);
    EXPECT_FLOAT_EQ (config.getBrightness(), 2.5f);

    // Values of other types are converted by the var's own rules.
    config.setProperty (Keys::NumInputChannels, "4");
    config.setProperty (Keys::HoldTime, 2);
    config.setProperty (Keys::ShowContour, 1);
    EXPECT_EQ (config.getNumInputChannels(), 4);
    EXPECT_FLOAT_EQ (config.getHoldTime(), 2.0f);
    EXPECT_TRUE (config.getShowContour());
}

TEST (AnalyserConfiguration, ChannelArraysAndTheirElementDefaults)
{
    SpectrumAnalyzerConfiguration config;
    const auto inputs = config.getWhichInputChannelsToUse();
    EXPECT_EQ (inputs.elements, (juce::Array<int> { 0, 1 }));
    // Index 2 lies beyond the two entries, so get() answers the list's element default. That
    // default belongs to the key: -1 here and for the corresponding channels, 1 for the processing
    // modes.
    EXPECT_EQ (inputs.get (2), -1);

    const auto modes = config.getIsMidOrSideProcessing();
    EXPECT_EQ (modes.size(), 0);
    EXPECT_EQ (modes.get (0), 1);
    EXPECT_EQ (config.getCorrespondingMidOrSideChannelID().get (3), -1);

    config.setIsMidOrSideProcessing ({ 2, 3 });
    config.setCorrespondingMidOrSideChannelID ({ 1, 0 });
    EXPECT_EQ (config.getIsMidOrSideProcessing().elements, (juce::Array<int> { 2, 3 }));
    // The 0 comes from the written list; the element default would be -1.
    EXPECT_EQ (config.getCorrespondingMidOrSideChannelID().get (1), 0);

    // A property that holds no array reads the default array.
    config.setProperty (Keys::WhichInputChannelsToUse, 7);
    EXPECT_EQ (config.getWhichInputChannelsToUse().elements, (juce::Array<int> { 0, 1 }));
}

TEST (AnalyserConfiguration, InitialColoursAndColourWrites)
{
    SpectrumAnalyzerConfiguration config;
    const auto colours = config.getChannelColours();
    ASSERT_EQ (colours.size(), 16);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (colours[i].getARGB(), expectedInitialColours[i]) << "entry " << i;

    // An opaque colour does not fit a signed 32-bit integer: 0xff0000ff is 4278190335, above
    // 2147483647. Stored as an int it would turn negative.
    EXPECT_TRUE (config.copyState().getProperty (Keys::ChannelColourArray)[0].isInt64());

    ChangeCounter counter (config);
    config.setChannelColour (40, 0xff123456);
    // The absence of a callback cannot be waited for, so the loop runs for a fixed time in which a
    // pending change message would arrive.
    plakoris::test::runMessageLoopFor (30);
    EXPECT_EQ (counter.count, 0) << "an index beyond the list writes an equal array";

    config.setChannelColour (3, 0xff123456);
    plakoris::test::runMessageLoopUntil ([&] { return counter.count > 0; });
    EXPECT_EQ (config.getChannelColours()[3].getARGB(), 0xff123456u);
}

// Runs one object through a series of restores. The order matters: later cases rely on the preset
// name, the buffers and the snapshot that earlier ones left in it.
TEST (AnalyserConfiguration, RestoreCases)
{
    SpectrumAnalyzerConfiguration config;
    ChangeCounter counter (config);

    // A tree with a resistant child and a complete frozen state.
    juce::ValueTree stored (Keys::SpectrumAnalyzerConfiguration);
    stored.setProperty (Keys::FFTSizePowerOfTwo, 12, nullptr);
    juce::ValueTree resistant (Keys::SpectrumAnalyzerConfigurationResistant);
    resistant.setProperty (Keys::ActivePresetName, "Vocals", nullptr);
    resistant.setProperty (Keys::ActivePresetModified, true, nullptr);
    // A ValueTree is a handle on a shared node, so a later write through resistant also changes
    // the child inside stored. The second restore depends on this to offer a different preset
    // name.
    stored.appendChild (resistant, nullptr);
    juce::ValueTree frozen (Keys::FrozenState);
    juce::ValueTree snapshotTree (Keys::SpectrumAnalyzerConfiguration);
    snapshotTree.setProperty (Keys::BandsPerOctave, 6, nullptr);
    frozen.appendChild (snapshotTree, nullptr);
    frozen.appendChild (bufferTree (Keys::FrozenMagnitudeBuffer, 2, 8, 1.0f), nullptr);
    frozen.appendChild (bufferTree (Keys::FrozenHoldBuffer, 1, 8, 100.0f), nullptr);
    // The sizes call for 2 * 8 * 4 = 64 bytes, but the block has 68.
    frozen.appendChild (bufferTree (Keys::FrozenRMSBuffer, 2, 8, 0.0f, 4), nullptr);  // damaged: 4 bytes too many
    stored.appendChild (frozen, nullptr);

    config.restoreFromValueTree (stored, true);

    EXPECT_EQ (config.getFFTSizePowerOfTwo(), 12);
    EXPECT_EQ (config.getActivePresetName(), "Vocals");
    EXPECT_TRUE (config.isActivePresetModified());
    const auto state = config.copyState();
    // Both children are taken out of the state on restore, so a copy of the state carries neither
    // the preset name nor the frozen buffers.
    EXPECT_FALSE (state.getChildWithName (Keys::SpectrumAnalyzerConfigurationResistant).isValid());
    EXPECT_FALSE (state.getChildWithName (Keys::FrozenState).isValid());
    EXPECT_EQ (config.getChannelColours().size(), 16) << "missing colours are written into the restored tree";
    EXPECT_TRUE (state.hasProperty (Keys::ChannelColourArray));

    ASSERT_NE (config.getFrozenMagnitudeBuffer(), nullptr);
    EXPECT_EQ (config.getFrozenMagnitudeBuffer()->getNumChannels(), 2);
    EXPECT_EQ (config.getFrozenMagnitudeBuffer()->getSample (1, 0), 9.0f);
    ASSERT_NE (config.getFrozenHoldBuffer(), nullptr);
    // Sample 7 of the only channel: 100 + 7.
    EXPECT_EQ (config.getFrozenHoldBuffer()->getSample (0, 7), 107.0f);
    // Each buffer is judged on its own: the damaged one leaves the other two and the snapshot in
    // place.
    EXPECT_EQ (config.getFrozenRMSBuffer(), nullptr) << "a buffer whose data does not match its sizes is dropped";
    ASSERT_NE (config.getSnapshot(), nullptr);
    EXPECT_EQ (config.getSnapshot()->getBandsPerOctave(), 6);

    plakoris::test::runMessageLoopUntil ([&] { return counter.count > 0; });
    // The first callback has arrived; running on gives a second one the chance to show. The whole
    // restore, including the colours it fills in, must count as one change.
    plakoris::test::runMessageLoopFor (30);
    EXPECT_EQ (counter.count, 1);

    // The resistant child is taken once per object; later ones are dropped unread.
    resistant.setProperty (Keys::ActivePresetName, "Drums", nullptr);
    config.restoreFromValueTree (stored, true);
    EXPECT_EQ (config.getActivePresetName(), "Vocals");

    // An invalid tree: all defaults and the initial colours; resistant and frozen data stay.
    counter.count = 0;
    config.restoreFromValueTree ({}, true);
    // The 12 of the earlier restore is gone: a restore replaces the properties and does not merge
    // them into the old ones.
    EXPECT_EQ (config.getFFTSizePowerOfTwo(), 14);
    EXPECT_EQ (config.getChannelColours()[2].getARGB(), 0xff008000u);
    EXPECT_EQ (config.getActivePresetName(), "Vocals");
    // A tree without a frozen state leaves the earlier one untouched, unlike the next case, which
    // brings its own.
    EXPECT_NE (config.getFrozenMagnitudeBuffer(), nullptr);
    EXPECT_NE (config.getSnapshot(), nullptr);
    plakoris::test::runMessageLoopUntil ([&] { return counter.count > 0; });
    plakoris::test::runMessageLoopFor (30);
    // The message loop did not run between the second restore of stored and this one, so whatever
    // changes both announced arrive as a single callback.
    EXPECT_EQ (counter.count, 1);

    // An empty colour array is replaced by the initial colours; a frozen state without a
    // snapshot child gives an all-default snapshot.
    juce::ValueTree noColours (Keys::SpectrumAnalyzerConfiguration);
    noColours.setProperty (Keys::ChannelColourArray, juce::Array<juce::var>(), nullptr);
    juce::ValueTree bareFrozen (Keys::FrozenState);
    bareFrozen.appendChild (bufferTree (Keys::FrozenMagnitudeBuffer, 1, 4, 0.5f), nullptr);
    noColours.appendChild (bareFrozen, nullptr);
    config.restoreFromValueTree (noColours, false);
    EXPECT_EQ (config.getChannelColours().size(), 16);
    // The snapshot from the first restore answered 6; the new one has no tree to read and answers
    // the default of 3.
    EXPECT_EQ (config.getSnapshot()->getBandsPerOctave(), 3);
    // A new frozen state replaces the old one as a whole: the hold buffer of the first restore
    // does not survive beside the new magnitude buffer.
    EXPECT_EQ (config.getFrozenHoldBuffer(), nullptr);
    EXPECT_EQ (config.getFrozenMagnitudeBuffer()->getNumSamples(), 4);

    // A fresh instance restoring without takeResistant keeps its own resistant state.
    SpectrumAnalyzerConfiguration other;
    other.restoreFromValueTree (stored, false);
    // This object has never taken a resistant child, so it is the false argument alone that keeps
    // the stored name out.
    EXPECT_EQ (other.getActivePresetName(), "");
}

TEST (AnalyserConfiguration, ResetToDefaultReturnsToTheOwnersDefaultAndForgetsThePreset)
{
    SpectrumAnalyzerConfiguration config;
    config.setProperty (Keys::DisplayMinDb, -48.0);
    config.setProperty (Keys::DisplayMaxDb, 0.0);
    // Has to follow the two writes, since the state at this moment is what resetToDefault()
    // returns to.
    config.storeCurrentStateAsDefault();

    juce::ValueTree userDefaults (Keys::SpectrumAnalyzerConfiguration);
    userDefaults.setProperty (Keys::DisplayMinDb, -30.0, nullptr);
    userDefaults.setProperty (Keys::DisplayMaxDb, -6.0, nullptr);
    // Absent from the stored default, so after the reset it must read false again. This tells a
    // true replacement from a reset that only overwrites the keys it knows.
    userDefaults.setProperty (Keys::HoldOn, true, nullptr);
    // Restoring changes the current state but not the stored default: the reset below goes back to
    // -48 dB, not to the -30 dB set here.
    config.restoreFromValueTree (userDefaults, true);
    config.setActivePresetName ("Mastering");
    config.setActivePresetModified (true);
    EXPECT_FLOAT_EQ (config.getDisplayMinDb(), -30.0f);

    config.resetToDefault();
    EXPECT_FLOAT_EQ (config.getDisplayMinDb(), -48.0f);
    EXPECT_FLOAT_EQ (config.getDisplayMaxDb(), 0.0f);
    EXPECT_FALSE (config.getHoldOn());
    // The preset name and its flag survive a restore from an invalid tree, but a reset clears
    // them.
    EXPECT_EQ (config.getActivePresetName(), "");
    EXPECT_FALSE (config.isActivePresetModified());
    EXPECT_EQ (config.getChannelColours().size(), 16);
}

// Change messages are merged while they wait for the message loop, so ten writes in a row must
// cost each listener one callback and each thread one settings call. A call per write would show
// as a count of up to ten.
TEST (AnalyserConfiguration, BurstOfWritesGivesOneCallbackPerListenerAndOneSettingsCallPerThread)
{
    SpectrumAnalyzerConfiguration config;
    ChangeCounter first (config), second (config);
    // Declared after the configuration they refer to, so they are destroyed before it.
    SpectrumAnalyzerThread threadA (config, 8, 49152), threadB (config, 8, 49152);

    // Every pass writes a new value, -60 down to -69, so each one is a real change. The message
    // loop must not run in between, or the burst would be delivered in parts.
    for (int i = 0; i < 10; ++i)
        config.setProperty (Keys::DisplayMinDb, -60.0 - i);

    // Waits until both threads and the first listener have been called at least once. Only then
    // can the tick wait that follows show that nothing is called twice.
    plakoris::test::runMessageLoopUntil ([&] { return threadA.getNumSettingsCalls() > 0 && threadB.getNumSettingsCalls() > 0 && first.count > 0; });
    // Long enough for the threads' settings timers to call again, were they still running.
    ASSERT_TRUE (plakoris::test::runMessageLoopForTimerTicks (50));

    EXPECT_EQ (first.count, 1);
    EXPECT_EQ (second.count, 1);
    EXPECT_EQ (threadA.getNumSettingsCalls(), 1);
    EXPECT_EQ (threadB.getNumSettingsCalls(), 1);

    // An unchanged value is no change.
    config.setProperty (Keys::DisplayMinDb, -69.0);
    // The value just written equals the last one of the burst, -60 - 9 = -69, so the counters must
    // still stand at 1 after the same wait.
    ASSERT_TRUE (plakoris::test::runMessageLoopForTimerTicks (50));
    EXPECT_EQ (first.count, 1);
    EXPECT_EQ (threadA.getNumSettingsCalls(), 1);
}
