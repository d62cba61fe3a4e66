#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <functional>

namespace plakoris::test
{
/** A program started by the test with its own environment, its standard output and error
    going to a file. It dies with the test process (a crashed or killed test leaves no
    program behind), and is killed when the object goes without having seen it end.

    Threads: the test thread only. */
class ChildProcess
{
public:
    /** Starts the program; `environment` entries replace the inherited ones of the same name.
        `inChild`, when given, runs in the child just before the program does (a control
        group to join, limits to set): only system calls, as in a copy of a threaded process
        nothing may allocate or take a lock; when it returns false the child ends with
        exit code 126 instead. */
    ChildProcess (const juce::String& executable, const juce::StringArray& arguments,
                  const juce::StringPairArray& environment, const juce::File& outputFile,
                  const std::function<bool()>& inChild = {});
    ~ChildProcess();

    bool isStarted() const noexcept { return pid > 0; }
    pid_t getPid() const noexcept { return pid; }

    /** Whether it has ended (reaped); its exit code is then known. */
    bool hasEnded();

    /** Once it has ended: its exit code (128 + signal for a signal). */
    int getExitCode() const noexcept { return exitCode; }

    /** Asks it to quit (SIGTERM) and waits; the exit code (128 + signal for a signal), or
        -1 when it had not ended in time, in which case it is killed. */
    int terminate (int timeoutMs);

    juce::String getOutput() const { return outputFile.loadFileAsString(); }

private:
    const juce::File outputFile;
    pid_t pid = -1;
    bool ended = false;
    int exitCode = -1;
};
} // namespace plakoris::test
