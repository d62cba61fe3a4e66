#include "app/CommandLine.h"

#include <gtest/gtest.h>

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

    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::getFileFromCommandLine (c.commandLine), juce::String (c.file)) << c.commandLine;
}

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
