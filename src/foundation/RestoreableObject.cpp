#include "foundation/RestoreableObject.h"

#include "foundation/NumberText.h"
#include "foundation/XmlText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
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

/** Collects the text in a string (which may be changed between elements). */
struct TextSink
{
    std::string* text;

    void append (const char* data, size_t numBytes) { text->append (data, numBytes); }
    void appendSpaces (size_t numSpaces)             { text->append (numSpaces, ' '); }
    size_t size() const noexcept                     { return text->size(); }
};

/** The hash of `hash`'s text followed by the bytes up to `end` or a zero byte. */
uint64_t continueHash (uint64_t hash, const char* p, const char* end) noexcept
{
    // 101 to the powers 1, 2, 4 and 8, wrapping as the hash does.
    constexpr uint64_t m1 = 101, m2 = m1 * m1, m4 = m2 * m2, m8 = m4 * m4;

    while (p < end && *p != 0)
    {
        // Eight ASCII bytes at once: the step that waits for the one before is one
        // multiplication and one addition.
        while (end - p >= 8)
        {
            uint64_t word = 0;
            std::memcpy (&word, p, sizeof (word));

            const auto hasZeroByte = ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;

            if ((word & 0x8080808080808080ull) != 0 || hasZeroByte)
                break;

            // The bytes' part, b0 * 101^7 + ... + b7, in lanes that cannot overflow (every
            // byte is below 128): pairs b0 * 101 + b1 in four 16-bit lanes, then pairs of
            // those in two 32-bit lanes, then one sum. Little-endian: b0 is the low byte.
           #if defined (__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            word = __builtin_bswap64 (word);
           #endif
            constexpr uint64_t byteLanes = 0x00ff00ff00ff00ffull, pairLanes = 0x0000ffff0000ffffull;
            const auto pairs = (word & byteLanes) * m1 + ((word >> 8) & byteLanes);
            const auto quads = (pairs & pairLanes) * m2 + ((pairs >> 16) & pairLanes);
            hash = hash * m8 + (quads & 0xffffffffull) * m4 + (quads >> 32);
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

/** Writes a value tree as document text straight from the tree, byte for byte what
    juce::XmlElement::writeTo writes in documentFormat for the tree's createXml() with
    doubles in their stored text (NumberText::withDoublesAsText), without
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

    explicit TreeTextWriter (Sink& destination) : buffer (destination) {}

    void writeHeader()
    {
        append ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        append (newLine);
        append (newLine);
    }

    /** The element and everything below it, starting with its indentation. */
    bool writeElement (const juce::ValueTree& tree, int indentation)
    {
        const auto type = tree.getType();

        if (type.isNull())
            return false;

        const auto& tagName = type.toString();

        if (! writeStartTag (tagName, tree, indentation))
            return false;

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

        writeEndTag (tagName, indentation);
        return true;
    }

    /** The indentation, '<', the tag name and the attributes of `properties`, wrapped as
        JUCE wraps them; the tag is left open. */
    bool writeStartTag (const juce::String& tagName, const juce::ValueTree& properties, int indentation)
    {
        appendSpaces ((size_t) indentation);
        append ("<");
        append (tagName);

        const auto attributeIndent = attributeIndentOf (tagName, indentation);
        int lineLength = 0;

        for (int i = 0; i < properties.getNumProperties(); ++i)
        {
            const auto name = properties.getPropertyName (i);

            if (! writeAttribute (name, properties.getProperty (name), attributeIndent, lineLength))
                return false;
        }

        return true;
    }

    static size_t attributeIndentOf (const juce::String& tagName, int indentation)
    {
        return (size_t) (indentation + tagName.length() + 1);
    }

    /** One attribute of a start tag, on a new line when the ones before it on this line
        (`lineLength` bytes) pass the wrap length. False for a value that is not plain. */
    bool writeAttribute (const juce::Identifier& name, const juce::var& value, size_t attributeIndent, int& lineLength)
    {
        // The common kinds first: each test asks the value's type.
        if (! (value.isString() || value.isInt() || value.isDouble() || value.isBool() || value.isInt64() || isPlain (value)))
            return false;

        if (lineLength > lineWrapLength)
        {
            append (newLine);
            appendSpaces (attributeIndent);
            lineLength = 0;
        }

        const auto start = buffer.size();
        appendAttributeStart (name);

        if (value.isInt() || value.isInt64())
        {
            // The number and the closing quote in one piece.
            char digits[24];
            const auto end = std::to_chars (std::begin (digits), std::end (digits) - 1, (juce::int64) value).ptr;
            *end = '"';
            append (digits, (size_t) (end + 1 - digits));
        }
        else
        {
            appendValue (value);
            append ("\"", 1);
        }

        lineLength += (int) (buffer.size() - start);
        return true;
    }

    /** ' name="' in one piece: a project has some hundred thousand attributes. */
    void appendAttributeStart (const juce::Identifier& name)
    {
        const auto* raw = name.toString().toRawUTF8();
        const auto length = std::strlen (raw);
        char start[64];

        if (length + 3 > sizeof (start))
        {
            append (" ", 1);
            append (raw, length);
            append ("=\"", 2);
            return;
        }

        start[0] = ' ';
        std::memcpy (start + 1, raw, length);
        start[length + 1] = '=';
        start[length + 2] = '"';
        append (start, length + 3);
    }

    /** A new line, the indentation and the closing tag. */
    void writeEndTag (const juce::String& tagName, int indentation)
    {
        append (newLine);
        appendSpaces ((size_t) indentation);
        append ("</", 2);
        append (tagName);
        append (">");
    }

    void append (const char* text)                  { buffer.append (text, std::strlen (text)); }
    void append (const char* text, size_t numBytes) { buffer.append (text, numBytes); }

    void append (const juce::String& text)
    {
        const auto* raw = text.toRawUTF8();
        buffer.append (raw, std::strlen (raw));
    }

    void appendSpaces (size_t numSpaces) { buffer.appendSpaces (numSpaces); }

private:
    bool write (const juce::ValueTree& tree, bool withHeader)
    {
        if (! tree.isValid())
            return false;

        if (withHeader)
            writeHeader();

        if (! writeElement (tree, 0))
            return false;

        append (newLine);
        return true;
    }
    static bool isLegal (uint8_t c) noexcept
    {
        // The characters JUCE writes as they are; a table, as every byte of every text asks.
        static const auto legal = []
        {
            std::array<bool, 256> table {};

            for (int ch = 'a'; ch <= 'z'; ++ch)
                table[(size_t) ch] = true;
            for (int ch = 'A'; ch <= 'Z'; ++ch)
                table[(size_t) ch] = true;
            for (int ch = '0'; ch <= '9'; ++ch)
                table[(size_t) ch] = true;
            for (const auto ch : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
                table[(uint8_t) ch] = true;

            return table;
        }();

        return legal[c];
    }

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
        else if (value.isDouble())
            appendEscaped (textOfDouble ((double) value));
        else if (value.isInt() || value.isInt64())
            appendInteger ((juce::int64) value);
        else if (value.isBool())
            append ((bool) value ? "1" : "0");
        else
            appendEscaped (value.toString());
    }

    /** The stored text of a double. Projects hold the same few values (defaults) many times
        over, and the conversion goes through a stream, so each value is converted once. */
    const juce::String& textOfDouble (double value)
    {
        uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));

        if (const auto found = doubleTexts.find (bits); found != doubleTexts.end())
            return found->second;

        if (doubleTexts.size() >= maxRememberedDoubles)
        {
            lastDoubleText = NumberText::fromDouble (value);
            return lastDoubleText;
        }

        return doubleTexts.emplace (bits, NumberText::fromDouble (value)).first->second;
    }

    static constexpr size_t maxRememberedDoubles = 256;

    Sink& buffer;
    std::unordered_map<uint64_t, juce::String> doubleTexts;
    juce::String lastDoubleText;
};
} // namespace

//==============================================================================
/** The element of an object that stores itself as text. */
struct RestoreableObject::TextFrame
{
    TextFrame (TextStore& s, RestoreableObject& o, const juce::String& tag, int indent, size_t attributeIndentation)
        : store (s), object (o), tagName (tag), indentation (indent), attributeIndent (attributeIndentation)
    {
    }

    TextStore& store;
    RestoreableObject& object;
    const juce::String& tagName;
    const int indentation;
    const size_t attributeIndent;

    /** Bytes of attributes on the start tag's current line. */
    int lineLength = 0;

    /** Properties of the state tree already written as attributes. */
    int numTreeProperties = 0;
    bool treePropertiesWritten = false;

    /** True once the start tag is closed ('>' written): no attribute can follow. */
    bool hasChildren = false;

    /** Types of the children written so far (lists and trees included): objects have a
        few, and every entry of a project writes frames, so the first few take no memory
        of their own. */
    struct ChildTypes
    {
        void push_back (const juce::Identifier& type)
        {
            if (numFirst < first.size())
                first[numFirst++] = type;
            else
                more.push_back (type);
        }

        bool contains (const juce::Identifier& type) const
        {
            return std::find (first.begin(), first.begin() + (std::ptrdiff_t) numFirst, type) != first.begin() + (std::ptrdiff_t) numFirst
                || std::find (more.begin(), more.end(), type) != more.end();
        }

        std::array<juce::Identifier, 4> first;
        size_t numFirst = 0;
        std::vector<juce::Identifier> more;
    };

    ChildTypes childTypes;

    /** The list whose start tag is written and whose end tag is not. */
    juce::Identifier openList;

    /** Set when the text cannot be made as the tree would write it. */
    bool failed = false;

    bool hasChild (const juce::Identifier& type) const
    {
        return childTypes.contains (type);
    }
};

/** Writes an object's state as the document text of its tree while the objects store
    themselves, straight into one text in document order: each element's start tag is
    written as its properties are stored, and closed when its first child comes. A
    property stored after a child, or a state tree that store() gives children of its
    own besides the child operations, cannot be written so: then the text fails, and
    the caller writes the whole tree instead. */
class RestoreableObject::TextStore
{
public:
    explicit TextStore (const StoreAdjustments* adjustmentsToApply)
        : adjustments (adjustmentsToApply)
    {
    }

    /** The text in the buffer this thread keeps for documents (a store() that writes text
        of its own gets a new one); null when no text can be made. */
    const std::string* writeDocument (RestoreableObject& root, bool withHeader)
    {
        auto& text = buffer.text();
        return writeDocument (root, withHeader, text) ? &text : nullptr;
    }

    bool writeDocument (RestoreableObject& root, bool withHeader, std::string& text)
    {
        const auto lastSize = DocumentBuffer::lastDocumentSize();
        text.clear();
        text.reserve (lastSize + lastSize / 8);
        rootObject = &root;
        sink.text = &text;

        if (withHeader)
            writer.writeHeader();

        if (! writeObject (root, root.getName(), 0))
            return false;

        writer.append (newLine);
        DocumentBuffer::noteDocumentSize (text.size());
        return true;
    }

    /** Where the element of one object is written: noted while a document is written. */
    SavedTextAroundPart* around = nullptr;
    size_t partBegin = 0, partEnd = 0;

    /** Appends the object's element, starting with its indentation. */
    bool writeObject (RestoreableObject& object, const juce::Identifier& type, int indentation)
    {
        if (around != nullptr && &object == around->part && sink.text != nullptr)
        {
            partBegin = sink.text->size();
            around->type = type;
            around->indentation = indentation;
            const bool written = writeObjectElement (object, type, indentation);
            partEnd = sink.text->size();
            around->found = written;
            return written;
        }

        return writeObjectElement (object, type, indentation);
    }

    /** The element of one object alone, as it stands inside its document. */
    bool writePart (RestoreableObject& object, const juce::Identifier& type, int indentation, std::string& text)
    {
        text.clear();
        sink.text = &text;
        return writeObject (object, type, indentation);
    }

private:
    bool writeObjectElement (RestoreableObject& object, const juce::Identifier& type, int indentation)
    {
        if (adjustments != nullptr
             && std::find (adjustments->wholeTrees.begin(), adjustments->wholeTrees.end(), &object) != adjustments->wholeTrees.end())
        {
            auto tree = object.saveToValueTree (type);
            adjust (object, tree);
            return writer.writeElement (tree, indentation);
        }

        const juce::ScopedLock sl (object.stateLock);
        const auto& tagName = type.toString();

        // The tree of the last text is reused when it is still empty and nobody else holds it.
        if (object.state == nullptr || ! object.state->hasType (type) || object.state->getReferenceCount() > 1
             || object.state->getNumProperties() > 0 || object.state->getNumChildren() > 0 || object.state->getParent().isValid())
            object.state = std::make_unique<juce::ValueTree> (type);

        writer.appendSpaces ((size_t) indentation);
        writer.append ("<");
        writer.append (tagName);

        TextFrame frame { *this, object, tagName, indentation, writer.attributeIndentOf (tagName, indentation) };
        object.textFrame = &frame;
        object.store();
        object.textFrame = nullptr;

        if (frame.failed)
            return false;

        const auto& node = *object.state;

        if (node.getNumChildren() > 0)
        {
            // Children that store() appended itself, and no others.
            if (frame.hasChildren || ! writeTreeProperties (frame))
                return false;

            closeStartTag (frame);

            for (const auto& child : node)
            {
                writer.append (newLine);

                if (! writer.writeElement (child, indentation + 2))
                    return false;
            }
        }
        else if (! frame.hasChildren && ! writeTreeProperties (frame))
        {
            return false;
        }

        // Properties set after the children were written would belong in the start tag.
        if (frame.numTreeProperties != node.getNumProperties())
            return false;

        if (! frame.hasChildren)
        {
            writer.append ("/>", 2);
            return true;
        }

        closeList (frame);
        writer.writeEndTag (tagName, indentation);
        return true;
    }

public:
    bool writeProperty (TextFrame& frame, const juce::Identifier& name, const juce::var& value)
    {
        if (frame.hasChildren || frame.object.state->getNumProperties() > 0)
            return false;

        return writer.writeAttribute (name, value, frame.attributeIndent, frame.lineLength);
    }

    void addChild (TextFrame& frame, const juce::Identifier& type, RestoreableObject& child)
    {
        if (! startChild (frame))
            return;

        closeList (frame);
        frame.childTypes.push_back (type);
        writer.append (newLine);
        frame.failed = ! writeObject (child, type, frame.indentation + 2);
    }

    void addListEntry (TextFrame& frame, const juce::Identifier& listType, RestoreableObject& child)
    {
        if (! startChild (frame))
            return;

        if (frame.openList != listType)
        {
            // A list that other children have interrupted gets them all in the tree.
            if (frame.hasChild (listType))
            {
                frame.failed = true;
                return;
            }

            closeList (frame);
            frame.childTypes.push_back (listType);
            frame.openList = listType;
            writer.append (newLine);
            writer.appendSpaces ((size_t) frame.indentation + 2);
            writer.append ("<");
            writer.append (listType.toString());
            writer.append (">");
        }

        writer.append (newLine);
        frame.failed = ! writeObject (child, child.getName(), frame.indentation + 4);
    }

    void addTree (TextFrame& frame, const juce::ValueTree& tree)
    {
        if (! startChild (frame))
            return;

        closeList (frame);
        frame.childTypes.push_back (tree.getType());
        writer.append (newLine);
        frame.failed = ! writer.writeElement (tree, frame.indentation + 2);
    }

private:
    /** Before a child: the start tag gets the properties set so far and is closed. */
    bool startChild (TextFrame& frame)
    {
        if (frame.failed)
            return false;

        if (! frame.hasChildren)
        {
            if (frame.object.state->getNumChildren() > 0 || ! writeTreeProperties (frame))
            {
                frame.failed = true;
                return false;
            }

            closeStartTag (frame);
        }

        return true;
    }

    /** The properties store() has set on the state tree (the saved object's adjusted). */
    bool writeTreeProperties (TextFrame& frame)
    {
        auto& node = *frame.object.state;

        if (frame.treePropertiesWritten)
            return true;

        frame.treePropertiesWritten = true;

        if (&frame.object == rootObject)
            adjust (frame.object, node);

        if (node.getNumProperties() == 0)
            return true;

        // Attributes written straight from store() cannot be ordered among these.
        if (frame.lineLength > 0)
            return false;

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);

            if (! writer.writeAttribute (name, node.getProperty (name), frame.attributeIndent, frame.lineLength))
                return false;
        }

        frame.numTreeProperties = node.getNumProperties();
        return true;
    }

    void closeStartTag (TextFrame& frame)
    {
        frame.hasChildren = true;
        writer.append (">");
    }

    void closeList (TextFrame& frame)
    {
        if (frame.openList.isNull())
            return;

        writer.writeEndTag (frame.openList.toString(), frame.indentation + 2);
        frame.openList = {};
    }

    void adjust (const RestoreableObject& object, juce::ValueTree& tree) const
    {
        if (adjustments != nullptr && adjustments->adjust != nullptr)
            adjustments->adjust (object, tree);
    }

    const StoreAdjustments* const adjustments;
    DocumentBuffer buffer;
    const RestoreableObject* rootObject = nullptr;
    TextSink sink { nullptr };
    TreeTextWriter<TextSink> writer { sink };
};

//==============================================================================
namespace
{
/** A text buffer that keeps its room from one document to the next on this thread. */
struct ThreadDocumentBuffer
{
    std::string text;
    size_t lastSize = 0;
    bool lent = false;
};

thread_local ThreadDocumentBuffer threadDocumentBuffer;
} // namespace

RestoreableObject::DocumentBuffer::DocumentBuffer()
{
    if (! threadDocumentBuffer.lent)
    {
        threadDocumentBuffer.lent = lent = true;
        buffer = &threadDocumentBuffer.text;
    }
}

RestoreableObject::DocumentBuffer::~DocumentBuffer()
{
    if (lent)
        threadDocumentBuffer.lent = false;
}

size_t RestoreableObject::DocumentBuffer::lastDocumentSize() noexcept
{
    return threadDocumentBuffer.lastSize;
}

void RestoreableObject::DocumentBuffer::noteDocumentSize (size_t size) noexcept
{
    threadDocumentBuffer.lastSize = size;
}

//==============================================================================
RestoreableObject::~RestoreableObject()
{
    if (state != nullptr)
        releaseTree (*state);
}

void RestoreableObject::releaseTree (juce::ValueTree& tree)
{
    if (! tree.isValid() || tree.getReferenceCount() > 1 || tree.getParent().isValid())
    {
        tree = {};
        return;
    }

    // Depth first: a node leaves its parent only once it has no children of its own, so
    // that removing it visits nothing below it. Every node on the path is held by its
    // parent and by this list.
    std::vector<juce::ValueTree> path;
    path.push_back (std::move (tree));
    tree = {};

    while (! path.empty())
    {
        auto& node = path.back();
        const auto last = node.getNumChildren() - 1;

        if (last < 0)
        {
            path.pop_back();
            continue;
        }

        auto child = node.getChild (last);

        if (child.getNumChildren() > 0 && child.getReferenceCount() == 2)
        {
            path.push_back (std::move (child));
            continue;
        }

        node.removeChild (last, nullptr);
    }
}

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
    if (textFrame != nullptr)
    {
        if (textFrame->failed)
            return;

        if (textFrame->hasChild (type))
            child.saveToValueTree (type);
        else
            textFrame->store.addChild (*textFrame, type, child);

        return;
    }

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

void RestoreableObject::storeProperty (const juce::Identifier& name, const juce::var& value)
{
    if (textFrame == nullptr)
        state->setProperty (name, value, nullptr);
    else if (! textFrame->failed)
        textFrame->failed = ! textFrame->store.writeProperty (*textFrame, name, value);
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
    if (textFrame != nullptr)
    {
        textFrame->store.addListEntry (*textFrame, listType, child);

        return;
    }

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
    if (textFrame != nullptr)
    {
        if (tree.isValid())
            textFrame->store.addTree (*textFrame, tree);

        return;
    }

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
    std::string text;

    if (writeStateText (withHeader, text))
        stream->write (text.data(), text.size());

    return stream;
}

bool RestoreableObject::writeStateText (bool withHeader, std::string& text, const StoreAdjustments* adjustments)
{
    if (TextStore (adjustments).writeDocument (*this, withHeader, text))
        return true;

    // The whole tree, written as the toolkit writes it.
    auto tree = saveToValueTree (getName());

    if (adjustments != nullptr && adjustments->adjust != nullptr)
    {
        adjustments->adjust (*this, tree);

        for (auto* object : adjustments->wholeTrees)
            if (object->state != nullptr && object->state->isAChildOf (tree))
                adjustments->adjust (*object, *object->state);
    }

    const auto written = writeXmlText (tree, withHeader, text);
    releaseTree (tree);

    if (! written)
        text.clear();

    return written;
}

bool RestoreableObject::writeXmlText (const juce::ValueTree& tree, bool withHeader, juce::OutputStream& out)
{
    std::string text;
    return writeXmlText (tree, withHeader, text) && out.write (text.data(), text.size());
}

bool RestoreableObject::writeXmlText (const juce::ValueTree& tree, bool withHeader, std::string& text)
{
    text.clear();
    TextSink sink { &text };

    if (TreeTextWriter<TextSink>::writeDocument (tree, withHeader, sink))
        return true;

    text.clear();
    const auto xml = NumberText::withDoublesAsText (tree).createXml();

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
    return (juce::int64) continueHash (0, bytes, bytes + numBytes);
}

juce::int64 RestoreableObject::hashOfCurrentText (bool& isEmpty)
{
    TextStore store (nullptr);

    if (const auto* text = store.writeDocument (*this, true))
    {
        isEmpty = text->empty();
        return hashOfText (text->data(), text->size());
    }

    std::string text;
    writeStateText (true, text);
    isEmpty = text.empty();
    return hashOfText (text.data(), text.size());
}

void RestoreableObject::updateSavedStateHash()
{
    bool isEmpty = false;
    savedStateHash = hashOfCurrentText (isEmpty);
}

void RestoreableObject::updateSavedStateHash (SavedTextAroundPart& around)
{
    around.found = false;
    around.after.clear();

    TextStore store (nullptr);
    store.around = &around;

    if (const auto* text = store.writeDocument (*this, true))
    {
        savedStateHash = hashOfText (text->data(), text->size());

        if (around.found && store.partEnd <= text->size())
        {
            const auto* bytes = text->data();
            around.hashBefore = continueHash (0, bytes, bytes + store.partBegin);
            around.partHash = hashOfText (bytes + store.partBegin, store.partEnd - store.partBegin);
            around.after.assign (bytes + store.partEnd, text->size() - store.partEnd);
            around.savedHash = savedStateHash;
        }
        else
        {
            around.found = false;
        }

        return;
    }

    around.found = false;
    updateSavedStateHash();
}

bool RestoreableObject::followPartInSavedState (SavedTextAroundPart& around, const std::function<void()>& change)
{
    // Saved another way since the text was noted: the whole text tells, once more.
    if (! around.found || around.savedHash != savedStateHash)
    {
        const bool unchanged = ! hasChangedSinceSavedState();
        change();

        if (unchanged)
            updateSavedStateHash (around);

        return unchanged;
    }

    auto* part = const_cast<RestoreableObject*> (around.part);

    const auto partText = [&] (std::string& text)
    {
        TextStore store (nullptr);
        return part != nullptr && store.writePart (*part, around.type, around.indentation, text);
    };

    std::string text;
    const bool asSaved = around.found && partText (text) && hashOfText (text.data(), text.size()) == around.partHash;

    change();

    if (! asSaved || ! partText (text))
        return false;

    around.partHash = hashOfText (text.data(), text.size());
    auto hash = continueHash (around.hashBefore, text.data(), text.data() + text.size());
    hash = continueHash (hash, around.after.data(), around.after.data() + around.after.size());
    savedStateHash = (juce::int64) hash;
    around.savedHash = savedStateHash;
    return true;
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
