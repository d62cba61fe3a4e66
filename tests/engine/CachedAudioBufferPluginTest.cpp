// The playback stage of file voices: plain reads, start and end points, loops with linear
// and constant-power cross-fades, channel mapping, missing parts.

#include "VoiceTestSupport.h"
#include "engine/voices/CachedAudioBufferPlugin.h"

#include <cmath>

using VxLib::CachedAudioBufferPlugin;

namespace
{
// Runs the playback stage directly on pool buffers, without a voice around it, so each output
// sample can be compared with the file.
struct CachedPluginTest : public plakoris::test::VoiceTest
{
    VxLib::CachedAudioBuffer& bufferOf (int id) { return pool->getItem (id)->getBuffer(); }

    /** Processes `total` samples into a buffer of `channels` channels in blocks. */
    static juce::AudioBuffer<float> play (CachedAudioBufferPlugin& plugin, int channels, int total, const std::vector<int>& blocks)
    {
        // JUCE does not clear this memory, so the stage must write its silence itself; zeros found
        // by the tests are not left over from here.
        juce::AudioBuffer<float> out (channels, total);
        size_t next = 0;

        for (int done = 0; done < total;)
        {
            // The sizes repeat in a cycle and the last block is cut to fit: 3200 samples in blocks
            // of 512 give six full blocks and one of 128. The list must not be empty and its sizes
            // must be above 0, or the loop would not end.
            const int n = juce::jmin (blocks[next++ % blocks.size()], total - done);
            plugin.process ({ done, n, &out, &out });
            done += n;
        }

        return out;
    }
};
} // namespace

TEST_F (CachedPluginTest, PlaysTheFileFromTheStartPointToItsEndThenSilence)
{
    juce::AudioBuffer<float> file;
    const int id = addNoiseFile (2, 3000, 44100.0, &file);

    for (const auto& blocks : { std::vector<int> { 512 }, plakoris::test::randomBlockSizes (3) })
    {
        // Start is 0.1 * 3000 = 300 and the end point 0.5 * 3000 = 1500. Without looping the end
        // point does not stop playback, so 2700 samples follow up to the file's end.
        CachedAudioBufferPlugin plugin (bufferOf (id), status, false, 0.1, 0.5, 0.0, false);
        EXPECT_EQ (plugin.getPlayPosition(), 300);
        auto out = play (plugin, 2, 3200, blocks);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 2700; ++i)
                ASSERT_EQ (out.getSample (ch, i), file.getSample (ch, 300 + i)) << "past the end point up to the file's end";

            for (int i = 2700; i < 3200; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f);
        }

        EXPECT_EQ (plugin.getPlayPositionProportion(), 1.0f);
    }
}

TEST_F (CachedPluginTest, OutputChannelsRepeatTheFilesLastChannel)
{
    juce::AudioBuffer<float> stereo, mono;
    const int stereoId = addNoiseFile (2, 100, 44100.0, &stereo);
    const int monoId = addNoiseFile (1, 100, 44100.0, &mono);

    CachedAudioBufferPlugin fromStereo (bufferOf (stereoId), status, false, 0.0, 1.0, 0.0, false);
    CachedAudioBufferPlugin fromMono (bufferOf (monoId), status, false, 0.0, 1.0, 0.0, false);
    auto out4 = play (fromStereo, 4, 100, { 100 });
    auto outMono = play (fromMono, 4, 100, { 100 });
    // The source is min (output channel, file channels - 1): a stereo file fills four outputs from
    // 0, 1, 1, 1, a mono file from 0 throughout.
    const int expectedSource[] = { 0, 1, 1, 1 };

    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 100; ++i)
        {
            ASSERT_EQ (out4.getSample (ch, i), stereo.getSample (expectedSource[ch], i));
            ASSERT_EQ (outMono.getSample (ch, i), mono.getSample (0, i));
        }
}

TEST_F (CachedPluginTest, PositionsAreLimitedAsTheEditorsExpect)
{
    const int id = addNoiseFile (1, 1000, 44100.0);
    CachedAudioBufferPlugin plugin (bufferOf (id), status, true, 0.0, 1.0, -1.0, false);
    EXPECT_EQ (plugin.getCrossFadeLength(), 0);

    // 0.5 s at 44100 Hz is kept as 22050 samples although the file has 1000. The length is cut to
    // the loop and the audio before it when playing, not here.
    plugin.setCrossFadeTime (0.5);
    EXPECT_EQ (plugin.getCrossFadeLength(), 22050);

    plugin.setPlayPositionProportion (1.0);
    EXPECT_EQ (plugin.getPlayPosition(), 999) << "the last sample, not the length";

    // The end is exclusive, so it may equal the length, while the play position stops one sample
    // before it.
    plugin.setEndProportion (1.7);
    EXPECT_EQ (plugin.getEndSample(), 1000);

    plugin.setStartProportion (-3.0);
    EXPECT_EQ (plugin.getStartSample(), 0);
}

namespace
{
// Positions and fade length are in samples; the end is exclusive.
struct LoopCase
{
    int start, end, crossFade;
    bool constantPower;
};
} // namespace

TEST_F (CachedPluginTest, LoopsCrossFadeIntoTheSeamOnTheChosenCurve)
{
    juce::AudioBuffer<float> file;
    const double rate = 1000.0; // cross-fade times in whole samples
    const int id = addNoiseFile (1, 4000, rate, &file);
    const auto sample = [&file] (int i) { return file.getSample (0, i); };

    // The fades come out as 500 (limited by the start), 300 (as asked for) and 0 (no audio lies
    // before the start to fade in).
    for (const auto& c : { LoopCase { 500, 1500, 2000, false }, LoopCase { 500, 1500, 2000, true },
                           LoopCase { 1000, 3000, 300, false }, LoopCase { 1000, 3000, 300, true },
                           LoopCase { 0, 1000, 500, false } })
    {
        // The large block holds several loop passes, so wraps happen inside a block; the random
        // sizes put block edges inside the fades.
        for (const auto& blocks : { std::vector<int> { 4096 }, plakoris::test::randomBlockSizes (c.start + c.end, 64, 200) })
        {
            CachedAudioBufferPlugin plugin (bufferOf (id), status, true, c.start / 4000.0, c.end / 4000.0,
                                            c.crossFade / rate, c.constantPower);
            const int loopLength = c.end - c.start;
            auto out = play (plugin, 1, 3 * loopLength, blocks);

            // X = min(e - s, s, crossfade): the fade zone is the last X samples before the end,
            // the incoming audio the X samples before the start.
            const int fade = juce::jmin (loopLength, c.start, c.crossFade);

            for (int i = 0; i < 3 * loopLength; ++i)
            {
                const int position = c.start + i % loopLength;
                // Negative before the fade zone, then 0 up to fade - 1. For the loop 1000..3000
                // with a fade of 300, position 2850 gives 150, so x is 0.5 and the incoming sample
                // is 1000 - 300 + 150 = 850.
                const int zoneIndex = position - (c.end - fade);
                double expected = sample (position);

                if (fade > 0 && zoneIndex >= 0)
                {
                    const double x = (double) zoneIndex / fade;
                    const double outgoing = sample (position), incoming = sample (c.start - fade + zoneIndex);
                    expected = c.constantPower ? outgoing * std::sqrt (1.0 - x) + incoming * std::sqrt (x)
                                               : outgoing * (1.0 - x) + incoming * x;
                }

                // The constant-power gains are exact at the edges of their 32-sample steps
                // (which start with the fade when one block holds it) and interpolated between.
                const bool exactEdge = blocks.size() == 1 && zoneIndex >= 0 && zoneIndex % 32 == 0;
                const double tolerance = ! c.constantPower || exactEdge ? 1.0e-4 : 0.1;
                ASSERT_NEAR (out.getSample (0, i), expected, tolerance)
                    << "loop " << c.start << ".." << c.end << " fade " << c.crossFade << " output " << i;
            }
        }
    }
}

TEST_F (CachedPluginTest, CrossFadesAreContinuousAtTheSeamAndConstantPowerKeepsTheLevel)
{
    // A constant on both sides of the seam: linear stays at the constant, constant power
    // rises to sqrt(2) in the middle. Uncorrelated noise: constant power keeps the RMS.
    const int id = addFile (1, 4000, 1000.0, [] (int, int) { return 0.25f; });

    for (bool constantPower : { false, true })
    {
        CachedAudioBufferPlugin plugin (bufferOf (id), status, true, 0.25, 0.75, 0.4, constantPower);
        auto out = play (plugin, 1, 2000, { 333 });
        // The fade covers positions 2600 to 3000, and its middle, 2800, is output 1800 because
        // playback starts at 1000. Both gains are then 0.5, or sqrt (0.5) = 0.707 each, which
        // gives 0.25 or about 0.354.
        const float mid = out.getSample (0, (3000 - 400 + 200) - 1000);
        EXPECT_NEAR (mid, constantPower ? 0.25f * std::sqrt (2.0f) : 0.25f, 1.0e-3f);
    }

    juce::AudioBuffer<float> noise;
    const int noiseId = addNoiseFile (1, 40000, 1000.0, &noise);
    // The loop is 10000..30000 and the fade min (20000, 10000, 10000) = 10000 samples, so outputs
    // 10000 to 19999 lie wholly in the fade.
    CachedAudioBufferPlugin plugin (bufferOf (noiseId), status, true, 0.25, 0.75, 10.0, true);
    auto out = play (plugin, 1, 20000, { 512 });

    const auto rms = [] (const float* d, int n) { double sum = 0; for (int i = 0; i < n; ++i) sum += d[i] * d[i]; return std::sqrt (sum / n); };
    // This stretch of the file is neither the outgoing nor the incoming audio of the fade. The
    // levels are compared statistically, hence the long stretches and the 3 percent tolerance.
    const double plain = rms (noise.getReadPointer (0, 10000), 10000);
    const double inFade = rms (out.getReadPointer (0, 10000), 10000);
    EXPECT_NEAR (inFade / plain, 1.0, 0.03) << "constant power keeps the RMS of uncorrelated audio";

    // No jump at the seam: the last output before the wrap leads into the start sample.
    const double jumpAtSeam = std::abs (out.getSample (0, 19999) - noise.getSample (0, 9999));
    EXPECT_LT (jumpAtSeam, 0.02);
}

TEST_F (CachedPluginTest, AnEmptyLoopIsSilentAndStandsStill)
{
    const int id = addNoiseFile (1, 1000, 44100.0);
    // Start 600 lies behind end 400, so there is no audio to loop. The position must stay at 600
    // rather than wrap or run on.
    CachedAudioBufferPlugin plugin (bufferOf (id), status, true, 0.6, 0.4, 0.0, false);
    auto out = play (plugin, 1, 300, { 100 });
    EXPECT_EQ (out.getMagnitude (0, 300), 0.0f);
    EXPECT_EQ (plugin.getPlayPosition(), 600);
}

TEST_F (CachedPluginTest, APartThatIsNotLoadedPlaysSilenceCountsAMissAndTheNextFadesIn)
{
    constexpr int partSize = VxLib::CachedAudioBuffer::defaultPartSize;
    juce::AudioBuffer<float> file;
    const int id = addNoiseFile (1, partSize + 1000, 44100.0, &file);
    auto& buffer = bufferOf (id);

    {
        auto* part = buffer.getPart (0);
        // Taking the data needs the write lock. The enclosing block releases it before the plugin
        // reads the part.
        const VxLib::ScopedPartWriteLock lock (part->getLock());
        part->takeData();
    }

    CachedAudioBufferPlugin plugin (buffer, status, false, 0.0, 1.0, 0.0, false);
    // The extra half sample keeps rounding in the proportion from landing one sample too early.
    plugin.setPlayPositionProportion ((partSize - 44 + 0.5) / (partSize + 1000));
    ASSERT_EQ (plugin.getPlayPosition(), partSize - 44);
    const int missesBefore = status.cacheMissCount.load();
    // One block spans both parts: 44 samples from the missing part 0, then 56 from part 1. The
    // miss is counted once, not per sample.
    auto out = play (plugin, 1, 100, { 100 });

    for (int i = 0; i < 44; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);

    // Part 1 comes in with a fade, not a step: its own samples, rising by one fade step
    // a sample.
    const float fadeStep = 1.0f / std::ceil ((float) (CachedAudioBufferPlugin::gapFadeSeconds * 44100.0));

    // The first sample of part 1 (i = 44) has a gain of one step, the last (i = 99) 56 steps. The
    // gain is not limited to 1 here, so the check holds as long as the gap fade lasts at least 56
    // samples.
    for (int i = 44; i < 100; ++i)
        ASSERT_NEAR (out.getSample (0, i), file.getSample (0, partSize - 44 + i) * fadeStep * (float) (i - 43), 1.0e-6f);

    EXPECT_EQ (status.cacheMissCount.load(), missesBefore + 1);
}
