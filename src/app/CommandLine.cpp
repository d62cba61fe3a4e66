#include "app/CommandLine.h"

namespace CommandLine
{
namespace
{
juce::StringArray tokenize (const juce::String& commandLine, bool keepQuotes)
{
    juce::StringArray arguments;
    juce::String current;
    bool inQuotes = false;
    bool hasToken = false;

    for (auto c : commandLine.trim())
    {
        if (c == '"')
        {
            inQuotes = ! inQuotes;
            hasToken = true;

            if (keepQuotes)
                current += c;
        }
        else if (! inQuotes && (c == ' ' || c == '\n' || c == '\r' || c == '\t'))
        {
            if (hasToken)
                arguments.add (current);

            current.clear();
            hasToken = false;
        }
        else
        {
            current += c;
            hasToken = true;
        }
    }

    if (hasToken)
        arguments.add (current);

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

    const auto arguments = tokenize (commandLine, true);
    const auto index = indexOfFileArgument (arguments);
    return index >= 0 ? arguments[index].removeCharacters ("\"") : juce::String();
}

juce::String withAbsoluteFile (const juce::String& commandLine, const juce::File& workingFolder)
{
    const auto file = getFileFromCommandLine (commandLine);

    if (file.isEmpty() || juce::File::isAbsolutePath (file))
        return commandLine;

    auto arguments = tokenize (commandLine, true);
    arguments.set (indexOfFileArgument (arguments), workingFolder.getChildFile (file).getFullPathName().quoted());
    return arguments.joinIntoString (" ");
}
} // namespace CommandLine
