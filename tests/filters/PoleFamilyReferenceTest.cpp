#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "PoleFamilyReference.h"
#include "filters/designs/PoleFamilyFilterTypes.h"

#include <memory>
#include <sstream>

using namespace Dsp;
using PoleFamilyReference::Case;

namespace
{
// Type numbers of the equalizer by family and shape (low, high, band pass, band stop, low shelf).
int typeNumberOf (const Case& c)
{
    static constexpr int types[4][5] = { { 25, 26, 27, 28, 29 }, { 36, 37, 38, 39, 40 }, { 47, 48, 49, 50, -1 }, { 55, 60, 57, 58, 59 } };
    return types[c.family][c.shape];
}

std::unique_ptr<Filter> makeMono (const Case& c)
{
    for (const auto& row : poleFamilyFilterTypes())
        if (row.number == typeNumberOf (c))
            return std::unique_ptr<Filter> (row.createMono());

    return nullptr;
}

// The parameters in each family's order: Fs, Order, Fc, [BW | Gain], then the family's own.
Params paramsOf (const Case& c)
{
    Params p;
    int i = 0;
    p[i++] = c.sampleRate;
    p[i++] = c.order;
    p[i++] = c.frequency;

    if (c.shape != PoleFamilyReference::low && c.shape != PoleFamilyReference::high)
        p[i++] = c.bandwidth;

    switch (c.family)
    {
        case PoleFamilyReference::chebyshevI:  p[i++] = c.ripple; break;
        case PoleFamilyReference::chebyshevII: p[i++] = c.stop; break;
        case PoleFamilyReference::elliptic:    p[i++] = c.ripple; p[i++] = c.width; break;
        case PoleFamilyReference::bessel:      break;
    }

    return p;
}

std::string describe (const Case& c)
{
    std::ostringstream text;
    text << "family " << c.family << " shape " << c.shape << " order " << c.order << " Fs " << c.sampleRate
         << " Fc " << c.frequency << " BW/gain " << c.bandwidth << " ripple " << c.ripple << " stop " << c.stop
         << " W " << c.width;
    return text.str();
}

class PoleFamilyReferenceTest : public ::testing::TestWithParam<Case>
{
};
} // namespace

// scipy's designs of the same filters: 1e-6 dB in the pass band, 1e-3 dB in the stop band
// down to -200 dB; below that only that the design is as deep. The roots of the Bessel
// polynomials of degrees above 20, found one by one in double precision, carry errors that
// show as 1e-4 dB.
TEST_P (PoleFamilyReferenceTest, MagnitudeEqualsScipyDesign)
{
    const Case& c = GetParam();
    auto filter = makeMono (c);
    ASSERT_NE (filter, nullptr) << describe (c);
    filter->setParams (paramsOf (c));

    const double passBandFloor = -3.02 - c.ripple;
    const double passBandTolerance = c.family == PoleFamilyReference::bessel && c.order > 20 ? 2e-4 : 1e-6;

    for (int i = 0; i < c.numPoints; ++i)
    {
        const auto& point = c.points[i];
        const double db = filtertest::toDb (std::abs (filter->response (point.at)));
        const std::string where = describe (c) + " at f/Fs " + std::to_string (point.at);

        if (point.db >= passBandFloor || c.shape == PoleFamilyReference::lowShelf)
            EXPECT_NEAR (db, point.db, passBandTolerance) << where;
        else if (point.db > -200.0)
            EXPECT_NEAR (db, point.db, 1e-3) << where;
        else
            EXPECT_LT (db, -150.0) << where;
    }
}

INSTANTIATE_TEST_SUITE_P (Scipy, PoleFamilyReferenceTest, ::testing::ValuesIn (PoleFamilyReference::cases));
