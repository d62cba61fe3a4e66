/*
 * Resolves a type number by a linear search through the family tables and builds the filters from
 * the matching row. The tables are function-local statics, built once and only read afterwards.
 * Type numbers must be unique across all families, because the search stops at its first match and
 * a later duplicate would never be reached.
 */
#include "filters/designs/FilterTypes.h"

#include "filters/designs/Custom.h"
#include "filters/designs/PoleFamilyFilterTypes.h"
#include "filters/designs/RBJ.h"

namespace Dsp
{
bool createFilterDesign (int typeNumber, int typeId, Filter** mono, Filter** smoothed)
{
    // The braced list calls all four functions before the first pass, so the first search builds
    // every table, even when the number belongs to the first family.
    for (const auto* family : { &rbjFilterTypes(), &butterworthFilterTypes(), &poleFamilyFilterTypes(), &customFilterTypes() })
    {
        for (const auto& type : *family)
        {
            if (type.number != typeNumber)
                continue;

            if (mono != nullptr)
            {
                *mono = type.createMono();
                (*mono)->typeId = typeId;
            }

            if (smoothed != nullptr)
            {
                *smoothed = type.createSmoothed();
                (*smoothed)->typeId = typeId;
            }

            return true;
        }
    }

    return false;
}

const std::vector<FilterType>& rbjFilterTypes()
{
    using namespace RBJ::Design;

    static const std::vector<FilterType> types {
        makeFilterType<LowPass> (1),    makeFilterType<HighPass> (2),  makeFilterType<BandPass1> (3),
        makeFilterType<BandPass2> (4),  makeFilterType<BandStop> (5),  makeFilterType<LowShelf> (6),
        makeFilterType<HighShelf> (7),  makeFilterType<BandShelf> (8), makeFilterType<AllPass> (9),
        makeFilterType<PeakVX> (10),
    };

    return types;
}

const std::vector<FilterType>& customFilterTypes()
{
    using namespace Custom::Design;

    static const std::vector<FilterType> types { makeFilterType<TwoPole> (72), makeFilterType<OnePole> (73) };
    return types;
}
} // namespace Dsp
