#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Keeps the application a single instance and hands a second instance's command line
    to the running one, through a Unix-domain socket in a folder only the user can enter
    (mode 0700, below $XDG_RUNTIME_DIR or the settings folder).

    The first instance serves the socket on a background thread. A connecting peer must
    run as the same user (its credentials are checked); its message is read with a size
    limit and a time limit, and only the file argument of the command line it carries is
    taken: it goes to the receiver on the message thread with the bytes it was sent with,
    UTF-8 or not. Anything else is dropped and the server goes on. A socket left by an
    instance that died is replaced.

    Threads: construction, start and destruction on the message thread; the serving
    thread only posts to the message thread.
*/
class InstanceHandOver
{
public:
    static constexpr int maxMessageBytes = 65536;
    static constexpr int readTimeoutMs = 2000;
    static constexpr const char* socketName = "instance.socket";
    static constexpr const char* messagePrefix = "PLAKORIS-COMMAND-LINE\n";

    /** The folder for the socket: "$XDG_RUNTIME_DIR/Plakoris" when that variable names an
        absolute folder, else "instance" in the settings folder. */
    static juce::File getDefaultFolder (const juce::File& settingsFolder);

    /** Gets a file name handed over by another instance (message thread). */
    using Receiver = std::function<void (const juce::String& file)>;

    explicit InstanceHandOver (juce::File folder);
    ~InstanceHandOver();

    enum class Result
    {
        serving,          // this process is the first instance and now serves the socket
        handedOver,       // another instance runs and has the command line
        failed            // neither (folder unusable); run on as a lone instance
    };

    /** Hands the command line to a running instance, its file argument made absolute
        against this process's working folder, or becomes the one that serves. */
    Result start (const juce::String& commandLine, Receiver receiver);

    /** Sends a raw message to the instance serving this folder (tests); false when none
        accepted it. */
    bool sendRaw (const juce::MemoryBlock& message) const;

    juce::File getSocketFile() const { return folder.getChildFile (socketName); }

private:
    class Server;

    bool prepareFolder() const;

    juce::File folder;
    std::unique_ptr<Server> server;

    JUCE_DECLARE_NON_COPYABLE (InstanceHandOver)
};
