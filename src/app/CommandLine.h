#pragma once

#include <juce_core/juce_core.h>

/** The application's command line: its modes and the project file it names.

    Options are recognised only as whole arguments, never inside another one, so a
    project path that contains an option's text opens that project. Stateless; any
    thread.
*/
namespace CommandLine
{
inline const juce::String scanOption { "-pluginscan" };
inline const juce::String finishInstallationOption { "-finishInstallation" };
/** What a development environment passes; counts as no argument at all. */
inline const juce::String developmentArgument { "-NSDocumentRevisionsDebugMode YES" };

enum class Mode
{
    normal,
    pluginScan,
    finishInstallation
};

/** The arguments: split at blanks, new lines, carriage returns and tabs; text inside
    double quotes stays one argument and loses its quotes. */
juce::StringArray split (const juce::String& commandLine);

/** True when one whole argument equals the option. */
bool hasOption (const juce::String& commandLine, const juce::String& option);

Mode getMode (const juce::String& commandLine);

/** The first argument that does not begin with "-", without its quotes; empty when there
    is none, and for the development argument. */
juce::String getFileFromCommandLine (const juce::String& commandLine);

/** The file a file argument means, relative to workingFolder unless absolute, as the
    system resolves it: links first, then ".." (LinkResolution::fileNamedBy), so that
    "viadir/../show.plakor" is the show beside the folder "viadir" links to, not the one
    beside "viadir". */
juce::File fileNamed (const juce::String& fileArgument, const juce::File& workingFolder);

/** The command line with its file argument made absolute against `workingFolder` as
    fileNamed resolves it (and written in double quotes); unchanged when it names no file
    or an absolute one. For a command line read in another process, which has a working
    folder of its own. */
juce::String withAbsoluteFile (const juce::String& commandLine, const juce::File& workingFolder);
} // namespace CommandLine
