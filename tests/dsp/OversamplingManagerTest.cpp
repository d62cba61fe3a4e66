/*
 * Tests the rules around an oversampling manager rather than its sound: which family the factory
 * creates, what an unprepared manager does, and when updateConfiguration() prepares again.
 * CountingManager stands in for a real family and records calls, so a test can change one setting
 * and see whether a prepare followed. The update tests build on state: each call is judged against
 * what the previous one left in the manager, so their order matters. A last test covers
 * AudioBufferBackup, whose visible size follows each request while its storage keeps the largest
 * size seen.
 */
#include <gtest/gtest.h>

#include "OversamplingTestSupport.h"
#include "dsp/oversampling/AudioBufferBackup.h"

#include <algorithm>

using namespace plakoris::test;
using VxLib::OverSamplingConfiguration;
using VxLib::OversamplingManager;

namespace
{
/** Counts prepares; otherwise a pass-through family. */
struct CountingManager : OversamplingManager<float>
{
    using OversamplingManager<float>::OversamplingManager;
    int getAlgorithm() const override { return 1; }
    void reset() override {}
    juce::String getName() const override { return "counting"; }
    bool hasFilterSettings() const override { return true; }
    int getMaxFactorExponent() const override { return 8; }
    int prepare (int, int blockSize, double) override
    {
        ++prepares;
        lastBlockSize = blockSize;
        // A latency other than zero lets the tests tell a prepared manager from one running at
        // factor 1, which reports 0.
        return 7;
    }
    juce::dsp::AudioBlock<float> upsample (juce::AudioBuffer<float>& input, int, int) override { return input; }
    void downsample (juce::AudioBuffer<float>&, int, int) override {}
    // Writes the same field as prepare() but leaves the counter alone, so a new lastBlockSize with
    // an unchanged prepares proves that the manager made room without preparing.
    void ensureCapacity (int blockSize) override { lastBlockSize = blockSize; }

    int prepares = 0;
    int lastBlockSize = 0;
};
} // namespace

TEST (OversamplingManager, FactoryPicksTheFamilyByAlgorithm)
{
    // The last two rows hold algorithms that no family claims, 0 and 7, and both fall back to
    // family 1. The exponent limits the factor: 8 allows up to 256, 4 up to 16.
    const struct
    {
        int algorithm;
        int family;
        const char* name;
        bool filterSettings;
        int maxExponent;
    } rows[] = {
        { 1, 1, "GenerationV1", true, 8 },
        { 2, 2, "Juce", false, 4 },
        { 3, 3, "GenerationV2 Oversampling FIR", true, 8 },
        { 0, 1, "GenerationV1", true, 8 },
        { 7, 1, "GenerationV1", true, 8 },
    };

    for (const auto& row : rows)
    {
        OversamplingSettings settings;
        settings.algorithm = row.algorithm;
        const auto config = makeConfiguration (settings);

        const auto single = OversamplingManager<float>::create (*config);
        const auto twice = OversamplingManager<double>::create (*config);
        EXPECT_EQ (single->getAlgorithm(), row.family);
        EXPECT_EQ (twice->getAlgorithm(), row.family);
        EXPECT_EQ (single->getName(), row.name);
        EXPECT_EQ (single->hasFilterSettings(), row.filterSettings);
        EXPECT_EQ (single->getMaxFactorExponent(), row.maxExponent);

        // Unprepared values.
        EXPECT_EQ (single->configuration, config.get());
        // A running factor is at least 1, so -1 can't match one and the first valid update counts
        // as a change even when it asks for factor 1.
        EXPECT_EQ (single->factor, -1);
        EXPECT_EQ (single->cutOff, 0.0);
        EXPECT_EQ (single->kernelSize, 0);
        EXPECT_FALSE (single->minimumPhase);
        EXPECT_EQ (single->minimumPhaseOrder, 1);
        EXPECT_EQ (single->numChannels, 0);
        EXPECT_EQ (single->sampleRate, -1.0);
        EXPECT_EQ (single->latency, 0);
    }
}

TEST (OversamplingManager, UnpreparedManagersPassTheInputThrough)
{
    for (const int algorithm : { 1, 2, 3 })
    {
        OversamplingSettings settings;
        settings.algorithm = algorithm;
        const auto config = makeConfiguration (settings);
        const auto manager = OversamplingManager<float>::create (*config);

        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
            buffer.setSample (1, i, (float) i);

        const auto block = manager->upsample (buffer, 2, 64);
        // Equal pointers show that the block is a view of the caller's buffer, not a copy with the
        // same samples.
        EXPECT_EQ (block.getChannelPointer (1), buffer.getWritePointer (1));
        EXPECT_EQ (block.getNumSamples(), 64u);
        manager->downsample (buffer, 2, 64);
        EXPECT_EQ (buffer.getSample (1, 63), 63.0f);
    }
}

TEST (OversamplingManager, UpdateRulePreparesOnlyOnChange)
{
    OversamplingSettings settings;
    auto config = makeConfiguration (settings);
    CountingManager manager (*config);

    // A sample rate of zero or below is refused before anything is stored, which is why the factor
    // still reads -1 afterwards.
    EXPECT_FALSE (manager.updateConfiguration (*config, false, 2, 512, 0.0));
    EXPECT_FALSE (manager.updateConfiguration (*config, false, 2, 512, -48000.0));
    EXPECT_EQ (manager.factor, -1);

    EXPECT_TRUE (manager.updateConfiguration (*config, false, 2, 512, 48000.0));
    EXPECT_EQ (manager.prepares, 1);
    EXPECT_EQ (manager.latency, 7);
    EXPECT_EQ (manager.factor, 2);
    EXPECT_EQ (manager.kernelSize, 32);
    EXPECT_EQ (manager.numChannels, 2);
    EXPECT_EQ (manager.sampleRate, 48000.0);

    EXPECT_FALSE (manager.updateConfiguration (*config, false, 2, 512, 48000.0));
    EXPECT_FALSE (manager.updateConfiguration (*config, false, 2, 256, 48000.0)); // block size is not compared
    EXPECT_EQ (manager.prepares, 1);

    // A larger block with the same settings only makes room.
    EXPECT_FALSE (manager.updateConfiguration (*config, false, 2, 2048, 48000.0));
    EXPECT_EQ (manager.prepares, 1);
    EXPECT_EQ (manager.lastBlockSize, 2048);

    // The changes pile up in one configuration, and each differs from what was prepared last. That
    // way every setting is shown to trigger a prepare by itself.
    const std::function<void()> changes[] = {
        [&] { config->factor = 4; },         [&] { config->kernelSize = 64; }, [&] { config->cutOff = 0.9; },
        [&] { config->minimumPhase = true; }, [&] { config->minimumPhaseOrder = 8; },
    };
    for (const auto& change : changes)
    {
        const int before = manager.prepares;
        change();
        EXPECT_TRUE (manager.updateConfiguration (*config, false, 2, 512, 48000.0));
        EXPECT_EQ (manager.prepares, before + 1);
    }
    EXPECT_TRUE (manager.updateConfiguration (*config, false, 4, 512, 48000.0));
    EXPECT_TRUE (manager.updateConfiguration (*config, false, 4, 512, 96000.0));
    // One first prepare, five changed settings, then the channel count and the sample rate: 1 + 5
    // + 2 = 8.
    EXPECT_EQ (manager.prepares, 8);
}

TEST (OversamplingManager, UpdateRuleUsesTheEffectiveFactorAndRejectsOutOfRange)
{
    OversamplingSettings settings;
    auto config = makeConfiguration (settings);
    CountingManager manager (*config);

    config->offlineFactor = 8;
    manager.updateConfiguration (*config, true, 1, 64, 44100.0);
    EXPECT_EQ (manager.factor, 8);
    manager.updateConfiguration (*config, false, 1, 64, 44100.0);
    EXPECT_EQ (manager.factor, 2);
    // An offline factor of 0 means none is set, so an offline run falls back to the normal factor
    // of 2.
    config->offlineFactor = 0;
    manager.updateConfiguration (*config, true, 1, 64, 44100.0);
    EXPECT_EQ (manager.factor, 2);

    const int before = manager.prepares;
    for (const int outOfRange : { 512, 0, -4 })
    {
        // Each runs as 1: only the first of them changes what runs.
        config->factor = outOfRange;
        // The result reports a change in what runs, not a prepare. 512 takes the factor from 2 to
        // 1 and returns true; 0 and -4 also run as 1, so nothing changes and the result is false.
        EXPECT_EQ (manager.updateConfiguration (*config, false, 1, 64, 44100.0), outOfRange == 512);
        EXPECT_EQ (manager.factor, 1);
        EXPECT_EQ (manager.latency, 0);
    }

    config->factor = 1;
    manager.updateConfiguration (*config, false, 3, 64, 44100.0);
    EXPECT_EQ (manager.factor, 1);
    EXPECT_EQ (manager.latency, 0);
    // Factor 1 needs no filters, so prepare() isn't called for it, even when the channel count
    // changes from 1 to 3 as above.
    EXPECT_EQ (manager.prepares, before);
}

// A restored factor the family cannot make as asked (not a power of two for the JUCE family,
// beyond a family's range) is prepared once: the second identical update changes nothing,
// and the factor that runs is the one the family makes.
TEST (OversamplingManager, ASecondIdenticalUpdatePreparesNothingForEveryFactor)
{
    const int factors[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 24, 32, 100, 256, 257, 512, 0, -3 };

    for (const int algorithm : { 1, 2, 3 })
    {
        for (const int factor : factors)
        {
            for (const bool nonRealtime : { false, true })
            {
                OversamplingSettings settings;
                settings.algorithm = algorithm;
                auto config = makeConfiguration (settings);
                config->factor = nonRealtime ? 2 : factor; // written directly, as a restore may leave it
                // The factor under test goes into the field that the chosen mode reads, and the
                // other field gets a harmless value.
                config->offlineFactor = nonRealtime ? factor : 0;
                const auto manager = OversamplingManager<float>::create (*config);
                const std::string what = "algorithm " + std::to_string (algorithm) + " factor " + std::to_string (factor)
                                       + (nonRealtime ? " offline" : "");

                EXPECT_TRUE (manager->updateConfiguration (*config, nonRealtime, 2, 64, 48000.0)) << what;
                const int running = manager->factor;
                EXPECT_FALSE (manager->updateConfiguration (*config, nonRealtime, 2, 64, 48000.0)) << what;
                EXPECT_EQ (manager->factor, running) << what;

                // Only an offline factor of exactly 0 falls back to the normal one. A negative
                // value such as -3 is taken as it stands and ends up as 1.
                const int effective = nonRealtime && factor == 0 ? 2 : factor;
                int expected = effective >= 1 && effective <= 256 ? effective : 1;
                if (algorithm == 2 && expected >= 2)
                    expected = 1 << std::clamp ((int) std::log2 ((double) expected), 1, 4);
                EXPECT_EQ (running, expected) << what;
                // An update has to compare running factors, not requested ones. With 12 requested
                // and 8 running, comparing the raw values would find a change on every call and
                // prepare each time.
                EXPECT_EQ (manager->getRunningFactor (config->getEffectiveFactor (nonRealtime)), running) << what;
            }
        }
    }
}

TEST (AudioBufferBackup, ViewFollowsTheRequestWhileStorageOnlyGrows)
{
    VxLib::AudioBufferBackup<float> backup;

    auto& big = backup.getBuffer (4, 1024);
    EXPECT_EQ (big.getNumChannels(), 4);
    EXPECT_EQ (big.getNumSamples(), 1024);
    const float* storageStart = backup.storage.getReadPointer (0);

    // Both calls return the same view object, so big now has the smaller size too. A caller must
    // not rely on an earlier reference keeping its dimensions.
    auto& small = backup.getBuffer (2, 512);
    EXPECT_EQ (&small, &big);
    EXPECT_EQ (small.getNumChannels(), 2);
    EXPECT_EQ (small.getNumSamples(), 512);
    EXPECT_EQ (backup.storage.getNumChannels(), 4);
    EXPECT_EQ (backup.storage.getNumSamples(), 1024);
    EXPECT_EQ (small.getReadPointer (1), backup.storage.getReadPointer (1));
    EXPECT_EQ (backup.storage.getReadPointer (0), storageStart);
    // JUCE may treat a buffer flagged as cleared as silence and skip its samples, so a view meant
    // to hold data must not carry that flag.
    EXPECT_FALSE (small.hasBeenCleared());

    // Channels and samples grow separately: asking for 1 channel of 2048 samples keeps the 4
    // channels and extends the length alone.
    backup.reserve (1, 2048);
    EXPECT_EQ (backup.storage.getNumChannels(), 4);
    EXPECT_EQ (backup.storage.getNumSamples(), 2048);

    const float left[] = { 1, 2, 3 }, right[] = { 4, 5, 6 };
    const float* channels[] = { left, right };
    auto& copy = backup.backup (channels, 2, 3);
    EXPECT_EQ (copy.getNumSamples(), 3);
    EXPECT_EQ (copy.getSample (0, 2), 3.0f);
    EXPECT_EQ (copy.getSample (1, 0), 4.0f);
}
