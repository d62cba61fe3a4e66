#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plakoris::test
{
/** A JACK client with two input ports that records what reaches them, sample by sample
    at its place on the server's frame clock, so that an event stamped with the same
    clock (now()) can be found in the recording.

    The recording starts with the first cycle after activation; frame offsets count from
    there. A cycle the server skips leaves zeros. Recording stops when the buffer is full.

    It also counts how often a client whose name begins with a given prefix registered
    with the server (a program that closes and reopens its device registers again).

    Threads: the process callback writes the samples and publishes the end with release
    order; the test thread reads below that end. Overruns and skipped frames are noted by
    the server's threads into a fixed list, published the same way. Everything else is the
    test thread's.
*/
class JackRecorder
{
public:
    static constexpr int numChannels = 2;

    /** Whether the default server (JACK_DEFAULT_SERVER) answers a client, without starting one. */
    static bool serverAnswers();

    /** Opens a client on the default server without starting one; null when no server
        answers. A server that answers but fails the open is asked again, within the hang
        bound: on a loaded machine a new client can miss the server's fixed two-second
        wait for its first notification, and the server then refuses it. */
    static jack_client_t* openClient (const std::string& clientName);

    /** Opens a client on the default server (JACK_DEFAULT_SERVER) without starting one,
        with room for maxSeconds; null when no server answers. */
    static std::unique_ptr<JackRecorder> open (const std::string& clientName, double maxSeconds,
                                               const std::string& watchedClientPrefix);
    ~JackRecorder();

    std::string getClientName() const;
    double getSampleRate() const;
    int getPeriod() const;

    /** The server's frame clock now. */
    std::uint32_t now() const;

    /** The frame clock's value at the recording's first sample; valid once started. */
    std::uint32_t getFirstFrame() const { return firstFrame.load (std::memory_order_acquire); }
    bool hasStarted() const { return started.load (std::memory_order_acquire); }

    /** Offset (from the first frame) just past the last recorded sample. */
    std::int64_t getRecordedEnd() const { return recordedEnd.load (std::memory_order_acquire); }

    /** The offset of a frame clock value in the recording (negative before its start). */
    std::int64_t offsetOf (std::uint32_t frame) const { return (std::int32_t) (frame - getFirstFrame()); }

    /** The samples of one channel in [from, to), offsets clamped to what was recorded. */
    std::vector<float> read (int channel, std::int64_t from, std::int64_t to) const;

    /** Connects every output port named "<client>:out_<n>" of clients whose names begin
        with the prefix to input n (1 or 2); returns how many of the two inputs are
        connected afterwards. */
    int connectFrom (const std::string& clientPrefix);

    /** Whether the server has a port of this full name ("client:port"). */
    bool hasPort (const std::string& fullName) const;

    /** How often a client with the watched prefix has registered since opening. */
    int getWatchedRegistrations() const { return watchedRegistrations.load(); }
    /** How often such a client has left the server since opening. */
    int getWatchedUnregistrations() const { return watchedUnregistrations.load(); }

    /** Whether the server reported an overrun, or skipped frames of the recording, between
        the two offsets: the sound there may be broken by the server, not by its source. */
    bool hasGlitchBetween (std::int64_t from, std::int64_t to) const;
    int getNumGlitches() const { return numGlitches.load (std::memory_order_acquire); }

private:
    JackRecorder() = default;
    static int process (jack_nframes_t frames, void* self);
    static void clientRegistration (const char* name, int registered, void* self);
    static int overrun (void* self);
    void noteGlitch (std::int64_t offset) noexcept;

    jack_client_t* client = nullptr;
    jack_port_t* ports[numChannels] {};
    std::vector<float> samples[numChannels];
    std::string watchedPrefix;
    std::atomic<bool> started { false };
    std::atomic<std::uint32_t> firstFrame { 0 };
    std::atomic<std::int64_t> recordedEnd { 0 };
    std::atomic<int> watchedRegistrations { 0 }, watchedUnregistrations { 0 };

    static constexpr int maxGlitches = 4096;
    std::int64_t glitchOffsets[maxGlitches] {};
    std::atomic<int> numGlitches { 0 };
};
} // namespace plakoris::test
