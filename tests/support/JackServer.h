#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace plakoris::test
{
/** A dummy jackd (48 kHz, no real-time scheduling) under a name of its own, started and
    stopped by the test; the suite's shared server stays up. Message thread. */
class JackServer
{
public:
    explicit JackServer (juce::String serverName, int periodFrames = 512);
    ~JackServer();

    enum class Start
    {
        ready,
        noJackd,    // jackd is not installed: the caller skips
        notReady    // spawned, but no ports within the hang bound: the caller fails
    };

    /** Starts the server and waits until clients see its ports. */
    Start start();

    /** Ends the server as a stopped service does, and waits until it has gone. */
    void stop();

    const juce::String name;
    const int period;

private:
    pid_t pid = 0;
};
} // namespace plakoris::test
