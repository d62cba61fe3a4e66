#pragma once

#include "support/TestHelpers.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace plakoris::test
{
// Another program on the test display: it reads the clipboard, or owns it with its own
// bytes, through an X connection of its own while the application's message loop runs.

/** The CLIPBOARD selection as UTF-8 bytes, asked for by another X client; nothing when no
    answer came within the time-out. Any thread. */
std::optional<std::string> readClipboardAsOtherClient (int timeoutMs = hangBoundMs);

/** Owns the CLIPBOARD selection with the given bytes and hands them to whoever asks, on a
    thread of its own, until destroyed. */
class OtherClipboardOwner
{
public:
    explicit OtherClipboardOwner (std::string bytesToServe);
    ~OtherClipboardOwner();

    bool owns() const { return owned.load(); }

private:
    void run();

    std::string bytes;
    std::thread thread;
    std::atomic<bool> ready { false }, stop { false }, owned { false };
};
} // namespace plakoris::test
