#include <cstddef>
#include <cstdint>

#include "foundation/XMLMessage.h"
#include "foundation/XmlText.h"

// Message texts as they arrive from drag descriptions and action messages: any bytes,
// as repaired text and as a string made from the raw bytes without checking them.
namespace
{
void readAndWrite (const juce::String& text)
{
    const VxLib::XMLMessage message (text);
    const VxLib::XMLMessage again (message.toString());
    juce::ignoreUnused (again.toString());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    readAndWrite (VxLib::XmlText::fromBytes (data, size));

    const auto* chars = reinterpret_cast<const char*> (data);
    readAndWrite (juce::String (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + size)));
    return 0;
}
