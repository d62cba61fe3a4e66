/*
 * Checks the object pools that filters are allocated from: a deleted filter goes back to the pool
 * of its class, and the next creation of that class reuses it without showing old state. The pools
 * are static and shared by the tests here, so counts are taken relative to an earlier reading or
 * after the pool has been drained.
 */
#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/designs/Butterworth.h"
#include "filters/designs/FilterTypes.h"
#include "filters/designs/RBJ.h"

#include <thread>

using namespace Dsp;
using filtertest::makeParams;

namespace
{
using PooledShelf = SmoothedFilterDesignUsingObjectPool<Butterworth::Design::HighShelf_deprecated<50>, 8, DirectFormII>;
using PooledPeak = FilterDesignUsingObjectPool<RBJ::Design::PeakVX, 1, DirectFormII>;
} // namespace

TEST (FilterPool, FreedFiltersAreRecycledAsNew)
{
    Filter* smoothed = nullptr;
    ASSERT_TRUE (createFilterDesign (19, 19, nullptr, &smoothed));
    auto* first = dynamic_cast<PooledShelf*> (smoothed);
    ASSERT_NE (first, nullptr);

    // Leave traces in every field a new object must not show.
    first->setTransitionSamples (77);
    // The second call changes the frequency and so starts a glide; 64 processed samples are fewer
    // than the 77 of the transition, so the filter is deleted in mid-glide.
    first->setParams (makeParams ({ 48000, 5, 1000, 6 }));
    first->setParams (makeParams ({ 48000, 5, 2000, 6 }));
    std::vector<double> samples (64, 1.0);
    double* channel = samples.data();
    first->process (64, 1, &channel);

    const int freeBefore = PooledShelf::getPool().getNumFree();
    delete smoothed;
    EXPECT_EQ (PooledShelf::getPool().getNumFree(), freeBefore + 1);

    Filter* again = nullptr;
    ASSERT_TRUE (createFilterDesign (19, 42, nullptr, &again));
    // Only the address of the deleted object is compared, which holds if the pool hands out the
    // filter freed last.
    EXPECT_EQ (static_cast<void*> (again), static_cast<void*> (first));
    EXPECT_EQ (PooledShelf::getPool().getNumFree(), freeBefore);

    auto* recycled = dynamic_cast<PooledShelf*> (again);
    EXPECT_EQ (recycled->typeId, 42);
    EXPECT_EQ (recycled->remainingSamples, -1);
    EXPECT_EQ (recycled->transitionSamples, 1);
    for (int id = 0; id < numParamIDs; ++id)
        EXPECT_EQ (recycled->paramIndex[(size_t) id], -1);
    for (int c = 0; c < 8; ++c)
        for (const auto& s : recycled->getChannelState (c))
            ASSERT_TRUE (s.z1 == 0.0 && s.z2 == 0.0);

    delete again;
}

TEST (FilterPool, KeepsAtMostThirtyPerClass)
{
    std::vector<Filter*> filters;
    for (int i = 0; i < 45; ++i)
        filters.push_back (new PooledPeak());

    // 45 live objects exceed the capacity of 30, so whatever earlier tests left in the pool has
    // been used up.
    EXPECT_EQ (PooledPeak::getPool().getNumFree(), 0);

    for (auto* f : filters)
        delete f;

    EXPECT_EQ (PooledPeak::getPool().getNumFree(), filterPoolCapacity);
    EXPECT_EQ (filterPoolCapacity, 30);

    // Taking from the pool allocates nothing.
    {
        filtertest::ScopedAllocationCounter counter;
        std::unique_ptr<Filter> reused (new PooledPeak());
        EXPECT_EQ (counter.getCount(), 0);
    }
}

TEST (FilterPool, CreateAndDeleteOnSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t]
        {
            for (int i = 0; i < 300; ++i)
            {
                Filter* mono = nullptr;
                Filter* smoothed = nullptr;
                // Adding t makes neighbouring threads alternate in opposite phase, so both classes
                // are in use at once.
                const int type = (i + t) % 2 == 0 ? 10 : 16;
                createFilterDesign (type, type, &mono, &smoothed);
                mono->setParams (makeParams ({ 48000, type == 10 ? 1000.0 : 4.0, 1000, 3 }));
                delete mono;
                delete smoothed;
            }
        });

    for (auto& t : threads)
        t.join();

    // An upper bound, since the number left over depends on how the threads interleaved.
    EXPECT_LE (PooledPeak::getPool().getNumFree(), filterPoolCapacity);
}
