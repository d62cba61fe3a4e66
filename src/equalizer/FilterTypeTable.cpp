/*
 * Holds the constant data behind the filter type numbers and the functions that look it up. A type
 * number selects a table row at type - 1 and a name at type + 7, so table and name list must keep
 * their gaps filled. The functions check the number first and answer out-of-range input with an
 * empty name, no design or a fixed value.
 */
#include "equalizer/FilterTypeTable.h"

#include "equalizer/BandParameterScale.h"
#include "filters/designs/FilterTypes.h"

#include <cmath>

namespace VxLib
{
// Rows by type number - 1, ten to a line.
const EqualizerFilterTypes::FilterTypeTable EqualizerFilterTypes::filterTypeTable {
    { // basic type
      5, 1, 6, 6, 7, 2, 4, 3, 8, 3,
      0, 0, 0, 5, 1, 6, 7, 2, 4, 3,
      1, 2, 4, 0, 5, 1, 6, 7, 2, 4,
      3, 0, 0, 0, 0, 5, 1, 6, 7, 2,
      4, 3, 0, 0, 0, 0, 5, 1, 6, 7,
      0, 0, 0, 0, 5, 1, 6, 7, 2, 1,
      0, 0, 0, 5, 1, 6, 7, 1, 0, 0,
      0, 0, 0,
    },
    { // family
      1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
      0, 0, 0, 2, 2, 2, 2, 2, 2, 2,
      2, 2, 2, 0, 3, 3, 3, 3, 3, 3,
      3, 0, 0, 0, 0, 4, 4, 4, 4, 4,
      4, 4, 0, 0, 0, 0, 5, 5, 5, 5,
      0, 0, 0, 0, 6, 6, 6, 6, 6, 6,
      0, 0, 0, 7, 7, 7, 7, 7, 0, 0,
      0, 8, 8,
    },
    { // visibility: 0 shown, 1 deprecated, 2 hidden
      0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
      2, 2, 2, 0, 1, 0, 0, 1, 1, 0,
      0, 0, 0, 2, 2, 2, 2, 2, 2, 2,
      2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
      2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
      2, 2, 2, 2, 0, 1, 0, 0, 2, 0,
      2, 2, 2, 0, 1, 0, 0, 0, 2, 2,
      2, 2, 2,
    },
};

// Three runs lie end to end: 8 basic names at 0..7, 73 type names at 8..80 and 16 slot names from
// 81. The trailing numbers are type numbers, not indices: type 10 is at index 17. Gaps hold an
// empty string, because dropping an entry would shift every name after it.
const char* const EqualizerFilterTypes::filterTypeNames[numFilterTypeNames] {
    "Low Cut (High Pass)",
    "Low Shelf",
    "Bell/Band Shelf",
    "High Shelf",
    "High Cut (Low Pass)",
    "Band Pass",
    "Band Stop",
    "All Pass",
    "Standard High Cut", // 1
    "Standard Low Cut", // 2
    "Standard Band Pass1", // 3
    "Standard Band Pass2", // 4
    "Standard Band Stop", // 5
    "Standard Low Shelf", // 6
    "Standard High Shelf", // 7
    "Standard Bell (deprecated)", // 8
    "Standard All Pass", // 9
    "Standard Bell/Peak", // 10
    "", // 11
    "", // 12
    "", // 13
    "Butterworth High Cut", // 14
    "Butterworth Low Cut*", // 15
    "Butterworth Band Pass", // 16
    "Butterworth Band Stop", // 17
    "Butterworth Low Shelf*", // 18
    "Butterworth High Shelf*", // 19
    "Butterworth Band Shelf", // 20
    "Butterworth Low Cut", // 21
    "Butterworth Low Shelf", // 22
    "Butterworth High Shelf", // 23
    "", // 24
    "ChebyshevI High Cut", // 25
    "ChebyshevI Low Cut", // 26
    "ChebyshevI Band Pass", // 27
    "ChebyshevI Band Stop", // 28
    "ChebyshevI Low Shelf", // 29
    "ChebyshevI High Shelf", // 30
    "ChebyshevI Band Shelf", // 31
    "", // 32
    "", // 33
    "", // 34
    "", // 35
    "ChebyshevII High Cut", // 36
    "ChebyshevII Low Cut", // 37
    "ChebyshevII Band Pass", // 38
    "ChebyshevII Band Stop", // 39
    "ChebyshevII Low Shelf", // 40
    "ChebyshevII High Shelf", // 41
    "ChebyshevII Band Shelf", // 42
    "", // 43
    "", // 44
    "", // 45
    "", // 46
    "Elliptic Low Pass", // 47
    "Elliptic Low Cut", // 48
    "Elliptic Band Pass", // 49
    "Elliptic Band Stop", // 50
    "", // 51
    "", // 52
    "", // 53
    "", // 54
    "Bessel High Cut", // 55
    "Bessel Low Cut*", // 56
    "Bessel Band Pass", // 57
    "Bessel Band Stop", // 58
    "Bessel Low Shelf", // 59
    "Bessel Low Cut", // 60
    "", // 61
    "", // 62
    "", // 63
    "Legendre High Cut", // 64
    "Legendre Low Cut*", // 65
    "Legendre Band Pass", // 66
    "Legendre Band Stop", // 67
    "Legendre Low Cut", // 68
    "", // 69
    "", // 70
    "", // 71
    "Custom Two Pole", // 72
    "Custom One Pole", // 73
    "Filter Type",
    "Frequency",
    "Q",
    "Gain",
    "Bandwidth",
    "-",
    "Slope",
    "Order",
    "Ripple dB",
    "Stopband dB",
    "Transition Width",
    "-",
    "-",
    "-",
    "M/S Mode",
    "Bypass",
};

juce::String EqualizerFilterTypes::getFilterTypeName (int type)
{
    // Hidden types return an empty name even where the list has one: type 25 is listed but hidden.
    // Deprecated types such as 8 keep theirs.
    if (! isTypeNumber (type) || getVisibility (type) == hidden)
        return {};

    // Each byte is one character.
    return juce::String (juce::CharPointer_ASCII (filterTypeNames[type + 7]));
}

juce::String EqualizerFilterTypes::getBasicTypeName (int basicType)
{
    if (basicType < 1 || basicType > 8)
        return {};

    // Basic types count from 1, as 0 means none: 3 reads index 2, "Bell/Band Shelf".
    return juce::String (juce::CharPointer_ASCII (filterTypeNames[basicType - 1]));
}

void EqualizerFilterTypes::createFilterDesign (int type, int typeId, Dsp::Filter** mono, Dsp::Filter** smoothed)
{
    // Only the range is checked, not the visibility, so a hidden type such as 25 still reaches the
    // factory. Out of range, neither pointer is written to, so a caller should set its own to null
    // beforehand.
    if (! isTypeNumber (type))
        return;

    Dsp::createFilterDesign (type, typeId, mono, smoothed);
}

float EqualizerFilterTypes::normaliseParameterValue (int index, float plainValue)
{
    if (index == 0)
        return -1.0f;

    if (! BandSlot::isBandParameter (index))
        return 0.0f;

    // An index is 16 x band + slot + 1, so index 20 is slot 3 of band 1.
    const auto slot = BandSlot::slotOfParameter (index);

    switch (slot)
    {
        case BandSlot::frequency:
        case BandSlot::q:
        case BandSlot::gain:
        case BandSlot::bandwidth:
        case BandSlot::slope:
        case BandSlot::rippleDb:
        case BandSlot::stopDb:
        case BandSlot::transitionWidth:
            return (float) BandSlot::hostValueFromPlain (slot, (double) plainValue);

        // The fraction is dropped before scaling, while the value still counts in orders; on the
        // 0..1 scale a whole order is no longer a whole number.
        case BandSlot::order:
            // The order counts in whole numbers: 2.9 is order 2.
            return (float) BandSlot::hostValueFromPlain (slot, std::trunc ((double) plainValue));

        // Slots not listed above give 0 whatever the plain value is. A slot that gains a scale
        // must be added to the cases, or its value is lost here.
        default:
            return 0.0f;
    }
}
} // namespace VxLib
