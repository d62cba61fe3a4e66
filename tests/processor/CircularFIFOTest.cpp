/*
 * The tests check a ring of pointers that keeps one slot free, hands items out in the order they
 * came in and returns null when empty. Writers share a real lock while the reader side uses a
 * dummy one, so several threads may push but only one may pop at a time. Besides the plain push
 * there is one that gives up when the lock is taken, and an owning variant that deletes what is
 * left in it. The last test runs four writers against one reader.
 */
#include "processor/CircularFIFO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using Fifo = VxLib::CircularFIFO<int*, juce::CriticalSection, juce::DummyCriticalSection>;

TEST (CircularFIFO, HoldsOneLessThanItsCapacity)
{
    Fifo fifo (100);
    int item = 0;

    for (int i = 0; i < 98; ++i)
        ASSERT_TRUE (fifo.push (&item));

    // The free space counts the slot that is never filled: 100 - 98 = 2, although only one more
    // push succeeds.
    EXPECT_EQ (fifo.getFreeSpace(), 2);
    EXPECT_TRUE (fifo.push (&item)) << "the 99th item still fits";
    EXPECT_EQ (fifo.getNumUsed(), 99);
    EXPECT_FALSE (fifo.push (&item)) << "the last free slot is never filled";
    EXPECT_EQ (fifo.getNumUsed(), 99);
}

TEST (CircularFIFO, PopsInOrderAcrossTheWrapAndReturnsNullWhenEmpty)
{
    Fifo fifo (5);
    std::vector<int> values (40);
    int next = 0, expected = 0;

    // Push three, pop two, repeatedly: the indices wrap many times.
    for (int round = 0; round < 13; ++round)
    {
        // Four items fit. Round one goes from 0 to 3 to 1, round two to 4 and back to 2, and from
        // then on the third push is refused. The index advances only on success, so a refused item
        // is offered again and the order has no gaps.
        for (int i = 0; i < 3 && next < (int) values.size(); ++i)
            if (fifo.push (&values[(size_t) next]))
                ++next;

        for (int i = 0; i < 2; ++i)
            if (auto* item = fifo.pop())
                EXPECT_EQ (item, &values[(size_t) expected++]);
    }

    while (auto* item = fifo.pop())
        EXPECT_EQ (item, &values[(size_t) expected++]);

    EXPECT_EQ (expected, next);
    EXPECT_EQ (fifo.pop(), nullptr);
    EXPECT_TRUE (fifo.isEmpty());
}

TEST (CircularFIFO, TryPushGivesUpWhileAnotherWriterHoldsTheLockAndKeepsNothing)
{
    Fifo fifo (5);
    int item = 0;

    {
        // Another writer inside push, as seen from a thread that must not wait for it.
        std::atomic<bool> held { false }, release { false };
        // The lock must be held by a different thread, because a juce::CriticalSection can be
        // entered again by the thread that already owns it.
        std::thread writer ([&] {
            const juce::ScopedLock lock (fifo.getWriterLock());
            held = true;
            while (! release)
                std::this_thread::yield();
        });

        // Without this wait the attempt below could come before the writer has the lock, and would
        // then succeed.
        while (! held)
            std::this_thread::yield();

        EXPECT_FALSE (fifo.tryPush (&item));
        EXPECT_TRUE (fifo.isEmpty());
        // This must come before the join, as the writer loops until it sees the flag.
        release = true;
        writer.join();
    }

    EXPECT_TRUE (fifo.tryPush (&item));
    EXPECT_EQ (fifo.pop(), &item);

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (fifo.tryPush (&item));

    EXPECT_FALSE (fifo.tryPush (&item)) << "a full ring refuses as push does";
    EXPECT_EQ (fifo.getNumUsed(), 4);
}

TEST (CircularFIFO, OwnedVariantDeletesWhatIsLeft)
{
    struct Counted
    {
        explicit Counted (int& c) : count (c) { ++count; }
        ~Counted() { --count; }
        int& count;
    };

    int alive = 0;

    {
        VxLib::CircularFIFOOwned<Counted*, juce::CriticalSection, juce::DummyCriticalSection> fifo (10);
        fifo.push (new Counted (alive));
        fifo.push (new Counted (alive));
        fifo.push (new Counted (alive));
        // A popped item belongs to the caller, so it is deleted here; the other two are left for
        // the destructor at the end of the block.
        delete fifo.pop();
        EXPECT_EQ (alive, 2);
    }

    EXPECT_EQ (alive, 0);
}

TEST (CircularFIFO, OneReaderSeesEveryItemOfManyWritersOnce)
{
    constexpr int writers = 4, perWriter = 2000;
    // Only 15 of the 8000 items fit at once, so writers may find the ring full and have to try
    // again.
    Fifo fifo (16);
    std::vector<int> items (writers * perWriter);
    std::vector<int> seen (items.size(), 0);
    std::atomic<int> received { 0 };

    std::thread reader ([&]
    {
        while (received.load() < (int) items.size())
            if (auto* item = fifo.pop())
            {
                // The distance from the start of the array is the item's index. Only the reader
                // touches these counts until it is joined, so they need no atomics.
                ++seen[(size_t) (item - items.data())];
                ++received;
            }
    });

    std::vector<std::thread> threads;

    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            for (int i = 0; i < perWriter; ++i)
                while (! fifo.push (&items[(size_t) (w * perWriter + i)]))
                    std::this_thread::yield();
        });

    for (auto& t : threads)
        t.join();

    reader.join();

    for (auto count : seen)
        ASSERT_EQ (count, 1);
}
} // namespace
