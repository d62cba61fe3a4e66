/*
 * Records the audio arriving at its JACK input ports, placing each cycle by the server's frame
 * clock so that positions stay true when cycles are missed. open() prepares buffers, ports and
 * callbacks and then activates the client. From then on JACK's callbacks fill the samples and the
 * glitch list; recordedEnd and numGlitches are raised only after the data they cover is written,
 * so a reader stays within finished data. connectFrom() wires another client's outputs to the
 * inputs.
 */
#include "JackRecorder.h"

#include "support/TestHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace plakoris::test
{
bool JackRecorder::serverAnswers()
{
    auto* probe = openClient ("plakoris-e2e-probe");

    if (probe == nullptr)
        return false;

    jack_client_close (probe);
    return true;
}

jack_client_t* JackRecorder::openClient (const std::string& clientName)
{
    const auto start = std::chrono::steady_clock::now();

    for (;;)
    {
        jack_status_t status {};

        // JackNoStartServer makes a missing server a failure instead of launching one.
        if (auto* client = jack_client_open (clientName.c_str(), JackNoStartServer, &status))
            return client;

        // No server to connect to is an answer; only a refused open is asked again.
        if ((status & JackServerFailed) != 0
            || std::chrono::steady_clock::now() - start > std::chrono::milliseconds (hangBoundMs))
            return nullptr;

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

std::unique_ptr<JackRecorder> JackRecorder::open (const std::string& clientName, double maxSeconds,
                                                  const std::string& watchedClientPrefix)
{
    // Each early return below destroys the recorder, whose destructor closes the client if one was
    // opened.
    auto recorder = std::unique_ptr<JackRecorder> (new JackRecorder());
    recorder->watchedPrefix = watchedClientPrefix;
    recorder->client = openClient (clientName);

    if (recorder->client == nullptr)
        return nullptr;

    // Sample memory is set aside before activation, so that the process callback need not
    // allocate: 10 s at 48000 Hz take 480000 samples per channel.
    const auto capacity = (size_t) (maxSeconds * jack_get_sample_rate (recorder->client));

    for (int c = 0; c < numChannels; ++c)
    {
        recorder->samples[c].assign (capacity, 0.0f);
        const auto name = "in_" + std::to_string (c + 1);
        recorder->ports[c] = jack_port_register (recorder->client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

        if (recorder->ports[c] == nullptr)
            return nullptr;
    }

    jack_set_process_callback (recorder->client, &JackRecorder::process, recorder.get());
    jack_set_client_registration_callback (recorder->client, &JackRecorder::clientRegistration, recorder.get());
    jack_set_xrun_callback (recorder->client, &JackRecorder::overrun, recorder.get());

    if (jack_activate (recorder->client) != 0)
        return nullptr;

    return recorder;
}

JackRecorder::~JackRecorder()
{
    if (client != nullptr)
    {
        // Stops the callbacks before the members they write to are destroyed.
        jack_deactivate (client);
        jack_client_close (client);
    }
}

std::string JackRecorder::getClientName() const { return jack_get_client_name (client); }
double JackRecorder::getSampleRate() const { return jack_get_sample_rate (client); }
int JackRecorder::getPeriod() const { return (int) jack_get_buffer_size (client); }
std::uint32_t JackRecorder::now() const { return jack_frame_time (client); }

int JackRecorder::process (jack_nframes_t frames, void* arg)
{
    auto& self = *static_cast<JackRecorder*> (arg);
    const auto cycleStart = jack_last_frame_time (self.client);

    if (! self.started.load (std::memory_order_relaxed))
    {
        self.firstFrame.store (cycleStart, std::memory_order_relaxed);
        // Released after firstFrame, so a thread that sees started through an acquire load also
        // sees the frame that offsets count from.
        self.started.store (true, std::memory_order_release);
    }

    // The 32-bit frame counter wraps, and the signed difference stays right across it: 200 -
    // 4294967000 gives 496.
    const auto offset = (std::int64_t) (std::int32_t) (cycleStart - self.firstFrame.load (std::memory_order_relaxed));
    const auto capacity = (std::int64_t) self.samples[0].size();

    // A cycle is stored whole or not at all: with capacity 1000 and cycles of 256, the one at 768
    // would end at 1024, so recording stops at 768.
    if (offset < 0 || offset + frames > capacity)
        return 0;

    // A start beyond the recorded end means missed cycles. Their samples keep the initial zeros,
    // and recordedEnd moves past them.
    if (offset > self.recordedEnd.load (std::memory_order_relaxed) && self.recordedEnd.load (std::memory_order_relaxed) > 0)
        self.noteGlitch (offset);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (self.ports[c], frames));
        std::memcpy (self.samples[c].data() + offset, in, frames * sizeof (float));
    }

    self.recordedEnd.store (offset + frames, std::memory_order_release);
    return 0;
}

void JackRecorder::clientRegistration (const char* name, int registered, void* arg)
{
    auto& self = *static_cast<JackRecorder*> (arg);

    if (std::strncmp (name, self.watchedPrefix.c_str(), self.watchedPrefix.size()) == 0)
        ++(registered != 0 ? self.watchedRegistrations : self.watchedUnregistrations);
}

int JackRecorder::overrun (void* arg)
{
    auto& self = *static_cast<JackRecorder*> (arg);

    // Before the first cycle there is no firstFrame to measure from, so earlier overruns are
    // dropped.
    if (self.hasStarted())
        self.noteGlitch (self.offsetOf (jack_frame_time (self.client)));

    return 0;
}

void JackRecorder::noteGlitch (std::int64_t offset) noexcept
{
    // One writer at a time in practice (the server's threads take turns); a lost entry
    // would only make a check stricter.
    const int index = numGlitches.load (std::memory_order_relaxed);

    if (index < maxGlitches)
    {
        glitchOffsets[index] = offset;
        numGlitches.store (index + 1, std::memory_order_release);
    }
}

bool JackRecorder::hasGlitchBetween (std::int64_t from, std::int64_t to) const
{
    // The server's report may come a cycle or two away from the broken block.
    const auto margin = 3 * (std::int64_t) getPeriod();
    const int count = getNumGlitches();

    // With a period of 256 the margin is 768, so a query for 1000 to 2000 takes in glitches from
    // 232 to 2768.
    for (int i = 0; i < count; ++i)
        if (glitchOffsets[i] >= from - margin && glitchOffsets[i] <= to + margin)
            return true;

    return false;
}

std::vector<float> JackRecorder::read (int channel, std::int64_t from, std::int64_t to) const
{
    const auto end = getRecordedEnd();
    from = std::clamp<std::int64_t> (from, 0, end);
    // The lower bound is the clamped from, so a reversed range comes out empty: with end 1000, 900
    // to 1200 yields 100 samples and 900 to 200 none.
    to = std::clamp<std::int64_t> (to, from, end);
    return { samples[channel].begin() + from, samples[channel].begin() + to };
}

bool JackRecorder::hasPort (const std::string& fullName) const
{
    return jack_port_by_name (client, fullName.c_str()) != nullptr;
}

int JackRecorder::connectFrom (const std::string& clientPrefix)
{
    const char** names = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);

    for (int i = 0; names != nullptr && names[i] != nullptr; ++i)
    {
        const std::string name (names[i]);

        if (name.rfind (clientPrefix, 0) != 0)
            continue;

        // The suffix picks the input: a port ending in ":out_1" goes to ports[0].
        for (int c = 0; c < numChannels; ++c)
            if (name.size() > 6 && name.compare (name.size() - 6, 6, ":out_" + std::to_string (c + 1)) == 0)
                jack_connect (client, names[i], jack_port_name (ports[c]));
    }

    if (names != nullptr)
        jack_free (names);

    // Counted from the ports themselves, so connections made earlier count too.
    int connected = 0;

    for (auto* port : ports)
        connected += jack_port_connected (port) > 0 ? 1 : 0;

    return connected;
}
} // namespace plakoris::test
