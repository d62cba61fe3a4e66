/*
 * The tests push blocks through a small float ring with write, read and skip, then compare what
 * comes out with the input. Most of the input is a ramp whose values encode channel and position,
 * so a sample that lands in the wrong place shows up as a wrong number. Some tests first move the
 * ring's positions close to the end of the storage, so that the next block wraps and older content
 * shows which channels a write left alone. The mapping tests use constant channels instead, where
 * a single expected number tells how a ring channel was made from the source.
 */
#include "processor/AudioRingBuffer.h"

#include <gtest/gtest.h>

namespace
{
using Ring = VxLib::AudioRingBuffer<float>;
using Block = juce::dsp::AudioBlock<float>;
using ConstBlock = juce::dsp::AudioBlock<const float>;

/** Channel c, sample i holds (c + 1) * 1000 + first + i. */
juce::AudioBuffer<float> ramp (int channels, int samples, int first = 0)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float) ((c + 1) * 1000 + first + i));

    return buffer;
}

TEST (AudioRingBuffer, TakesAtMostCapacityMinusOneSamples)
{
    constexpr int capacity = 64;

    // With a capacity of 64, a block of 63 samples is accepted and one of 64 is refused as a
    // whole, not cut to fit.
    for (const auto fill : { capacity - 1, capacity })
    {
        Ring ring (2, capacity);
        auto source = ramp (2, fill);
        const auto written = ring.write (ConstBlock (source));
        EXPECT_EQ (written, fill == capacity - 1) << fill;
        EXPECT_EQ (ring.getNumReady(), written ? fill : 0) << "a refused write leaves the ring unchanged";
    }
}

TEST (AudioRingBuffer, WrapsAroundAndReadsBackInOrder)
{
    // Write and read blocks of awkward sizes so that writes and reads cross the end of
    // the storage in every phase; the output must be the input sequence.
    for (const auto capacity : { 7, 16, 100 })
    {
        Ring ring (2, capacity);
        // Seeding with the capacity makes every run draw the same block sizes, so a failure can be
        // repeated.
        juce::Random random (capacity);
        int written = 0, read = 0;

        for (int step = 0; step < 300; ++step)
        {
            // The size lies between 0 and capacity - 1, so empty blocks occur too, and no block is
            // larger than an empty ring can take.
            const auto writeSize = random.nextInt (capacity);
            auto source = ramp (2, writeSize, written);

            // The counter moves on only when the ring took the block. After a refusal the next
            // ramp starts at the same number again, so the accepted samples form one sequence
            // without gaps.
            if (ring.write (ConstBlock (source)))
                written += writeSize;

            const auto readSize = random.nextInt (capacity);
            juce::AudioBuffer<float> dest (2, readSize);
            dest.clear();
            // This has to be asked before the read, which consumes the samples and lowers the
            // count. The smaller of this count and the block size is how many samples can be
            // checked.
            const auto ready = ring.getNumReady();
            ring.read (Block (dest));
            const auto got = juce::jmin (ready, readSize);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < got; ++i)
                    ASSERT_EQ (dest.getSample (c, i), (float) ((c + 1) * 1000 + read + i)) << capacity;

            read += got;
        }

        EXPECT_GT (read, 3 * capacity) << "the test wrapped the ring several times";
    }
}

TEST (AudioRingBuffer, ReadingMoreThanIsReadyLeavesTheRestOfTheDestination)
{
    Ring ring (1, 32);
    // The five samples are 1000 to 1004, so index 4 of the destination is the last one overwritten
    // and index 5 keeps its -1.
    auto source = ramp (1, 5);
    ring.write (ConstBlock (source));

    juce::AudioBuffer<float> dest (2, 8);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (dest.getWritePointer (c), -1.0f, 8);

    ring.read (Block (dest));

    EXPECT_EQ (dest.getSample (0, 4), 1004.0f);
    EXPECT_EQ (dest.getSample (0, 5), -1.0f);
    EXPECT_EQ (dest.getSample (1, 0), -1.0f) << "channels beyond the ring's keep their content";
    EXPECT_EQ (ring.getNumReady(), 0);

    ring.read (Block (dest));
    EXPECT_EQ (dest.getSample (0, 0), 1000.0f) << "reading an empty ring copies nothing";
}

TEST (AudioRingBuffer, SkipConsumesWithoutCopying)
{
    Ring ring (1, 32);
    auto source = ramp (1, 10);
    ring.write (ConstBlock (source));
    ring.skip (4);
    // Only 6 samples are left at this point. Skipping 100 stops at the write position, leaving 0
    // ready and 31 free, one less than the capacity of 32.
    ring.skip (100);
    EXPECT_EQ (ring.getNumReady(), 0);
    EXPECT_EQ (ring.getFreeSpace(), 31);
}

/** A ring of capacity 8 whose storage positions 0..6 hold ramp (3, 7) and whose next
    write starts at position 7: the following 7 samples occupy 7, 0, 1, ..., 5. */
std::unique_ptr<Ring> makePrimedRing()
{
    auto ring = std::make_unique<Ring> (3, 8);
    auto first = ramp (3, 7);
    ring->write (ConstBlock (first));
    // Skipping moves the read position to 7 but leaves the storage as it is. The old values can
    // therefore be found again wherever the next write does not touch a channel.
    ring->skip (7);
    return ring;
}

/** Sample i >= 1 of a 7-sample read from a primed ring comes from storage position i - 1. */
void expectUntouchedChannel2 (const juce::AudioBuffer<float>& dest)
{
    // Sample 0 comes from position 7, which the priming never wrote, so the check starts at 1. For
    // example, i = 1 reads position 0 and expects 3000.
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ (dest.getSample (2, i), (float) (3000 + i - 1)) << i;
}

TEST (AudioRingBuffer, WithoutMappingFewerSourceChannelsLeaveTheOthersUntouched)
{
    auto ring = makePrimedRing();
    auto twoChannels = ramp (2, 7, 500);
    // The ring has three channels and the source two, so channels 0 and 1 get new values, such as
    // 2000 + 500 + 6 = 2506, while channel 2 still yields the priming ramp.
    ASSERT_TRUE (ring->write (ConstBlock (twoChannels)));

    juce::AudioBuffer<float> dest (3, 7);
    dest.clear();
    ring->read (Block (dest));
    EXPECT_EQ (dest.getSample (0, 0), 1500.0f);
    EXPECT_EQ (dest.getSample (1, 6), 2506.0f);
    expectUntouchedChannel2 (dest);
}

struct MappingCase
{
    const char* name;
    int source, kind, partner;
    float expected; // for source samples L = 3, R = 1 at every position
};

class AudioRingBufferMapping : public testing::TestWithParam<MappingCase>
{
};

TEST_P (AudioRingBufferMapping, MakesEachChannelAsTheMappingSays)
{
    const auto& c = GetParam();
    Ring ring (1, 16);

    juce::AudioBuffer<float> source (2, 8);
    juce::FloatVectorOperations::fill (source.getWritePointer (0), 3.0f, 8);
    juce::FloatVectorOperations::fill (source.getWritePointer (1), 1.0f, 8);

    Ring::ChannelMapping mapping;
    // Each list has one entry because the ring has one channel; entry 0 describes ring channel 0.
    mapping.sourceChannels = { c.source };
    mapping.kinds = { c.kind };
    mapping.partnerChannels = { c.partner };

    ASSERT_TRUE (ring.write (ConstBlock (source), &mapping));

    juce::AudioBuffer<float> dest (1, 8);
    // No case expects -7, so a read that copied nothing could not pass for a correct result, not
    // even where silence is expected.
    juce::FloatVectorOperations::fill (dest.getWritePointer (0), -7.0f, 8);
    ring.read (Block (dest));

    for (int i = 0; i < 8; ++i)
        ASSERT_EQ (dest.getSample (0, i), c.expected) << c.name;
}

// With L = 3 and R = 1, mid gives (3 + 1) / 2 = 2 and side (3 - 1) / 2 = 1. A source or partner
// outside the block, or a kind that is not known, gives silence. The name generator keeps only
// lower-case letters, since a test name may not contain spaces or signs, and adds the index to
// keep names distinct: "source -1" becomes "source4".
INSTANTIATE_TEST_SUITE_P (Kinds, AudioRingBufferMapping,
                          testing::Values (MappingCase { "copy right", 1, 1, -1, 1.0f },
                                           MappingCase { "mid", 0, 2, 1, 2.0f },
                                           MappingCase { "side", 0, 3, 1, 1.0f },
                                           MappingCase { "side of equal channels", 1, 3, 1, 0.0f },
                                           MappingCase { "source -1", -1, 1, -1, 0.0f },
                                           MappingCase { "source beyond the block", 2, 1, -1, 0.0f },
                                           MappingCase { "mid with partner outside", 0, 2, 5, 0.0f },
                                           MappingCase { "unknown kind", 0, 9, 1, 0.0f }),
                          [] (const auto& info) { return juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz").toStdString() + std::to_string (info.index); });

TEST (AudioRingBuffer, MappingWritesEveryChannelBelowTheLimit)
{
    auto ring = makePrimedRing();

    // The mapping's defaults stand for every channel beyond its lists: copy channel 0.
    Ring::ChannelMapping mapping;
    mapping.defaultSourceChannel = 0;
    auto mono = ramp (1, 7, 100);
    // The limit of 2 lets ring channels 0 and 1 be written, both from the single source channel,
    // and keeps channel 2 out.
    ASSERT_TRUE (ring->write (ConstBlock (mono), &mapping, 2));

    juce::AudioBuffer<float> dest (3, 7);
    dest.clear();
    ring->read (Block (dest));
    EXPECT_EQ (dest.getSample (0, 0), 1100.0f);
    EXPECT_EQ (dest.getSample (1, 6), 1106.0f) << "with a mapping the source's channel count does not bound the channels";
    expectUntouchedChannel2 (dest);
}

TEST (AudioRingBuffer, LimitOfOneWritesOnlyTheFirstChannel)
{
    Ring ring (2, 16);
    auto source = ramp (2, 4);
    ASSERT_TRUE (ring.write (ConstBlock (source), nullptr, 1));

    juce::AudioBuffer<float> dest (2, 4);
    juce::FloatVectorOperations::fill (dest.getWritePointer (1), -1.0f, 4);
    ring.read (Block (dest));
    EXPECT_EQ (dest.getSample (0, 2), 1002.0f);
}
} // namespace
