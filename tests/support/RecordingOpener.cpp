#include "support/RecordingOpener.h"

#include <cstdlib>

namespace plakoris::test
{
namespace
{
constexpr const char* endOfRun = "--end of run--";
}

RecordingOpener::RecordingOpener() : previousPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
{
    const auto script = folder.getChildFile ("bin/xdg-open");
    script.getParentDirectory().createDirectory();
    script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.getFullPathName()
                                + "'; done\necho '" + endOfRun + "' >> '" + record.getFullPathName() + "'\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    ::setenv ("PATH", (script.getParentDirectory().getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
}

RecordingOpener::~RecordingOpener()
{
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
}

bool RecordingOpener::waitForRuns (int runs, int timeoutMs) const
{
    return runMessageLoopUntil ([this, runs] { return (int) getRuns().size() >= runs; }, timeoutMs);
}

std::vector<juce::StringArray> RecordingOpener::getRuns() const
{
    std::vector<juce::StringArray> runs;
    juce::StringArray current;

    for (const auto& line : juce::StringArray::fromLines (record.loadFileAsString()))
    {
        if (line == endOfRun)
            runs.push_back (std::exchange (current, {}));
        else
            current.add (line);
    }

    return runs;
}
} // namespace plakoris::test
