#include "app/CommandLine.h"

#include "foundation/FileNameText.h"
#include "foundation/LinkResolution.h"

#include <cstring>
#include <string>

namespace CommandLine
{
namespace
{
bool isBlank (char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

juce::StringArray tokenize (const juce::String& commandLine, bool keepQuotes)
{
    // Byte by byte: blanks and quotes are ASCII, and a file name that is not UTF-8 must
    // reach the opener with its own bytes, which decoding into characters would change.
    const auto* text = commandLine.toRawUTF8();
    const auto* end = text + std::strlen (text);

    // What juce::String::trim takes off, without decoding the text between.
    const auto isTrimmed = [] (char c) { return c == ' ' || (c >= 9 && c <= 13); };

    while (text != end && isTrimmed (*text))
        ++text;

    while (end != text && isTrimmed (end[-1]))
        --end;

    juce::StringArray arguments;
    std::string current;
    bool inQuotes = false;
    bool hasToken = false;

    const auto endToken = [&]
    {
        if (hasToken)
            arguments.add (VxLib::FileNameText::fromRawBytes (current.data(), current.size()));

        current.clear();
        hasToken = false;
    };

    for (; text != end; ++text)
    {
        const auto c = *text;

        if (c == '"')
        {
            inQuotes = ! inQuotes;
            hasToken = true;

            if (keepQuotes)
                current += c;
        }
        else if (! inQuotes && isBlank (c))
        {
            endToken();
        }
        else
        {
            current += c;
            hasToken = true;
        }
    }

    endToken();
    return arguments;
}

/** The first argument that does not begin with "-": an argument in quotes is a file even
    when its text begins with "-". -1 when there is none. */
int indexOfFileArgument (const juce::StringArray& argumentsWithQuotes)
{
    for (int i = 0; i < argumentsWithQuotes.size(); ++i)
        if (argumentsWithQuotes[i].isNotEmpty() && ! argumentsWithQuotes[i].startsWithChar ('-'))
            return i;

    return -1;
}
} // namespace

juce::StringArray split (const juce::String& commandLine)
{
    return tokenize (commandLine, false);
}

bool hasOption (const juce::String& commandLine, const juce::String& option)
{
    return split (commandLine).contains (option);
}

Mode getMode (const juce::String& commandLine)
{
    if (hasOption (commandLine, scanOption))
        return Mode::pluginScan;

    if (hasOption (commandLine, finishInstallationOption))
        return Mode::finishInstallation;

    return Mode::normal;
}

juce::String getFileFromCommandLine (const juce::String& commandLine)
{
    if (commandLine.trim() == developmentArgument)
        return {};

    // The quotes decide which argument is the file; the text comes from the same split
    // without them (removing characters from a string would re-encode its bytes).
    const auto index = indexOfFileArgument (tokenize (commandLine, true));
    return index >= 0 ? tokenize (commandLine, false)[index] : juce::String();
}

juce::File fileNamed (const juce::String& fileArgument, const juce::File& workingFolder)
{
    return VxLib::LinkResolution::fileNamedBy (fileArgument, workingFolder);
}

juce::String withAbsoluteFile (const juce::String& commandLine, const juce::File& workingFolder)
{
    const auto file = getFileFromCommandLine (commandLine);

    if (file.isEmpty() || juce::File::isAbsolutePath (file))
        return commandLine;

    auto arguments = tokenize (commandLine, true);
    arguments.set (indexOfFileArgument (arguments), fileNamed (file, workingFolder).getFullPathName().quoted());
    return arguments.joinIntoString (" ");
}
} // namespace CommandLine
