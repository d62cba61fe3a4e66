#include "keyboard/KeyDragDescription.h"

#include "foundation/XMLMessage.h"
#include "foundation/XmlText.h"
#include "keyboard/Pk_keyb.h"

#include <juce_data_structures/juce_data_structures.h>

namespace KeyDragDescription
{
namespace
{
const juce::Identifier arrayType ("Array");
const juce::Identifier triggerType ("Trigger");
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

juce::String encodeFileList (const juce::StringArray& paths)
{
    juce::Array<juce::var> list;

    for (const auto& p : paths)
        list.add (p);

    return juce::JSON::toString (juce::var (list), true);
}

std::optional<juce::StringArray> decodeFileList (const juce::String& text)
{
    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed() || ! parsed.isArray())
        return std::nullopt;

    juce::StringArray paths;

    for (const auto& item : *parsed.getArray())
    {
        if (! item.isString())
            return std::nullopt;
        paths.add (item.toString());
    }

    return paths;
}
} // namespace KeyDragDescription
