#pragma once

#include "filters/core/Filter.h"

#include <juce_core/juce_core.h>

namespace VxLib
{
/** The equalizer's filter type numbers (1 .. 73 with gaps): what each one is, whether the
    type chooser offers it, its name, the factory of its designs, and the 0..1 scale of the
    band parameters. Constant data and pure functions: safe on any thread.

    A base of EqualizerPlugin, so the names read EqualizerPlugin::BasicFilterType and so on. */
struct EqualizerFilterTypes
{
    static constexpr int numFilterTypes = 73;

    enum BasicFilterType
    {
        noBasicType = 0,
        lowCut,
        lowShelf,
        bellOrBandShelf,
        highShelf,
        highCut,
        bandPass,
        bandStop,
        allPass
    };

    enum FilterFamily
    {
        noFamily = 0,
        standard,
        butterworth,
        chebyshevI,
        chebyshevII,
        elliptic,
        bessel,
        legendre,
        custom
    };

    enum FilterTypeVisibility
    {
        shown = 0,
        deprecated = 1,
        hidden = 2
    };

    /** Row t - 1 describes type t. */
    struct FilterTypeTable
    {
        int basicType[numFilterTypes];
        int family[numFilterTypes];
        int visibility[numFilterTypes];
    };

    static const FilterTypeTable filterTypeTable;

    /** The 8 basic-type names, the 73 type names (type t at t + 7; empty where a number has no
        design) and the 16 band-parameter slot names. */
    static constexpr int numFilterTypeNames = 8 + numFilterTypes + 16;
    static const char* const filterTypeNames[numFilterTypeNames];
    static constexpr int firstSlotNameIndex = 8 + numFilterTypes;

    /** Whether t lies in 1 .. 73 (a row of the table; not every row has a design). */
    static bool isTypeNumber (int type) noexcept { return (unsigned int) type - 1u < (unsigned int) numFilterTypes; }
    static int getBasicType (int type) noexcept { return isTypeNumber (type) ? filterTypeTable.basicType[type - 1] : noBasicType; }
    static int getFamily (int type) noexcept { return isTypeNumber (type) ? filterTypeTable.family[type - 1] : noFamily; }
    /** hidden outside 1 .. 73. */
    static int getVisibility (int type) noexcept { return isTypeNumber (type) ? filterTypeTable.visibility[type - 1] : hidden; }

    /** The type's name; empty outside 1 .. 73 and for hidden types. */
    static juce::String getFilterTypeName (int type);

    /** The name of a basic type 1 .. 8; empty otherwise. */
    static juce::String getBasicTypeName (int basicType);

    /** The factory: for a type with a design, the pooled one-channel design into *mono and
        the pooled eight-channel gliding design into *smoothed (each only when that pointer is
        given), both with typeId. Nothing for 0, the gaps, negative numbers and numbers above
        73. Hidden types still get their designs. The caller deletes what it gets. */
    static void createFilterDesign (int type, int typeId, Dsp::Filter** mono, Dsp::Filter** smoothed);

    /** The 0..1 value of band parameter `index` (16 x band + slot + 1) for a plain value in
        the slot's own unit: -1 for index 0, 0 above 800 and for slots without a scale. */
    static float normaliseParameterValue (int index, float plainValue);
};
} // namespace VxLib
