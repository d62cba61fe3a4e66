#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "foundation/InheritablePool.h"

#include <array>

// Pooled new/delete against the global allocator, for an object of a filter design's
// order of size, in bursts like the equalizer's kernel exchanges. The "pooled/plain"
// counter is the ratio of the two, both measured in the same run.
namespace
{
struct Payload
{
    virtual ~Payload() = default;
    double coefficients[64] {};
};

struct PooledObject : public Payload, public VxLib::InheritablePool<PooledObject, 30, VxLib::BasicPool> {};
struct PlainObject : public Payload {};

constexpr int burst = 16;

template <typename Type>
void newDeleteBurst()
{
    std::array<Payload*, burst> objects;
    for (auto& o : objects)
        o = new Type();
    benchmark::ClobberMemory();
    for (auto* o : objects)
        delete o;
}

template <typename Type>
double secondsFor (int rounds)
{
    const auto start = PlakorisBench::threadCpuSeconds();
    for (int i = 0; i < rounds; ++i)
        newDeleteBurst<Type>();
    return PlakorisBench::threadCpuSeconds() - start;
}

void BM_PooledNewDelete (benchmark::State& state)
{
    for (auto _ : state)
        newDeleteBurst<PooledObject>();
    state.SetItemsProcessed (state.iterations() * burst);
}

void BM_PlainNewDelete (benchmark::State& state)
{
    for (auto _ : state)
        newDeleteBurst<PlainObject>();
    state.SetItemsProcessed (state.iterations() * burst);
}

void BM_PooledAgainstPlain (benchmark::State& state)
{
    // The pooled side must really recycle: after a burst the pool holds the burst's blocks.
    newDeleteBurst<PooledObject>();
    if (PooledObject::getPool().getNumFree() != burst)
    {
        state.SkipWithError ("the pool does not keep the blocks of a burst");
        return;
    }

    double pooled = 0, plain = 0;
    for (auto _ : state)
    {
        pooled += secondsFor<PooledObject> (64);
        plain += secondsFor<PlainObject> (64);
    }
    state.counters["pooled/plain"] = plain > 0 ? pooled / plain : 0.0;
    state.SetLabel ("bursts of 16 new/delete of the same 520-byte class, pooled vs global allocator");
}
} // namespace

BENCHMARK (BM_PooledNewDelete);
BENCHMARK (BM_PlainNewDelete);
BENCHMARK (BM_PooledAgainstPlain);
