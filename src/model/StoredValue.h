#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/*  Readers for numbers that come back from stored value trees (project files,
    clipboard texts, undo snapshots).

    A tree restored from a file holds every property as text, and that text is
    outside input. JUCE's own conversions wrap long integers around to unrelated
    values, overflow a signed int while reading a long exponent ("1e9999999999")
    and convert out-of-range doubles to int, the last two undefined behaviour.
    These readers follow the same text grammar (leading blanks skipped, reading
    stops at the first character that cannot continue the number, 0 when nothing
    can be read) but saturate instead.

    A missing property yields the caller's default. Plain functions without state:
    any thread may call them.
*/
namespace VxLib::StoredValue
{
/** Decimal integer text: optional '-', digits; saturates at the int range. */
int parseInt (const juce::String& text) noexcept;

/** The same, saturating at the int64 range. */
juce::int64 parseInt64 (const juce::String& text) noexcept;

/** Decimal number text as JUCE reads it, with an exponent that cannot overflow.
    May return an infinity or NaN ("inf", "nan", "1e999"): callers check. */
double parseDouble (const juce::String& text) noexcept;

int getInt (const juce::ValueTree& tree, const juce::Identifier& key, int defaultValue);
juce::int64 getInt64 (const juce::ValueTree& tree, const juce::Identifier& key, juce::int64 defaultValue);

/** A value that is not finite counts as absent and yields the default. */
double getDouble (const juce::ValueTree& tree, const juce::Identifier& key, double defaultValue);

bool getBool (const juce::ValueTree& tree, const juce::Identifier& key, bool defaultValue);

juce::String getText (const juce::ValueTree& tree, const juce::Identifier& key, const juce::String& defaultValue);

/** The text juce::String (value) makes of a number (six significant digits, as a stream
    writes it by default), made without a stream. */
juce::String numberText (double value);

/** numberText's characters, written to `destination` (room for 32); returns their end. */
char* writeNumberText (double value, char* destination) noexcept;
} // namespace VxLib::StoredValue

namespace VxLib
{
/** A volume as the model stores it: decibels, or minus infinity (silence), written
    as the text "-oo". Restored values are limited to minDecibels..maxDecibels so
    that the gain computed from them stays finite in single precision. */
struct StoredVolume
{
    double decibels = 0.0;
    bool minusInfinity = false;

    static constexpr double minDecibels = -200.0;
    static constexpr double maxDecibels = 60.0;

    /** "-oo" (any letter case, blanks around it ignored) is silence at 0 dB; any other text
        is a number rounded to single precision, 0 dB when it is no finite number. */
    static StoredVolume fromText (const juce::String& text);

    juce::String toText() const;

    /** Linear gain 10^(dB / 20), 0 for silence. */
    double toGain() const noexcept;

    static const juce::String minusInfinityText;
};
} // namespace VxLib
