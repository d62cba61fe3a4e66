/*
 * Compares the registry of pole-family filter types with a table of expected designs. For each row
 * the single test finds the registry entry by number, builds both filters through the entry's own
 * factories, and puts the one-channel and the eight-channel filter through the same checks of
 * kind, name, parameter ids, frequency name and highest order. The entries are exercised directly,
 * without going through createFilterDesign.
 */
#include <gtest/gtest.h>

#include "filters/designs/PoleFamilyFilterTypes.h"

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Dsp;

namespace
{
struct TypeRow
{
    int number;
    Kind kind;
    const char* name;
    std::vector<ParamID> ids;
    const char* frequencyName;
    int maxOrder;
};

const char* const cutoff = "Cutoff Frequency";
const char* const centre = "Center Frequency";

// Each row begins with sample rate, order and frequency, and the test reads positions 1 and 2 on
// the strength of that. The highest order is 50 for the Chebyshev and elliptic types and 25 for
// Bessel and Legendre. Numbers must stay distinct, or the size check in the test loses its
// meaning.
const TypeRow rows[] = {
    { 25, kindLowPass, "Chebyshev I Low Pass", { idSampleRate, idOrder, idFrequency, idRippleDb }, cutoff, 50 },
    { 26, kindHighPass, "Chebyshev I High Pass", { idSampleRate, idOrder, idFrequency, idRippleDb }, cutoff, 50 },
    { 27, kindHighPass, "Chebyshev I Band Pass", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idRippleDb }, centre, 50 },
    { 28, kindHighPass, "Chebyshev I Band Stop", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idRippleDb }, centre, 50 },
    { 29, kindLowShelf, "Chebyshev I Low Shelf", { idSampleRate, idOrder, idFrequency, idGain, idRippleDb }, cutoff, 50 },
    { 30, kindHighShelf, "Chebyshev I High Shelf", { idSampleRate, idOrder, idFrequency, idGain, idRippleDb }, cutoff, 50 },
    { 31, kindBandShelf, "Chebyshev I Band Shelf", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idGain, idRippleDb }, centre, 50 },
    { 36, kindLowPass, "Chebyshev II Low Pass", { idSampleRate, idOrder, idFrequency, idStopDb }, cutoff, 50 },
    { 37, kindHighPass, "Chebyshev II High Pass", { idSampleRate, idOrder, idFrequency, idStopDb }, cutoff, 50 },
    { 38, kindHighPass, "Chebyshev II Band Pass", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idStopDb }, centre, 50 },
    { 39, kindHighPass, "Chebyshev II Band Stop", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idStopDb }, centre, 50 },
    { 40, kindLowShelf, "Chebyshev II Low Shelf", { idSampleRate, idOrder, idFrequency, idGain, idStopDb }, cutoff, 50 },
    { 41, kindHighShelf, "Chebyshev II High Shelf", { idSampleRate, idOrder, idFrequency, idGain, idStopDb }, cutoff, 50 },
    { 42, kindBandShelf, "Chebyshev II Band Shelf", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idGain, idStopDb }, centre, 50 },
    { 47, kindLowPass, "Elliptic Low Pass", { idSampleRate, idOrder, idFrequency, idRippleDb, idTransitionWidth }, cutoff, 50 },
    { 48, kindHighPass, "Elliptic High Pass", { idSampleRate, idOrder, idFrequency, idRippleDb, idTransitionWidth }, cutoff, 50 },
    { 49, kindHighPass, "Elliptic Band Pass", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idRippleDb, idTransitionWidth }, centre, 50 },
    { 50, kindHighPass, "Elliptic Band Stop", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idRippleDb, idTransitionWidth }, centre, 50 },
    { 55, kindLowPass, "Bessel Low Pass", { idSampleRate, idOrder, idFrequency }, cutoff, 25 },
    { 56, kindHighPass, "Bessel High Pass", { idSampleRate, idOrder, idFrequency }, cutoff, 25 },
    { 57, kindHighPass, "Bessel Band Pass", { idSampleRate, idOrder, idFrequency, idBandwidthHz }, centre, 25 },
    { 58, kindHighPass, "Bessel Band Stop", { idSampleRate, idOrder, idFrequency, idBandwidthHz }, centre, 25 },
    { 59, kindLowShelf, "Bessel Low Shelf", { idSampleRate, idOrder, idFrequency, idGain }, cutoff, 25 },
    { 60, kindHighPass, "Bessel High Pass", { idSampleRate, idOrder, idFrequency }, cutoff, 25 },
    { 64, kindLowPass, "Legendre Low Pass", { idSampleRate, idOrder, idFrequency }, cutoff, 25 },
    { 65, kindHighPass, "Legendre High Pass", { idSampleRate, idOrder, idFrequency }, cutoff, 25 },
    { 66, kindHighPass, "Legendre Band Pass", { idSampleRate, idOrder, idFrequency, idBandwidthHz }, centre, 25 },
    { 67, kindHighPass, "Legendre Band Stop", { idSampleRate, idOrder, idFrequency, idBandwidthHz }, centre, 25 },
    { 68, kindHighPass, "Legendre High Pass", { idSampleRate, idOrder, idFrequency }, cutoff, 25 },
};

// A linear search that returns the first match, or null for a number the registry lacks. The
// pointer refers into the registry itself, so it stays valid only while poleFamilyFilterTypes
// returns a reference to lasting storage.
const FilterType* findType (int number)
{
    for (const auto& type : poleFamilyFilterTypes())
        if (type.number == number)
            return &type;

    return nullptr;
}
} // namespace

// Every type number makes both pooled filters with the kind, name and descriptors the
// equalizer reads; a position beyond the descriptors throws.
TEST (PoleFamilyDescriptors, EveryTypeNumberHasItsDesign)
{
    // Equal sizes plus a match for each of the 29 distinct numbers mean that the registry holds
    // neither extra nor duplicate entries. The check is non-fatal, so the rows are still compared
    // after a mismatch.
    EXPECT_EQ (poleFamilyFilterTypes().size(), std::size (rows));

    for (const auto& row : rows)
    {
        const auto* type = findType (row.number);
        ASSERT_NE (type, nullptr) << row.number;

        // The factories return raw pointers that the caller must free; the wrappers do so at the
        // end of each row, even when a fatal check leaves the test early.
        const std::unique_ptr<Filter> mono (type->createMono());
        const std::unique_ptr<Filter> smoothed (type->createSmoothed());
        EXPECT_EQ (mono->getNumChannels(), 1);
        EXPECT_EQ (smoothed->getNumChannels(), 8);

        // Borrowed pointers that hold both variants to one set of expectations, so a descriptor
        // changed in only one of them fails.
        for (const Filter* filter : { mono.get(), smoothed.get() })
        {
            EXPECT_EQ (filter->getKind(), row.kind) << row.number;
            EXPECT_EQ (filter->getName(), row.name) << row.number;
            // Fatal, since the next loop indexes row.ids up to the filter's own count.
            ASSERT_EQ (filter->getNumParams(), (int) row.ids.size()) << row.number;

            for (int i = 0; i < filter->getNumParams(); ++i)
                EXPECT_EQ (filter->getParamInfo (i).getId(), row.ids[(size_t) i]) << row.number << " position " << i;

            EXPECT_STREQ (filter->getParamInfo (2).getName(), row.frequencyName) << row.number;
            // Position 1 is idOrder in each row: type 55 must stop at 25, where type 25 goes up to
            // 50.
            EXPECT_EQ (filter->getParamInfo (1).getMax(), row.maxOrder) << row.number;
            EXPECT_THROW (filter->getParamInfo (filter->getNumParams()), std::logic_error) << row.number;
            // Negative positions must be refused as well, not just those past the end.
            EXPECT_THROW (filter->getParamInfo (-1), std::logic_error) << row.number;
        }
    }
}
