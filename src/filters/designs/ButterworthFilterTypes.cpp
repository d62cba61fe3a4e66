/*
 * Builds the list of Butterworth designs, each instantiated with an order limit of 50, and hands
 * out a reference to that single list.
 */
#include "filters/designs/Butterworth.h"
#include "filters/designs/FilterTypes.h"

namespace Dsp
{
const std::vector<FilterType>& butterworthFilterTypes()
{
    using namespace Butterworth::Design;

    // Built once, on the first call; later calls return the same vector, so references to it stay
    // valid.
    static const std::vector<FilterType> types {
        makeFilterType<LowPass<50>> (14),
        makeFilterType<HighPass_deprecated<50>> (15),
        makeFilterType<BandPass<50>> (16),
        makeFilterType<BandStop<50>> (17),
        makeFilterType<LowShelf_deprecated<50>> (18),
        makeFilterType<HighShelf_deprecated<50>> (19),
        makeFilterType<BandShelf<50>> (20),
        makeFilterType<HighPass_new<50>> (21),
        makeFilterType<LowShelf_new<50>> (22),
        makeFilterType<HighShelf_new<50>> (23),
    };

    return types;
}
} // namespace Dsp
