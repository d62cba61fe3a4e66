#pragma once

#include "dsp/IppFft.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace VxLib
{
/** A frequency-domain half-band filter object as the processors' third pool holds it.
    Nothing takes such objects from the pool or puts them in yet; the pool exists so that
    every processor holds the same three pools for its whole life. */
class HalfBandFilterFrequencyDomainPerm
{
public:
    virtual ~HalfBandFilterFrequencyDomainPerm() = default;
};

/** A process-wide pool of reusable objects of type T (FFT set-ups), keyed by FFT order
    (log2 of the size); several objects may share a key. One instance per T exists while
    anything holds it through juce::SharedResourcePointer<Recycler<T>>: the first holder
    creates it empty, the last one deletes it with every object still pooled.

    Threading: take and give back run under the pool's lock from any thread but the audio
    thread (an object is created outside the lock when the pool has none of the order).
*/
template <typename T>
class Recycler
{
public:
    Recycler() { pool.max_load_factor (1.0f); }
    virtual ~Recycler() = default;

    Recycler (const Recycler&) = delete;
    Recycler& operator= (const Recycler&) = delete;

    /** A pooled object of this order, removed from the pool, or null when there is none. */
    std::unique_ptr<T> take (int32_t order)
    {
        const juce::ScopedLock sl (lock);
        const auto found = pool.find (order);

        if (found == pool.end())
            return nullptr;

        auto object = std::move (found->second);
        pool.erase (found);
        return object;
    }

    /** Keeps the object for the next user of its order. */
    void giveBack (int32_t order, std::unique_ptr<T> object)
    {
        if (object == nullptr)
            return;

        const juce::ScopedLock sl (lock);
        pool.emplace (order, std::move (object));
    }

    /** Objects pooled under this order. */
    int count (int32_t order) const
    {
        const juce::ScopedLock sl (lock);
        return (int) pool.count (order);
    }

private:
    juce::CriticalSection lock;
    std::unordered_multimap<int32_t, std::unique_ptr<T>> pool;
};

/** Borrows an object of one order from the shared Recycler<T> for the store's life (a new
    one when the pool has none) and gives it back when destroyed. Holds the recycler while
    it exists. T is constructed from its order. Not for the audio thread (it may create the
    object and takes the pool's lock).
*/
template <typename T>
class RecycleStore
{
public:
    explicit RecycleStore (int32_t order) : order (order)
    {
        object = recycler->take (order);

        if (object == nullptr)
            object = std::make_unique<T> (order);
    }

    virtual ~RecycleStore()
    {
        recycler->giveBack (order, std::move (object));
    }

    RecycleStore (const RecycleStore&) = delete;
    RecycleStore& operator= (const RecycleStore&) = delete;

    T& get() const noexcept { return *object; }
    T* operator->() const noexcept { return object.get(); }

private:
    // The recycler first, so that it outlives the object it receives back.
    juce::SharedResourcePointer<Recycler<T>> recycler;
    int32_t order;
    std::unique_ptr<T> object;
};
} // namespace VxLib
