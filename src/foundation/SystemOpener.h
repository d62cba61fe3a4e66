#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace VxLib
{
/** Hands a folder, file or web address to the desktop's default handler ("xdg-open").

    The target travels as one argument of an argument list, never through a shell, so
    quotes, "$(...)" or backticks in a folder name stay plain text. The handler runs on
    its own; a later call reaps the handlers that have ended.

    Returns false when no process could be started, or for an empty target or one that
    begins with "-" (the handler would read it as an option). True says only that a process
    began: a missing "xdg-open", or one that finds no program for the target, shows only in
    the handler's exit status, which WatchedSystemHandler reads. Threads: message thread.
*/
bool openWithSystemHandler (const juce::String& target);

/** The folder or file as a local path. */
bool openWithSystemHandler (const juce::File& fileOrFolder);

/** The name of the program started: "xdg-open", looked up on the PATH. */
inline constexpr const char* systemHandlerProgram = "xdg-open";

/** One hand-over to the desktop's handler, as openWithSystemHandler makes it, watched
    until it is known whether anything took the target: for a caller that tells the user
    when nothing did.

    `onFailure` runs once, on the message thread, when no handler could be started or the
    handler ended with a failure status within the watch: no "xdg-open" on the PATH, or no
    program for the target (no web browser). A handler that ends well, or still runs when
    the watch ends, took the target: a browser started in the foreground runs for as long
    as it is open. Deleting the object ends the watch without a call; the handler runs on
    and is reaped like the others. Message thread only. */
class WatchedSystemHandler : private juce::Timer
{
public:
    static constexpr int defaultWatchMs = 10000;

    WatchedSystemHandler (const juce::String& target, std::function<void()> onFailure, int watchMs = defaultWatchMs);
    ~WatchedSystemHandler() override;

    /** Whether it is still unknown if the target was taken. */
    bool isWatching() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;
    void endWatch();

    std::unique_ptr<juce::ChildProcess> handler;
    std::function<void()> onFailure;
    const juce::uint32 watchEnd;

    JUCE_DECLARE_NON_COPYABLE (WatchedSystemHandler)
};
} // namespace VxLib
