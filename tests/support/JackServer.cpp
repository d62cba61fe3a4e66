#include "support/JackServer.h"

#include "support/TestHelpers.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plakoris::test
{
namespace
{
/** The longest one look at the server's ports may take: a client of a server that is
    coming up or going down can hang in libjack, so the look runs in a process of its own. */
constexpr int probeSeconds = 5;

/** Whether clients of the named server see its device ports: `jack_lsp` lists them from a
    process of its own, stopped by `timeout` if it hangs, so no JACK client ever opens (or
    hangs while it closes) in the test process. */
bool serverHasPorts (const juce::String& serverName)
{
    juce::ChildProcess lsp;

    // Never starts a server of its own, which would hold the output open.
    if (! lsp.start (juce::StringArray { "env", "JACK_NO_START_SERVER=1", "timeout", "--kill-after=2", juce::String (probeSeconds), "jack_lsp", "-s", serverName },
                     juce::ChildProcess::wantStdOut))
        return false;

    // Ends by the time limit at the latest: the output closes when jack_lsp ends or is killed.
    const auto ports = lsp.readAllProcessOutput();
    return lsp.waitForProcessToFinish (1000 * (probeSeconds + 5)) && lsp.getExitCode() == 0 && ports.contains ("system:");
}
} // namespace

JackServer::JackServer (juce::String serverName, int periodFrames, Scheduling how)
    : name (std::move (serverName)), period (periodFrames), scheduling (how)
{
}

bool JackServer::mayScheduleRealtime()
{
    rlimit limit {};
    return ::geteuid() == 0 || (::getrlimit (RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur >= 70);
}

JackServer::~JackServer()
{
    stop();
}

JackServer::Start JackServer::start()
{
    const auto periodText = juce::String (period);
    const bool realtime = scheduling == Scheduling::realtime;
    const char* argv[] = { "jackd", realtime ? "-R" : "--no-realtime", "-P", "70", "-n", name.toRawUTF8(), "-d", "dummy", "-r", "48000", "-p", periodText.toRawUTF8(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool spawned = ::posix_spawnp (&pid, "jackd", &actions, nullptr, const_cast<char**> (argv), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (! spawned)
    {
        pid = 0;
        return Start::noJackd;
    }

    // A loaded machine may take many seconds to bring a server up.
    return runMessageLoopUntil ([this] { return serverHasPorts (name); }) ? Start::ready : Start::notReady;
}

void JackServer::stop()
{
    if (pid == 0)
        return;

    ::kill (pid, SIGTERM);

    for (int i = 0; i < 200 && ::waitpid (pid, nullptr, WNOHANG) == 0; ++i)
        juce::Thread::sleep (25);

    if (::kill (pid, 0) == 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    pid = 0;
}
} // namespace plakoris::test
