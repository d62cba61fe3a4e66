#include "foundation/RestoreableObject.h"

#include "foundation/XmlText.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

namespace VxLib
{
namespace
{
constexpr int lineWrapLength = 60;
constexpr const char* newLine = "\r\n";

juce::XmlElement::TextFormat documentFormat (bool withHeader)
{
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = withHeader;
    format.lineWrapLength = lineWrapLength;
    format.newLineChars = newLine;
    return format;
}

/** Collects the text in a string. */
struct TextSink
{
    std::string& text;

    void append (const char* data, size_t numBytes) { text.append (data, numBytes); }
    void appendSpaces (size_t numSpaces)             { text.append (numSpaces, ' '); }
    size_t size() const noexcept                     { return text.size(); }
};

/** Hashes the text as RestoreableObject::hashOfText does, without keeping it. Every piece
    appended is whole UTF-8 (the writer splits text only between characters). */
struct HashSink
{
    uint64_t hash = 0;
    size_t numBytes = 0;

    void append (const char* data, size_t length) noexcept
    {
        numBytes += length;
        hash = continueHash (hash, data, data + length);
    }

    void appendSpaces (size_t numSpaces) noexcept
    {
        numBytes += numSpaces;
        while (numSpaces-- > 0)
            hash = 101 * hash + ' ';
    }

    size_t size() const noexcept { return numBytes; }

    /** The hash of `hash`'s text followed by the bytes up to `end` or a zero byte. */
    static uint64_t continueHash (uint64_t hash, const char* p, const char* end) noexcept
    {
        // 101 to the powers 1..8, wrapping as the hash does.
        constexpr uint64_t m1 = 101, m2 = m1 * m1, m3 = m2 * m1, m4 = m3 * m1, m5 = m4 * m1,
                           m6 = m5 * m1, m7 = m6 * m1, m8 = m7 * m1;

        while (p < end && *p != 0)
        {
            // Eight ASCII bytes at once: the products of one step do not wait for each
            // other, only the sum does.
            while (end - p >= 8)
            {
                uint64_t word = 0;
                std::memcpy (&word, p, sizeof (word));

                const auto hasZeroByte = ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;

                if ((word & 0x8080808080808080ull) != 0 || hasZeroByte)
                    break;

                const auto* b = reinterpret_cast<const uint8_t*> (p);
                hash = hash * m8 + b[0] * m7 + b[1] * m6 + b[2] * m5 + b[3] * m4
                     + b[4] * m3 + b[5] * m2 + b[6] * m1 + (uint64_t) b[7];
                p += 8;
            }

            if (p >= end || *p == 0)
                break;

            if ((uint8_t) *p < 0x80)
            {
                hash = 101 * hash + (uint64_t) (uint8_t) *p++;
                continue;
            }

            auto c = juce::CharPointer_UTF8 (p);
            hash = 101 * hash + (uint64_t) c.getAndAdvance();
            p = c.getAddress();
        }

        return hash;
    }
};

/** Writes a value tree as document text straight from the tree, byte for byte what
    juce::XmlElement::writeTo writes for tree.createXml() in documentFormat, without
    building the XML elements: saving and the changed test write the whole project.

    Trees with a node without type or with a property that is not a plain value (binary
    data, objects, arrays, methods) are left to JUCE: writeDocument returns false. */
template <typename Sink>
class TreeTextWriter
{
public:
    /** The text into the sink; false for a tree left to JUCE (the sink then holds part of
        the text). */
    static bool writeDocument (const juce::ValueTree& tree, bool withHeader, Sink& sink)
    {
        TreeTextWriter writer (sink);
        return writer.write (tree, withHeader);
    }

private:
    explicit TreeTextWriter (Sink& destination) : buffer (destination) {}

    bool write (const juce::ValueTree& tree, bool withHeader)
    {
        if (! tree.isValid())
            return false;

        if (withHeader)
        {
            append ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
            append (newLine);
            append (newLine);
        }

        if (! writeElement (tree, 0))
            return false;

        append (newLine);
        return true;
    }
    static bool isLegal (uint8_t c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == ' ' || c == '.' || c == ',' || c == ';' || c == ':' || c == '-' || c == '('
            || c == ')' || c == '_' || c == '+' || c == '=' || c == '?' || c == '!' || c == '$'
            || c == '#' || c == '@' || c == '[' || c == ']' || c == '/' || c == '|' || c == '*'
            || c == '%' || c == '~' || c == '{' || c == '}' || c == '\'' || c == '\\';
    }

    void append (const char* text)                  { buffer.append (text, std::strlen (text)); }
    void append (const char* text, size_t numBytes) { buffer.append (text, numBytes); }

    void append (const juce::String& text)
    {
        const auto* raw = text.toRawUTF8();
        buffer.append (raw, std::strlen (raw));
    }

    void appendSpaces (size_t numSpaces) { buffer.appendSpaces (numSpaces); }

    static bool isPlain (const juce::var& value) noexcept
    {
        return ! (value.isBinaryData() || value.isObject() || value.isArray() || value.isMethod());
    }

    // Every character outside the legal set becomes a character reference; new lines too.
    void appendEscaped (const juce::String& text)
    {
        auto p = text.getCharPointer();
        const auto* runStart = p.getAddress();

        for (;;)
        {
            const auto* here = p.getAddress();
            const auto byte = (uint8_t) *here;

            if (byte != 0 && byte < 0x80 && isLegal (byte))
            {
                ++p;
                continue;
            }

            append (runStart, (size_t) (here - runStart));

            const auto c = (uint32_t) p.getAndAdvance();

            if (c == 0)
                return;

            switch (c)
            {
                case '&':  append ("&amp;"); break;
                case '"':  append ("&quot;"); break;
                case '>':  append ("&gt;"); break;
                case '<':  append ("&lt;"); break;
                default:
                    append ("&#");
                    appendInteger ((juce::int64) c);
                    append (";");
                    break;
            }

            runStart = p.getAddress();
        }
    }

    void appendInteger (juce::int64 value)
    {
        char digits[24];
        const auto result = std::to_chars (std::begin (digits), std::end (digits), value);
        append (digits, (size_t) (result.ptr - digits));
    }

    void appendValue (const juce::var& value)
    {
        if (value.isString())
            appendEscaped (value.toString());
        else if (value.isInt() || value.isInt64())
            appendInteger ((juce::int64) value);
        else if (value.isBool())
            append ((bool) value ? "1" : "0");
        else if (value.isDouble())
            appendEscaped (textOfDouble ((double) value));
        else
            appendEscaped (value.toString());
    }

    /** JUCE's text of a double. Projects hold the same few values (defaults) many times
        over, and the conversion goes through a stream, so each value is converted once. */
    const juce::String& textOfDouble (double value)
    {
        uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));

        if (const auto found = doubleTexts.find (bits); found != doubleTexts.end())
            return found->second;

        if (doubleTexts.size() >= maxRememberedDoubles)
        {
            lastDoubleText = juce::var (value).toString();
            return lastDoubleText;
        }

        return doubleTexts.emplace (bits, juce::var (value).toString()).first->second;
    }

    bool writeElement (const juce::ValueTree& tree, int indentation)
    {
        if (tree.getType().isNull())
            return false;

        appendSpaces ((size_t) indentation);
        const auto type = tree.getType();
        const auto& tagName = type.toString();
        append ("<");
        append (tagName);

        const auto attributeIndent = (size_t) (indentation + tagName.length() + 1);
        int lineLength = 0;

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            if (lineLength > lineWrapLength)
            {
                append (newLine);
                appendSpaces (attributeIndent);
                lineLength = 0;
            }

            const auto start = buffer.size();
            const auto name = tree.getPropertyName (i);
            const auto& value = tree.getProperty (name);

            if (! isPlain (value))
                return false;

            append (" ");
            append (name.toString());
            append ("=\"", 2);
            appendValue (value);
            append ("\"");
            lineLength += (int) (buffer.size() - start);
        }

        if (tree.getNumChildren() == 0)
        {
            append ("/>", 2);
            return true;
        }

        append (">");

        for (const auto& child : tree)
        {
            append (newLine);

            if (! writeElement (child, indentation + 2))
                return false;
        }

        append (newLine);
        appendSpaces ((size_t) indentation);
        append ("</", 2);
        append (tagName);
        append (">");
        return true;
    }

    static constexpr size_t maxRememberedDoubles = 256;

    Sink& buffer;
    std::unordered_map<uint64_t, juce::String> doubleTexts;
    juce::String lastDoubleText;
};
} // namespace

RestoreableObject::~RestoreableObject() = default;

juce::ValueTree RestoreableObject::saveToValueTree (const juce::Identifier& type)
{
    juce::ValueTree tree (type);
    saveInto (tree);
    return tree;
}

void RestoreableObject::saveInto (const juce::ValueTree& emptyTree)
{
    const juce::ScopedLock sl (stateLock);
    state = std::make_unique<juce::ValueTree> (emptyTree);
    store();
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

// A child's tree is appended while still empty and filled in place: appending a filled
// tree makes the toolkit visit every node below it, at every level of nesting.
void RestoreableObject::addChildState (const juce::Identifier& type, RestoreableObject& child)
{
    auto tree = getStateTree();

    if (! tree.isValid() || tree.getChildWithName (type).isValid())
    {
        child.saveToValueTree (type);
        return;
    }

    juce::ValueTree childTree (type);
    tree.appendChild (childTree, nullptr);
    child.saveInto (childTree);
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

    juce::ValueTree childTree (child.getName());
    list.appendChild (childTree, nullptr);
    child.saveInto (childTree);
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
    std::string text;
    return writeXmlText (tree, withHeader, text) && out.write (text.data(), text.size());
}

bool RestoreableObject::writeXmlText (const juce::ValueTree& tree, bool withHeader, std::string& text)
{
    text.clear();
    TextSink sink { text };

    if (TreeTextWriter<TextSink>::writeDocument (tree, withHeader, sink))
        return true;

    text.clear();
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream out;
    xml->writeTo (out, documentFormat (withHeader));
    text.assign (static_cast<const char*> (out.getData()), out.getDataSize());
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

juce::int64 RestoreableObject::hashOfText (const void* utf8, size_t numBytes) noexcept
{
    // As juce::String::hashCode64 over the text the bytes make (up to a zero byte), without
    // making the string.
    const auto* bytes = static_cast<const char*> (utf8);
    return (juce::int64) HashSink::continueHash (0, bytes, bytes + numBytes);
}

juce::int64 RestoreableObject::hashOfCurrentText (bool& isEmpty)
{
    const auto tree = saveToValueTree (getName());
    HashSink sink;

    if (TreeTextWriter<HashSink>::writeDocument (tree, true, sink))
    {
        isEmpty = sink.size() == 0;
        return (juce::int64) sink.hash;
    }

    juce::MemoryOutputStream stream;
    writeXmlText (tree, true, stream);
    isEmpty = stream.getDataSize() == 0;
    return hashOfText (stream.getData(), stream.getDataSize());
}

void RestoreableObject::updateSavedStateHash()
{
    bool isEmpty = false;
    savedStateHash = hashOfCurrentText (isEmpty);
}

bool RestoreableObject::hasChangedSinceSavedState()
{
    bool isEmpty = false;
    const auto hash = hashOfCurrentText (isEmpty);
    return isEmpty || hash != savedStateHash;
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
