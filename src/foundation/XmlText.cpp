#include "foundation/XmlText.h"

#include "foundation/StoredFileReader.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace VxLib::XmlText
{
namespace
{
constexpr uint8_t replacementCharacter[] = { 0xef, 0xbf, 0xbd };

/** Length of the well-formed UTF-8 sequence at data[0], or 0 when it is malformed; in that
    case `invalidLength` is the length of its maximal invalid subpart (at least 1), which
    is replaced by one U+FFFD as Unicode recommends. */
size_t sequenceLength (const uint8_t* data, size_t available, size_t& invalidLength) noexcept
{
    const auto lead = data[0];
    invalidLength = 1;

    if (lead < 0x80)
        return 1;

    size_t extra = 0;
    uint8_t low = 0x80, high = 0xbf;

    if (lead >= 0xc2 && lead <= 0xdf)       extra = 1;
    else if (lead == 0xe0)                  { extra = 2; low = 0xa0; }
    else if (lead == 0xed)                  { extra = 2; high = 0x9f; }   // no surrogates
    else if (lead >= 0xe1 && lead <= 0xef)  extra = 2;
    else if (lead == 0xf0)                  { extra = 3; low = 0x90; }
    else if (lead >= 0xf1 && lead <= 0xf3)  extra = 3;
    else if (lead == 0xf4)                  { extra = 3; high = 0x8f; }   // nothing above U+10FFFF
    else                                    return 0;

    for (size_t i = 1; i <= extra; ++i)
    {
        if (i >= available || data[i] < low || data[i] > high)
        {
            invalidLength = i;
            return 0;
        }

        low = 0x80;
        high = 0xbf;
    }

    return extra + 1;
}

void appendCodePoint (juce::MemoryOutputStream& out, uint32_t c)
{
    if (c < 0x80)
    {
        out.writeByte ((char) c);
    }
    else if (c < 0x800)
    {
        out.writeByte ((char) (0xc0 | (c >> 6)));
        out.writeByte ((char) (0x80 | (c & 0x3f)));
    }
    else if (c < 0x10000)
    {
        out.writeByte ((char) (0xe0 | (c >> 12)));
        out.writeByte ((char) (0x80 | ((c >> 6) & 0x3f)));
        out.writeByte ((char) (0x80 | (c & 0x3f)));
    }
    else
    {
        out.writeByte ((char) (0xf0 | (c >> 18)));
        out.writeByte ((char) (0x80 | ((c >> 12) & 0x3f)));
        out.writeByte ((char) (0x80 | ((c >> 6) & 0x3f)));
        out.writeByte ((char) (0x80 | (c & 0x3f)));
    }
}

juce::String stringFromValidUtf8 (const juce::MemoryOutputStream& out)
{
    return juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize());
}

/** Length of the run of ASCII bytes at the start of data, read eight at a time. */
size_t asciiPrefixLength (const uint8_t* data, size_t numBytes) noexcept
{
    constexpr uint64_t highBits = 0x8080808080808080ull;
    size_t i = 0;

    for (; i + 8 <= numBytes; i += 8)
    {
        uint64_t word = 0;
        std::memcpy (&word, data + i, sizeof (word));

        if ((word & highBits) != 0)
            break;
    }

    while (i < numBytes && data[i] < 0x80)
        ++i;

    return i;
}

juce::String decodeUtf8 (const uint8_t* data, size_t numBytes)
{
    // The text ends at the first zero character.
    if (const auto* zero = std::memchr (data, 0, numBytes))
        numBytes = (size_t) (static_cast<const uint8_t*> (zero) - data);

    if (isValidUtf8 (data, numBytes))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) numBytes);

    juce::MemoryOutputStream out (numBytes + 1);

    for (size_t i = 0; i < numBytes && data[i] != 0;)
    {
        size_t invalidLength = 0;

        if (const auto length = sequenceLength (data + i, numBytes - i, invalidLength))
        {
            out.write (data + i, length);
            i += length;
        }
        else
        {
            out.write (replacementCharacter, sizeof (replacementCharacter));
            i += invalidLength;
        }
    }

    return stringFromValidUtf8 (out);
}

juce::String decodeUtf16 (const uint8_t* data, size_t numBytes, bool bigEndian)
{
    juce::MemoryOutputStream out (numBytes + 1);
    const auto unitAt = [&] (size_t i) -> uint32_t
    {
        return bigEndian ? (uint32_t) ((data[i] << 8) | data[i + 1])
                         : (uint32_t) ((data[i + 1] << 8) | data[i]);
    };

    size_t i = 0;
    for (; i + 1 < numBytes; i += 2)
    {
        auto unit = unitAt (i);

        if (unit == 0)
            return stringFromValidUtf8 (out);

        if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < numBytes)
        {
            const auto next = unitAt (i + 2);

            if (next >= 0xdc00 && next <= 0xdfff)
            {
                appendCodePoint (out, 0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));
                i += 2;
                continue;
            }
        }

        if (unit >= 0xd800 && unit <= 0xdfff)
            unit = 0xfffd;

        appendCodePoint (out, unit);
    }

    if (i < numBytes)   // an odd byte left over
        appendCodePoint (out, 0xfffd);

    return stringFromValidUtf8 (out);
}

/** At the '#' of a character number: moves past it and an 'x' or 'X'; true for the
    hexadecimal form (which has that letter). */
bool skipCharacterNumberStart (const char*& p) noexcept
{
    ++p;
    const bool hex = (*p == 'x' || *p == 'X');
    if (hex)
        ++p;
    return hex;
}

/** Checks a valid text before juce::XmlDocument sees it: the document must be well-formed
    XML of the plain kind every writer of ours produces, and then the parser is known to
    read it as written. JUCE's parser is lenient with broken markup, and some broken
    markup makes it recurse without bound or loop forever, so nothing is left to it:

    - a DOCTYPE is refused (no DTD and no entity it declares is ever loaded or expanded);
    - elements may nest at most maxElementDepth deep (the parser recurses once per level);
    - tags are names and quoted attributes, close tags match, references are well-formed
      ("&name;", or "&#...;" naming a valid character), attribute values hold no '<';
    - whatever follows the root element is not read, by the parser either.

    Processing instructions inside elements are removed: the parser ignores them, but
    before a run of text it rolls back over them and never gets past ("<a><?pi?>b</a>"
    loops forever). */
class DocumentCheck
{
public:
    explicit DocumentCheck (const char* text) noexcept : start (text), s (text) {}

    bool run()
    {
        skipProlog();
        return *s == '<' && readElements();
    }

    bool needsCleaning() const noexcept { return ! removed.empty(); }

    /** The text without the removed processing instructions. */
    juce::String result (const juce::String& original) const
    {
        if (removed.empty())
            return original;

        juce::MemoryOutputStream out;
        const char* copyFrom = start;

        for (const auto& [from, to] : removed)
        {
            out.write (copyFrom, (size_t) (from - copyFrom));
            copyFrom = to;
        }

        out << copyFrom;
        return stringFromValidUtf8 (out);
    }

private:
    using Name = std::pair<const char*, size_t>;

    static bool startsWith (const char* text, const char* prefix) noexcept
    {
        return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
    }

    static bool isSpace (char c) noexcept    { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipSpaces() noexcept               { while (isSpace (*s)) ++s; }

    /** Moves past the terminator; false (at the end of the text) when there is none. */
    bool skipPast (const char* terminator) noexcept
    {
        if (const auto* found = std::strstr (s, terminator))
        {
            s = found + std::strlen (terminator);
            return true;
        }

        s += std::strlen (s);
        return false;
    }

    // Whitespace, the XML declaration, comments and processing instructions before the
    // root element; the parser skips all of them there.
    void skipProlog() noexcept
    {
        for (skipSpaces();; skipSpaces())
        {
            if (startsWith (s, "<?"))
            {
                s += 2;   // "<?>" does not close itself
                skipPast ("?>");
            }
            else if (startsWith (s, "<!--"))
            {
                s += 4;
                skipPast ("-->");
            }
            else
            {
                return;
            }
        }
    }

    /** The code point at s, and its length in bytes (the text is valid UTF-8). */
    static juce::juce_wchar codePointAt (const char* p, int& length) noexcept
    {
        auto c = juce::CharPointer_UTF8 (p);
        const auto start = c.getAddress();
        const auto value = c.getAndAdvance();
        length = (int) (c.getAddress() - start);
        return value;
    }

    // The characters the parser takes as part of a name.
    static bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':' || c == '.';

        return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    bool readName (Name& name) noexcept
    {
        const auto* nameStart = s;

        for (;;)
        {
            int length = 0;
            const auto c = codePointAt (s, length);

            if (c == 0 || ! isNameCharacter (c))
                break;

            s += length;
        }

        name = { nameStart, (size_t) (s - nameStart) };
        return s != nameStart;
    }

    static bool isValidCharacter (juce::int64 c) noexcept
    {
        return c > 0 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
    }

    // "&name;", "&#digits;" or "&#xhex;", with no more digits than the parser reads.
    bool readReference() noexcept
    {
        ++s;

        if (*s == '#')
        {
            const bool hex = skipCharacterNumberStart (s);

            juce::int64 value = 0;
            int digits = 0;

            for (; *s != ';'; ++s, ++digits)
            {
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (uint8_t) *s)
                                       : (*s >= '0' && *s <= '9' ? *s - '0' : -1);

                if (digit < 0 || digits >= (hex ? 8 : 12))
                    return false;

                value = value * (hex ? 16 : 10) + digit;
            }

            ++s;
            return digits > 0 && isValidCharacter (value);
        }

        Name name;
        if (! readName (name) || *s != ';')
            return false;

        ++s;
        return true;
    }

    bool readQuotedValue() noexcept
    {
        const auto quote = *s++;

        while (*s != quote)
        {
            if (*s == 0 || *s == '<')
                return false;

            if (*s == '&')
            {
                if (! readReference())
                    return false;
            }
            else
            {
                ++s;
            }
        }

        ++s;
        return true;
    }

    /** At '<': a start tag with its attributes. Pushes its name unless it closes itself. */
    bool readStartTag (std::vector<Name>& open) noexcept
    {
        ++s;
        Name name;

        if (! readName (name))
            return false;

        for (;;)
        {
            skipSpaces();

            if (startsWith (s, "/>"))
            {
                s += 2;
                return true;
            }

            if (*s == '>')
            {
                ++s;
                open.push_back (name);
                return true;
            }

            Name attribute;

            if (! readName (attribute))
                return false;

            skipSpaces();

            if (*s++ != '=')
                return false;

            skipSpaces();

            if ((*s != '"' && *s != '\'') || ! readQuotedValue())
                return false;
        }
    }

    bool readEndTag (std::vector<Name>& open) noexcept
    {
        s += 2;
        Name name;

        if (! readName (name) || name.second != open.back().second
             || std::memcmp (name.first, open.back().first, name.second) != 0)
            return false;

        skipSpaces();

        if (*s++ != '>')
            return false;

        open.pop_back();
        return true;
    }

    bool readElements()
    {
        std::vector<Name> open;

        if (! readStartTag (open))
            return false;

        while (! open.empty())
        {
            if (*s == 0)
                return false;

            if (*s == '&')
            {
                if (! readReference())
                    return false;
            }
            else if (*s != '<')
            {
                ++s;
            }
            else if (startsWith (s, "</"))
            {
                if (! readEndTag (open))
                    return false;
            }
            else if (startsWith (s, "<!--"))
            {
                s += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith (s, "<![CDATA["))
            {
                s += 9;
                if (! skipPast ("]]>"))
                    return false;
            }
            else if (startsWith (s, "<?"))
            {
                const auto* instruction = s;
                s += 2;
                if (! skipPast ("?>"))
                    return false;
                removed.emplace_back (instruction, s);
            }
            else if (! readStartTag (open) || (int) open.size() > maxElementDepth)
            {
                return false;
            }
        }

        return true;
    }

    const char* const start;
    const char* s;
    std::vector<std::pair<const char*, const char*>> removed;
};

/** True when the text holds "<!DOCTYPE" in any mix of cases. */
bool containsDoctype (const char* text) noexcept
{
    static constexpr char name[] = "doctype";

    for (const auto* p = std::strstr (text, "<!"); p != nullptr; p = std::strstr (p + 2, "<!"))
    {
        size_t i = 0;

        // No non-ASCII character has an upper case among these letters.
        while (i < sizeof (name) - 1 && p[2 + i] != 0 && (p[2 + i] | 0x20) == name[i])
            ++i;

        if (i == sizeof (name) - 1)
            return true;
    }

    return false;
}

bool prepareDocumentText (const juce::String& validText, juce::String& prepared)
{
    if (containsDoctype (validText.toRawUTF8()))
        return false;

    DocumentCheck check (validText.toRawUTF8());

    if (! check.run())
        return false;

    prepared = check.result (validText);
    return true;
}

/** The same for valid text that is no juce::String: the text to parse is `validText`
    itself, or `cleaned` where something had to be removed; null when it is refused. */
const char* prepareDocumentText (const char* validText, juce::String& cleaned)
{
    if (containsDoctype (validText))
        return nullptr;

    DocumentCheck check (validText);

    if (! check.run())
        return nullptr;

    if (! check.needsCleaning())
        return validText;

    cleaned = check.result (juce::String::fromUTF8 (validText));
    return cleaned.toRawUTF8();
}

bool hasUtf16ByteOrderMark (const uint8_t* data, size_t numBytes) noexcept
{
    return numBytes >= 2 && ((data[0] == 0xfe && data[1] == 0xff) || (data[0] == 0xff && data[1] == 0xfe));
}

bool hasUtf8ByteOrderMark (const uint8_t* data, size_t numBytes) noexcept
{
    return numBytes >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf;
}

} // namespace

bool isValidUtf8 (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        if (bytes[i] < 0x80)
        {
            i += asciiPrefixLength (bytes + i, numBytes - i);
            continue;
        }

        size_t invalidLength = 0;
        const auto length = sequenceLength (bytes + i, numBytes - i, invalidLength);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String fromBytes (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (data);

    if (hasUtf16ByteOrderMark (bytes, numBytes))
        return decodeUtf16 (bytes + 2, numBytes - 2, bytes[0] == 0xfe);

    if (hasUtf8ByteOrderMark (bytes, numBytes))
        return decodeUtf8 (bytes + 3, numBytes - 3);

    return decodeUtf8 (bytes, numBytes);
}

juce::String fromBytes (const juce::MemoryBlock& data)
{
    return fromBytes (data.getData(), data.getSize());
}

juce::String makeValid (const juce::String& text)
{
    // The raw buffer always ends with a zero byte, whatever lies before it.
    const auto* raw = text.toRawUTF8();
    const auto numBytes = std::strlen (raw);

    if (isValidUtf8 (raw, numBytes))
        return text;

    return decodeUtf8 (reinterpret_cast<const uint8_t*> (raw), numBytes);
}

namespace
{
// juce::ValueTree::fromXml turns an attribute named "base64:..." into a memory
// block of the size the value declares before decoding it, so a crafted value
// ("4000000000.AB") would allocate gigabytes. A declared size must be a plain
// number that the encoded data can actually fill.
bool hasPlausibleBinaryAttributes (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (! element.getAttributeName (i).startsWith ("base64:"))
            continue;

        const auto value = element.getAttributeValue (i);
        const auto dot = value.indexOfChar ('.');

        if (dot <= 0 || dot > 10 || ! value.substring (0, dot).containsOnly ("0123456789"))
            return false;

        const auto declared = value.substring (0, dot).getLargeIntValue();
        const auto encodedLength = (juce::int64) (value.length() - dot - 1);

        if (declared > encodedLength * 3 / 4 + 3)
            return false;
    }

    for (auto* child : element.getChildIterator())
        if (! hasPlausibleBinaryAttributes (*child))
            return false;

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text)
{
    juce::String prepared;

    if (! prepareDocumentText (makeValid (text), prepared) || prepared.isEmpty())
        return {};

    juce::XmlDocument document (prepared);
    auto element = document.getDocumentElement();

    // Attribute names are taken from the text as written: without the prefix in the text,
    // no attribute has it.
    if (element != nullptr && std::strstr (prepared.toRawUTF8(), "base64:") != nullptr && ! hasPlausibleBinaryAttributes (*element))
        return {};

    return element;
}

namespace
{
/** Builds the value tree of a document that prepareDocumentText has accepted, straight
    from its text: the tree juce::ValueTree::fromXml makes of juce::XmlDocument's element,
    without the element tree in between. Text, CDATA sections and comments between
    elements have no place in a value tree and are skipped.

    Documents this does not build exactly as the toolkit would are given up (build()
    returns an invalid tree): a reference other than the five predefined entities and
    character numbers, an attribute named twice. */
class TreeBuilder
{
public:
    explicit TreeBuilder (const char* text) noexcept : s (text) {}

    juce::ValueTree build()
    {
        skipProlog();

        std::vector<juce::ValueTree> open;
        juce::ValueTree root;

        if (! readStartTag (open, root))
            return {};

        while (! open.empty())
        {
            if (*s != '<')
            {
                ++s;
            }
            else if (s[1] == '/')
            {
                s = std::strchr (s, '>') + 1;
                open.pop_back();
            }
            else if (startsWith (s, "<!--"))
            {
                s = std::strstr (s + 4, "-->") + 3;
            }
            else if (startsWith (s, "<![CDATA["))
            {
                s = std::strstr (s + 9, "]]>") + 3;
            }
            else
            {
                juce::ValueTree child;

                if (! readStartTag (open, child))
                    return {};
            }
        }

        return root;
    }

private:
    static bool startsWith (const char* text, const char* prefix) noexcept
    {
        return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
    }

    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipSpaces() noexcept { while (isSpace (*s)) ++s; }

    // As DocumentCheck reads the prolog (it ends at the root's '<').
    void skipProlog() noexcept
    {
        for (skipSpaces();; skipSpaces())
        {
            if (startsWith (s, "<?"))
                s = std::strstr (s + 2, "?>") + 2;
            else if (startsWith (s, "<!--"))
                s = std::strstr (s + 4, "-->") + 3;
            else
                return;
        }
    }

    /** The name at s (DocumentCheck has read it: it ends where a space, '=', '/', '>' or
        ';' follows). */
    std::string_view readName() noexcept
    {
        const auto* start = s;
        while (! (isSpace (*s) || *s == '=' || *s == '/' || *s == '>' || *s == ';'))
            ++s;
        return { start, (size_t) (s - start) };
    }

    /** One name of the document: an element's or an attribute's. */
    struct Name
    {
        std::string_view text; // in the document
        juce::Identifier id;

        // An element's: the attributes it had, in their order, when it was last read.
        std::vector<Name*> attributes;

        // An attribute's: its last value as written and as a string.
        std::string_view lastValue;
        juce::String lastText;
        bool hasLastValue = false;
    };

    Name& nameFor (std::string_view name)
    {
        if (const auto found = names.find (name); found != names.end())
            return found->second;

        auto& added = names[name];
        added.text = name;
        added.id = juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size()));
        return added;
    }

    /** The attribute name at s, the `index`th of the element: the elements of a type mostly
        have the same attributes in the same order, so the one it had there last time is
        tried before a lookup. */
    Name& attributeNameFor (Name& element, size_t index)
    {
        const auto name = readName();
        auto& known = element.attributes;

        if (index < known.size() && known[index] != nullptr && known[index]->text == name)
            return *known[index];

        auto& found = nameFor (name);

        if (index >= known.size())
            known.resize (index + 1);

        known[index] = &found;
        return found;
    }

    /** The value as a string, shared with every earlier attribute of the same short value:
        a project repeats the same few numbers and flags in every entry, and a string of
        its own for each would take most of the tree's memory. */
    juce::String textFor (std::string_view value)
    {
        if (value.size() > maxSharedValueLength)
            return juce::String::fromUTF8 (value.data(), (int) value.size());

        if (const auto found = texts.find (value); found != texts.end())
            return found->second;

        auto text = juce::String::fromUTF8 (value.data(), (int) value.size());

        if (texts.size() < maxSharedValues)
            texts.emplace (value, text);

        return text;
    }

    /** At '&': appends the character of a predefined entity or a character number; false
        for any other reference. */
    bool readReference (std::string& value)
    {
        ++s;

        if (*s == '#')
        {
            const bool hex = skipCharacterNumberStart (s);

            uint32_t c = 0;
            for (; *s != ';'; ++s)
                c = c * (hex ? 16u : 10u) + (uint32_t) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (uint8_t) *s);
            ++s;

            char encoded[8] {};
            const auto length = juce::CharPointer_UTF8 (encoded).getBytesRequiredFor ((juce::juce_wchar) c);
            juce::CharPointer_UTF8 (encoded).write ((juce::juce_wchar) c);
            value.append (encoded, length);
            return true;
        }

        const auto name = readName();
        ++s;

        static constexpr std::pair<const char*, char> predefined[] = {
            { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }, { "lt", '<' }, { "gt", '>' }
        };

        for (const auto& [entity, character] : predefined)
        {
            if (name.size() == std::strlen (entity) && juce::String (entity).equalsIgnoreCase (juce::String::fromUTF8 (name.data(), (int) name.size())))
            {
                value += character;
                return true;
            }
        }

        return false;
    }

    bool readValue (Name& attribute, juce::var& result)
    {
        const auto quote = *s++;
        const auto* start = s;

        while (*s != quote && *s != '&')
            ++s;

        if (*s == quote)
        {
            // Entries repeat the values of the one before (levels, flags, positions).
            const std::string_view value { start, (size_t) (s - start) };

            if (! (attribute.hasLastValue && attribute.lastValue == value))
            {
                attribute.lastText = textFor (value);
                attribute.lastValue = value;
                attribute.hasLastValue = true;
            }

            result = attribute.lastText;
            ++s;
            return true;
        }

        std::string value (start, (size_t) (s - start));

        while (*s != quote)
        {
            if (*s == '&')
            {
                if (! readReference (value))
                    return false;
            }
            else
            {
                value += *s++;
            }
        }

        ++s;
        result = juce::String::fromUTF8 (value.data(), (int) value.size());
        return true;
    }

    /** At '<': a start tag. Its node gets its attributes before it joins its parent (the
        top of `open`), and is pushed unless it closes itself. */
    bool readStartTag (std::vector<juce::ValueTree>& open, juce::ValueTree& node)
    {
        ++s;
        auto& element = nameFor (readName());
        node = juce::ValueTree (element.id);

        for (size_t index = 0;; ++index)
        {
            skipSpaces();

            if (*s == '/' || *s == '>')
                break;

            auto& attribute = attributeNameFor (element, index);
            skipSpaces();
            ++s;   // '='
            skipSpaces();

            juce::var value;

            if (node.hasProperty (attribute.id) || ! readValue (attribute, value))
                return false;

            node.setProperty (attribute.id, value, nullptr);
        }

        if (! open.empty())
            open.back().appendChild (node, nullptr);

        if (*s == '/')
        {
            s += 2;
        }
        else
        {
            ++s;
            open.push_back (node);
        }

        return true;
    }

    static constexpr size_t maxSharedValueLength = 24, maxSharedValues = 4096;

    const char* s;
    std::unordered_map<std::string_view, Name> names; // nodes stay where they are
    std::unordered_map<std::string_view, juce::String> texts;
};
} // namespace

namespace
{
/** parseDocumentTree of valid text that ends with a zero byte. */
juce::ValueTree treeOfValidText (const char* validText)
{
    juce::String cleaned;
    const auto* prepared = prepareDocumentText (validText, cleaned);

    if (prepared == nullptr || *prepared == 0)
        return {};

    // Binary attributes take the toolkit's way, with its checks.
    if (std::strstr (prepared, "base64:") == nullptr)
        if (auto tree = TreeBuilder (prepared).build(); tree.isValid())
            return tree;

    const auto element = parseDocument (juce::String::fromUTF8 (validText));
    return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
}
} // namespace

juce::ValueTree parseDocumentTree (const juce::String& text)
{
    return treeOfValidText (makeValid (text).toRawUTF8());
}

juce::ValueTree parseDocumentTree (const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*> (bytes.data());
    auto numBytes = bytes.size();
    size_t skipped = 0;

    if (hasUtf8ByteOrderMark (data, numBytes))
        skipped = 3;

    // Bytes that need decoding (UTF-16, broken sequences, a zero that ends the text early)
    // become a text of their own first.
    if (hasUtf16ByteOrderMark (data, numBytes) || std::memchr (data, 0, numBytes) != nullptr
         || ! isValidUtf8 (data + skipped, numBytes - skipped))
        return parseDocumentTree (fromBytes (data, numBytes));

    return treeOfValidText (bytes.c_str() + skipped);
}

bool hasElementAfterText (const juce::XmlElement& element)
{
    bool afterText = false;

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            afterText = true;
        }
        else if (afterText || hasElementAfterText (*child))
        {
            return true;
        }
    }

    return false;
}

namespace
{
void writeSingleLine (const juce::XmlElement& element, juce::MemoryOutputStream& out)
{
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    if (! hasElementAfterText (element))
    {
        out << element.toString (format);
        return;
    }

    // The tag and its attributes as the toolkit escapes them, then each child in turn.
    juce::XmlElement head (element.getTagName());

    for (int i = 0; i < element.getNumAttributes(); ++i)
        head.setAttribute (element.getAttributeName (i), element.getAttributeValue (i));

    out << head.toString (format).dropLastCharacters (2) << ">";

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        writeSingleLine (*child, out);

    out << "</" << element.getTagName() << ">";
}
} // namespace

juce::String toSingleLine (const juce::XmlElement& element)
{
    juce::MemoryOutputStream out;
    writeSingleLine (element, out);
    return out.toUTF8();
}

juce::Result loadFile (const juce::File& file, juce::String& text, juce::int64 maxBytes)
{
    text.clear();
    juce::MemoryBlock bytes;

    if (auto read = StoredFileReader::read (file, maxBytes, bytes); read.failed())
        return read;

    text = fromBytes (bytes);
    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::String text;

    if (! loadFile (file, text, maxBytes))
        return {};

    return parseDocument (text);
}

bool isSafeForFileParser (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;

    juce::MemoryBlock bytes;

    if (StoredFileReader::read (file, maxFileBytes, bytes).failed())
        return false;

    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    auto numBytes = bytes.getSize();

    if (! hasUtf16ByteOrderMark (data, numBytes))
    {
        if (hasUtf8ByteOrderMark (data, numBytes))
        {
            data += 3;
            numBytes -= 3;
        }

        if (! isValidUtf8 (data, numBytes))
            return false;
    }

    // JUCE's own parser must not meet what parseDocument would remove either.
    juce::String prepared;
    const auto text = fromBytes (bytes);
    if (! prepareDocumentText (text, prepared) || prepared != text)
        return false;

    const auto document = parseDocument (text);
    return document == nullptr || ! hasElementAfterText (*document);
}

juce::String propertiesFileText (const juce::StringPairArray& values)
{
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);
        const auto& value = values.getAllValues()[i];

        std::unique_ptr<juce::XmlElement> child;

        if (value.trimStart().startsWithChar ('<'))
            child = parseDocument (value);

        if (child != nullptr && ! hasElementAfterText (*child) && toSingleLine (*child) == value)
            element->addChildElement (child.release());
        else
            element->setAttribute ("val", value);
    }

    return document.toString();
}
} // namespace VxLib::XmlText
