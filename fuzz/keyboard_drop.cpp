#include <cstddef>
#include <cstdint>

#include "foundation/XmlText.h"
#include "keyboard/KeyDragDescription.h"

// What a drop onto a key reads from outside: the drag description (which another
// window may have made) and the file list of a desktop drop. Any bytes, as repaired text
// and as a string made from the raw bytes; what decodes is written and read again.
namespace
{
/** Reads the text; what decodes from valid text must survive being written and read
    again (text made from broken bytes need only be read safely). */
void readDescription (const juce::String& text, bool checkRoundTrip)
{
    if (const auto triggers = KeyDragDescription::readTriggers (text))
    {
        const auto again = KeyDragDescription::readTriggers (KeyDragDescription::make (*triggers));
        if (checkRoundTrip && (! again || *again != *triggers))
            __builtin_trap();
    }

    if (const auto files = KeyDragDescription::decodeFileList (text))
    {
        const auto again = KeyDragDescription::decodeFileList (KeyDragDescription::encodeFileList (*files));
        if (checkRoundTrip && (! again || *again != *files))
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    readDescription (VxLib::XmlText::fromBytes (data, size), true);

    const auto* chars = reinterpret_cast<const char*> (data);
    readDescription (juce::String (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + size)), false);
    return 0;
}
