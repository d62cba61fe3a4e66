// The stages of a voice's chain on their own: the attack/release gain stage, the resampler
// and the filters.

#include <gtest/gtest.h>

#include "VoiceTestSupport.h"
#include "engine/voices/AttackReleaseAudioPlugin.h"
#include "engine/voices/VoiceBiquad.h"
#include "engine/voices/VoiceFilterSource.h"
#include "engine/voices/VoiceResampler.h"

#include <cmath>

using VxLib::AttackReleaseAudioPlugin;

namespace
{
// With an input of 1.0 everywhere, each output sample equals the gain applied to it, so the tests
// can read the envelope straight from the buffer.
juce::AudioBuffer<float> ones (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, samples);

    return buffer;
}

// Runs the stage over a signal of ones in blocks and collects channel 0 as the gain curve. The
// samples are appended, so a caller that wants only the next phase must clear the vector first.
// The stage keeps its position between calls. The block length must be positive, or the loop would
// not advance.
void processOnes (AttackReleaseAudioPlugin& stage, std::vector<float>& out, int samples, int block = 512)
{
    for (int done = 0; done < samples;)
    {
        // The last block is cut to what remains: 200 samples in blocks of 37 give five full blocks
        // and one of 15.
        const int n = juce::jmin (block, samples - done);
        auto buffer = ones (2, n);
        // Input and output are the same buffer, so the gain is applied in place and the result is
        // read back from it.
        stage.process ({ 0, n, &buffer, &buffer });

        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "every channel gets the same envelope";
            out.push_back (buffer.getSample (0, i));
        }

        done += n;
    }
}

/** An endless source whose sample i is i on every channel, or a constant. */
struct CountingSource : public juce::AudioSource
{
    explicit CountingSource (bool rampSignal = true) : ramp (rampSignal) {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // Each channel is written from the same unchanged position, which is why the position
        // moves only after the loop. Sample values are whole numbers, which a float holds exactly
        // up to 2^24, so tests can compare them for equality.
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
            for (int i = 0; i < info.numSamples; ++i)
                info.buffer->setSample (ch, info.startSample + i, ramp ? (float) (position + i) : 1.0f);

        position += info.numSamples;
    }

    bool ramp;
    // Counts the samples handed out so far. The resampler tests read it to learn how far the input
    // has been pulled.
    juce::int64 position = 0;
};

/** A sine of the given frequency. */
struct SineSource : public juce::AudioSource
{
    SineSource (double f, double rate) : frequency (f), sampleRate (rate) {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i)
        {
            // The phase comes from the absolute position, so the sine continues without a jump
            // from one block to the next.
            const float value = (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) (position + i) / sampleRate);

            for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
                info.buffer->setSample (ch, info.startSample + i, value);
        }

        position += info.numSamples;
    }

    double frequency, sampleRate;
    juce::int64 position = 0;
};
} // namespace

//==============================================================================
TEST (AttackReleaseStage, AttackRampsOverItsLengthThenPasses)
{
    AttackReleaseAudioPlugin stage (441, 0);
    std::vector<float> out;
    processOnes (stage, out, 512);

    // The ramp starts at exactly 0 and its last step is 440/441; full level is first reached at
    // sample 441.
    for (int i = 0; i < 441; ++i)
        ASSERT_EQ (out[(size_t) i], (float) i / 441.0f) << i;

    for (int i = 441; i < 512; ++i)
        ASSERT_EQ (out[(size_t) i], 1.0f) << i;

    EXPECT_EQ (stage.state, AttackReleaseAudioPlugin::sustain);
}

TEST (AttackReleaseStage, WithoutAttackTheSignalPassesAndAReleaseStartsFromFullLevel)
{
    AttackReleaseAudioPlugin stage (0, 100);
    std::vector<float> out;
    processOnes (stage, out, 1000);

    for (auto v : out)
        ASSERT_EQ (v, 1.0f);

    // With no attack length the stage stays in the attack state even after 1000 samples, at full
    // gain. A release therefore has to find level 1.0 from this state too, not only from sustain.
    EXPECT_EQ (stage.state, AttackReleaseAudioPlugin::attack);
    stage.startRelease();
    out.clear();
    // Blocks of 37 put the end of the 100-sample release inside the third block, at offset 26, so
    // the change from ramp to silence has to happen within one block.
    processOnes (stage, out, 200, 37);

    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], 1.0f - (float) i / 100.0f) << i;

    for (int i = 100; i < 200; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f);

    EXPECT_EQ (stage.state, AttackReleaseAudioPlugin::finished);
}

TEST (AttackReleaseStage, ReleaseDuringAttackStartsFromTheLevelReachedAndOnlyFalls)
{
    // Half way into a 1 s attack, a 1 s release: from 0.5 to 0 in 1 s, never rising again
    // although the attack position keeps advancing, over blocks of any length.
    for (int block : { 512, 1, 333, 44100 })
    {
        // A fresh stage for each block length, since the previous one has already finished its
        // release.
        AttackReleaseAudioPlugin stage (44100, 44100);
        std::vector<float> out;
        processOnes (stage, out, 22050, block);
        stage.startRelease();
        // The level is captured when the release starts: 22050 of 44100 attack samples give 0.5.
        EXPECT_FLOAT_EQ (stage.releaseStartGain, 0.5f);

        out.clear();
        processOnes (stage, out, 44100 + 100, block);

        // The release ramp is scaled by the captured level. Half way through, at sample 22050, the
        // gain is 0.5 * 0.5 = 0.25.
        for (int i = 0; i < 44100; ++i)
            ASSERT_FLOAT_EQ (out[(size_t) i], (1.0f - (float) i / 44100.0f) * 0.5f) << "block " << block << " sample " << i;

        for (int i = 44100; i < 44200; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f);

        EXPECT_EQ (stage.state, AttackReleaseAudioPlugin::finished);
    }
}

TEST (AttackReleaseStage, ReleaseWithoutLengthFinishesAtOnce)
{
    AttackReleaseAudioPlugin stage (0, 0);
    // A zero-length release has no ramp to play, so the state must change inside this call, before
    // a block is processed.
    stage.startRelease();
    EXPECT_EQ (stage.state, AttackReleaseAudioPlugin::finished);
    std::vector<float> out;
    processOnes (stage, out, 64);

    for (auto v : out)
        ASSERT_EQ (v, 0.0f);
}

TEST (AttackReleaseStage, ChangesOnlyTheDescribedRange)
{
    AttackReleaseAudioPlugin stage (1000, 0);
    auto buffer = ones (1, 300);
    // Describes 50 samples from index 100 on; the other 250 must keep their value of 1.0.
    stage.process ({ 100, 50, &buffer, &buffer });

    for (int i = 0; i < 300; ++i)
    {
        // The ramp counts from the start of the range, not of the buffer: index 120 is attack
        // sample 20 and gets 0.02.
        const float expected = i >= 100 && i < 150 ? (float) (i - 100) / 1000.0f : 1.0f;
        ASSERT_EQ (buffer.getSample (0, i), expected) << i;
    }

    EXPECT_EQ (stage.attackPosition, 50);
}

TEST (AttackReleaseStage, ABufferWithoutChannelsResetsTheStage)
{
    AttackReleaseAudioPlugin stage (10, 10);
    // Sets the state by hand, so that a return to attack can only come from the call below.
    stage.state = AttackReleaseAudioPlugin::sustain;
    juce::AudioBuffer<float> empty;
    stage.process ({ 0, 64, &empty, &empty });
    EXPECT_EQ (stage.state, AttackReleaseAudioPlugin::attack);
    EXPECT_EQ (stage.releasePosition, -1);
    // The block's 64 samples are still counted after the reset, although there is no channel to
    // write and the attack is only 10 long.
    EXPECT_EQ (stage.attackPosition, 64);
}

TEST (AttackReleaseStage, ANewReleaseLengthKeepsTheRelativePointOfARunningRelease)
{
    struct Case
    {
        int position, oldLength, newLength, expected;
    };

    // The position scales with the length: 3000 of 10000 becomes 1500 of 5000. In the second case
    // 30000 * 120000 exceeds a 32-bit int, so the scaling must not multiply in int. The third
    // gives 0.5 and must end at 1 rather than 0, and a new length of 0 also gives 1.
    for (const auto& c : { Case { 3000, 10000, 5000, 1500 },
                           Case { 30000, 60000, 120000, 60000 },
                           Case { 1, 10000, 5000, 1 },
                           Case { 9000, 10000, 0, 1 } })
    {
        AttackReleaseAudioPlugin stage (0, c.oldLength);
        stage.startRelease();
        // Placed directly instead of processing that many samples. The release has to be started
        // first, as only a running one is rescaled.
        stage.releasePosition = c.position;
        stage.setReleaseLength (c.newLength);
        EXPECT_EQ (stage.releasePosition, c.expected) << c.position << " of " << c.oldLength << " -> " << c.newLength;
        EXPECT_EQ (stage.releaseLength, c.newLength);
    }

    AttackReleaseAudioPlugin sustaining (0, 100);
    sustaining.setReleaseLength (200);
    EXPECT_EQ (sustaining.state, AttackReleaseAudioPlugin::attack) << "a new length releases nothing";
    EXPECT_EQ (sustaining.releasePosition, 0);
}

//==============================================================================
TEST (VoiceResampler, AtRatioOneTheInputComesOutUnchangedOverAnyBlocks)
{
    CountingSource source;
    VxLib::VoiceResampler resampler (source, 2, 64);
    resampler.setResamplingRatio (1.0);
    juce::int64 produced = 0;

    for (int n : plakoris::test::randomBlockSizes (7, 40, 300))
    {
        juce::AudioBuffer<float> out (2, n);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, n));

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (out.getSample (1, i), (float) (produced + i));

        produced += n;
        // What the source has delivered minus what the resampler still holds ahead is the input
        // position of the next output. If 110 samples were pulled and 100 came out, the look-ahead
        // must be 10.
        EXPECT_EQ ((double) source.position - resampler.getInputLookAhead(), (double) produced)
            << "the input position of the next output is known exactly";
    }
}

TEST (VoiceResampler, ReadsTheInputAtTheRatioAndKeepsItsLevel)
{
    for (double ratio : { 0.25, 0.5, 1.5, 2.0, 3.7, 40.0 })
    {
        for (int bufferSamples : { 48, 8192 })
        {
            // The ratio is limited by the buffer size: 48 samples allow up to 45, so ratio 40 runs
            // close to the limit of the small buffer.
            if (ratio > bufferSamples - 3)
                continue;

            // A constant input separates level from timing: whatever the ratio, interpolating
            // between equal samples should give the same value.
            CountingSource source (false);
            VxLib::VoiceResampler resampler (source, 1, bufferSamples);
            resampler.setResamplingRatio (ratio);
            juce::int64 produced = 0;
            float last = 0.0f;

            for (int n : plakoris::test::randomBlockSizes (11, 30, 500))
            {
                juce::AudioBuffer<float> out (1, n);
                resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, n));
                produced += n;
                last = out.getSample (0, n - 1);
            }

            const double inputPosition = (double) source.position - resampler.getInputLookAhead();
            // The tolerance grows with the distance covered, leaving room for rounding that adds
            // up: at input position 300000 it is 0.3 samples.
            EXPECT_NEAR (inputPosition, (double) produced * ratio, 1.0e-6 * (double) produced * ratio)
                << "ratio " << ratio << " buffer " << bufferSamples;
            EXPECT_NEAR (last, 1.0f, 1.0e-3f) << "a constant keeps its level at ratio " << ratio;
        }
    }
}

//==============================================================================
namespace
{
/** Steady-state amplitude of a filtered sine, by projection onto sine and cosine. */
double measuredGain (VxLib::VoiceFilterSource::Kind kind, double control, double frequency, double rate)
{
    SineSource sine (frequency, rate);
    VxLib::VoiceFilterSource filter (sine, 1, kind);
    filter.setControlValue (control, rate);

    // One second is filtered but not measured, so that the start-up transient has died away.
    const int settle = (int) rate;
    // Covers at least 20 periods: 1000 Hz at 44100 needs 882 samples.
    const int measure = (int) (std::ceil (20.0 * rate / frequency));
    juce::AudioBuffer<float> buffer (1, settle + measure);
    filter.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));

    double s = 0, c = 0;

    for (int i = settle; i < settle + measure; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * frequency * i / rate;
        s += buffer.getSample (0, i) * std::sin (phase);
        c += buffer.getSample (0, i) * std::cos (phase);
    }

    // Not a whole number of periods in general: the projection is exact to about 1/cycles.
    return 2.0 * std::sqrt (s * s + c * c) / measure;
}

/** The magnitude of a second-order Butterworth made by the bilinear transform. */
double designedGain (VxLib::VoiceFilterSource::Kind kind, double corner, double frequency, double rate)
{
    // The bilinear transform bends the frequency axis by this tangent, so frequency and corner are
    // both warped before they are compared. The frequency must lie above 0 and below half the
    // rate.
    const double warped = std::tan (juce::MathConstants<double>::pi * frequency / rate);
    const double warpedCorner = std::tan (juce::MathConstants<double>::pi * corner / rate);
    // The high-pass mirrors the low-pass, so inverting the ratio lets one formula serve both. At
    // the corner x is 1 and the gain 0.707; at x = 2 it is about 0.243.
    const double x = kind == VxLib::VoiceFilterSource::Kind::lowPass ? warped / warpedCorner : warpedCorner / warped;
    return 1.0 / std::sqrt (1.0 + std::pow (x, 4.0));
}
} // namespace

TEST (VoiceFilter, AttenuatesAsASecondOrderButterworthAtTheMappedCorner)
{
    using Kind = VxLib::VoiceFilterSource::Kind;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (auto kind : { Kind::lowPass, Kind::highPass })
            for (double control : { 0.45, 0.6, 0.75 })
            {
                // The control maps exponentially to the corner: the three values give roughly 237,
                // 1480 and 9170 Hz. These stay below half of each tested rate, so the upper limit
                // does not come into play here.
                const double corner = std::pow (192000.99166666667, control) - 1.0 + 1.0 / 120.0;
                ASSERT_DOUBLE_EQ (VxLib::VoiceFilterSource::getCornerFrequency (control, rate), corner);

                for (double factor : { 0.25, 1.0, 4.0 })
                {
                    const double frequency = corner * factor;

                    // Four times the highest corner is about 36700 Hz, which a sine at 44100 or
                    // 48000 cannot represent; at 96000 it is still measured.
                    if (frequency > rate * 0.45 || frequency < 20.0)
                        continue;

                    const double expected = designedGain (kind, corner, frequency, rate);
                    // The fixed 0.002 matters where little signal is left: for a gain near 0.06
                    // one percent alone would be tighter than the projection can resolve.
                    EXPECT_NEAR (measuredGain (kind, control, frequency, rate), expected, 0.01 * expected + 0.002)
                        << "rate " << rate << " control " << control << " at " << factor << " x corner";
                }
            }
}

TEST (VoiceFilter, OpenEndsPassTheSignalAndTheCornerStaysBelowNyquist)
{
    using Kind = VxLib::VoiceFilterSource::Kind;
    // The formula would give about 190000 Hz here, so this checks the limit, about 22039 Hz, just
    // under half the rate.
    EXPECT_DOUBLE_EQ (VxLib::VoiceFilterSource::getCornerFrequency (0.999, 44100.0), 44100.0 / 2.001);
    EXPECT_NEAR (VxLib::VoiceFilterSource::getCornerFrequency (0.0, 44100.0), 1.0 / 120.0, 1.0e-12);

    for (auto [kind, control] : { std::pair { Kind::highPass, 0.0 }, std::pair { Kind::lowPass, 1.0 } })
    {
        CountingSource source;
        VxLib::VoiceFilterSource filter (source, 2, kind);
        filter.setControlValue (control, 44100.0);
        EXPECT_FALSE (filter.isActive());
        juce::AudioBuffer<float> out (2, 100);
        // The ramp must come through exactly; a delay of a single sample or a slight gain change
        // would fail the comparison.
        filter.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 100));

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (out.getSample (1, i), (float) i);
    }
}

TEST (VoiceFilter, FusedMultiplyAddsFilterAsThePlainArithmeticDoes)
{
    if (! VxLib::VoiceBiquad::fusedMultiplyAddAvailable())
        GTEST_SKIP() << "this processor has no fused multiply-add";

    const auto design = [] (bool highPass, double corner)
    {
        VxLib::VoiceBiquad q;
        q.setCoefficients (highPass ? juce::IIRCoefficients::makeHighPass (48000.0, corner)
                                    : juce::IIRCoefficients::makeLowPass (48000.0, corner));
        return q;
    };

    // A low corner puts the poles next to the unit circle, where rounding matters most.
    const VxLib::VoiceBiquad first = design (true, 12.0), second = design (false, 9000.0);
    // A fixed seed gives the same noise on every run.
    juce::Random random (5);

    for (int channels : { 1, 2, 3 })
        for (bool cascade : { false, true })
        {
            // Channel 0 carries an extra offset of 0.3, so the channels differ in content and the
            // high-pass has a constant part to remove.
            juce::AudioBuffer<float> input (channels, 3000);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    input.setSample (ch, i, random.nextFloat() - 0.5f + (ch == 0 ? 0.3f : 0.0f));

            juce::AudioBuffer<float> results[2];
            // Indexed by arithmetic (0 plain, 1 fused), then by filter of the cascade, with one
            // state per channel in each vector.
            std::vector<VxLib::VoiceBiquad::State> states[2][2];

            for (int fused = 0; fused < 2; ++fused)
            {
                // This is a static switch, not a setting of one filter, so it affects both filters
                // and has to be set before each pass.
                VxLib::VoiceBiquad::setFusedMultiplyAddEnabled (fused == 1);
                results[fused].makeCopyOf (input);
                states[fused][0].assign ((size_t) channels, {});
                states[fused][1].assign ((size_t) channels, {});

                // In blocks of varying length: the state carries across.
                for (int start = 0, block = 1; start < input.getNumSamples(); start += block, block = block * 3 % 509 + 1)
                {
                    // Block lengths run 1, 4, 13, 40, 121, 364, 75 and so on; the last is cut to
                    // the samples left.
                    const int n = juce::jmin (block, input.getNumSamples() - start);
                    // The cascade runs both filters in one call, each with its own states. The
                    // single case leaves the second set as it was created, so its comparison below
                    // holds trivially.
                    if (cascade)
                        VxLib::VoiceBiquad::processCascade (first, second, results[fused], start, channels, n,
                                                            states[fused][0].data(), states[fused][1].data());
                    else
                        first.process (results[fused], start, channels, n, states[fused][0].data());
                }
            }

            // Leaves the switch on before the checks, because a failing ASSERT returns from the
            // test at once.
            VxLib::VoiceBiquad::setFusedMultiplyAddEnabled (true);

            for (int ch = 0; ch < channels; ++ch)
            {
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_NEAR (results[1].getSample (ch, i), results[0].getSample (ch, i), 1.0e-6)
                        << channels << " channels, cascade " << cascade << ", channel " << ch << ", sample " << i;

                // The states are compared more tightly than the samples, as a drift there would
                // carry on into later blocks.
                EXPECT_NEAR (states[1][0][(size_t) ch].y1, states[0][0][(size_t) ch].y1, 1.0e-9);
                EXPECT_NEAR (states[1][1][(size_t) ch].y2, states[0][1][(size_t) ch].y2, 1.0e-9);
            }
        }
}
