/*
 * Checks the filter parameter descriptors and the factory that builds filters by design number.
 * Two constant tables hold the expectations: one lists sampled designs with their parameter ids in
 * order, the other gives the range, default and texts of an id. The design test joins them: it
 * takes the id at each position of a real filter and looks up the matching descriptor row.
 * createFilterDesign hands filters out through raw pointers that the caller then owns. The tests
 * share nothing mutable, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "filters/designs/FilterTypes.h"

#include <limits>
#include <stdexcept>

using namespace Dsp;
using filtertest::pi;

namespace
{
// Passes the number both as design and as typeId, with a null second out-pointer so that only the
// one-channel filter is made. A number without a design gives an empty result, which callers
// dereference unchecked, so pass only numbers from designRows.
std::unique_ptr<Filter> makeMono (int type)
{
    Filter* mono = nullptr;
    createFilterDesign (type, type, &mono, nullptr);
    return std::unique_ptr<Filter> (mono);
}

struct DesignRow
{
    int type;
    Kind kind;
    const char* name;
    std::vector<ParamID> ids;
};

const std::vector<DesignRow>& designRows()
{
    // Built once, on the first call. No row has more than six ids, which the misuse test relies on
    // when it treats 7 as invalid.
    static const std::vector<DesignRow> rows {
        { 1, kindLowPass, "RBJ Low Pass", { idSampleRate, idFrequency, idQ } },
        { 2, kindHighPass, "RBJ High Pass", { idSampleRate, idFrequency, idQ } },
        { 3, kindBandPass, "RBJ Band Pass 1", { idSampleRate, idFrequency, idBandwidth } },
        { 4, kindBandPass, "RBJ Band Pass 2", { idSampleRate, idFrequency, idBandwidth } },
        { 5, kindBandStop, "RBJ Band Stop", { idSampleRate, idFrequency, idBandwidth } },
        { 6, kindLowShelf, "RBJ Low Shelf", { idSampleRate, idFrequency, idGain, idSlope } },
        { 7, kindHighShelf, "RBJ High Shelf", { idSampleRate, idFrequency, idGain, idSlope } },
        { 8, kindBandShelf, "RBJ Band Shelf", { idSampleRate, idFrequency, idGain, idBandwidth } },
        { 9, kindOther, "RBJ All Pass", { idSampleRate, idFrequency, idQ } },
        { 10, kindBandShelf, "RBJ Peak VX", { idSampleRate, idFrequency, idGain, idQ } },
        { 14, kindLowPass, "Butterworth Low Pass", { idSampleRate, idOrder, idFrequency } },
        { 15, kindHighPass, "Butterworth High Pass", { idSampleRate, idOrder, idFrequency } },
        { 16, kindHighPass, "Butterworth Band Pass", { idSampleRate, idOrder, idFrequency, idBandwidthHz } },
        { 17, kindHighPass, "Butterworth Band Stop", { idSampleRate, idOrder, idFrequency, idBandwidthHz } },
        { 18, kindLowShelf, "Butterworth Low Shelf", { idSampleRate, idOrder, idFrequency, idGain } },
        { 19, kindHighShelf, "Butterworth High Shelf", { idSampleRate, idOrder, idFrequency, idGain } },
        { 20, kindBandShelf, "Butterworth Band Shelf", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idGain } },
        { 21, kindHighPass, "Butterworth High Pass", { idSampleRate, idOrder, idFrequency } },
        { 22, kindLowShelf, "Butterworth Low Shelf", { idSampleRate, idOrder, idFrequency, idGain } },
        { 23, kindHighShelf, "Butterworth High Shelf", { idSampleRate, idOrder, idFrequency, idGain } },
        { 72, kindOther, "Custom Two-Pole", { idSampleRate, idGain, idPoleDistance, idPoleAngle, idZeroDistance, idZeroAngle } },
        { 73, kindOther, "Custom One-Pole", { idSampleRate, idGain, idPoleReal, idZeroReal } },
        // One design of each pole family with its own descriptors: ripple, stop band, transition width.
        { 25, kindLowPass, "Chebyshev I Low Pass", { idSampleRate, idOrder, idFrequency, idRippleDb } },
        { 42, kindBandShelf, "Chebyshev II Band Shelf", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idGain, idStopDb } },
        { 49, kindHighPass, "Elliptic Band Pass", { idSampleRate, idOrder, idFrequency, idBandwidthHz, idRippleDb, idTransitionWidth } },
    };
    return rows;
}

// Every descriptor of one identifier, as all designs share it (the frequency's name depends
// on the design and is checked on its own).
struct DescriptorRow
{
    ParamID id;
    const char* label;
    const char* name;
    // Compared exactly, without tolerance. For idQ the limits are exponents but the default is a
    // plain value: -4..4 stands for 0.0625..16, and the default 1 is 2^0.
    double min, max, defaultValue;
    const char* defaultText;
};

// Each id may appear only once, since the design test counts its matches. The maximum order of 50
// fits the designs in designRows; a Bessel or Legendre type added there would fail, because those
// stop at 25.
const DescriptorRow descriptorRows[] = {
    { idSampleRate, "Fs", "Sample Rate", 11025, 192000, 44100, "44100 Hz" },
    { idFrequency, "Fc", nullptr, 10, 22040, 2000, "2000 Hz" },
    { idQ, "Q", "Resonance", -4, 4, 1, "1.000" },
    { idBandwidth, "BW", "Bandwidth (Octaves)", -4, 4, 1, "1.000" },
    { idBandwidthHz, "BW", "Bandwidth (Hz)", 10, 22040, 1720, "1720 Hz" },
    { idGain, "Gain", "Gain", -48, 48, -6, "-6.00 dB" },
    { idSlope, "Slope", "Slope", -2, 2, 1, "1.000" },
    { idOrder, "Order", "Order", 1, 50, 2, "2" },
    { idRippleDb, "Ripple", "Ripple dB", 0.001, 12, 0.01, "0.010 dB" },
    { idStopDb, "Stop", "Stopband dB", 3, 60, 48, "48.0 dB" },
    { idTransitionWidth, "W", "Transition Width", -16, 4, 0, "0.000" },
    { idPoleDistance, "Pd", "Pole Distance", 0, 1, 0.5, "0.500" },
    { idPoleAngle, "Pa", "Pole Angle", 0, pi, pi / 2, "1.571" },
    { idZeroDistance, "Pd", "Zero Distance", 0, 1, 0.5, "0.500" },
    { idZeroAngle, "Pa", "Zero Angle", 0, pi, pi / 2, "1.571" },
    { idPoleReal, "A1", "Pole Real", -1, 1, 0.25, "0.250" },
    { idZeroReal, "B1", "Zero Real", -1, 1, -0.25, "-0.250" },
};
} // namespace

// The Hz mapping is geometric: native = min * (max / min)^control, so equal control steps multiply
// the frequency by equal factors.
TEST (ParamInfo, ConversionsOfTheFrequencyDescriptor)
{
    const auto fc = StandardParams::frequency (StandardParams::cutoffFrequencyName);
    EXPECT_NEAR (fc.hzToControlValue (10), 0.0, 1e-15);
    EXPECT_NEAR (fc.hzToControlValue (22040), 1.0, 1e-15);
    // Halfway lies the geometric mean, sqrt (220400) or about 469.5 Hz, where a linear mapping
    // would give 11025 Hz.
    EXPECT_NEAR (fc.hzToNativeValue (0.5), std::sqrt (10.0 * 22040.0), 1e-9);
    EXPECT_NEAR (fc.toNativeValue (fc.toControlValue (1234.5)), 1234.5, 1e-9);
    // No clamping: control values beyond 0..1 extrapolate geometrically.
    EXPECT_NEAR (fc.hzToNativeValue (-1.0), 10.0 * 10.0 / 22040.0, 1e-12);
}

TEST (ParamInfo, ConversionsOfExponentAndOrderDescriptors)
{
    const auto q = StandardParams::q();
    // The pow2 conversions interpolate the exponent: log2 (1) = 0 lies midway in -4..4, hence 0.5,
    // while the ends give 2^-4 = 0.0625 and 2^4 = 16.
    EXPECT_DOUBLE_EQ (q.pow2ToControlValue (1.0), 0.5);
    EXPECT_DOUBLE_EQ (q.pow2ToNativeValue (0.0), 0.0625);
    EXPECT_DOUBLE_EQ (q.pow2ToNativeValue (1.0), 16.0);

    const auto order = StandardParams::order (50);
    // 1 + 0.5 * 49 = 25.5 must become 26, so the result is a whole number and is not truncated.
    EXPECT_EQ (order.intToNativeValue (0.5), 26.0);
    EXPECT_DOUBLE_EQ (order.intToControlValue (2.0), 1.0 / 49.0);
    EXPECT_EQ (StandardParams::order (25).getMax(), 25.0);

    const auto gain = StandardParams::gain();
    // Plain linear mapping over -48..48: (0 + 48) / 96 = 0.5, and -48 + 0.75 * 96 = 24.
    EXPECT_DOUBLE_EQ (gain.realToControlValue (0.0), 0.5);
    EXPECT_DOUBLE_EQ (gain.realToNativeValue (0.75), 24.0);
}

TEST (ParamInfo, Texts)
{
    const auto d = StandardParams::gain();

    struct Case
    {
        std::string text, expected;
    };

    // Decibel texts lose decimals as the magnitude grows: three below 1, two below 10, then one.
    // The count is picked before rounding, which is why 9.999 prints as 10.00 and not 10.0. Hertz
    // and integer texts cut toward zero, so 2000.9 gives 2000 and -0.5 gives 0 without a sign.
    const Case cases[] = {
        { d.dbToString (-6.0), "-6.00 dB" },
        { d.dbToString (0.5), "0.500 dB" },
        { d.dbToString (-12.0), "-12.0 dB" },
        { d.dbToString (0.0), "0.000 dB" },
        { d.dbToString (9.999), "10.00 dB" },
        { d.dbToString (48.0), "48.0 dB" },
        { d.hzToString (2000.0), "2000 Hz" },
        { d.hzToString (2000.9), "2000 Hz" },
        { d.hzToString (-0.5), "0 Hz" },
        { d.hzToString (-1234.9), "-1234 Hz" },
        { d.intToString (2.0), "2" },
        { d.intToString (7.99), "7" },
        { d.realToString (0.25), "0.250" },
        { d.realToString (-1.0), "-1.000" },
        { d.realToString (16.0), "16.000" },
        // Values no int holds (from a damaged preset) saturate instead of being undefined.
        { d.hzToString (1e300), "2147483647 Hz" },
        { d.intToString (-1e300), "-2147483648" },
        { d.hzToString (std::numeric_limits<double>::quiet_NaN()), "0 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

TEST (ParamInfo, MisuseThrowsLogicError)
{
    try
    {
        ParamInfo nothing;
        FAIL() << "a descriptor without values was built";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "invalid usage of ParamInfo");
    }

    for (const auto& row : designRows())
    {
        const auto filter = makeMono (row.type);
        // A design with n parameters accepts 0 to n - 1, so n is the first invalid position: 3 for
        // type 1. The fixed positive values lie past the end of every row.
        for (int index : { -1, filter->getNumParams(), 7, 8, 1000 })
        {
            try
            {
                filter->getParamInfo (index);
                ADD_FAILURE() << "type " << row.type << " index " << index;
            }
            catch (const std::logic_error& e)
            {
                // Comparing the text also rejects other logic errors, such as std::out_of_range,
                // which derives from std::logic_error and would land in this handler.
                EXPECT_STREQ (e.what(), "invalid usage of ParamInfo");
            }
        }
    }
}

TEST (ParamInfo, EveryDesignDescribesItselfAsTheTableSays)
{
    for (const auto& row : designRows())
    {
        SCOPED_TRACE ("type " + std::to_string (row.type));
        const auto filter = makeMono (row.type);

        EXPECT_EQ (filter->typeId, row.type);
        EXPECT_EQ (filter->getKind(), row.kind);
        EXPECT_EQ (filter->getName(), row.name);
        // Fatal on a mismatch, because the loop below indexes row.ids by the filter's own count
        // and could otherwise read past its end.
        ASSERT_EQ (filter->getNumParams(), (int) row.ids.size());

        for (int i = 0; i < filter->getNumParams(); ++i)
        {
            const auto info = filter->getParamInfo (i);
            EXPECT_EQ (info.getId(), row.ids[(size_t) i]);
            int descriptorsFound = 0;

            for (const auto& d : descriptorRows)
            {
                if (d.id != info.getId())
                    continue;

                ++descriptorsFound;
                EXPECT_STREQ (info.getLabel(), d.label);
                // Only the frequency row has a null name, and EXPECT_STREQ against null would fail
                // here.
                if (d.name != nullptr)
                    EXPECT_STREQ (info.getName(), d.name);
                EXPECT_EQ (info.getMin(), d.min);
                EXPECT_EQ (info.getMax(), d.max);
                EXPECT_EQ (info.getDefaultValue(), d.defaultValue);
                EXPECT_EQ (info.toString (info.getDefaultValue()), d.defaultText);
                EXPECT_NEAR (info.toNativeValue (info.toControlValue (d.defaultValue)), d.defaultValue, 1e-9);
            }

            // An id absent from descriptorRows would skip all the checks above without a failure;
            // the count of 0 exposes that, and a duplicate row shows up as 2.
            EXPECT_EQ (descriptorsFound, 1) << "position " << i;

            if (info.getId() == idFrequency)
            {
                // The kind alone does not settle the name: types 16, 17 and 49 are listed as
                // kindHighPass yet report a center frequency, so they are picked by number.
                const bool centred = row.kind == kindBandPass || row.kind == kindBandStop || row.kind == kindBandShelf
                                  || row.type == 16 || row.type == 17 || row.type == 49;
                EXPECT_STREQ (info.getName(), centred ? "Center Frequency" : "Cutoff Frequency");
            }
        }

        // Must run before paramIndex is read. The cache inverts the id list: for type 18 idGain
        // maps to position 3, and idBandwidthHz, which that design lacks, to -1.
        filter->buildParamIndexCache();
        for (int id = 0; id < numParamIDs; ++id)
        {
            const auto found = std::find (row.ids.begin(), row.ids.end(), (ParamID) id);
            const int expected = found == row.ids.end() ? -1 : (int) (found - row.ids.begin());
            EXPECT_EQ (filter->paramIndex[(size_t) id], expected) << "identifier " << id;
        }
    }
}

TEST (FilterTypes, NumbersWithoutADesignCreateNothing)
{
    // Both ends of each gap between the families are probed, such as 32 and 35 between 31 and 36,
    // along with numbers outside the whole range.
    for (int type : { -1, 0, 11, 12, 13, 24, 32, 35, 43, 46, 51, 54, 61, 63, 69, 71, 74, 1000 })
    {
        Filter* mono = nullptr;
        Filter* smoothed = nullptr;
        EXPECT_FALSE (createFilterDesign (type, type, &mono, &smoothed));
        EXPECT_EQ (mono, nullptr);
        EXPECT_EQ (smoothed, nullptr);
    }
}

TEST (FilterTypes, MakesTheOneChannelAndTheGlidingFilter)
{
    for (const auto& row : designRows())
    {
        Filter* mono = nullptr;
        Filter* smoothed = nullptr;
        // Adding 100 makes the id differ from the design number, so the typeId checks prove that
        // the second argument is what gets stored.
        ASSERT_TRUE (createFilterDesign (row.type, 100 + row.type, &mono, &smoothed));
        std::unique_ptr<Filter> a (mono), b (smoothed);

        EXPECT_EQ (a->getNumChannels(), 1);
        EXPECT_EQ (b->getNumChannels(), 8);
        EXPECT_EQ (a->typeId, 100 + row.type);
        EXPECT_EQ (b->typeId, 100 + row.type);
        EXPECT_EQ (a->getName(), b->getName());
        EXPECT_FALSE (a->isTransitionSetUp());
        EXPECT_FALSE (b->isTransitionSetUp());
    }

    // Only the pointers asked for are written.
    Filter* smoothed = nullptr;
    ASSERT_TRUE (createFilterDesign (14, 14, nullptr, &smoothed));
    delete smoothed;
}

TEST (FilterTypes, EveryEqualizerTypeNumberHasItsDesign)
{
    // The equalizer's selector: 51 numbers in eight families, with gaps between them.
    const std::vector<std::pair<int, int>> families { { 1, 10 }, { 14, 23 }, { 25, 31 }, { 36, 42 },
                                                      { 47, 50 }, { 55, 60 }, { 64, 68 }, { 72, 73 } };
    // Reaches 10 + 10 + 7 + 7 + 4 + 6 + 5 + 2 = 51. A refused number ends the test early, so the
    // total guards the family ranges themselves against a mistaken edit.
    int count = 0;

    for (const auto& [first, last] : families)
    {
        for (int type = first; type <= last; ++type)
        {
            Filter* mono = nullptr;
            Filter* smoothed = nullptr;
            ASSERT_TRUE (createFilterDesign (type, type, &mono, &smoothed)) << "type " << type;
            std::unique_ptr<Filter> monoOwner (mono), smoothedOwner (smoothed);
            ASSERT_NE (mono, nullptr);
            ASSERT_NE (smoothed, nullptr);
            EXPECT_EQ (mono->typeId, type);
            EXPECT_EQ (smoothed->typeId, type);
            ++count;
        }
    }

    EXPECT_EQ (count, 51);
}
