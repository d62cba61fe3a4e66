#include <gtest/gtest.h>

#include "foundation/XmlText.h"

#include <juce_data_structures/juce_data_structures.h>
#include "support/TestHelpers.h"

#include <string>

namespace XmlText = VxLib::XmlText;

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

std::string bytesOf (const juce::String& text) { return text.toStdString(); }

juce::String nested (int depth)
{
    juce::String text;
    for (int i = 0; i < depth; ++i) text << "<a>";
    for (int i = 0; i < depth; ++i) text << "</a>";
    return text;
}
} // namespace

TEST (XmlText, DecodesUtf8AndReplacesEachMalformedSequence)
{
    // Expected results follow Unicode's "maximal subpart" rule: each malformed subpart
    // becomes one U+FFFD.
    struct Case { std::string bytes; bool valid; std::string decoded; };
    const std::string r = "\xef\xbf\xbd";
    const Case cases[] = {
        { "plain ascii", true, "plain ascii" },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", true, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9" },
        { "\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf" },          // U+10FFFF
        { "a\x80" "b", false, "a" + r + "b" },                      // lone continuation byte
        { "\xc0\x80", false, r + r },                               // overlong NUL
        { "\xe0\x80\x80", false, r + r + r },                       // overlong three-byte form
        { "\xed\xa0\x80", false, r + r + r },                       // surrogate
        { "\xf4\x90\x80\x80", false, r + r + r + r },               // above U+10FFFF
        { "\xf5", false, r },
        { "\xf0\x9f\x8e", false, r },                               // truncated at the end
        { "\xf0\x9f" "x", false, r + "x" },                         // truncated in the middle
        { "\xe2\x82", false, r },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decoded);
        EXPECT_EQ (XmlText::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
        EXPECT_EQ (bytesOf (XmlText::fromBytes (c.bytes.data(), c.bytes.size())), c.decoded);
    }
}

TEST (XmlText, HonoursByteOrderMarksAndStopsAtZero)
{
    struct Case { std::string bytes; std::string decoded; };
    const Case cases[] = {
        { "\xef\xbb\xbfok", "ok" },
        { std::string ("\xff\xfe" "A\0\xac\x20\x3c\xd8\xb9\xdf", 10), "A\xe2\x82\xac\xf0\x9f\x8e\xb9" },  // little endian, pair
        { std::string ("\xfe\xff\0A\xd8\x3c\0B", 8), "A\xef\xbf\xbd" "B" },                                // unpaired high surrogate
        { std::string ("\xfe\xff\0A\0", 5), "A\xef\xbf\xbd" },                                            // odd byte left
        { std::string ("before\0after", 12), "before" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bytesOf (XmlText::fromBytes (c.bytes.data(), c.bytes.size())), c.decoded);
}

TEST (XmlText, MakeValidRepairsAStringMadeFromBrokenBytes)
{
    const char bytes[] = "ok\xe2\x82";
    const auto broken = juce::String::fromUTF8 (bytes, 4);
    EXPECT_EQ (bytesOf (XmlText::makeValid (broken)), "ok\xef\xbf\xbd");

    const auto good = utf8 ("caf\xc3\xa9");
    EXPECT_EQ (XmlText::makeValid (good), good);
}

TEST (XmlText, ParsesDocumentsButRefusesDtdsAndDeepNesting)
{
    struct Case { juce::String text; bool parses; };
    const Case cases[] = {
        { "<root a=\"1\"><child/></root>", true },
        { "<?xml version=\"1.0\"?>\r\n<!-- note --><root/>", true },
        { "<!DOCTYPE root [<!ENTITY e \"x\">]><root a=\"&e;\"/>", false },
        { "<!doctype root SYSTEM \"/etc/passwd\"><root/>", false },
        { "<root><!-- x --><!DocTyPe root><a/></root>", false },                  // anywhere, any case
        { "<root a=\"&lt;!DOCTYP\"><!-- <!DOCTYP --></root>", true },
        { "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY a \"&a;\">]><root>&a;</root>", false },
        { nested (XmlText::maxElementDepth), true },
        { nested (XmlText::maxElementDepth + 1), false },
        { "<r>" + juce::String::repeatedString ("<a/>", 1000) + "</r>", true },              // siblings, not depth
        { "<r><!--" + juce::String::repeatedString ("<a>", 1000) + "--></r>", true },
        { "<r><![CDATA[" + juce::String::repeatedString ("<a>", 1000) + "]]></r>", true },
        { "<r a=\"" + juce::String::repeatedString ("&lt;a&gt;", 1000) + "\"/>", true },
        { "<r a=\"1\"b='2'/>trailing text the parser never reads", true },
        { "<r>&amp;&lt;&#x41;&#66;&unknown;</r>", true },
        { "not xml", false },
        { "", false },
        { "<r a=\"<\"/>", false },                                // '<' in an attribute
        { "<r>&#xD800;</r>", false },                              // a surrogate
        { "<r>&#x110000;</r>", false },
        { "<r>&#0;</r>", false },
        { "<r>& b</r>", false },
        { "<r>&<a><a>;</r>", false },                             // the parser would read "<a><a>" as elements
        { "<r></s>", false },
        { utf8 ("<r><a \xef\xbf\xbd \"<a><a>\"/></r>"), false },         // stray characters in a tag
        { "< r/>", false },
        { "<r a=\"1\"", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 80));
        EXPECT_EQ (XmlText::parseDocument (c.text) != nullptr, c.parses);
    }
}

TEST (XmlText, ProcessingInstructionsInsideElementsAreIgnored)
{
    // JUCE's parser loops forever on the first two; it would drop the instructions anyway.
    struct Case { juce::String text; juce::String content; };
    const Case cases[] = {
        { "<a><?pi?>b</a>", "b" },
        { "<a>x <?pi data?>y<?q?></a>", "x y" },
        { "<a><?pi?><b/></a>", "" },
        { "<a><?>x?>y</a>", "y" },
        { "<a><![CDATA[<?kept?>]]><!--<?dropped?>--></a>", "<?kept?>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto xml = XmlText::parseDocument (c.text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getAllSubText(), c.content);
    }
}

TEST (XmlText, FilesAreReadAsBytesAndCheckedBeforeJuceParsesThem)
{
    plakoris::test::TemporaryFolder folder;
    const auto file = folder.getChildFile ("doc.xml");

    struct Case { std::string bytes; bool safe; bool parses; };
    const Case cases[] = {
        { "<root a=\"caf\xc3\xa9\"/>", true, true },
        { "\xef\xbb\xbf<root/>", true, true },
        { "<root a=\"x\xf0\"/>\xf0", false, true },     // repaired on our side, refused for JUCE's
        { "<!DOCTYPE root><root/>", false, false },
        { std::string ("\xff\xfe<\0r\0/\0>\0", 10), true, true },
        { std::string ("\xff\xfe<\0!\0D\0O\0C\0T\0Y\0P\0E\0", 20), false, false },
        { nested (XmlText::maxElementDepth + 1).toStdString(), false, false },
        { "<?xml version=\"1.0\"?><root><?pi?>text</root>", false, true },
        { "<root><v>text<e/></v></root>", false, true },   // JUCE's settings reader fails on it
        { "<root><v>text</v><w><e/>text</w></root>", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        file.replaceWithData (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (XmlText::isSafeForFileParser (file), c.safe);
        EXPECT_EQ (XmlText::parseFile (file) != nullptr, c.parses);
    }

    juce::String text;
    EXPECT_FALSE (XmlText::loadFile (folder.getChildFile ("missing"), text));
    EXPECT_TRUE (XmlText::isSafeForFileParser (folder.getChildFile ("missing")));
}

TEST (XmlText, BinaryAttributesMustNotDeclareMoreThanTheyHold)
{
    juce::MemoryBlock block ("abcdef", 6);
    const auto encoded = block.toBase64Encoding();

    struct Case { juce::String attribute; bool accepted; };
    const Case cases[] {
        { "base64:data=\"" + encoded + "\"", true },
        { "base64:data=\"4000000000.ABCD\"", false },
        { "base64:data=\"-5.ABCD\"", false },
        { "base64:data=\"ABCD\"", false },
        { "base64:data=\"12x.ABCD\"", false },
        { "plain=\"4000000000.ABCD\"", true },
    };

    for (const auto& c : cases)
    {
        const auto text = "<Root><Child " + c.attribute + "/></Root>";
        auto element = VxLib::XmlText::parseDocument (text);
        EXPECT_EQ (element != nullptr, c.accepted) << c.attribute;

        if (element != nullptr)
        {
            const auto tree = juce::ValueTree::fromXml (*element);
            EXPECT_TRUE (tree.isValid());
        }
    }
}

TEST (XmlText, SingleLineFormIsTheToolkitsAndSafeWithTextBeforeElements)
{
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    const juce::String longAttributes = " first=\"" + juce::String::repeatedString ("x", 70) + "\" second=\"&quot;&lt;\"";

    struct Case { juce::String text; bool elementAfterText; juce::String written; };
    const Case cases[] {
        { "<a x=\"1\"><b/>text</a>", false, {} },
        { "<a" + longAttributes + "><b" + longAttributes + "><c/></b></a>", false, {} },
        { "<a>t<b/></a>", true, "<a>t<b/></a>" },
        // The toolkit's own writer dereferences a null line break on these two.
        { "<a>t&amp;<b" + longAttributes + "/></a>", true, "<a>t&amp;<b" + longAttributes + "/></a>" },
        { "<a><c>t<b><d>u</d><e/></b></c></a>", true, "<a><c>t<b><d>u</d><e/></b></c></a>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto element = XmlText::parseDocument (c.text);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (XmlText::hasElementAfterText (*element), c.elementAfterText);

        if (c.elementAfterText)
            EXPECT_EQ (XmlText::toSingleLine (*element), c.written);
        else
            EXPECT_EQ (XmlText::toSingleLine (*element), element->toString (format));

        // What it writes reads back as the same tree.
        const auto again = XmlText::parseDocument (XmlText::toSingleLine (*element));
        ASSERT_NE (again, nullptr);
        EXPECT_TRUE (again->isEquivalentTo (element.get(), false));
    }
}

namespace
{
/** Empty when the trees have the same types, the same properties in the same order with
    values of the same kind and text, and such children; else where they differ. */
std::string differenceBetween (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return "one tree is invalid";
    if (! a.isValid())
        return {};
    if (a.getType() != b.getType())
        return "type " + a.getType().toString().toStdString() + " against " + b.getType().toString().toStdString();
    if (a.getNumProperties() != b.getNumProperties() || a.getNumChildren() != b.getNumChildren())
        return "counts in " + a.getType().toString().toStdString();

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        const auto& x = a[name];
        const auto& y = b[b.getPropertyName (i)];
        if (name != b.getPropertyName (i) || x.isString() != y.isString() || x.toString() != y.toString())
            return "property " + name.toString().toStdString() + " of " + a.getType().toString().toStdString();
    }

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto difference = differenceBetween (a.getChild (i), b.getChild (i)); ! difference.empty())
            return difference;

    return {};
}
} // namespace

// The tree built straight from the text is the one the toolkit's parser and
// juce::ValueTree::fromXml make of the same text, or invalid where parseDocument refuses it.
TEST (XmlText, DocumentTreeIsTheToolkitsTreeOfTheText)
{
    const juce::String cases[] = {
        "<root/>",
        "<root a=\"1\" b='two' c=\"\"><child x=\"y\"/><child/></root>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<!-- made by hand --><?pi x?>\n <root>\r\n  <a/>\r\n</root>\r\n",
        "<r a=\"&amp;&lt;&gt;&quot;&apos;\" b=\"&AMP;&Lt;&gT;&QUOT;&Apos;\" c='\"&#65;&#x42;&#X43;&#0000068;&#xe9;&#x20AC;&#x1F3B9;'/>",
        "<r a=\"line\r\nnext\ttab  spaces \" b=\"&#10;&#13;&#9;\"/>",
        "<r a=\"1\"b='2'/>trailing text the parser never reads",
        "<r>text &amp; more<a k=\"v\"/>tail<![CDATA[<b/>]]><!-- <c/> --><d/>&unknown;<?pi?><e/></r>",
        utf8 ("<r\xc3\xa4 \xc3\xa9t\xc3\xa9=\"caf\xc3\xa9 \xe2\x82\xac\"><\xc3\xa4:x-y.z_w v=\"1\"/></r\xc3\xa4>"),
        "<r a=\"&unknown;\"/>",                         // left to the toolkit
        "<r a=\"1\" a=\"2\"/>",                         // an attribute twice: the toolkit keeps both
        "<r><a base64:data=\"3.YWJj\"/></r>",
        "<r><a base64:data=\"4000000000.ABCD\"/></r>",  // refused
        nested (XmlText::maxElementDepth),
        nested (XmlText::maxElementDepth + 1),
        "<r>" + juce::String::repeatedString ("<a i=\"1\"><b/></a>", 300) + "</r>",
        // Siblings whose attributes come in another order, go missing, are new or change
        // their value: each has its own names and values, not those of the one before.
        "<r><e a=\"1\" b=\"x\"/><e b=\"y\" a=\"2\"/><e b=\"y\" c=\"2\"/></r>",
        "<r><e a=\"1\" b=\"x\"/><e a=\"1\" b=\"y\"/><e a=\"2\"/><e a=\"2\" b=\"y\" c=\"2\"/><e a=\"&amp;\" b=\"\"/>"
        "<e a=\"2\" b=\"y\"><e a=\"20\" b=\"\"/></e><f a=\"2\" b=\"y\"/><e ab=\"2\" b=\"y\"/></r>",
        "<root><a></root>",
        "<!DOCTYPE r><r/>",
        "not xml",
        "",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 100));
        const auto element = XmlText::parseDocument (text);
        const auto expected = element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
        const auto tree = XmlText::parseDocumentTree (text);
        EXPECT_EQ (tree.isValid(), element != nullptr);
        EXPECT_EQ (differenceBetween (tree, expected), "");

        // The same text as a file's bytes, parsed where they lie.
        EXPECT_EQ (differenceBetween (XmlText::parseDocumentTree (text.toStdString()), expected), "");
    }
}

// A file's bytes parsed where they lie give the tree of the text fromBytes decodes them to,
// whatever needs decoding first.
TEST (XmlText, DocumentTreeOfBytesIsThatOfTheirDecodedText)
{
    const std::string document = "<r a=\"caf\xc3\xa9\"><b c=\"1\"/></r>";
    const std::string cases[] = {
        document,
        "\xef\xbb\xbf" + document,                           // UTF-8 byte order mark
        "<r a=\"\xff\xfe\"><b c=\"\xc3\"/></r>",             // broken sequences
        document + std::string (1, '\0') + "<x/>",            // the text ends at a zero
        std::string ("\xff\xfe<\0r\0 \0a\0=\0\"\0x\0\"\0/\0>\0", 22), // UTF-16 with its byte order mark
        "<r><?pi inside?><b/></r>",                          // an instruction that is taken out
        "<!DOCTYPE r><r/>",
        "",
    };

    for (const auto& bytes : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), (int) bytes.size()));
        const auto expected = XmlText::parseDocumentTree (XmlText::fromBytes (bytes.data(), bytes.size()));
        const auto tree = XmlText::parseDocumentTree (bytes);
        EXPECT_EQ (tree.isValid(), expected.isValid());
        EXPECT_EQ (differenceBetween (tree, expected), "");
    }

    // The decoded cases are no empty trees.
    EXPECT_TRUE (XmlText::parseDocumentTree (cases[1]).isValid());
    EXPECT_TRUE (XmlText::parseDocumentTree (cases[3]).isValid());
    EXPECT_TRUE (XmlText::parseDocumentTree (cases[4]).isValid());
}
