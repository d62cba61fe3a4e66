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
bool serverHasPorts()
{
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack == nullptr)
        return false;

    jack->scanForDevices();
    return ! jack->getDeviceNames (false).isEmpty();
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

    // The ports are looked up on the server JACK_DEFAULT_SERVER names, as every client does.
    // A loaded machine may take many seconds to bring a server up.
    return runMessageLoopUntil ([] { return serverHasPorts(); }) ? Start::ready : Start::notReady;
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
