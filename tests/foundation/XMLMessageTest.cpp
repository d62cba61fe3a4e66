/*
 * Checks a message made of a type and four parameters that is written as one XML element on a
 * single line and read back from it. The type becomes the element name and the parameters become
 * the attributes para1 to para4. Reading does not restore the original kinds: what was written
 * comes back as text, and only a missing attribute gives a number.
 */
#include <gtest/gtest.h>

#include "foundation/XMLMessage.h"

using VxLib::XMLMessage;

namespace
{
// The kind is checked as well, since an int 12 would also give the text "12".
void expectString (const juce::var& value, const juce::String& text)
{
    EXPECT_TRUE (value.isString()) << value.toString();
    EXPECT_EQ (value.toString(), text);
}
} // namespace

TEST (XMLMessage, WritesOneLineWithTheFourParameters)
{
    const XMLMessage message ("Pk_keyb", "FileDropped", 12, 2.5, true);
    EXPECT_EQ (message.toString(), "<Pk_keyb para1=\"FileDropped\" para2=\"12\" para3=\"2.5\" para4=\"1\"/>");

    // A void parameter is written as an empty attribute, and 1 << 40 shows that 64-bit values are
    // not cut to 32 bits.
    const XMLMessage withVoid ("Elements", {}, juce::int64 (1) << 40, false, -3);
    EXPECT_EQ (withVoid.toString(), "<Elements para1=\"\" para2=\"1099511627776\" para3=\"0\" para4=\"-3\"/>");
}

TEST (XMLMessage, ReadsBackTypeAndParametersAsText)
{
    const XMLMessage message (XMLMessage ("Pk_keyb", "FileDropped", 12, 2.5, true).toString());
    EXPECT_EQ (message.type.toString(), "Pk_keyb");
    expectString (message.para1, "FileDropped");
    expectString (message.para2, "12");
    expectString (message.para3, "2.5");
    expectString (message.para4, "1");
    // The text still converts to a number when cast.
    EXPECT_EQ ((int) message.para2, 12);

    const XMLMessage voidParameter (XMLMessage ("T", {}, {}, {}, {}).toString());
    expectString (voidParameter.para1, "");
}

TEST (XMLMessage, AbsentAttributesReadAsIntZero)
{
    const XMLMessage message ("<Elements para1=\"mouseDrag\"/>");
    EXPECT_EQ (message.type.toString(), "Elements");
    expectString (message.para1, "mouseDrag");
    // Missing is not the same as empty: an empty attribute reads as an empty string, a missing one
    // as the int 0.
    for (const auto* p : { &message.para2, &message.para3, &message.para4 })
    {
        EXPECT_TRUE (p->isInt());
        EXPECT_EQ ((int) *p, 0);
    }
}

TEST (XMLMessage, TextThatIsNotXmlBecomesTheType)
{
    const juce::String cases[] = { "plain words that are not XML", "AudioFileTree", "a < b" };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        const XMLMessage message (text);
        EXPECT_EQ (message.type.toString(), text);
        // Here the parameters are empty strings, not the int 0 of a missing attribute.
        for (const auto* p : { &message.para1, &message.para2, &message.para3, &message.para4 })
            expectString (*p, "");
    }

    EXPECT_TRUE (XMLMessage (juce::String()).type.isNull());
}

TEST (XMLMessage, SpecialCharactersSurviveTheRoundTrip)
{
    const juce::String texts[] = {
        "a < b & c > \"d\" 'e'",
        "line one\nline two\r\n\ttab",
        juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9")),
        "&amp; &#38; ]]> <!-- -->",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const auto line = XMLMessage ("Pk_keyb", text, text, "", text).toString();
        // Line breaks in a parameter must be written as escapes, or the message would no longer be
        // one line.
        EXPECT_FALSE (line.containsAnyOf ("\r\n"));
        const XMLMessage back (line);
        EXPECT_EQ (back.para1.toString(), text);
        EXPECT_EQ (back.para4.toString(), text);
    }
}

TEST (XMLMessage, ATypeThatIsNoXmlNameDoesNotReadBack)
{
    // The space ends the element name early, so the type is lost on reading although writing
    // accepts it.
    const XMLMessage message ("two words", "x", 1, 2, 3);
    const XMLMessage back (message.toString());
    EXPECT_NE (back.type, message.type);
}
