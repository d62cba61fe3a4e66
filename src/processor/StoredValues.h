#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Conversions of values read from stored state, which may come from anywhere.

    juce::var's own conversions cast doubles to integers unchecked, which is undefined
    for values out of range; these clamp instead, and give the fallback for values that
    are not numbers. Stateless; any thread.
*/
namespace VxLib::StoredValues
{
int toInt (const juce::var& value, int fallback);
juce::int64 toInt64 (const juce::var& value, juce::int64 fallback);
double toDouble (const juce::var& value, double fallback);
bool toBool (const juce::var& value, bool fallback);

/** The property of the tree converted as above; the fallback when it is absent. */
int getInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback);
juce::int64 getInt64 (const juce::ValueTree& tree, const juce::Identifier& key, juce::int64 fallback);
double getDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback);
bool getBool (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback);
juce::String getString (const juce::ValueTree& tree, const juce::Identifier& key, const juce::String& fallback);
} // namespace VxLib::StoredValues
