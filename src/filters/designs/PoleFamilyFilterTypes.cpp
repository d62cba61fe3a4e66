/*
 * Builds one table of rows per pole family and joins them into the single list that
 * createFilterDesign searches. Each row ties a type number to a design template with a fixed order
 * limit. The search compares numbers, not positions, so a row may move within its table as long as
 * it keeps its number.
 */
#include "filters/designs/PoleFamilyFilterTypes.h"

#include "filters/designs/Bessel.h"
#include "filters/designs/ChebyshevII.h"
#include "filters/designs/Elliptic.h"
#include "filters/designs/Legendre.h"

namespace Dsp
{
const std::vector<FilterType>& chebyshevIFilterTypes()
{
    using namespace ChebyshevI::Design;

    static const std::vector<FilterType> types {
        makeFilterType<LowPass<50>> (25),   makeFilterType<HighPass<50>> (26),  makeFilterType<BandPass<50>> (27),
        makeFilterType<BandStop<50>> (28),  makeFilterType<LowShelf<50>> (29),  makeFilterType<HighShelf<50>> (30),
        makeFilterType<BandShelf<50>> (31),
    };

    return types;
}

const std::vector<FilterType>& chebyshevIIFilterTypes()
{
    using namespace ChebyshevII::Design;

    static const std::vector<FilterType> types {
        makeFilterType<LowPass<50>> (36),   makeFilterType<HighPass<50>> (37),  makeFilterType<BandPass<50>> (38),
        makeFilterType<BandStop<50>> (39),  makeFilterType<LowShelf<50>> (40),  makeFilterType<HighShelf<50>> (41),
        makeFilterType<BandShelf<50>> (42),
    };

    return types;
}

const std::vector<FilterType>& ellipticFilterTypes()
{
    using namespace Elliptic::Design;

    // The limit 50 must not exceed Elliptic::AnalogLowPass::maxOrder, which sizes that prototype's
    // work arrays. Band shapes double the poles, so their capacity is 2 x 50 = 100.
    static const std::vector<FilterType> types {
        makeFilterType<LowPass<50>> (47),
        makeFilterType<HighPass<50>> (48),
        makeFilterType<BandPass<50>> (49),
        makeFilterType<BandStop<50>> (50),
    };

    return types;
}

const std::vector<FilterType>& besselFilterTypes()
{
    using namespace Bessel::Design;

    static const std::vector<FilterType> types {
        makeFilterType<LowPass<25>> (55),   makeFilterType<HighPass_deprecated<25>> (56),
        makeFilterType<BandPass<25>> (57),  makeFilterType<BandStop<25>> (58),
        makeFilterType<LowShelf<25>> (59),  makeFilterType<HighPass_new<25>> (60),
    };

    return types;
}

const std::vector<FilterType>& legendreFilterTypes()
{
    using namespace Legendre::Design;

    // 65 and 68 differ in the numerator choice they hand to setLayout, so swapping them would flip
    // the polarity of odd-order high passes.
    static const std::vector<FilterType> types {
        makeFilterType<LowPass<25>> (64),   makeFilterType<HighPass_deprecated<25>> (65),
        makeFilterType<BandPass<25>> (66),  makeFilterType<BandStop<25>> (67),
        makeFilterType<HighPass_new<25>> (68),
    };

    return types;
}

const std::vector<FilterType>& poleFamilyFilterTypes()
{
    static const std::vector<FilterType> types = []
    {
        std::vector<FilterType> all;
        // Copies the rows family by family, 7 + 7 + 4 + 6 + 5 = 29 in all. A family left out of
        // this list would still compile, but createFilterDesign would return false for its
        // numbers.
        for (const auto* family : { &chebyshevIFilterTypes(), &chebyshevIIFilterTypes(), &ellipticFilterTypes(),
                                    &besselFilterTypes(), &legendreFilterTypes() })
            all.insert (all.end(), family->begin(), family->end());
        return all;
    }();

    return types;
}
} // namespace Dsp
