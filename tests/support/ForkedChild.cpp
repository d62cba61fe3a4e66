/*
 * Runs a callable in a forked copy of the test process, either collecting its text through a pipe
 * under a time limit or killing it on cue. In both cases the child leaves through _exit, so it
 * never returns into the test runner or runs its exit handlers, and the parent reaps it with
 * waitpid.
 */
#include "support/ForkedChild.h"

#include <chrono>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plakoris::test
{
namespace
{
// A write may take only part of the data, so this goes on from where it stopped; an error ends it
// and leaves the text cut short.
void writeAll (int descriptor, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, data, numBytes);

        if (written <= 0)
            return;

        data += written;
        numBytes -= (size_t) written;
    }
}

/** Reads what is in the pipe now, without waiting for more. */
void readAvailable (int descriptor, std::string& into)
{
    char buffer[4096];

    for (;;)
    {
        // Needs a non-blocking descriptor: an empty pipe then gives -1 and a closed one 0, and
        // both end the loop.
        const auto count = ::read (descriptor, buffer, sizeof (buffer));

        if (count <= 0)
            return;

        into.append (buffer, (size_t) count);
    }
}
} // namespace

// If the pipe or the fork fails, the outcome keeps its defaults: not finished, exit code -1, empty
// report.
ChildOutcome runInChild (const std::function<juce::String()>& body, int timeoutMs)
{
    ChildOutcome outcome;
    int channel[2] = { -1, -1 };

    if (::pipe2 (channel, O_CLOEXEC) != 0)
        return outcome;

    const auto pid = ::fork();

    if (pid == 0)
    {
        ::close (channel[0]);
        const auto report = body();
        writeAll (channel[1], report.toRawUTF8(), report.getNumBytesAsUTF8());
        ::_exit (0);
    }

    ::close (channel[1]);

    if (pid < 0)
    {
        ::close (channel[0]);
        return outcome;
    }

    // Read while waiting, so that a long report never blocks the child on a full pipe.
    ::fcntl (channel[0], F_SETFL, ::fcntl (channel[0], F_GETFL) | O_NONBLOCK);
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    int status = 0;

    for (;;)
    {
        readAvailable (channel[0], report);

        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            // Also set when a signal ended the child before the deadline; the exit code of -1
            // tells that case apart.
            outcome.finished = true;
            break;
        }

        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            break;
        }

        ::usleep (1000);
    }

    // Picks up what the child wrote between the last read and its end.
    readAvailable (channel[0], report);
    ::close (channel[0]);

    outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    outcome.report = juce::String::fromUTF8 (report.data(), (int) report.size());
    return outcome;
}

void runInChildAndKill (const std::function<void()>& body, const std::function<void()>& beforeKill)
{
    const auto pid = ::fork();

    if (pid == 0)
    {
        body();
        ::_exit (0);
    }

    if (pid < 0)
        return;

    // A child that has already ended keeps its pid until waitpid, so the signal cannot reach an
    // unrelated process.
    beforeKill();
    ::kill (pid, SIGKILL);
    int status = 0;
    ::waitpid (pid, &status, 0);
}
} // namespace plakoris::test
