#include "keyboard/KeyDragDescription.h"

#include "model/ModelKeys.h"
#include "foundation/XMLMessage.h"
#include "foundation/XmlText.h"
#include "keyboard/Pk_keyb.h"

#include <juce_data_structures/juce_data_structures.h>

namespace KeyDragDescription
{
namespace
{
const juce::Identifier& arrayType = VxLib::ModelKeys::Array;
const juce::Identifier& triggerType = VxLib::ModelKeys::Trigger;
} // namespace

juce::String make (const std::vector<VxLib::Trigger>& triggers)
{
    juce::ValueTree list (arrayType);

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
// control characters are written as "\\", "\n" and "\x" with two hexadecimal digits.
juce::String encodeFileList (const juce::StringArray& paths)
{
    juce::String text;

    for (const auto& path : paths)
    {
        for (auto c : path)
        {
            if (c == '\\')
                text << "\\\\";
            else if (c == '\n')
                text << "\\n";
            else if (c < 0x20 || c == 0x7f)
                text << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
            else
                text << juce::String::charToString (c);
        }

        text << "\n";
    }

    return text;
}

std::optional<juce::StringArray> decodeFileList (const juce::String& text)
{
    juce::StringArray paths;
    juce::String path;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '\n')
        {
            paths.add (path);
            path.clear();
        }
        else if (c == '\\')
        {
            const auto escaped = p.getAndAdvance();

            if (escaped == '\\')
                path << "\\";
            else if (escaped == 'n')
                path << "\n";
            else if (escaped == 'x' && juce::CharacterFunctions::getHexDigitValue (p[0]) >= 0
                     && juce::CharacterFunctions::getHexDigitValue (p[1]) >= 0)
            {
                const auto value = juce::CharacterFunctions::getHexDigitValue (p[0]) * 16
                                 + juce::CharacterFunctions::getHexDigitValue (p[1]);
                if (value == 0)
                    return std::nullopt;
                path << juce::String::charToString ((juce::juce_wchar) value);
                p += 2;
            }
            else
                return std::nullopt;
        }
        else
        {
            path << juce::String::charToString (c);
        }
    }

    // A list that is cut short (its last path without its end) is no list.
    if (path.isNotEmpty())
        return std::nullopt;

    return paths;
}
} // namespace KeyDragDescription
