/*
 * Checks the filter type table, the factory that makes designs from it and the scales between
 * plain and host values, all against numbers written out here. expectedRows() is the reference for
 * the table test, which looks up each number from 1 to 73 there and has create() build the designs
 * to compare. The chooser and name tests keep lists of their own, so a changed row may need
 * changes in several places. The scale tests don't use the table: each runs cases through a
 * conversion and compares within a tolerance.
 */
#include "equalizer/BandParameterScale.h"
#include "equalizer/EqualizerPlugin.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <memory>

namespace
{
using Types = VxLib::EqualizerFilterTypes;
namespace BandSlot = VxLib::BandSlot;

// One expected table row. Visibility 0 is shown, 1 is deprecated and 2 is hidden; the hidden rows
// have an empty name.
struct Row
{
    // The rows are filled by position, so the order of these fields must not change. Kind and
    // basic are not one to one: types 16, 17 and 21 share kind 1 but have basic 6, 7 and 1.
    int kind, basic, family, visibility;
    const char* name;
};

// The rows of the filter type table as the product defines them; every other number in
// 1 .. 73 has no design (basic 0, family 0, hidden, empty name).
const std::map<int, Row>& expectedRows()
{
    // Being in this map is what marks a number as having a design. A basic of 0 doesn't tell: 72
    // and 73 have basic 0 and still get designs, while 11 is absent and gets none.
    static const std::map<int, Row> rows {
        { 1, { 0, 5, 1, 0, "Standard High Cut" } },          { 2, { 1, 1, 1, 0, "Standard Low Cut" } },
        { 3, { 2, 6, 1, 0, "Standard Band Pass1" } },        { 4, { 2, 6, 1, 0, "Standard Band Pass2" } },
        { 5, { 3, 7, 1, 0, "Standard Band Stop" } },         { 6, { 4, 2, 1, 0, "Standard Low Shelf" } },
        { 7, { 5, 4, 1, 0, "Standard High Shelf" } },        { 8, { 6, 3, 1, 1, "Standard Bell (deprecated)" } },
        { 9, { 7, 8, 1, 0, "Standard All Pass" } },          { 10, { 6, 3, 1, 0, "Standard Bell/Peak" } },
        { 14, { 0, 5, 2, 0, "Butterworth High Cut" } },      { 15, { 1, 1, 2, 1, "Butterworth Low Cut*" } },
        { 16, { 1, 6, 2, 0, "Butterworth Band Pass" } },     { 17, { 1, 7, 2, 0, "Butterworth Band Stop" } },
        { 18, { 4, 2, 2, 1, "Butterworth Low Shelf*" } },    { 19, { 5, 4, 2, 1, "Butterworth High Shelf*" } },
        { 20, { 6, 3, 2, 0, "Butterworth Band Shelf" } },    { 21, { 1, 1, 2, 0, "Butterworth Low Cut" } },
        { 22, { 4, 2, 2, 0, "Butterworth Low Shelf" } },     { 23, { 5, 4, 2, 0, "Butterworth High Shelf" } },
        { 25, { 0, 5, 3, 2, "" } }, { 26, { 1, 1, 3, 2, "" } }, { 27, { 1, 6, 3, 2, "" } }, { 28, { 1, 7, 3, 2, "" } },
        { 29, { 4, 2, 3, 2, "" } }, { 30, { 5, 4, 3, 2, "" } }, { 31, { 6, 3, 3, 2, "" } },
        { 36, { 0, 5, 4, 2, "" } }, { 37, { 1, 1, 4, 2, "" } }, { 38, { 1, 6, 4, 2, "" } }, { 39, { 1, 7, 4, 2, "" } },
        { 40, { 4, 2, 4, 2, "" } }, { 41, { 5, 4, 4, 2, "" } }, { 42, { 6, 3, 4, 2, "" } },
        { 47, { 0, 5, 5, 2, "" } }, { 48, { 1, 1, 5, 2, "" } }, { 49, { 1, 6, 5, 2, "" } }, { 50, { 1, 7, 5, 2, "" } },
        { 55, { 0, 5, 6, 0, "Bessel High Cut" } },           { 56, { 1, 1, 6, 1, "Bessel Low Cut*" } },
        { 57, { 1, 6, 6, 0, "Bessel Band Pass" } },          { 58, { 1, 7, 6, 0, "Bessel Band Stop" } },
        { 59, { 4, 2, 6, 2, "" } },                          { 60, { 1, 1, 6, 0, "Bessel Low Cut" } },
        { 64, { 0, 5, 7, 0, "Legendre High Cut" } },         { 65, { 1, 1, 7, 1, "Legendre Low Cut*" } },
        { 66, { 1, 6, 7, 0, "Legendre Band Pass" } },        { 67, { 1, 7, 7, 0, "Legendre Band Stop" } },
        { 68, { 1, 1, 7, 0, "Legendre Low Cut" } },
        { 72, { 7, 0, 8, 2, "" } }, { 73, { 7, 0, 8, 2, "" } },
    };

    return rows;
}

// Owns what one factory call made, so the designs are deleted even when an assertion leaves the
// test early.
struct Designs
{
    std::unique_ptr<Dsp::Filter> mono, smoothed;
};

// Passes a null slot address for a design that isn't wanted, then takes ownership of the raw
// pointers the factory wrote.
Designs create (int type, int typeId, bool wantMono, bool wantSmoothed)
{
    // Both pointers must start as null. The factory leaves its slots alone for a number without a
    // design, and the unique_ptr would otherwise delete an indeterminate address.
    Dsp::Filter* mono = nullptr;
    Dsp::Filter* smoothed = nullptr;
    Types::createFilterDesign (type, typeId, wantMono ? &mono : nullptr, wantSmoothed ? &smoothed : nullptr);
    return { std::unique_ptr<Dsp::Filter> (mono), std::unique_ptr<Dsp::Filter> (smoothed) };
}

TEST (FilterTypeTable, EveryNumberHasTheRowNameAndDesignsOfTheProduct)
{
    for (int type = 1; type <= 73; ++type)
    {
        SCOPED_TRACE (type);
        const auto found = expectedRows().find (type);
        const bool hasDesign = found != expectedRows().end();
        // The kind of -1 is only a filler; kinds are compared only when a design exists.
        const Row row = hasDesign ? found->second : Row { -1, 0, 0, 2, "" };

        // Types count from 1 and the table's arrays from 0, so type 21 is read at index 20.
        EXPECT_EQ (Types::filterTypeTable.basicType[type - 1], row.basic);
        EXPECT_EQ (Types::filterTypeTable.family[type - 1], row.family);
        EXPECT_EQ (Types::filterTypeTable.visibility[type - 1], row.visibility);
        EXPECT_EQ (Types::getFilterTypeName (type), juce::String (row.name));

        const auto name = Types::getFilterTypeName (type);
        const bool marked = name.contains ("*") || name.contains ("(deprecated)");
        // Holds in both directions: type 15 is deprecated and has the asterisk, while its
        // replacement in the list, type 21, is shown and must have no mark.
        EXPECT_EQ (marked, row.visibility == Types::deprecated);

        const auto designs = create (type, type, true, true);
        // These stop the test at the first mismatch, because the checks below dereference both
        // pointers.
        ASSERT_EQ (designs.mono != nullptr, hasDesign);
        ASSERT_EQ (designs.smoothed != nullptr, hasDesign);

        if (hasDesign)
        {
            EXPECT_EQ (designs.mono->typeId, type);
            EXPECT_EQ (designs.smoothed->typeId, type);
            EXPECT_EQ ((int) designs.mono->getKind(), row.kind);
            EXPECT_EQ (designs.mono->getName(), designs.smoothed->getName());
            EXPECT_EQ (designs.mono->getNumChannels(), 1);
            EXPECT_EQ (designs.smoothed->getNumChannels(), 8);
        }
    }
}

TEST (FilterTypeTable, ChooserOffersExactlyTheShownTypes)
{
    juce::Array<int> shown;

    for (int type = 1; type <= 73; ++type)
        if (Types::getVisibility (type) == Types::shown)
            shown.add (type);

    // The comparison includes the order, which is ascending because the loop is. Types 8 and 15
    // are left out as deprecated, 25 as hidden.
    EXPECT_EQ (shown, juce::Array<int> ({ 1, 2, 3, 4, 5, 6, 7, 9, 10, 14, 16, 17, 20, 21, 22, 23, 55, 57, 58, 60, 64, 66, 67, 68 }));
}

TEST (FilterTypeTable, NamesOutsideTheTableAndOfHiddenTypesAreEmpty)
{
    // Three groups: numbers outside 1 to 73, the gaps 11 and 24, and 47, 59 and 72, which have
    // designs but no name.
    for (const auto type : { 0, -1, -100, 74, 200, 11, 24, 47, 59, 72 })
        EXPECT_TRUE (Types::getFilterTypeName (type).isEmpty()) << type;

    EXPECT_EQ (Types::getFilterTypeName (15), "Butterworth Low Cut*");
    EXPECT_EQ (Types::getFilterTypeName (8), "Standard Bell (deprecated)");

    // Ordered by basic number, starting at 1, so basic 5 is the high cut at index 4.
    const juce::StringArray basicNames { "Low Cut (High Pass)", "Low Shelf", "Bell/Band Shelf", "High Shelf",
                                         "High Cut (Low Pass)", "Band Pass", "Band Stop", "All Pass" };

    for (int basic = 1; basic <= 8; ++basic)
        EXPECT_EQ (Types::getBasicTypeName (basic), basicNames[basic - 1]);

    EXPECT_TRUE (Types::getBasicTypeName (0).isEmpty());
    EXPECT_TRUE (Types::getBasicTypeName (9).isEmpty());
}

TEST (FilterTypeFactory, NumbersWithoutADesignLeaveBothSlotsAlone)
{
    // Covers both sides of the table, gaps within it and the int limits, where an unchecked type -
    // 1 would overflow for INT_MIN.
    for (const auto type : { 0, -1, -73, 11, 12, 13, 24, 32, 35, 43, 46, 51, 54, 61, 63, 69, 71, 74, 1000, INT_MIN, INT_MAX })
    {
        // A marker address that is compared but never dereferenced. It shows a slot that was reset
        // to null, while the null slot shows one that was given a design. create() can't be used
        // here, since its unique_ptr would delete the marker.
        auto* sentinel = reinterpret_cast<Dsp::Filter*> (0x10);
        Dsp::Filter* mono = sentinel;
        Dsp::Filter* smoothed = nullptr;
        Types::createFilterDesign (type, type, &mono, &smoothed);
        EXPECT_EQ (mono, sentinel) << type;
        EXPECT_EQ (smoothed, nullptr) << type;
    }
}

TEST (FilterTypeFactory, MakesOnlyWhatIsAskedForWithTheGivenTypeId)
{
    const auto monoOnly = create (21, 21, true, false);
    ASSERT_NE (monoOnly.mono, nullptr);
    EXPECT_EQ (monoOnly.smoothed, nullptr);
    EXPECT_EQ (monoOnly.mono->typeId, 21);
    EXPECT_EQ (monoOnly.mono->getKind(), Dsp::kindHighPass);
    // The design has its own name, separate from the table's "Butterworth Low Cut" for the same
    // type.
    EXPECT_EQ (monoOnly.mono->getName(), "Butterworth High Pass");

    // The id 77 differs from type 10 and lies beyond the table, which shows that the design keeps
    // the id it is given and doesn't derive it from the type.
    const auto smoothedOnly = create (10, 77, false, true);
    EXPECT_EQ (smoothedOnly.mono, nullptr);
    ASSERT_NE (smoothedOnly.smoothed, nullptr);
    EXPECT_EQ (smoothedOnly.smoothed->typeId, 77);
    EXPECT_FALSE (smoothedOnly.smoothed->isTransitionSetUp()) << "the first parameters apply without a glide";

    // Hidden types still get their designs.
    const auto hidden = create (47, 47, true, true);
    EXPECT_NE (hidden.mono, nullptr);
    EXPECT_NE (hidden.smoothed, nullptr);
}

//==============================================================================
TEST (ParameterNormalisation, MatchesTheBandScales)
{
    struct Case
    {
        // Counts from 1 with 16 parameters to a band, so 16 * 49 + 2 has the same scale as 2, and
        // 801 is the first index past the last band. Index 0 gives -1, other indexes out of range
        // give 0.
        int index;
        float plain;
        float expected;
    };

    // Frequency is logarithmic from 10 to 48000: ln (1000 / 10) / ln (4800) = 0.543295. Gain is
    // linear from -48 to 48: (-6 + 48) / 96 = 0.4375. Order drops its fraction first, so 2.9
    // counts as 2 and gives (2 - 1) / 49.
    const Case cases[] {
        { 0, 5.0f, -1.0f },        { 801, 5.0f, 0.0f },      { 5000, 5.0f, 0.0f },    { -3, 5.0f, 0.0f },
        { 2, 10.0f, 0.0f },        { 2, 5.0f, 0.0f },        { 2, 48000.0f, 1.0f },   { 2, 96000.0f, 1.0f },
        { 2, 1000.0f, 0.543295f },  { 4, -6.0f, 0.4375f },    { 4, -100.0f, 0.0f },    { 4, 100.0f, 1.0f },
        { 3, 1.0f, 0.5f },         { 3, 16.0f, 1.0f },       { 3, 0.0f, 0.0f },       { 5, 0.5f, 0.375f },
        { 7, 2.0f, 0.75f },        { 7, 1.0f, 0.5f },        { 7, 0.25f, 0.0f },
        { 8, 0.0f, 0.0f },         { 8, 1.0f, 0.0f },        { 8, 50.0f, 1.0f },      { 8, 60.0f, 1.0f },
        { 8, 25.0f, 24.0f / 49 },  { 8, 2.9f, 1.0f / 49 },   { 9, 12.0f, 1.0f },      { 9, 0.001f, 0.0f },
        { 10, 31.5f, 0.5f },       { 11, -6.0f, 0.5f },      { 11, 4.0f, 1.0f },
        { 1, 21.0f, 0.0f },        { 6, 3.0f, 0.0f },        { 15, 2.0f, 0.0f },      { 16, 1.0f, 0.0f },
        { 12, 3.0f, 0.0f },        { 16 * 49 + 2, 1000.0f, 0.543295f }, { 16 * 49 + 16, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Types::normaliseParameterValue (c.index, c.plain), c.expected, 1.0e-5f) << c.index << " " << c.plain;
}

TEST (BandParameterScale, HostValuesToPlainValuesWithClamps)
{
    // Used in both directions: host is the input and plain the expectation in the first list, and
    // the reverse in the second.
    struct Case
    {
        int slot;
        double host;
        double plain;
    };

    // Filter type is host * 200 rounded but not clamped: -0.1 gives -20, plus a half is -19.5, cut
    // toward zero to -19. Order is rounded here, unlike in the normalisation above: 1 + 49 *
    // 0.0408 = 2.9992 becomes 3.
    const Case cases[] {
        { BandSlot::filterType, 0.105, 21 },  { BandSlot::filterType, 0.0, 0 },       { BandSlot::filterType, 0.37, 74 },
        { BandSlot::filterType, -0.1, -19 },  { BandSlot::filterType, NAN, 0 },
        { BandSlot::frequency, 0.0, 10 },     { BandSlot::frequency, 1.0, 48000 },    { BandSlot::frequency, 1.5, 48000 },
        { BandSlot::frequency, -0.5, 10 },    { BandSlot::q, 0.5, 1 },                { BandSlot::q, 1.0, 16 },
        { BandSlot::gain, 0.4375, -6 },       { BandSlot::gain, 1.0, 48 },            { BandSlot::bandwidth, 0.0, 0.0625 },
        { BandSlot::slope, 0.75, 2 },         { BandSlot::order, 0.0, 1 },            { BandSlot::order, 1.0, 50 },
        { BandSlot::order, 0.0408, 3 },       { BandSlot::order, 2.0, 50 },           { BandSlot::order, -1.0, 1 },
        { BandSlot::rippleDb, 1.0, 12 },      { BandSlot::stopDb, 0.5, 31.5 },        { BandSlot::transitionWidth, 0.8, 0 },
        { BandSlot::msMode, 4.0 / 16384, 4 }, { BandSlot::msMode, 2.0, 16384 },       { BandSlot::msMode, -1.0, 0 },
        { BandSlot::bypass, 0.5, 1 },         { BandSlot::bypass, 0.49, 0 },          { BandSlot::unused5, 0.7, 0 },
    };

    // The tolerance grows with the expected value, to 4.8e-5 at 48000, and stays at 1.0e-9 for
    // magnitudes up to 1.
    for (const auto& c : cases)
        EXPECT_NEAR (BandSlot::plainFromHostValue (c.slot, c.host), c.plain, 1.0e-9 * std::max (1.0, std::abs (c.plain)))
            << c.slot << " " << c.host;

    // Plain values beyond a scale's ends stop at host 0 or 1, so filter type 400 gives 1, not 2.
    // For q this includes 0 and -1, which have no logarithm.
    const Case hostCases[] {
        { BandSlot::filterType, 21.0 / 200, 21 }, { BandSlot::filterType, 1.0, 400 }, { BandSlot::frequency, 0.0, 3 },
        { BandSlot::frequency, 1.0, 1.0e6 },      { BandSlot::q, 0.0, 0 },            { BandSlot::q, 0.0, -1 },
        { BandSlot::order, 0.0, 0 },              { BandSlot::order, 1.0, 60 },       { BandSlot::msMode, 1.0, 20000 },
        { BandSlot::bypass, 1.0, 1 },             { BandSlot::bypass, 0.0, 0 },       { BandSlot::unused11, 0.0, 5 },
    };

    for (const auto& c : hostCases)
        EXPECT_NEAR (BandSlot::hostValueFromPlain (c.slot, c.plain), c.host, 1.0e-12) << c.slot << " " << c.plain;

    // Every scale goes there and back.
    for (const auto slot : { 1, 2, 3, 4, 6, 8, 9, 10 })
        for (const auto host : { 0.0, 0.1, 0.5, 0.9, 1.0 })
            EXPECT_NEAR (BandSlot::hostValueFromPlain (slot, BandSlot::plainFromHostValue (slot, host)), host, 1.0e-12) << slot;
}
} // namespace
