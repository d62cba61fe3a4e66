#pragma once

#include "support/TestHelpers.h"

namespace plakoris::test
{
/** A stand-in for the desktop's opener ("xdg-open"), first on the PATH while the object
    lives. Each run leaves a record of its own with its arguments, one a line, that appears
    whole once the run has ended: runs started together cannot mix their records, and a
    test reads exactly what was launched, argument by argument. Message thread. */
class RecordingOpener
{
public:
    RecordingOpener();
    ~RecordingOpener();

    /** Runs the message loop until `runs` launches have ended; false on time-out. */
    bool waitForRuns (int runs, int timeoutMs = 30000) const;

    /** The arguments of each launch that has ended, in the order they started. */
    std::vector<juce::StringArray> getRuns() const;

private:
    TemporaryFolder folder;
    juce::File records { folder.getChildFile ("runs") };
    juce::String previousPath;
};

/** The PATH of a folder of its own while the object lives, with a stand-in for the
    desktop's opener ("xdg-open") made of the shell script body given, or no opener at all
    for an empty body. */
class StandInOpener
{
public:
    explicit StandInOpener (const juce::String& scriptBody);

    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    TemporaryFolder folder;
    ScopedEnvironmentVariable path;
};
} // namespace plakoris::test
