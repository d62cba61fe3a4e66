#include "equalizer/EqualizerFilter.h"
#include "equalizer/EqualizerParameters.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>

namespace
{
using VxLib::EqualizerPlugin;
namespace BandSlot = VxLib::BandSlot;

/** Waits for a thread's work; a deadlock fails the test and ends the program (the thread
    cannot be joined). */
void finishOrAbort (std::future<void>& work, const char* name)
{
    if (work.wait_for (std::chrono::seconds (240)) != std::future_status::ready)
    {
        ADD_FAILURE() << name << " did not finish: deadlock";
        std::fflush (nullptr);
        std::abort();
    }

    work.get();
}

// Host automation, the editor's resets and the audio callback at once. Run under
// ThreadSanitizer (label "tsan") this checks the locking; everywhere it checks that nothing
// deadlocks, the audio side allocates nothing and the output stays finite.
TEST (EqualizerThreads, WriterJobAndAudioThreadsTogether)
{
    constexpr int numBlocks = 300;
    constexpr int blockSize = 256;
    constexpr int bandsUsed = 6;

    EqualizerPlugin processor;
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> writerDone { false }, jobsDone { false };
    std::atomic<long long> audioSideAllocations { 0 };
    std::atomic<int> nonFiniteSamples { 0 };

    auto writer = std::async (std::launch::async, [&]
    {
        juce::Random random (11);
        const int types[] { 0, 7, 10, 16, 21, 55, 47, 74 };
        const int slots[] { BandSlot::filterType, BandSlot::frequency, BandSlot::gain, BandSlot::q,
                            BandSlot::bandwidth, BandSlot::order, BandSlot::bypass, BandSlot::msMode };

        for (int i = 0; i < 3000; ++i)
        {
            const auto band = random.nextInt (bandsUsed);
            const auto slot = slots[random.nextInt ((int) std::size (slots))];
            auto value = random.nextFloat();

            if (slot == BandSlot::filterType)
                value = (float) types[random.nextInt ((int) std::size (types))] / 200.0f;
            else if (slot == BandSlot::order)
                value *= 0.2f;
            else if (slot == BandSlot::bypass)
                value = random.nextInt (4) == 0 ? 1.0f : 0.0f;

            auto* parameter = processor.getParameters()[BandSlot::parameterIndex (band, slot)];
            parameter->setValue (value);
            juce::ignoreUnused (parameter->getValue(), processor.getBandParameter (BandSlot::parameterIndex (band, slot)));

            if (i % 100 == 0)
                processor.getBand (band).setMsChannelActive (1, i % 200 == 0);
        }

        writerDone = true;
    });

    auto jobs = std::async (std::launch::async, [&]
    {
        for (int i = 0; i < 24; ++i)
        {
            processor.addJob (std::make_unique<EqualizerPlugin::ResetJob> (processor, i % 2 == 0, 0));
            processor.addJob (std::make_unique<EqualizerPlugin::SetParameterAsOriginalValueNotifyingHostJob> (
                processor, BandSlot::parameterIndex (i % bandsUsed, BandSlot::frequency), 300.0f + 100.0f * (float) i, 0));

            // Jobs also run off the audio thread (as the processor's control thread does).
            if (i % 3 == 0)
                processor.runPendingJobs();

            // This thread stands in for the message thread that runs the reached resets.
            processor.runReachedResetsOnMessageThread();

            juce::Thread::sleep (4);
        }

        jobsDone = true;
    });

    auto audio = std::async (std::launch::async, [&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (5);
        int blocks = 0;

        while (blocks < numBlocks || ! writerDone || ! jobsDone)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

            const VxLib::KernelAudioBlock block { buffer.getArrayOfWritePointers(), 2, 0, blockSize };

            {
                // As the plug-in wrapper does: the callback lock around the block and its jobs.
                const juce::ScopedLock sl (processor.getCallbackLock());

                {
                    const plakoris::test::ScopedAllocationCounter allocations;

                    for (int k = 0; k < EqualizerPlugin::numBands; ++k)
                        processor.getBand (k).getKernelProcessor().processBlock (block);

                    audioSideAllocations += allocations.getCount();
                }

                processor.runPendingJobs();
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        ++nonFiniteSamples;

            ++blocks;
        }
    });

    finishOrAbort (writer, "writer thread");
    finishOrAbort (jobs, "job thread");
    finishOrAbort (audio, "audio thread");

    EXPECT_EQ (audioSideAllocations.load(), 0);
    EXPECT_EQ (nonFiniteSamples.load(), 0);
}
} // namespace
