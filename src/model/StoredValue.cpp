#include "model/StoredValue.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>

namespace VxLib::StoredValue
{
namespace
{
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

juce::CharPointer_UTF8 skipBlanks (juce::CharPointer_UTF8 p) noexcept
{
    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    return p;
}

// Longer exponents only reach infinity or zero anyway; JUCE accumulates them in an int.
constexpr size_t maxExponentDigits = 5;
} // namespace

namespace
{
template <typename Integer>
Integer parseInteger (const juce::String& text) noexcept
{
    auto p = skipBlanks (text.getCharPointer());
    const bool negative = *p == '-';
    if (negative)
        ++p;

    // The magnitude saturates at that of the smallest value, one past the largest.
    using Magnitude = std::make_unsigned_t<Integer>;
    constexpr auto limit = Magnitude (std::numeric_limits<Integer>::max()) + 1;
    Magnitude magnitude = 0;
    for (; isDigit (*p); ++p)
    {
        const auto digit = Magnitude (*p - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : Magnitude (magnitude * 10 + digit);
    }

    if (magnitude == limit)
        return negative ? std::numeric_limits<Integer>::min() : std::numeric_limits<Integer>::max();

    return negative ? Integer (-Integer (magnitude)) : Integer (magnitude);
}

template <typename Integer>
Integer getInteger (const juce::ValueTree& tree, const juce::Identifier& key, Integer defaultValue)
{
    constexpr auto lowest = std::numeric_limits<Integer>::min();
    constexpr auto highest = std::numeric_limits<Integer>::max();

    if (! tree.hasProperty (key))
        return defaultValue;

    const auto& value = tree.getProperty (key);
    if (value.isString())
        return parseInteger<Integer> (value.toString());
    if (value.isInt() || value.isInt64() || value.isBool())
        return (Integer) juce::jlimit<juce::int64> (lowest, highest, (juce::int64) value);
    if (value.isDouble())
    {
        const auto d = (double) value;
        if (! std::isfinite (d))
            return defaultValue;
        // Both limits convert to doubles at or beyond the range: what passes casts safely.
        if (d <= (double) lowest)
            return lowest;
        if (d >= (double) highest)
            return highest;
        return (Integer) d;
    }
    return 0;
}
} // namespace

int parseInt (const juce::String& text) noexcept
{
    return parseInteger<int> (text);
}

juce::int64 parseInt64 (const juce::String& text) noexcept
{
    return parseInteger<juce::int64> (text);
}

double parseDouble (const juce::String& text) noexcept
{
    auto p = skipBlanks (text.getCharPointer());
    std::string token;

    if (*p == '-' || *p == '+')
        token += (char) p.getAndAdvance();

    // "nan" and "inf" end JUCE's reading before its exponent loop: nothing to bound there.
    if (! isDigit (*p) && *p != '.')
        return text.getDoubleValue();

    bool pointSeen = false;
    for (;; ++p)
    {
        const auto c = *p;
        if (isDigit (c))
            token += (char) c;
        else if (c == '.' && ! pointSeen)
        {
            pointSeen = true;
            token += '.';
        }
        else
            break;
    }

    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        std::string exponent;
        if (*q == '-' || *q == '+')
            exponent += (char) q.getAndAdvance();

        std::string digits;
        bool anyDigit = false;
        for (; isDigit (*q); ++q)
        {
            anyDigit = true;
            if (! (digits.empty() && *q == '0'))
                digits += (char) *q;
        }

        if (anyDigit)
        {
            if (digits.size() > maxExponentDigits)
                digits.assign (maxExponentDigits, '9');
            token += 'e' + exponent + (digits.empty() ? std::string ("0") : digits);
        }
    }

    // What juce::String::getDoubleValue reads, without a string made for every number.
    return juce::CharPointer_UTF8 (token.c_str()).getDoubleValue();
}

int getInt (const juce::ValueTree& tree, const juce::Identifier& key, int defaultValue)
{
    return getInteger<int> (tree, key, defaultValue);
}

juce::int64 getInt64 (const juce::ValueTree& tree, const juce::Identifier& key, juce::int64 defaultValue)
{
    return getInteger<juce::int64> (tree, key, defaultValue);
}

double getDouble (const juce::ValueTree& tree, const juce::Identifier& key, double defaultValue)
{
    if (! tree.hasProperty (key))
        return defaultValue;

    const auto& value = tree.getProperty (key);
    double result = 0.0;
    if (value.isString())
        result = parseDouble (value.toString());
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        result = (double) value;

    return std::isfinite (result) ? result : defaultValue;
}

bool getBool (const juce::ValueTree& tree, const juce::Identifier& key, bool defaultValue)
{
    if (! tree.hasProperty (key))
        return defaultValue;

    const auto& value = tree.getProperty (key);
    if (value.isString())
    {
        const auto text = value.toString();
        const auto trimmed = text.trim();
        return parseInt (text) != 0 || trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
    }
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (bool) value;
    return false;
}

juce::String getText (const juce::ValueTree& tree, const juce::Identifier& key, const juce::String& defaultValue)
{
    if (! tree.hasProperty (key))
        return defaultValue;
    return tree.getProperty (key).toString();
}

juce::String numberText (double value)
{
    char text[32];
    const auto* end = writeNumberText (value, text);
    return juce::String (text, (size_t) (end - text));
}

char* writeNumberText (double value, char* destination) noexcept
{
    // Whole numbers below a million (most gains and levels) are their digits in "%g" as well.
    if (value > -1.0e6 && value < 1.0e6 && value == (double) (int) value && (value != 0.0 || ! std::signbit (value)))
        return std::to_chars (destination, destination + 32, (int) value).ptr;

    // As printf's "%g" in the C locale: what the classic-locale stream writes.
    return std::to_chars (destination, destination + 32, value, std::chars_format::general, 6).ptr;
}
} // namespace VxLib::StoredValue

namespace VxLib
{
const juce::String StoredVolume::minusInfinityText { "-oo" };

StoredVolume StoredVolume::fromText (const juce::String& text)
{
    // Only "-oo" is ever written, but a hand-edited "-OO" means silence as well:
    // reading it as 0 dB would play the item at full level.
    if (text.trim().equalsIgnoreCase (minusInfinityText))
        return { 0.0, true };

    const auto parsed = StoredValue::parseDouble (text);
    if (! std::isfinite (parsed))
        return {};

    // Rounded to single precision: the dB value as the fader and the file keep it. A tiny
    // negative value rounds to negative zero, which would be written "-0" and read back as
    // zero: it is zero from the start, so that every later save writes the same text.
    const auto limited = (double) (float) juce::jlimit (minDecibels, maxDecibels, parsed);
    return { limited == 0.0 ? 0.0 : limited, false };
}

juce::String StoredVolume::toText() const
{
    return minusInfinity ? minusInfinityText : StoredValue::numberText (decibels);
}

double StoredVolume::toGain() const noexcept
{
    return minusInfinity ? 0.0 : std::pow (10.0, decibels / 20.0);
}
} // namespace VxLib
