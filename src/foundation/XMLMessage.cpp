/*
 * Converts a message to XML text and back through a juce::ValueTree whose type is the message type
 * and whose properties are the four parameters; reading and writing share the same keys, so
 * renaming one changes the text format.
 */
#include "foundation/XMLMessage.h"

#include "foundation/XmlText.h"

#include <juce_data_structures/juce_data_structures.h>

namespace VxLib
{
namespace
{
const juce::Identifier para1Key ("para1"), para2Key ("para2"), para3Key ("para3"), para4Key ("para4");
} // namespace

XMLMessage::XMLMessage (const juce::Identifier& t, const juce::var& p1, const juce::var& p2,
                        const juce::var& p3, const juce::var& p4)
    : type (t), para1 (p1), para2 (p2), para3 (p3), para4 (p4)
{
}

XMLMessage::XMLMessage (const juce::String& text)
{
    if (const auto xml = XmlText::parseDocument (text))
    {
        const auto tree = juce::ValueTree::fromXml (*xml);
        type = tree.getType();
        // The default stands in only for an absent attribute: <play para1=""/> gives an empty
        // para1 and the int 0 for the other three.
        para1 = tree.getProperty (para1Key, 0);
        para2 = tree.getProperty (para2Key, 0);
        para3 = tree.getProperty (para3Key, 0);
        para4 = tree.getProperty (para4Key, 0);
        return;
    }

    // Text that parseDocument refuses also lands here, so <a><b></a> becomes a type as it stands.
    const auto validText = XmlText::makeValid (text);

    // Empty text leaves the type null, which toString writes as an empty string.
    if (validText.isNotEmpty())
        type = juce::Identifier (validText);

    para1 = para2 = para3 = para4 = juce::String();
}

juce::String XMLMessage::toString() const
{
    // A message without a type has no element to write.
    if (type.isNull())
        return {};

    juce::ValueTree tree (type);
    tree.setProperty (para1Key, para1, nullptr);
    tree.setProperty (para2Key, para2, nullptr);
    tree.setProperty (para3Key, para3, nullptr);
    tree.setProperty (para4Key, para4, nullptr);

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = false;
    format.lineWrapLength = 60;
    // Null puts the element on one line, whatever the wrap length.
    format.newLineChars = nullptr;
    return xml->toString (format);
}
} // namespace VxLib
