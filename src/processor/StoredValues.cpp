/*
 * Turns loosely typed juce::var values into numbers, booleans and text. Values without an exact
 * integer shortcut go through numberOf, which reduces integers, booleans, doubles and text with
 * digits to one double; integer results are then clamped. The tree getters test for the property
 * first and convert only what is present.
 */
#include "processor/StoredValues.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <limits>

namespace VxLib::StoredValues
{
namespace
{
// The cast truncates towards zero: 2.9 gives 2 and -2.9 gives -2. NaN needs its own test, since it
// would fail both limit comparisons and reach the cast.
template <typename Integer>
Integer clampToInteger (double value, Integer fallback)
{
    constexpr auto lowest = std::numeric_limits<Integer>::min();
    constexpr auto highest = std::numeric_limits<Integer>::max();

    if (std::isnan (value))
        return fallback;

    // Both limits convert to doubles at or beyond the range, so what passes casts safely.
    if (value <= (double) lowest)
        return lowest;

    // For int64 the highest value rounds up to 2^63, one past the range, so equality must clamp
    // too.
    if (value >= (double) highest)
        return highest;

    return (Integer) value;
}

double numberOf (const juce::var& value, double fallback)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return (double) (juce::int64) value;

    if (value.isDouble())
        return (double) value;

    if (value.isString())
    {
        const auto text = value.toString().trim();
        // Text without a number parses as 0, so the digit test tells "off" (fallback) from "0";
        // "12 dB" gives 12.
        return text.containsAnyOf ("0123456789") ? text.getDoubleValue() : fallback;
    }

    return fallback;
}
} // namespace

int toInt (const juce::var& value, int fallback)
{
    if (value.isInt())
        return (int) value;

    return clampToInteger<int> (numberOf (value, (double) fallback), fallback);
}

juce::int64 toInt64 (const juce::var& value, juce::int64 fallback)
{
    // Integers bypass numberOf because a double cannot hold every int64 beyond 2^53.
    if (value.isInt() || value.isInt64() || value.isBool())
        return (juce::int64) value;

    return clampToInteger<juce::int64> (numberOf (value, (double) fallback), fallback);
}

double toDouble (const juce::var& value, double fallback)
{
    return numberOf (value, fallback);
}

bool toBool (const juce::var& value, bool fallback)
{
    if (value.isBool() || value.isInt() || value.isInt64())
        return (juce::int64) value != 0;

    if (value.isDouble())
        return (double) value != 0.0;

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
            return true;

        // Text without digits, such as "no" or an empty string, counts as false here, not as the
        // fallback.
        return numberOf (value, 0.0) != 0.0;
    }

    return fallback;
}

int getInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    return tree.hasProperty (key) ? toInt (tree[key], fallback) : fallback;
}

juce::int64 getInt64 (const juce::ValueTree& tree, const juce::Identifier& key, juce::int64 fallback)
{
    return tree.hasProperty (key) ? toInt64 (tree[key], fallback) : fallback;
}

double getDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    return tree.hasProperty (key) ? toDouble (tree[key], fallback) : fallback;
}

bool getBool (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback)
{
    return tree.hasProperty (key) ? toBool (tree[key], fallback) : fallback;
}

juce::String getString (const juce::ValueTree& tree, const juce::Identifier& key, const juce::String& fallback)
{
    // A stored empty string is returned as it is; only an absent property gives the fallback.
    return tree.hasProperty (key) ? tree[key].toString() : fallback;
}
} // namespace VxLib::StoredValues
