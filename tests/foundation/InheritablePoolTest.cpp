/*
 * Exercises InheritablePool, which keeps up to N blocks of a class's deleted objects and hands
 * them out again to new. Pooled passes its own type and capacity to the pool template, and the
 * tests watch the pool through its counts of slots and free blocks. Blocks are carried as void
 * pointers so that their addresses can be compared after the objects are gone. The last test moves
 * objects between threads and looks for a block that is in use twice.
 */
#include <gtest/gtest.h>

#include "foundation/InheritablePool.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Each Tag makes a class of its own, hence a pool of its own: tests don't see each other's blocks.
template <int Tag, int N>
struct Pooled : public VxLib::InheritablePool<Pooled<Tag, N>, N>
{
    Pooled() : self (this) {}
    // Virtual so that deleting through a base pointer destroys the whole derived object and hands
    // its real size to the class's operator delete.
    virtual ~Pooled() { self = nullptr; }

    // Equals this for as long as the object lives. A second object built or destroyed in the same
    // or an overlapping block would change it.
    const Pooled* self;
    double payload[3] {};
};

template <typename Type>
int numFree() { return Type::getPool().getNumFree(); }

template <typename Type>
std::vector<void*> createAll (int count)
{
    std::vector<void*> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back (new Type());
    return blocks;
}

template <typename Type>
void deleteAll (const std::vector<void*>& blocks)
{
    // Deleting a void pointer would run neither the destructor nor the pool's operator delete,
    // hence the cast back to the type that was created.
    for (auto* b : blocks)
        delete static_cast<Type*> (b);
}

// Deletes N + 1 objects, then creates N + 1 again: the first N are the kept blocks in
// reverse order of deletion, the last one is fresh because the pool is empty by then.
template <typename Type, int N>
void checkCapacityAndOrder()
{
    SCOPED_TRACE (N);
    // One more than fits: with N = 5, the sixth delete finds the pool full and numFree stays at 5.
    const auto first = createAll<Type> (N + 1);
    deleteAll<Type> (first);
    ASSERT_EQ (numFree<Type>(), N);
    ASSERT_EQ (Type::getPool().getNumSlots(), N);

    std::vector<void*> second;
    for (int i = 0; i < N; ++i)
    {
        second.push_back (new Type());
        // With N = 5 the takes yield first[4], first[3] and so on down to first[0].
        EXPECT_EQ (second.back(), first[(size_t) (N - 1 - i)]) << "take " << i;
    }

    EXPECT_EQ (numFree<Type>(), 0);
    second.push_back (new Type());
    // Leaves out first[N]: that block did not fit into the pool, so the heap may hand out its
    // address again.
    EXPECT_EQ (std::count (first.begin(), first.begin() + N, second.back()), 0);

    deleteAll<Type> (second);
    EXPECT_EQ (numFree<Type>(), N);
}
} // namespace

TEST (InheritablePool, FirstNewFindsNothingAndCreatesTheSlots)
{
    using Type = Pooled<1, 30>;
    if (Type::getPool().getNumSlots() != 0)
        GTEST_SKIP() << "this class's pool was used earlier in this process (repeated run)";

    auto* object = new Type();
    EXPECT_EQ (Type::getPool().getNumSlots(), 30);
    EXPECT_EQ (numFree<Type>(), 0);
    EXPECT_EQ (object->self, object);

    delete object;
    EXPECT_EQ (numFree<Type>(), 1);
}

TEST (InheritablePool, KeepsAtMostNBlocksAndHandsBackTheLastFreedFirst)
{
    checkCapacityAndOrder<Pooled<2, 30>, 30>();
    checkCapacityAndOrder<Pooled<3, 5>, 5>();
    checkCapacityAndOrder<Pooled<4, 1>, 1>();
}

TEST (InheritablePool, DeleteThenNewYieldsTheSameBlock)
{
    using Type = Pooled<5, 5>;
    auto* a = new Type();
    delete a;
    auto* b = new Type();
    EXPECT_EQ (static_cast<void*> (a), static_cast<void*> (b));
    EXPECT_EQ (b->self, b);
    delete b;
}

TEST (InheritablePool, ClassesOfTheSameSizeNeverShareBlocks)
{
    using A = Pooled<6, 4>;
    using B = Pooled<7, 4>;
    static_assert (sizeof (A) == sizeof (B));

    const auto as = createAll<A> (4);
    deleteAll<A> (as);
    ASSERT_EQ (numFree<A>(), 4);

    const auto bs = createAll<B> (4);
    // A pool chosen by size alone would hand A's four free blocks to these objects.
    for (auto* b : bs)
        EXPECT_EQ (std::count (as.begin(), as.end(), b), 0);

    EXPECT_EQ (numFree<A>(), 4);
    EXPECT_EQ (numFree<B>(), 0);
    deleteAll<B> (bs);
}

TEST (InheritablePool, ABlockOfAnotherSizeBypassesThePool)
{
    using Base = Pooled<8, 3>;
    struct Larger : public Base { char extra[64] {}; };

    // Not assumed to be 0, since a repeated run in the same process finds a block left by the last
    // lines of this test.
    const auto before = numFree<Base>();
    auto* larger = new Larger();
    // The virtual destructor makes operator delete receive sizeof (Larger), which is how the pool
    // can tell that the block is not one of its own.
    delete static_cast<Base*> (larger);
    EXPECT_EQ (numFree<Base>(), before);

    auto* base = new Base();
    delete base;
    // An empty pool gains this block and holds 1. If it held 1 before, new takes that block and
    // delete returns it, so the count is 1 again.
    EXPECT_EQ (numFree<Base>(), juce::jmax (1, before));
}

TEST (InheritablePool, ObjectsMoveBetweenThreadsWithoutSharingABlock)
{
    // Producers create objects and hand them to consumers, which delete them; every thread
    // also creates and deletes bursts of its own. A block handed out twice would show as an
    // object whose self pointer was overwritten by another object's constructor or destructor.
    using Type = Pooled<9, 8>;
    constexpr int numThreads = 4, rounds = 4000;
    std::mutex handOverLock;
    std::vector<Type*> handOver;
    std::atomic<int> mismatches { 0 };

    auto work = [&] (unsigned seed)
    {
        std::minstd_rand random (seed);
        std::vector<Type*> own;

        for (int round = 0; round < rounds; ++round)
        {
            for (int i = (int) (random() % 6); --i >= 0;)
                own.push_back (new Type());

            {
                const std::lock_guard<std::mutex> sl (handOverLock);
                if (random() % 2 == 0)
                    handOver.push_back (new Type());
                else if (! handOver.empty())
                {
                    own.push_back (handOver.back());
                    handOver.pop_back();
                }
            }

            // A new random limit is drawn at every check, and at most three objects are carried
            // over into the next round.
            while (own.size() > random() % 4)
            {
                auto* o = own.back();
                own.pop_back();
                if (o->self != o)
                    ++mismatches;
                delete o;
            }
        }

        for (auto* o : own)
            delete o;
    };

    std::vector<std::thread> threads;
    for (unsigned t = 0; t < numThreads; ++t)
        threads.emplace_back (work, t + 1);
    for (auto& t : threads)
        t.join();

    // Needs no lock, because the threads that shared the list have been joined.
    for (auto* o : handOver)
    {
        if (o->self != o)
            ++mismatches;
        delete o;
    }

    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_LE (numFree<Type>(), 8);
    EXPECT_EQ (Type::getPool().getNumSlots(), 8);
}
