#pragma once

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace plakoris::test
{
/** The shortest way from a key to a sound on this display and server, for comparison: a
    window of its own on its own X connection, read by a thread that waits on nothing but
    that connection, and a JACK client with two outputs ("out_1", "out_2") that plays a
    sine from phase 0 while the key is held.

    Threads: the reader thread owns the X connection once opened; the JACK process
    callback reads one atomic flag and allocates nothing; the rest is the test thread's.
*/
class MinimalKeyClient
{
public:
    /** Null when the display or the server (JACK_DEFAULT_SERVER) cannot be reached. */
    static std::unique_ptr<MinimalKeyClient> open (const std::string& clientName, unsigned keycode, double hz, float amplitude);
    ~MinimalKeyClient();

    /** The window that must have the keyboard focus. */
    unsigned long getWindow() const noexcept { return window; }

private:
    MinimalKeyClient() = default;
    static int process (jack_nframes_t frames, void* self);
    void readKeys();

    struct XConnection;
    std::unique_ptr<XConnection> x;
    unsigned long window = 0;
    unsigned key = 0;
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] {};
    double phase = 0.0, increment = 0.0;
    float level = 0.0f;
    std::atomic<bool> held { false }, quit { false };
    std::thread reader;
};
} // namespace plakoris::test
