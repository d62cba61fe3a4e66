#include "foundation/NumberText.h"

#include <charconv>
#include <cmath>

namespace VxLib::NumberText
{
namespace
{
bool readsBackAs (const juce::String& text, double value) noexcept
{
    return text.getDoubleValue() == value;
}

template <typename... Format>
juce::String charsText (double value, Format... format)
{
    char digits[40];
    const auto result = std::to_chars (std::begin (digits), std::end (digits), value, format...);
    return juce::String (digits, (size_t) (result.ptr - digits));
}
} // namespace

juce::String fromDouble (double value)
{
    auto text = juce::var (value).toString();

    if (! std::isfinite (value) || readsBackAs (text, value))
        return text;

    // The reader counts the zeros after the decimal point among the digits it keeps, so a
    // short fixed form can still read back wrong; the exponent form (then all seventeen
    // digits) does not.
    for (auto candidate : { charsText (value), charsText (value, std::chars_format::scientific),
                            charsText (value, std::chars_format::scientific, 16) })
        if (readsBackAs (candidate, value))
            return candidate;

    // Values the reader cannot give back (below the smallest normal double, read as 0) are
    // written as what they read back as, so that a second save writes the same text.
    return juce::var (text.getDoubleValue()).toString();
}

juce::String fromVar (const juce::var& value)
{
    return value.isDouble() ? fromDouble ((double) value) : value.toString();
}

juce::ValueTree withDoublesAsText (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    juce::ValueTree copy (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        copy.setProperty (name, value.isDouble() ? juce::var (fromDouble ((double) value)) : value, nullptr);
    }

    for (const auto& child : tree)
        copy.appendChild (withDoublesAsText (child), nullptr);

    return copy;
}
} // namespace VxLib::NumberText
