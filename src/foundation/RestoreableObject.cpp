#include "foundation/RestoreableObject.h"

#include "foundation/XmlText.h"

namespace VxLib
{
namespace
{
juce::XmlElement::TextFormat documentFormat (bool withHeader)
{
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = withHeader;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return format;
}
} // namespace

RestoreableObject::~RestoreableObject() = default;

juce::ValueTree RestoreableObject::saveToValueTree (const juce::Identifier& type)
{
    const juce::ScopedLock sl (stateLock);
    state = std::make_unique<juce::ValueTree> (type);
    store();
    return *state;
}

void RestoreableObject::restoreFromValueTree (const juce::ValueTree& tree)
{
    const juce::ScopedLock sl (stateLock);
    state = std::make_unique<juce::ValueTree> (tree);
    restore();
}

juce::ValueTree RestoreableObject::getStateTree() const
{
    // A child operation outside a save or restore finds an empty (invalid) tree.
    return state != nullptr ? *state : juce::ValueTree();
}

void RestoreableObject::addChildState (const juce::Identifier& type, RestoreableObject& child)
{
    auto childTree = child.saveToValueTree (type);
    auto tree = getStateTree();

    if (tree.isValid() && ! tree.getChildWithName (type).isValid())
        tree.appendChild (childTree, nullptr);
}

bool RestoreableObject::restoreChild (const juce::Identifier& type, RestoreableObject& child)
{
    const auto childTree = getStateTree().getChildWithName (type);

    if (! childTree.isValid())
        return false;

    child.restoreFromValueTree (childTree);
    return true;
}

void RestoreableObject::addChildToList (const juce::Identifier& listType, RestoreableObject& child)
{
    auto tree = getStateTree();

    if (! tree.isValid())
        return;

    auto list = tree.getChildWithName (listType);

    if (! list.isValid())
    {
        list = juce::ValueTree (listType);
        tree.appendChild (list, nullptr);
    }

    list.appendChild (child.saveToValueTree (child.getName()), nullptr);
}

void RestoreableObject::restoreChildFromList (const juce::ValueTree& tree, const juce::Identifier& listType,
                                              int index, RestoreableObject& child)
{
    const auto list = tree.getChildWithName (listType);

    if (list.isValid() && juce::isPositiveAndBelow (index, list.getNumChildren()))
        child.restoreFromValueTree (list.getChild (index));
}

void RestoreableObject::storeChildTree (const juce::ValueTree& tree)
{
    auto stateTree = getStateTree();

    if (! stateTree.isValid() || ! tree.isValid() || tree == stateTree || stateTree.isAChildOf (tree))
        return;

    auto node = tree;

    if (auto parent = node.getParent(); parent.isValid())
        parent.removeChild (node, nullptr);

    stateTree.appendChild (node, nullptr);
}

void RestoreableObject::restoreChildTree (juce::ValueTree& tree)
{
    const auto found = getStateTree().getChildWithName (tree.getType());

    if (found.isValid())
        tree = found;
    else
        tree.removeAllChildren (nullptr);
}

std::unique_ptr<juce::MemoryOutputStream> RestoreableObject::createXmlStream (bool withHeader)
{
    auto stream = std::make_unique<juce::MemoryOutputStream>();
    writeXmlText (saveToValueTree (getName()), withHeader, *stream);
    return stream;
}

bool RestoreableObject::writeXmlText (const juce::ValueTree& tree, bool withHeader, juce::OutputStream& out)
{
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return false;

    xml->writeTo (out, documentFormat (withHeader));
    return true;
}

juce::String RestoreableObject::createXmlText (bool withHeader)
{
    return createXmlStream (withHeader)->toUTF8();
}

juce::int64 RestoreableObject::hashOfText (const juce::String& text) noexcept
{
    return text.hashCode64();
}

void RestoreableObject::updateSavedStateHash()
{
    savedStateHash = hashOfText (createXmlText (true));
}

bool RestoreableObject::hasChangedSinceSavedState()
{
    const auto text = createXmlText (true);
    return text.isEmpty() || hashOfText (text) != savedStateHash;
}

void RestoreableObject::restoreFromXmlText (const juce::String& text)
{
    const auto xml = XmlText::parseDocument (text);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (getName().toString()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (tree.getType() != getName())
        return;

    restoreFromValueTree (tree);
}
} // namespace VxLib
