#include "support/RecordingOpener.h"

#include <algorithm>
#include <cstdlib>

namespace plakoris::test
{
RecordingOpener::RecordingOpener() : previousPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
{
    records.createDirectory();
    const auto script = folder.getChildFile ("bin/xdg-open");
    script.getParentDirectory().createDirectory();

    // A record is written under a temporary name and renamed when complete. Its name is the
    // run's start in nanoseconds (always 19 digits), so names sort in the order runs started.
    const auto recordsPath = records.getFullPathName().quoted ('\'');
    script.replaceWithText ("#!/bin/sh\nrecord=" + recordsPath + "/$(date +%s%N)-$$\n"
                                + "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$record.part\"\n"
                                + "mv \"$record.part\" \"$record.run\"\n",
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
    auto files = records.findChildFiles (juce::File::findFiles, false, "*.run");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

    std::vector<juce::StringArray> runs;

    for (const auto& file : files)
    {
        // One line for each argument, each ended by a newline.
        const auto text = file.loadFileAsString();
        runs.push_back (juce::StringArray::fromLines (text.endsWithChar ('\n') ? text.dropLastCharacters (1) : text));
    }

    return runs;
}

StandInOpener::StandInOpener (const juce::String& scriptBody) : path ("PATH", folder.get().getFullPathName())
{
    if (scriptBody.isEmpty())
        return;

    const auto script = folder.getChildFile ("xdg-open");
    script.replaceWithText ("#!/bin/sh\n" + scriptBody + "\n", false, false, "\n");
    script.setExecutePermission (true);
}
} // namespace plakoris::test
