#pragma once

#include "filters/core/FilterDesign.h"
#include "foundation/InheritablePool.h"

namespace Dsp
{
/** The number of freed filters each wrapper class keeps for reuse. */
inline constexpr int filterPoolCapacity = 30;

/** The equalizer's one-channel filter of design D (its response display). Never glides.
    Each instantiation has its own pool of up to filterPoolCapacity freed objects, so the
    equalizer replaces band filters without heap traffic; a recycled object is constructed
    anew. new and delete may run on any thread (the pool locks briefly). */
template <typename D, int Channels, typename StateType>
class FilterDesignUsingObjectPool final
    : public FilterDesign<D, Channels, StateType>,
      public VxLib::InheritablePool<FilterDesignUsingObjectPool<D, Channels, StateType>, filterPoolCapacity, VxLib::BasicPool>
{
public:
    using VxLib::InheritablePool<FilterDesignUsingObjectPool, filterPoolCapacity, VxLib::BasicPool>::operator new;
    using VxLib::InheritablePool<FilterDesignUsingObjectPool, filterPoolCapacity, VxLib::BasicPool>::operator delete;
};

/** The equalizer's eight-channel gliding filter of design D (its audio), pooled like
    FilterDesignUsingObjectPool. */
template <typename D, int Channels, typename StateType>
class SmoothedFilterDesignUsingObjectPool final
    : public SmoothedFilterDesign<D, Channels, StateType>,
      public VxLib::InheritablePool<SmoothedFilterDesignUsingObjectPool<D, Channels, StateType>, filterPoolCapacity, VxLib::BasicPool>
{
public:
    using VxLib::InheritablePool<SmoothedFilterDesignUsingObjectPool, filterPoolCapacity, VxLib::BasicPool>::operator new;
    using VxLib::InheritablePool<SmoothedFilterDesignUsingObjectPool, filterPoolCapacity, VxLib::BasicPool>::operator delete;
};
} // namespace Dsp

namespace Dsp
{
/** One filter type number of the equalizer with the makers of its two pooled filters. */
struct FilterType
{
    int number;
    Filter* (*createMono)();
    Filter* (*createSmoothed)();
};

/** The row of design D: a one-channel and an eight-channel gliding pooled filter. */
template <typename D>
constexpr FilterType makeFilterType (int number) noexcept
{
    return { number,
             [] { return static_cast<Filter*> (new FilterDesignUsingObjectPool<D, 1, DirectFormII>()); },
             [] { return static_cast<Filter*> (new SmoothedFilterDesignUsingObjectPool<D, 8, DirectFormII>()); } };
}
} // namespace Dsp
