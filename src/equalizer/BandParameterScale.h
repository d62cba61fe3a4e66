#pragma once

namespace VxLib
{
/** The 16 parameter slots of an equalizer band, and the conversions between a slot's plain
    value (the band field, in its own unit) and the host's 0..1 value.

    Host parameter index of slot s of band k (both from 0): 16 k + s + 1; index 0 is a
    placeholder and 801 the output gain. Pure functions: safe on any thread. */
namespace BandSlot
{
enum Slot
{
    filterType = 0,
    frequency,
    q,
    gain,
    bandwidth,
    unused5,
    slope,
    order,
    rippleDb,
    stopDb,
    transitionWidth,
    unused11,
    unused12,
    unused13,
    msMode,
    bypass,
    numSlots
};

constexpr int numBands = 50;
constexpr int firstBandParameter = 1;
constexpr int lastBandParameter = numBands * numSlots;

constexpr int parameterIndex (int band, int slot) noexcept { return numSlots * band + slot + 1; }
constexpr int bandOfParameter (int index) noexcept { return (index - 1) / numSlots; }
constexpr int slotOfParameter (int index) noexcept { return (index - 1) % numSlots; }
constexpr bool isBandParameter (int index) noexcept { return index >= firstBandParameter && index <= lastBandParameter; }

constexpr double minFrequency = 10.0;
constexpr double maxFrequency = 48000.0;
constexpr int maxOrder = 50;
constexpr int maxMsMode = 16384;

/** The host value of a plain value, clamped to 0..1 (a value without a logarithm gives 0).
    Filter type x / 200, bypass 1 when bypassed, the unused slots 0. */
double hostValueFromPlain (int slot, double plainValue) noexcept;

/** The plain value of a host value; frequency, order and M/S mode are clamped to their
    ranges, the type is not. Filter type, order and M/S mode come as whole numbers, bypass as
    1 (v >= 0.5) or 0; the unused slots give 0. */
double plainFromHostValue (int slot, double hostValue) noexcept;
} // namespace BandSlot
} // namespace VxLib
