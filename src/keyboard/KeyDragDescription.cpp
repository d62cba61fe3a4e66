/*
 * Turns dragged triggers and dropped file paths into text and back. Triggers pass through a
 * juce::ValueTree whose XML becomes one parameter of a message; paths pass through an escaped text
 * in which a raw new line ends a path. Each writer is undone by its reader, so a change of format
 * has to be made on both sides. The readers give up with nullopt at the first mismatch and hand
 * out no partial list. No function keeps state between calls.
 */
#include "keyboard/KeyDragDescription.h"

#include "model/ModelKeys.h"
#include "foundation/FileNameText.h"
#include "foundation/XMLMessage.h"
#include "foundation/XmlText.h"
#include "keyboard/Pk_keyb.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <string>

namespace KeyDragDescription
{
namespace
{
const juce::Identifier& arrayType = VxLib::ModelKeys::Array;
const juce::Identifier& triggerType = VxLib::ModelKeys::Trigger;
} // namespace

// An empty vector still gives an Array element, just without children, and readTriggers returns
// that as an empty vector, not as nullopt.
juce::String make (const std::vector<VxLib::Trigger>& triggers)
{
    juce::ValueTree list (arrayType);

    // The loop variable is a copy, so saving cannot touch the caller's vector. A ValueTree node
    // has at most one parent, so the list receives a detached copy of its own.
    for (auto t : triggers)
        list.appendChild (t.saveToValueTree (triggerType).createCopy(), nullptr);

    juce::String listText;

    if (const auto xml = list.createXml())
    {
        juce::XmlElement::TextFormat format;
        format.lineWrapLength = 60;
        format.newLineChars = "\r\n";
        listText = xml->toString (format);
    }

    return VxLib::XMLMessage (Pk_keyb::messageType, Pk_keyb::mouseDragVerb, listText, 0, 0).toString();
}

std::optional<std::vector<VxLib::Trigger>> readTriggers (const juce::String& description)
{
    const VxLib::XMLMessage message (description);

    if (message.type.toString() != Pk_keyb::messageType || message.para1.toString() != Pk_keyb::mouseDragVerb)
        return std::nullopt;

    const auto xml = VxLib::XmlText::parseDocument (message.para2.toString());

    if (xml == nullptr || ! xml->hasTagName (arrayType.toString()))
        return std::nullopt;

    const auto list = juce::ValueTree::fromXml (*xml);
    std::vector<VxLib::Trigger> triggers;
    triggers.reserve ((size_t) list.getNumChildren());

    for (const auto& child : list)
    {
        VxLib::Trigger t;

        if (child.hasType (triggerType))
            t.restoreFromValueTree (child);

        triggers.push_back (t);
    }

    return triggers;
}

// Every path ends with a new line; inside a path a backslash, a new line and the other
// control characters are written as "\\", "\n" and "\x" with two hexadecimal digits, and
// so is each byte of a name that is not UTF-8 (from 80 up), which travels as itself.
juce::String encodeFileList (const juce::StringArray& paths)
{
    juce::MemoryOutputStream text;

    for (const auto& path : paths)
    {
        // The raw bytes: walking the string's characters would decode a malformed byte
        // into some other character.
        const auto* bytes = reinterpret_cast<const uint8_t*> (path.toRawUTF8());
        const auto numBytes = std::strlen (path.toRawUTF8());

        for (size_t i = 0; i < numBytes;)
        {
            // A length of 0 marks a byte that starts no valid sequence. Such a byte is escaped
            // alone: a single e9 becomes backslash, x, e9, while the valid pair c3 a9 has length 2
            // and is copied as it stands.
            const auto length = VxLib::FileNameText::validSequenceLength (bytes + i, numBytes - i);
            const auto c = bytes[i];

            if (c == '\\')
                text << "\\\\";
            else if (c == '\n')
                text << "\\n";
            else if (length == 0 || c < 0x20 || c == 0x7f)
                text << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
            else
                text.write (bytes + i, length);

            // Moves on by at least one byte, because a length of 0 would hold the loop in place.
            i += juce::jmax ((size_t) 1, length);
        }

        text << "\n";
    }

    return text.toUTF8();
}

std::optional<juce::StringArray> decodeFileList (const juce::String& text)
{
    juce::StringArray paths;
    // Collects bytes, not characters, since an escape can give a byte that is not UTF-8 by itself.
    // The string is made from them once the path has ended.
    std::string path;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '\n')
        {
            paths.add (VxLib::FileNameText::fromRawBytes (path.data(), path.size()));
            path.clear();
        }
        else if (c == '\\')
        {
            // After a final backslash this reads the terminating zero, which matches no escape, so
            // the text is refused.
            const auto escaped = p.getAndAdvance();

            if (escaped == '\\')
                path += '\\';
            else if (escaped == 'n')
                path += '\n';
            else if (escaped == 'x' && juce::CharacterFunctions::getHexDigitValue (p[0]) >= 0
                     && juce::CharacterFunctions::getHexDigitValue (p[1]) >= 0)
            {
                // For the digits e and 9 this gives 14 * 16 + 9 = 233. The first digit was tested
                // before the second, so the test does not read past the end of the text.
                const auto value = juce::CharacterFunctions::getHexDigitValue (p[0]) * 16
                                 + juce::CharacterFunctions::getHexDigitValue (p[1]);
                // A zero byte would end the path early wherever it is read as a C string, and
                // encodeFileList stops at the zero, so it writes no such escape.
                if (value == 0)
                    return std::nullopt;
                path += (char) value;
                p += 2;
            }
            else
                return std::nullopt;
        }
        else
        {
            char utf8[8];
            juce::CharPointer_UTF8 end (utf8);
            end.write (c);
            path.append (utf8, (size_t) (end.getAddress() - utf8));
        }
    }

    // A list that is cut short (its last path without its end) is no list.
    if (! path.empty())
        return std::nullopt;

    return paths;
}
} // namespace KeyDragDescription
