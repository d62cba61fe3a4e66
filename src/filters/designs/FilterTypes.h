#pragma once

#include "filters/core/PooledFilterDesign.h"

#include <vector>

namespace Dsp
{
/** The equalizer's filter-design factory: for a filter type number (1 .. 73 with gaps), makes
    the pooled one-channel filter into *mono and the pooled eight-channel gliding filter into
    *smoothed (each only when that pointer is not null), writes typeId into their
    Filter::typeId and returns true. A number that names no design leaves both pointers as
    they are and returns false. No parameters are set. The caller owns what it gets and
    deletes it through the Filter pointer.

    May run on any thread: it takes from the wrapper classes' pools, which lock briefly, and
    allocates when a pool is empty. */
bool createFilterDesign (int typeNumber, int typeId, Filter** mono, Filter** smoothed);

/** The type numbers of each family of designs. A family adds its rows by a list function
    here, listed in createFilterDesign. */
const std::vector<FilterType>& rbjFilterTypes();
const std::vector<FilterType>& butterworthFilterTypes();
const std::vector<FilterType>& customFilterTypes();
} // namespace Dsp
