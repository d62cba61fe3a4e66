/*
 * Decodes a block only once its declared byte count is known to fit the text after the dot.
 */
#include "foundation/Base64Block.h"

namespace VxLib
{
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& result)
{
    result.reset();
    const auto dot = text.indexOfChar ('.');

    // At most ten digits, so the count parsed below cannot overflow 64 bits.
    if (dot <= 0 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto declaredBytes = text.substring (0, dot).getLargeIntValue();
    // Rounds up: 4 characters give (24 + 7) / 8 = 3 bytes.
    const auto availableBytes = ((juce::int64) (text.length() - dot - 1) * 6 + 7) / 8;

    if (declaredBytes > availableBytes || ! result.fromBase64Encoding (text))
    {
        result.reset();
        return false;
    }

    return true;
}
} // namespace VxLib
