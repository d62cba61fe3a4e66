/*
 * Starts a program with fork and execve, sends its output to a file and collects its exit code.
 * The constructor builds the argument and environment lists, which the child uses after the fork.
 * hasEnded() reaps without blocking and remembers the result; terminate() and the destructor ask
 * it before they send a signal, so a process it has already reaped is not signalled.
 */
#include "ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace plakoris::test
{
ChildProcess::ChildProcess (const juce::String& executable, const juce::StringArray& arguments,
                            const juce::StringPairArray& environment, const juce::File& output,
                            const std::function<bool()>& inChild)
    : outputFile (output)
{
    juce::StringArray environmentLines;

    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String line (*entry);

        if (! environment.containsKey (line.upToFirstOccurrenceOf ("=", false, false)))
            environmentLines.add (line);
    }

    for (const auto& key : environment.getAllKeys())
        environmentLines.add (key + "=" + environment[key]);

    juce::StringArray argumentLines { executable };
    argumentLines.addArray (arguments);

    // Everything the child needs is made before the fork: after it, only calls that are
    // safe in a copy of a threaded process.
    std::vector<char*> argv, envp;

    // The pointers borrow the strings' own storage, so both string arrays must stay unchanged
    // until execve.
    for (auto& a : argumentLines)
        argv.push_back (const_cast<char*> (a.toRawUTF8()));

    for (auto& e : environmentLines)
        envp.push_back (const_cast<char*> (e.toRawUTF8()));

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    const auto outputPath = outputFile.getFullPathName();
    const char* outputName = outputPath.toRawUTF8();
    const pid_t parent = ::getpid();

    pid = ::fork();

    if (pid == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        // The death signal only covers a parent that ends after prctl; one that had already gone
        // shows as a changed parent id.
        if (::getppid() != parent)
            ::_exit (127);

        const int fd = ::open (outputName, O_WRONLY | O_CREAT | O_TRUNC, 0600);

        if (fd >= 0)
        {
            ::dup2 (fd, 1);
            ::dup2 (fd, 2);
            ::close (fd);
        }

        if (inChild != nullptr && ! inChild())
            ::_exit (126);

        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
}

ChildProcess::~ChildProcess()
{
    if (pid > 0 && ! hasEnded())
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}

bool ChildProcess::hasEnded()
{
    if (pid <= 0 || ended)
        return true;

    int status = 0;

    if (::waitpid (pid, &status, WNOHANG) != pid)
        return false;

    ended = true;
    // A program ended by SIGTERM (15) gives 143, one ended by SIGKILL (9) gives 137.
    exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    return true;
}

int ChildProcess::terminate (int timeoutMs)
{
    if (pid <= 0)
        return -1;

    if (! hasEnded())
        ::kill (pid, SIGTERM);

    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
    const auto start = juce::Time::getMillisecondCounter();

    while (! hasEnded() && juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
        juce::Thread::sleep (20);

    if (! hasEnded())
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        // exitCode is not set on this path, so getExitCode() stays at -1 too.
        ended = true;
        return -1;
    }

    return exitCode;
}
} // namespace plakoris::test
