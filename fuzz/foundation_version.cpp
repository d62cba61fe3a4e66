#include <cstddef>
#include <cstdint>

#include "foundation/JuceIncludes.h"

// Placeholder target: parses arbitrary bytes as XML text the way every
// restore of stored text does, with no external entities.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);
    if (! juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return 0;
    const auto text = juce::String::fromUTF8 (chars, (int) size);
    juce::XmlDocument doc (text);
    auto element = doc.getDocumentElement();
    juce::ignoreUnused (element);
    return 0;
}
