#pragma once

#include "support/TestHelpers.h"

namespace plakoris::test
{
/** A stand-in for the desktop's opener ("xdg-open"), first on the PATH while the object
    lives. Each run appends its arguments to a record, one a line, and then an end line,
    so a test reads exactly what was launched, argument by argument. Message thread. */
class RecordingOpener
{
public:
    RecordingOpener();
    ~RecordingOpener();

    /** Runs the message loop until `runs` launches have ended; false on time-out. */
    bool waitForRuns (int runs, int timeoutMs = 30000) const;

    /** The arguments of each launch that has ended, in order. */
    std::vector<juce::StringArray> getRuns() const;

private:
    TemporaryFolder folder;
    juce::File record { folder.getChildFile ("launched.txt") };
    juce::String previousPath;
};
} // namespace plakoris::test
