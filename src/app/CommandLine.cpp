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

    // An argument in quotes is a file even when its text begins with "-".
    for (auto& argument : tokenize (commandLine, true))
        if (argument.isNotEmpty() && ! argument.startsWithChar ('-'))
            return argument.removeCharacters ("\"");

    return {};
}
} // namespace CommandLine
