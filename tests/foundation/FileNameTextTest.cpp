#include <gtest/gtest.h>

#include "foundation/FileNameText.h"

#include <string>

namespace FileNameText = VxLib::FileNameText;

namespace
{
juce::String raw (const std::string& bytes) { return FileNameText::fromRawBytes (bytes.data(), bytes.size()); }
} // namespace

// A name's bytes as the system gives them: each malformed byte shows as "\xhh" in a
// message, and only well-formed UTF-8 counts as a name a text file can store.
TEST (FileNameText, MalformedBytesAreFoundAndShownByteForByte)
{
    const struct
    {
        std::string bytes;
        bool valid;
        const char* shown;
    } cases[] = {
        { "/audio/kick.wav", true, "/audio/kick.wav" },
        { "/audio/t\xc3\xb6n \xe2\x99\xaa \xf0\x9f\x8e\xb5.wav", true, "/audio/t\xc3\xb6n \xe2\x99\xaa \xf0\x9f\x8e\xb5.wav" },
        { "/audio/tone\xff\xfe.wav", false, "/audio/tone\\xff\\xfe.wav" },
        { "/audio/Caf\xe9.wav", false, "/audio/Caf\\xe9.wav" },
        { "/audio/cut\xc3", false, "/audio/cut\\xc3" },
        { "/audio/\x80lone", false, "/audio/\\x80lone" },
        { "/audio/overlong\xc0\xaf", false, "/audio/overlong\\xc0\\xaf" },
        { "/audio/surrogate\xed\xa0\x80", false, "/audio/surrogate\\xed\\xa0\\x80" },
        { "/audio/high\xf4\x90\x80\x80", false, "/audio/high\\xf4\\x90\\x80\\x80" },
    };

    for (const auto& c : cases)
    {
        const auto name = raw (c.bytes);
        SCOPED_TRACE (c.shown);
        EXPECT_EQ (std::string (name.toRawUTF8()), c.bytes) << "the string keeps the bytes";
        EXPECT_EQ (FileNameText::isValidUtf8 (name), c.valid);
        EXPECT_EQ (std::string (FileNameText::forMessage (name).toRawUTF8()), std::string (c.shown));
    }
}
