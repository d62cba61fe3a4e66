/*
 * Restores a configuration from extreme, non-finite and wrongly typed stored settings and checks
 * that the analyser is either refused or built within AnalyzerLimits. One table of cases drives
 * two tests: the first calls planBuild, createAnalyzer and process directly, the second sends the
 * same cases through a SpectrumAnalyzerThread. Both compare with the verdict stored in the case,
 * and both use 8 channels, 49152 and 48 kHz so that the verdicts agree. The last test covers a
 * frozen trace whose settings match but whose buffers have the wrong size.
 */
#include "AnalyserTestSupport.h"

#include "analyser/AnalyzerLimits.h"
#include "analyser/SpectrumAnalyzerAnalog.h"
#include "analyser/SpectrumAnalyzerThread.h"

#include <gtest/gtest.h>

#include <limits>

using namespace VxLib;
using namespace plakoris::test;
namespace Keys = VxLib::Keys;

namespace
{
// One set of stored settings with the verdict expected for it. The keys are held as pointers to
// identifiers, so those must outlive the static table.
struct HostileCase
{
    const char* name;
    int mode;
    std::vector<std::pair<const juce::Identifier*, juce::var>> values;
    // Expected both as plan.valid and as isAnalysing() after a rebuild.
    bool buildsAnalyser;
};

// NaN never compares equal, even to itself, which is why the round-trip check further down lets
// double values through.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases {
        { "order 40", 1, { { &Keys::FFTSizePowerOfTwo, 40 } }, true },
        { "order -3", 1, { { &Keys::FFTSizePowerOfTwo, -3 } }, true },
        { "order as huge text", 1, { { &Keys::FFTSizePowerOfTwo, "99999999999999" } }, true },
        { "order 40 by divisor", 1, { { &Keys::FFTSizePowerOfTwo, 40 }, { &Keys::IsTimeBufferDefinedInMS, false } }, true },
        { "steepness 0", 2, { { &Keys::FilterSteepness, 0 } }, true },
        { "steepness 60", 2, { { &Keys::FilterSteepness, 60 } }, true },
        { "100000 bands per octave", 2, { { &Keys::BandsPerOctave, 100000 }, { &Keys::BandWidth, 100000 } }, true },
        { "negative bands per octave", 2, { { &Keys::BandsPerOctave, -7 } }, true },
        { "divisor -3", 1, { { &Keys::TimeBufferDivisor, -3 }, { &Keys::IsTimeBufferDefinedInMS, false } }, false },
        { "a billion peaks", 1, { { &Keys::NumberOfPeakFrequenciesToDetect, 1000000000 } }, true },
        { "a billion channels", 1, { { &Keys::NumInputChannels, 1000000000 } }, false },
        { "sixteen channels in an eight-channel ring", 2, { { &Keys::NumInputChannels, 16 } }, false },
        { "time buffer not a number", 1, { { &Keys::TimeBufferInMS, nan } }, true },
        { "time buffer infinite", 2, { { &Keys::TimeBufferInMS, inf } }, true },
        { "time buffer 1e300", 1, { { &Keys::TimeBufferInMS, 1.0e300 } }, true },
        { "hold, speeds and smoothing out of range", 2,
          { { &Keys::HoldOn, true }, { &Keys::HoldTime, 1.0e30 }, { &Keys::HoldSpeed, -inf }, { &Keys::AttackSpeed, 1.0e38 },
            { &Keys::ReleaseSpeed, nan }, { &Keys::Smoothing, nan }, { &Keys::SmoothingAvg, 1.0e9 }, { &Keys::RMSOn, true },
            { &Keys::RMSIntegration, -1.0e9 } },
          true },
        { "gap, combiner and peak hold out of range", 1,
          { { &Keys::GapSize, 1000000000 }, { &Keys::ChannelCombinerMode, 99 }, { &Keys::FrequencyPeakHold, nan },
            { &Keys::MinimunPitchDistancesInHalftonesOfDetectedFrequencies, -inf }, { &Keys::DisplayMinDb, nan } },
          true },
        { "tilt 1000 dB per octave", 1,
          { { &Keys::ShowPinkNoiseAsFlatFrequencyResponse, false }, { &Keys::FrequencyResponseCompensationPerOctave, 1000.0 } }, true },
        { "tilt -1000 dB per octave in bands", 2,
          { { &Keys::ShowPinkNoiseAsFlatFrequencyResponse, false }, { &Keys::FrequencyResponseCompensationPerOctave, -1000.0 } }, true },
        { "hold speed and RMS time far beyond the panel", 2,
          { { &Keys::HoldOn, true }, { &Keys::HoldSpeed, 1.0e30 }, { &Keys::RMSOn, true }, { &Keys::RMSIntegration, 1.0e30 } }, true },
        { "channel arrays of the wrong kind", 1,
          { { &Keys::WhichInputChannelsToUse, "x" }, { &Keys::IsMidOrSideProcessing, juce::Array<juce::var> { 99, -5, "abc" } } }, true },
    };
    return cases;
}

// Builds a tree with the mode and the case's own properties only. The values go in unconverted, so
// text can stand where a number or an array belongs.
juce::ValueTree treeOf (const HostileCase& c)
{
    juce::ValueTree tree (Keys::SpectrumAnalyzerConfiguration);
    tree.setProperty (Keys::AnalzerMode, c.mode, nullptr);

    for (const auto& [key, value] : c.values)
        tree.setProperty (*key, value, nullptr);

    return tree;
}
} // namespace

TEST (AnalyserHostileSettings, RestoredValuesGiveAWorkingAnalyserOrNoneWithinBounds)
{
    const DisplayTransformer display { 800, 400, std::log (20.0f), std::log (20000.0f) };

    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.name);
        SpectrumAnalyzerConfiguration config;
        const auto stored = treeOf (c);
        config.restoreFromValueTree (stored, true);

        // The stored values stay as they were: a preset round-trips unchanged.
        for (const auto& [key, value] : c.values)
            EXPECT_TRUE (config.copyState().getProperty (*key).equalsWithSameType (value) || value.isDouble());

        const auto plan = SpectrumAnalyzerThread::planBuild (config, 48000.0, 8, 49152);
        EXPECT_EQ (plan.valid, c.buildsAnalyser);

        // A refused plan ends the case here, before an analyser would be created from settings
        // such as a billion channels.
        if (! plan.valid)
            continue;

        EXPECT_GE (plan.minBlockSize, 16);
        EXPECT_LE (plan.minBlockSize, plan.maxBlockSize);

        auto analyzer = SpectrumAnalyzerThread::createAnalyzer (config, display, 48000.0);
        ASSERT_NE (analyzer, nullptr);
        EXPECT_LE (analyzer->getBlockSize(), 1 << AnalyzerLimits::maxFftOrder);
        EXPECT_GE (analyzer->getBlockSize(), 1);
        // An FFT gives half as many bins as its block has samples, 512 for order 10, while the
        // number of bands grows with the bands per octave, so each kind has its own upper bound.
        const bool bands = c.mode == 2;
        EXPECT_LE (analyzer->getMagnitudes().getNumSamples(), bands ? 20 * AnalyzerLimits::maxBandsPerOctave + 1 : (1 << AnalyzerLimits::maxFftOrder) / 2);
        EXPECT_LE (analyzer->getNumPeaks(), AnalyzerLimits::maxPeaks);

        if (auto* analog = dynamic_cast<SpectrumAnalyzerAnalog*> (analyzer.get()))
            for (const auto& band : analog->getBands())
                EXPECT_NE (band.filter, nullptr) << "every band has a filter";

        juce::AudioBuffer<float> block (plan.numChannels, plan.minBlockSize);

        // Blocks long enough to be analysed in a few rounds run past the fade-in.
        const bool pastFadeIn = plan.minBlockSize >= 1024;
        // At 1024 samples this gives 2 + 5 = 7 rounds, or 7168 samples; at 4096 it gives 3 rounds,
        // or 12288. The total stays above 6000 samples, 125 ms at 48 kHz. Shorter blocks get two
        // rounds, since 16 samples at a time would take hundreds.
        const int rounds = pastFadeIn ? 2 + 6000 / plan.minBlockSize : 2;

        for (int round = 0; round < rounds; ++round)
        {
            for (int ch = 0; ch < plan.numChannels; ++ch)
                fillSine (block, ch, 1000.0, 48000.0, 0.5f, (long long) round * plan.minBlockSize);

            auto output = analyzer->process (block, false, -1.0f, -1.0f);
            ASSERT_NE (output, nullptr);
            EXPECT_LE (output->numPeaks, AnalyzerLimits::maxPeaks);
            EXPECT_EQ (output->width, 800);

            // A sine at half scale gives finite levels and, past the fade-in, a picture,
            // whatever the settings.
            EXPECT_TRUE (std::isfinite (output->maxLevelDb));
            // Summed over every area list, so the check does not depend on which list received the
            // picture.
            int rectangles = 0;

            for (const auto& list : output->areas)
                rectangles += list.getNumRectangles();

            // Checked in the last round only: earlier rounds may still be fading in, and short
            // blocks may not get that far.
            if (pastFadeIn && round == rounds - 1)
            {
                EXPECT_GT (output->maxLevelDb, noLevelDb);
                EXPECT_GT (rectangles, 0);
            }

            for (const auto& path : output->rmsCurves)
                EXPECT_TRUE (path.getBounds().isFinite());
        }
    }
}

TEST (AnalyserHostileSettings, TheThreadBuildsOrStaysStoppedAndStopsCleanly)
{
    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.name);
        SpectrumAnalyzerConfiguration config;
        config.restoreFromValueTree (treeOf (c), true);
        SpectrumAnalyzerThread thread (config, 8, 49152);
        thread.setSampleRate (48000.0);
        thread.rebuildAnalyzer();
        // Read straight after the rebuild, so the state has to be right as soon as
        // rebuildAnalyzer() returns.
        EXPECT_EQ (thread.isAnalysing(), c.buildsAnalyser);

        // Written for refused cases too, and with two channels whatever the settings ask for, so
        // the write has to cope with a stopped thread and with a differing channel count.
        juce::AudioBuffer<float> block (2, 4096);
        fillSine (block, 0, 1000.0, 48000.0, 0.5f, 0);
        fillSine (block, 1, 1000.0, 48000.0, 0.5f, 0);
        thread.writeFromAudioThread (juce::dsp::AudioBlock<const float> (block));
        // Gives the worker time to pick up the block. Nothing is asserted about a result, so a
        // slow machine cannot fail the test here.
        juce::Thread::sleep (5);
        thread.stopAnalysis();
        EXPECT_FALSE (thread.isAnalysing());
    }
}

TEST (AnalyserHostileSettings, AFrozenTraceThatDoesNotFitIsDropped)
{
    SpectrumAnalyzerConfiguration config;
    juce::ValueTree stored (Keys::SpectrumAnalyzerConfiguration);
    stored.setProperty (Keys::Frozen, true, nullptr);
    stored.setProperty (Keys::FFTSizePowerOfTwo, 10, nullptr);
    juce::ValueTree frozen (Keys::FrozenState);
    // A copy, because stored becomes the parent of frozen below and a tree cannot contain itself.
    frozen.appendChild (stored.createCopy(), nullptr);

    // Makes a zero-filled buffer whose data size agrees with its channel and sample counts: 5 by 3
    // floats are 60 bytes, 0 by 0 gives an empty block. A size can thus only disagree with the
    // analyser, not with its own data.
    auto buffer = [] (const juce::Identifier& type, int channels, int samples)
    {
        juce::ValueTree tree (type);
        tree.setProperty (Keys::NumChannels, channels, nullptr);
        tree.setProperty (Keys::NumSamples, samples, nullptr);
        tree.setProperty (Keys::SampleData, juce::MemoryBlock ((size_t) (channels * samples) * sizeof (float), true), nullptr);
        return tree;
    };

    // Five channels of three bins for a stereo analyser of 512 bins.
    frozen.appendChild (buffer (Keys::FrozenMagnitudeBuffer, 5, 3), nullptr);
    frozen.appendChild (buffer (Keys::FrozenHoldBuffer, 1, 3), nullptr);
    frozen.appendChild (buffer (Keys::FrozenRMSBuffer, 0, 0), nullptr);
    stored.appendChild (frozen, nullptr);
    config.restoreFromValueTree (stored, false);
    // The settings match, so the trace has to be dropped because of its buffer sizes and not
    // because it belongs to another configuration.
    ASSERT_TRUE (SpectrumAnalyzerAbstract::hasMatchingFrozenState (config));

    auto analyzer = SpectrumAnalyzerThread::createAnalyzer (config, { 100, 100, 3.0f, 10.0f }, 48000.0);
    EXPECT_FALSE (analyzer->hasData());
    EXPECT_EQ (analyzer->getMagnitudes().getNumChannels(), 2);
    EXPECT_EQ (analyzer->getMagnitudes().getNumSamples(), 512);

    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_NE (analyzer->process (empty, false, -1.0f, -1.0f), nullptr);

    // The same trace at the right size is taken.
    frozen.removeChild (frozen.getChildWithName (Keys::FrozenMagnitudeBuffer), nullptr);
    // ValueTree objects share their data, so editing frozen also changes the child already inside
    // stored.
    frozen.removeChild (frozen.getChildWithName (Keys::FrozenHoldBuffer), nullptr);
    frozen.appendChild (buffer (Keys::FrozenMagnitudeBuffer, 2, 512), nullptr);
    // Empty hold and RMS buffers do not stop the trace from being taken.
    frozen.appendChild (buffer (Keys::FrozenHoldBuffer, 0, 0), nullptr);
    config.restoreFromValueTree (stored, false);
    EXPECT_TRUE (SpectrumAnalyzerThread::createAnalyzer (config, { 100, 100, 3.0f, 10.0f }, 48000.0)->hasData());
}
