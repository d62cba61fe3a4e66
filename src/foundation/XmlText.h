#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>

/** Text and XML that come from outside the program (files, clipboard, other processes).

    JUCE's strings assume valid UTF-8: a juce::String made from broken bytes (as
    juce::String::fromUTF8 makes it) sends juce::XmlDocument reading past the end of its
    buffer. So every outside text enters through here: bytes are decoded with every
    malformed sequence replaced by U+FFFD, and XML is parsed from such text only, never
    with a file as input source.

    Before juce::XmlDocument sees a text, the text must be well-formed XML of the plain
    kind every writer of ours produces: JUCE's parser is lenient with broken markup, and
    some broken markup makes it recurse without bound or loop forever. A DOCTYPE is
    refused, so no DTD and no entity it declares (internal or external) is ever loaded or
    expanded; nesting is limited; processing instructions inside elements, which the
    parser ignores but can loop forever on, are removed.

    All functions are stateless and may be called from any thread.
*/
namespace VxLib::XmlText
{
/** Deepest element nesting accepted by parseDocument. */
constexpr int maxElementDepth = 256;

/** Largest file loadFile reads unless told otherwise; larger files are treated as unreadable. */
constexpr juce::int64 maxFileBytes = 256 * 1024 * 1024;

/** True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
    above U+10FFFF). Zero bytes are allowed. */
bool isValidUtf8 (const void* data, size_t numBytes) noexcept;

/** Decodes outside bytes into valid text. A UTF-8 byte order mark is skipped; a UTF-16
    byte order mark (either order) selects UTF-16. Malformed sequences and unpaired
    surrogates become U+FFFD. The text ends at the first zero character. */
juce::String fromBytes (const void* data, size_t numBytes);
juce::String fromBytes (const juce::MemoryBlock& data);

/** The same text when it is valid UTF-8, else the text with its malformed sequences
    replaced by U+FFFD. Use it on a juce::String whose origin is not known to be safe. */
juce::String makeValid (const juce::String& text);

/** Parses a whole XML document from text (made valid first). Returns null for text that is
    not well-formed XML (up to the end of the root element), that has a DOCTYPE, or whose
    elements nest deeper than maxElementDepth. Processing instructions inside elements are
    ignored. */
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text);

/** The value tree juce::ValueTree::fromXml makes of parseDocument's element, built
    straight from the text where that gives the same tree (most documents), else through
    parseDocument; invalid where parseDocument returns null. */
juce::ValueTree parseDocumentTree (const juce::String& text);

/** parseDocumentTree of the text fromBytes makes of the bytes, parsed where they lie when
    they are valid UTF-8 as they stand (a file's text is not copied once more). */
juce::ValueTree parseDocumentTree (const std::string& bytes);

/** True when some element of the tree has a child element after a text child. JUCE's
    single-line writer fails on such a tree (it writes a null line break and crashes), so
    it must be written with toSingleLine. */
bool hasElementAfterText (const juce::XmlElement& element);

/** The element as JUCE's single-line form without header writes it, for any tree. */
juce::String toSingleLine (const juce::XmlElement& element);

/** Reads a stored file's bytes (StoredFileReader::read, at most maxBytes) as text with
    fromBytes. Fails, saying why, for a missing, unreadable, special or over-large file
    (the text is then empty). */
juce::Result loadFile (const juce::File& file, juce::String& text, juce::int64 maxBytes = maxFileBytes);

/** Reads and parses a file as XML through loadFile and parseDocument. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes = maxFileBytes);

/** True when a file may be handed to a JUCE class that parses it from the file itself
    (juce::PropertiesFile does): valid UTF-8 (or UTF-16 with byte order mark) that
    parseDocument accepts as it stands, with no element after text (juce::PropertiesFile
    writes each stored element in single-line form). A missing file counts as safe; a
    special file (a FIFO, a device) or one over maxFileBytes does not. */
bool isSafeForFileParser (const juce::File& file);

/** The text of a juce::PropertiesFile stored as XML: a PROPERTIES document with one VALUE
    element per pair, in the pairs' order. A value that is an XML document is stored as the
    element's child, as JUCE stores it, but only when reading the child back gives the same
    text and JUCE's reader can write it again (no element after text); any other value is
    the "val" attribute. */
juce::String propertiesFileText (const juce::StringPairArray& values);
} // namespace VxLib::XmlText
