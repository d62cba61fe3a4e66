/*
 * Checks and renders names byte by byte, without letting juce::String decode them. forMessage()
 * walks a name with validSequenceLength(), which, like isValidUtf8(), leaves the final verdict to
 * XmlText.
 */
#include "foundation/FileNameText.h"

#include "foundation/XmlText.h"

#include <cstring>

namespace VxLib::FileNameText
{
size_t validSequenceLength (const uint8_t* bytes, size_t available) noexcept
{
    const auto lead = bytes[0];
    size_t length = 0;

    // Bytes 0x80 to 0xc1 and 0xf5 upwards start no well-formed sequence and leave length at 0.
    if (lead < 0x80)
        length = 1;
    else if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;

    // The length is compared with `available` before the sequence is checked, so a cut-off one is
    // never read past its end: e2 82 with 2 available wants 3 and gives 0.
    return length > 0 && length <= available && XmlText::isValidUtf8 (bytes, length) ? length : 0;
}

juce::String fromRawBytes (const char* bytes, size_t numBytes)
{
    // The two-pointer form copies the bytes; the others decode them first.
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + numBytes));
}

bool isValidUtf8 (const juce::String& name) noexcept
{
    // The raw bytes: juce::String's own length and character walks decode malformed bytes
    // into other characters.
    const auto* bytes = name.toRawUTF8();
    return XmlText::isValidUtf8 (bytes, std::strlen (bytes));
}

juce::String forMessage (const juce::String& name)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (name.toRawUTF8());
    const auto numBytes = std::strlen (name.toRawUTF8());
    juce::MemoryOutputStream out (numBytes + 16);

    for (size_t i = 0; i < numBytes;)
    {
        if (const auto length = validSequenceLength (bytes + i, numBytes - i))
        {
            out.write (bytes + i, length);
            i += length;
            continue;
        }

        out << "\\x" << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2);
        // Only one byte is skipped, so a good character right after a bad byte survives: e2 82 62
        // becomes "\xe2\x82b".
        ++i;
    }

    return out.toUTF8();
}
} // namespace VxLib::FileNameText
