/*
 * Copies a design's digital poles and zeros into a new vector, so unlike designing it allocates
 * memory.
 */
#include "filters/core/PoleFilter.h"

namespace Dsp
{
std::vector<PoleZeroPair> PoleFilterBase::getPoleZeros() const
{
    std::vector<PoleZeroPair> pairs;
    pairs.reserve ((std::size_t) digital.getNumPairs());

    for (int i = 0; i < digital.getNumPairs(); ++i)
        pairs.push_back (digital[i]);

    return pairs;
}
} // namespace Dsp
