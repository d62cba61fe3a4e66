#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** Decodes JUCE's base64 form of a block, "<byte count>.<six-bit groups>", from text that
    comes from outside (settings, stored state). The toolkit would reserve whatever count the
    text names, a negative one included; here the count must be plain decimal digits that the
    text after the dot can fill. False, with the block emptied, for anything else.
    Any thread. */
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& result);
} // namespace VxLib
