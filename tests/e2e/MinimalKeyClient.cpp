/*
 * Links three threads: open() builds the window and the JACK client on the caller's thread and
 * only then starts readKeys(), which turns key events into the atomic flag held; process() reads
 * that flag once per block and writes a sine or silence. Whatever process() uses is set before
 * jack_activate(), and the X connection passes to the reader when its thread starts. Destruction
 * goes the other way: reader, JACK client, then connection.
 */
#include "MinimalKeyClient.h"

#include "JackRecorder.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <poll.h>

namespace plakoris::test
{
struct MinimalKeyClient::XConnection
{
    // Runs when the members are destroyed, after ~MinimalKeyClient() has joined the reader, so
    // that thread no longer uses the connection.
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
};

std::unique_ptr<MinimalKeyClient> MinimalKeyClient::open (const std::string& clientName, unsigned keycode, double hz, float amplitude)
{
    // An early return below destroys the half-built object; a null client and a reader that is not
    // joinable tell the destructor what to leave out.
    auto self = std::unique_ptr<MinimalKeyClient> (new MinimalKeyClient());
    self->key = keycode;
    self->level = amplitude;
    self->x = std::make_unique<XConnection>();
    auto* display = self->x->display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return nullptr;

    const auto root = DefaultRootWindow (display);
    const auto window = XCreateSimpleWindow (display, root, 0, 0, 200, 100, 0, 0, 0);
    self->window = window;
    XStoreName (display, window, clientName.c_str());
    XSelectInput (display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow (display, window);

    // Mapped before anyone gives it the focus.
    XEvent event;

    // The mask also lets other structure events through, such as ConfigureNotify, so these are
    // dropped until MapNotify comes.
    do
        XMaskEvent (display, StructureNotifyMask, &event);
    while (event.type != MapNotify);

    self->client = JackRecorder::openClient (clientName);

    if (self->client == nullptr)
        return nullptr;

    // Radians per frame: 440 Hz at 48000 frames a second gives about 0.0576.
    self->increment = 2.0 * M_PI * hz / jack_get_sample_rate (self->client);

    for (int c = 0; c < 2; ++c)
    {
        const auto name = "out_" + std::to_string (c + 1);
        self->ports[c] = jack_port_register (self->client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

        if (self->ports[c] == nullptr)
            return nullptr;
    }

    jack_set_process_callback (self->client, &MinimalKeyClient::process, self.get());

    if (jack_activate (self->client) != 0)
        return nullptr;

    self->reader = std::thread ([raw = self.get()] { raw->readKeys(); });
    return self;
}

MinimalKeyClient::~MinimalKeyClient()
{
    quit = true;

    if (reader.joinable())
        reader.join();

    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
    }
}

void MinimalKeyClient::readKeys()
{
    auto* display = x->display;

    while (! quit)
    {
        // Events already read into the queue first, then the connection itself.
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.keycode == key)
                held.store (event.type == KeyPress, std::memory_order_release);
        }

        // The timeout lets the loop see quit within about 50 ms when no event arrives, which
        // bounds the join in the destructor.
        pollfd entry { ConnectionNumber (display), POLLIN, 0 };
        ::poll (&entry, 1, 50);
    }
}

int MinimalKeyClient::process (jack_nframes_t frames, void* arg)
{
    auto& self = *static_cast<MinimalKeyClient*> (arg);
    float* out[2] = { static_cast<float*> (jack_port_get_buffer (self.ports[0], frames)),
                      static_cast<float*> (jack_port_get_buffer (self.ports[1], frames)) };

    if (! self.held.load (std::memory_order_acquire))
    {
        // The next press starts at phase 0 again. The flag is read once per block, so sound starts
        // and stops at block edges.
        self.phase = 0.0;

        for (auto* channel : out)
            std::fill (channel, channel + frames, 0.0f);

        return 0;
    }

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        out[0][i] = out[1][i] = self.level * (float) std::sin (self.phase);
        self.phase += self.increment;
    }

    // Dropping whole turns leaves the sine unchanged and keeps the phase small, so a long note
    // loses no precision.
    self.phase = std::fmod (self.phase, 2.0 * M_PI);
    return 0;
}
} // namespace plakoris::test
