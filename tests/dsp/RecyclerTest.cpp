/*
 * Checks how RecycleStore lends out transform objects from a pool that counts them per order. A
 * store takes an object when it is made and gives it back when it goes, so scopes decide when
 * count() rises or falls. Each test makes a ProcessorHolder before its stores, whose shared
 * pointers keep the pools alive between them.
 */
#include <gtest/gtest.h>

#include "dsp/analysis/Recycler.h"

#include <thread>

using namespace VxLib;

namespace
{
using RealFftPool = juce::SharedResourcePointer<Recycler<IPP::FFT_R_32>>;

/** Holds the three pools the way every processor does, for its whole life. */
struct ProcessorHolder
{
    RealFftPool realFfts;
    juce::SharedResourcePointer<Recycler<IPP::FFT_C_32fc>> complexFfts;
    juce::SharedResourcePointer<Recycler<HalfBandFilterFrequencyDomainPerm>> halfBands;
};
} // namespace

TEST (Recycler, AStoreReceivesTheObjectTheLastOneGaveBack)
{
    const ProcessorHolder processor;
    IPP::FFT_R_32* first = nullptr;

    {
        const RecycleStore<IPP::FFT_R_32> store (10);
        // The address is kept only to be compared below; it is not dereferenced once the object is
        // back in the pool.
        first = &store.get();
        EXPECT_EQ (store->order, 10);
        EXPECT_EQ (store->size, 1024);
        EXPECT_EQ (store->halfSize, 512);
        EXPECT_NE (store->spec, nullptr);
        EXPECT_GT (store->workBufferSize, 0);
    }
    EXPECT_EQ (processor.realFfts->count (10), 1);

    const RecycleStore<IPP::FFT_R_32> second (10);
    EXPECT_EQ (&second.get(), first);
    EXPECT_EQ (processor.realFfts->count (10), 0);
}

TEST (Recycler, StoresAliveTogetherGetTheirOwnObjectsAndOrdersNeverMix)
{
    const ProcessorHolder processor;
    {
        const RecycleStore<IPP::FFT_R_32> a (10);
        const RecycleStore<IPP::FFT_R_32> b (10);
        EXPECT_NE (&a.get(), &b.get());
    }
    EXPECT_EQ (processor.realFfts->count (10), 2);

    const RecycleStore<IPP::FFT_R_32> other (11);
    EXPECT_EQ (other->size, 2048);
    // The store of order 11 leaves both idle objects of order 10 where they are.
    EXPECT_EQ (processor.realFfts->count (10), 2);
}

TEST (Recycler, TheLastHolderDeletesThePoolWithItsObjects)
{
    {
        const ProcessorHolder processor;
        const RecycleStore<IPP::FFT_R_32> store (9);
    }

    // A fresh pool: nothing is left from before.
    const ProcessorHolder next;
    EXPECT_EQ (next.realFfts->count (9), 0);
    EXPECT_EQ (next.complexFfts->count (9), 0);
}

TEST (Recycler, StoresOnSeveralThreadsShareOnePool)
{
    const ProcessorHolder processor;
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t] {
            for (int i = 0; i < 50; ++i)
            {
                RecycleStore<IPP::FFT_R_32> store (8 + (i + t) % 3);
                std::vector<float> x ((std::size_t) store->size, 1.0f);
                ippsFFTFwd_RToPack_32f_I (x.data(), store->spec, store->workBuffer);
                ASSERT_FLOAT_EQ (x[0], (float) store->size);
            }
        });

    for (auto& thread : threads)
        thread.join();

    const int pooled = processor.realFfts->count (8) + processor.realFfts->count (9) + processor.realFfts->count (10);
    // Orders 8, 9 and 10 are each used, so at least one object per order remains. Four threads
    // hold one store each at a time, so an order needs at most 4 objects: 3 x 4 = 12.
    EXPECT_GE (pooled, 3);
    EXPECT_LE (pooled, 12);
}
