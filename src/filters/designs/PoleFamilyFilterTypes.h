#pragma once

#include "filters/core/PooledFilterDesign.h"

#include <vector>

namespace Dsp
{
/** The equalizer's filter type numbers of the Chebyshev I (25 .. 31), Chebyshev II
    (36 .. 42), elliptic (47 .. 50), Bessel (55 .. 60) and Legendre (64 .. 68) designs, each
    with the makers of its two pooled filters (see createFilterDesign). */
const std::vector<FilterType>& chebyshevIFilterTypes();
const std::vector<FilterType>& chebyshevIIFilterTypes();
const std::vector<FilterType>& ellipticFilterTypes();
const std::vector<FilterType>& besselFilterTypes();
const std::vector<FilterType>& legendreFilterTypes();

/** The rows of all five families above, in that order. */
const std::vector<FilterType>& poleFamilyFilterTypes();
} // namespace Dsp
