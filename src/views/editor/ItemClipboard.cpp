/*
 * Turns items into clipboard text and back by way of their saved value trees. The audio file path
 * travels as an extra property, which write adds to a copy of the item's tree and read takes off
 * again.
 */
#include "views/editor/ItemClipboard.h"

#include "foundation/XmlText.h"
#include "model/ModelKeys.h"
#include "model/StoredValue.h"

namespace ItemClipboard
{
juce::String write (const std::vector<Item>& items)
{
    juce::ValueTree list (arrayType);

    for (const auto& item : items)
    {
        auto entry = item.entry;
        auto tree = entry.saveToValueTree (VxLib::ModelKeys::TriggerAction).createCopy();

        if (item.audioFile.isNotEmpty())
            tree.setProperty (audioFileKey, item.audioFile, nullptr);

        list.appendChild (tree, nullptr);
    }

    juce::MemoryOutputStream text;
    VxLib::RestoreableObject::writeXmlText (list, true, text);
    return text.toUTF8();
}

std::optional<std::vector<Item>> read (const juce::String& text)
{
    const auto xml = VxLib::XmlText::parseDocument (text);

    // A result of nothing means foreign text, while an "Array" without children gives an empty
    // list.
    if (xml == nullptr || ! xml->hasTagName (arrayType.toString()))
        return std::nullopt;

    std::vector<Item> items;

    for (const auto* child : xml->getChildIterator())
    {
        const auto tree = juce::ValueTree::fromXml (*child);
        Item item;

        if (tree.isValid())
        {
            item.entry.restoreFromValueTree (tree);
            item.audioFile = VxLib::StoredValue::getText (tree, audioFileKey, {});
        }

        // Pushed even if the child gave no valid tree, so the list keeps one item per child.
        items.push_back (std::move (item));
    }

    return items;
}
} // namespace ItemClipboard
