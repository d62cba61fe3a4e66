/*
 * Checks how a command line is taken apart: which argument is the file, which mode the options
 * select, and how a relative file is rewritten so that another process opens the same one. The
 * first four tests run tables of command lines through the parser, each row naming its expected
 * outcome. The last builds real folders and symbolic links, and compares what the parser's file
 * holds with what the system reads at the same path.
 */
#include "app/CommandLine.h"
#include "foundation/FileNameText.h"
#include "support/TestHelpers.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

// The file is the first argument without a leading dash. Quotes keep spaces together and make even
// a dashed name a file, as in "-odd name.plakor". The word after an option counts as a file too,
// so "-pluginscan vst3" yields vst3, but the YES after -NSDocumentRevisionsDebugMode is skipped
// with its option.
TEST (CommandLine, FileArgument)
{
    const struct
    {
        const char* commandLine;
        const char* file;
    } cases[] = {
        { "", "" },
        { "   ", "" },
        { "/home/u/show.plakor", "/home/u/show.plakor" },
        { "  /home/u/show.plakor  ", "/home/u/show.plakor" },
        { "\"/home/u/my show.plakor\"", "/home/u/my show.plakor" },
        { "-verbose \"/home/u/my show.plakor\" other.plakor", "/home/u/my show.plakor" },
        { "-a\t-b\r\n/x/y.plakor", "/x/y.plakor" },
        { "-pluginscan vst3", "vst3" },
        { "-finishInstallation", "" },
        { "-a -b -c", "" },
        { "-NSDocumentRevisionsDebugMode YES", "" },
        { "\"/tmp/-pluginscan dir/a.plakor\"", "/tmp/-pluginscan dir/a.plakor" },
        { "\"-odd name.plakor\"", "-odd name.plakor" },
    };

    // EXPECT lets the remaining rows run after a failure, and the streamed command line tells
    // which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::getFileFromCommandLine (c.commandLine), juce::String (c.file)) << c.commandLine;
}

// An option selects a mode from any position, even after a file, but not as part of a longer word,
// a path or a quoted argument.
TEST (CommandLine, ModesAreWholeArguments)
{
    using Mode = CommandLine::Mode;

    const struct
    {
        const char* commandLine;
        Mode mode;
    } cases[] = {
        { "", Mode::normal },
        { "-pluginscan vst3", Mode::pluginScan },
        { "-pluginscan AudioUnit", Mode::pluginScan },
        { "-finishInstallation", Mode::finishInstallation },
        { "\"/tmp/a -pluginscan b.plakor\"", Mode::normal },
        { "/tmp/-pluginscan.plakor", Mode::normal },
        { "/tmp/x-finishInstallation", Mode::normal },
        { "-pluginscanner", Mode::normal },
        { "show.plakor -finishInstallation", Mode::finishInstallation },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::getMode (c.commandLine), c.mode) << c.commandLine;
}

TEST (CommandLine, FileArgumentMadeAbsoluteForAnotherProcess)
{
    const juce::File folder ("/home/u/shows");

    const struct
    {
        const char* commandLine;
        // Just the relative file is replaced, and it gains quotes; the text around it stays. A
        // file that is already absolute comes back as it was, without added quotes.
        const char* result;
    } cases[] = {
        { "second.plakor", "\"/home/u/shows/second.plakor\"" },
        { "-someOption \"my show.plakor\" other.plakor", "-someOption \"/home/u/shows/my show.plakor\" other.plakor" },
        { "../old/show.plakor", "\"/home/u/old/show.plakor\"" },
        { "/tmp/show.plakor", "/tmp/show.plakor" },
        { "-onlyOptions", "-onlyOptions" },
        { "", "" },
        { "-NSDocumentRevisionsDebugMode YES", "-NSDocumentRevisionsDebugMode YES" },
    };

    for (const auto& c : cases)
    {
        const auto result = CommandLine::withAbsoluteFile (c.commandLine, folder);
        EXPECT_EQ (result, juce::String (c.result)) << c.commandLine;

        // What the other process reads from it is the same file, whatever its own folder.
        const auto file = CommandLine::getFileFromCommandLine (c.commandLine);
        // A line without a file must still have none after the rewrite; the empty case is separate
        // because an empty child name would resolve to the folder itself.
        EXPECT_EQ (CommandLine::getFileFromCommandLine (result),
                   file.isEmpty() ? juce::String() : folder.getChildFile (file).getFullPathName())
            << c.commandLine;
    }
}

TEST (CommandLine, AFileNameThatIsNotUtf8KeepsItsBytes)
{
    // Latin-1 "é" is the lone byte E9, no UTF-8; decoding it into a character and writing
    // that back gives other bytes, which name no file.
    const auto raw = [] (const char* bytes) { return VxLib::FileNameText::fromRawBytes (bytes, std::strlen (bytes)); };
    // Compared as std::string, byte by byte, so that no decoding of characters takes part in the
    // check.
    const auto bytesOf = [] (const juce::String& s) { return std::string (s.toRawUTF8()); };
    const juce::File folder ("/home/u/shows");

    const struct
    {
        const char* commandLine;
        const char* file;
        // Leading blanks survive in the second row, while the tab that ends the last row is gone
        // after its file is rewritten.
        const char* forAnotherProcess;
    } cases[] = {
        { "/home/u/caf\xe9.plakor", "/home/u/caf\xe9.plakor", "/home/u/caf\xe9.plakor" },
        { "  -a \"/home/u/my caf\xe9.plakor\" other", "/home/u/my caf\xe9.plakor", "  -a \"/home/u/my caf\xe9.plakor\" other" },
        { "caf\xe9.plakor", "caf\xe9.plakor", "\"/home/u/shows/caf\xe9.plakor\"" },
        { "-v \xe9\xff\x80.plakor\t", "\xe9\xff\x80.plakor", "-v \"/home/u/shows/\xe9\xff\x80.plakor\"" },
    };

    for (const auto& c : cases)
    {
        const auto commandLine = raw (c.commandLine);
        EXPECT_EQ (bytesOf (CommandLine::getFileFromCommandLine (commandLine)), std::string (c.file)) << c.commandLine;
        EXPECT_EQ (bytesOf (CommandLine::withAbsoluteFile (commandLine, folder)), std::string (c.forAnotherProcess)) << c.commandLine;
    }
}

TEST (CommandLine, APathThroughALinkedFolderNamesTheFileTheSystemOpens)
{
    // base/viadir is a link to base/real/sub: the system takes "viadir/.." to base/real,
    // folding the text would give base itself. Each candidate holds its own name.
    plakoris::test::TemporaryFolder temp;
    const auto base = temp.get();
    ASSERT_TRUE (base.getChildFile ("real/sub").createDirectory());
    // A link's target is resolved from the folder holding the link, here base.
    ASSERT_EQ (::symlink ("real/sub", base.getChildFile ("viadir").getFullPathName().toRawUTF8()), 0);
    // Resolved from base/real/sub, so "up" leads to base/real.
    ASSERT_EQ (::symlink ("../../real", base.getChildFile ("real/sub/up").getFullPathName().toRawUTF8()), 0);

    for (auto* name : { "f.plakor", "real/f.plakor", "real/sub/f.plakor" })
        ASSERT_TRUE (base.getChildFile (name).replaceWithText (name));

    // The stream hands the path to the system unfolded. A file that can't be opened gives an empty
    // text, which the assertion on the result catches.
    const auto systemReads = [] (const std::string& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return juce::String (text.str());
    };

    const auto basePath = base.getFullPathName().toStdString();

    // For example, "viadir/up/../f.plakor" goes to base/real and then up to base, so it reads
    // "f.plakor"; folding the text would pick real/sub/f.plakor.
    for (auto* path : { "viadir/../f.plakor", "./viadir/../f.plakor", "viadir/up/../f.plakor", "viadir/../sub/../f.plakor",
                        "viadir/f.plakor", "real/sub/../f.plakor", "f.plakor" })
    {
        const auto meant = systemReads (basePath + "/" + path);
        ASSERT_TRUE (meant.isNotEmpty()) << path;

        // The program's own command line, one handed over by another instance (made
        // absolute there), and an absolute path.
        EXPECT_EQ (CommandLine::fileNamed (path, base).loadFileAsString(), meant) << path;

        const auto handedOver = CommandLine::getFileFromCommandLine (CommandLine::withAbsoluteFile (path, base));
        EXPECT_TRUE (juce::File::isAbsolutePath (handedOver)) << handedOver;
        // The folder is deliberately a wrong one: a name still relative would be looked up there
        // and could not give the expected text.
        EXPECT_EQ (CommandLine::fileNamed (handedOver, juce::File ("/nowhere")).loadFileAsString(), meant) << path;

        EXPECT_EQ (CommandLine::fileNamed (juce::String (basePath + "/" + path), juce::File ("/nowhere")).loadFileAsString(), meant) << path;
    }
}
