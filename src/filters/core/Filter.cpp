#include "filters/core/Filter.h"

namespace Dsp
{
void Filter::buildParamIndexCache()
{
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
