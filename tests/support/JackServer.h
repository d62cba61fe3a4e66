#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <sys/types.h>

namespace plakoris::test
{
/** A dummy jackd (48 kHz, without real-time scheduling unless asked) under a name of its
    own, started and stopped by the test; the suite's shared server stays up. Message thread. */
class JackServer
{
public:
    enum class Scheduling
    {
        normal,
        realtime    // -R -P 70: only where the process may raise threads to that priority
    };

    explicit JackServer (juce::String serverName, int periodFrames = 512, Scheduling scheduling = Scheduling::normal);

    /** Whether this process may start a server with real-time scheduling: root, or a
        real-time priority limit of 70 or more. */
    static bool mayScheduleRealtime();
    ~JackServer();

    enum class Start
    {
        ready,
        noJackd,    // jackd is not installed: the caller skips
        notReady    // spawned, but no ports within the hang bound: the caller fails
    };

    /** Starts the server and waits until clients see its ports. */
    Start start();

    /** start() for the running test: skips the test where jackd is not installed and fails
        it where the server does not come up. As with any helper, the skip and the failure
        end only this call: call it from a fixture's SetUp(), or go on only while neither
        HasFatalFailure() nor IsSkipped(). */
    void startForTheTest();

    /** Ends the server as a stopped service does, and waits until it has gone. */
    void stop();

    const juce::String name;
    const int period;
    const Scheduling scheduling;

private:
    pid_t pid = 0;
};

/** A device manager that offers JACK only, so that nothing touches the machine's other
    audio. It closes its device before it goes. Message thread. */
class JackDeviceManager : public juce::AudioDeviceManager
{
public:
    ~JackDeviceManager() override { closeAudioDevice(); }

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        if (auto* jack = juce::AudioIODeviceType::createAudioIODeviceType_JACK())
            types.add (jack);
    }
};
} // namespace plakoris::test
