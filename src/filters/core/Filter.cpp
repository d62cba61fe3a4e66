/*
 * Keeps one glide rate for all filters in an atomic, and maps parameter identifiers to descriptor
 * positions by searching the design's descriptors.
 */
#include "filters/core/Filter.h"

#include <atomic>

namespace Dsp
{
namespace
{
std::atomic<double> glideControlRate { Filter::defaultGlideControlRate };
} // namespace

void Filter::setGlideControlRate (double hz) noexcept
{
    glideControlRate.store (hz);
}

double Filter::getGlideControlRate() noexcept
{
    return glideControlRate.load();
}

void Filter::buildParamIndexCache()
{
    // The sample rate entry doubles as the built marker, so a design without that parameter is
    // searched again on each call.
    if (paramIndex[idSampleRate] != -1)
        return;

    for (int id = 0; id < numParamIDs; ++id)
    {
        int found = -1;

        for (int position = getNumParams() - 1; position >= 0; --position)
        {
            if (getParamInfo (position).getId() == id)
            {
                found = position;
                break;
            }
        }

        paramIndex[(std::size_t) id] = found;
    }
}
} // namespace Dsp
