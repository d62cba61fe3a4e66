/*
 * Lets a newly started program pass its command line to the instance already running, over a Unix
 * socket in a folder closed to other users. start takes a lock and tries to deliver the message;
 * when nobody answers, it replaces the socket and starts a Server thread. That thread reads one
 * client at a time until the client ends its sending side, answers, and posts the file name to the
 * message thread. sendRaw is the client's half and counts a message as delivered once a reply
 * arrives.
 */
#include "app/InstanceHandOver.h"

#include "app/CommandLine.h"
#include "foundation/FileNameText.h"
#include "foundation/ThreadStop.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>

namespace
{
// Owns one file descriptor, with a negative value for none. Moving leaves -1 behind and copying is
// ruled out, so no two objects close the same number.
class Descriptor
{
public:
    explicit Descriptor (int fd = -1) noexcept : value (fd) {}
    ~Descriptor() { reset(); }
    Descriptor (Descriptor&& other) noexcept : value (std::exchange (other.value, -1)) {}

    void reset (int fd = -1) noexcept
    {
        if (value >= 0)
            ::close (value);

        value = fd;
    }

    int get() const noexcept { return value; }
    bool isValid() const noexcept { return value >= 0; }

private:
    int value;
};

bool makeAddress (const juce::File& socketFile, sockaddr_un& address)
{
    const auto path = socketFile.getFullPathName();

    // The path must leave room for its final zero: with the 108 bytes Linux gives sun_path, 107
    // fit and 108 do not. Clearing the address supplies that zero.
    if ((size_t) path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
        return false;

    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.toRawUTF8(), (size_t) path.getNumBytesAsUTF8());
    return true;
}

void setTimeouts (int fd, int milliseconds)
{
    timeval time { milliseconds / 1000, (milliseconds % 1000) * 1000 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof (time));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof (time));
}

Descriptor connectTo (const juce::File& socketFile)
{
    sockaddr_un address;

    if (! makeAddress (socketFile, address))
        return Descriptor();

    Descriptor fd (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

    if (! fd.isValid())
        return fd;

    // Set before connecting, because on Linux the send timeout also limits a connect that waits on
    // a full queue.
    setTimeouts (fd.get(), InstanceHandOver::readTimeoutMs);

    if (::connect (fd.get(), reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        fd.reset();

    return fd;
}

bool writeAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        // One call may send only a part, hence the loop. MSG_NOSIGNAL turns a vanished peer into
        // an error instead of a SIGPIPE.
        const auto written = ::send (fd, bytes, size, MSG_NOSIGNAL);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}

/** An advisory lock on a file in the hand-over folder, so that two instances starting
    together do not both decide to serve. */
class FolderLock
{
public:
    explicit FolderLock (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        const auto start = juce::Time::getMillisecondCounter();

        // Tries without blocking, so that it can give up after 5 seconds. If the file could not be
        // opened, the loop is skipped and isLocked stays false.
        while (fd.isValid() && ! locked && juce::Time::getMillisecondCounter() - start < 5000)
        {
            locked = ::flock (fd.get(), LOCK_EX | LOCK_NB) == 0;

            if (! locked)
                juce::Thread::sleep (5);
        }
    }

    ~FolderLock()
    {
        if (locked)
            ::flock (fd.get(), LOCK_UN);
    }

    bool isLocked() const noexcept { return locked; }

private:
    Descriptor fd;
    bool locked = false;
};
} // namespace

//==============================================================================
class InstanceHandOver::Server : private juce::Thread
{
public:
    Server (Descriptor listening, Receiver receiverToUse)
        : juce::Thread ("InstanceHandOver"), socket (std::move (listening)), receiver (std::move (receiverToUse))
    {
        startThread();
    }

    ~Server() override
    {
        *alive = false;
        VxLib::stopThreadPromptly (*this, 5000);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd entry { socket.get(), POLLIN, 0 };

            // The 100 ms limit lets the loop notice a request to exit while nobody connects.
            if (::poll (&entry, 1, 100) <= 0 || (entry.revents & POLLIN) == 0)
                continue;

            Descriptor peer (::accept4 (socket.get(), nullptr, nullptr, SOCK_CLOEXEC));

            if (peer.isValid())
                serve (peer.get());
        }
    }

    void serve (int peer)
    {
        // Only the same user may hand over a command line.
        ucred credentials {};
        socklen_t length = sizeof (credentials);

        if (::getsockopt (peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != ::getuid())
            return;

        setTimeouts (peer, readTimeoutMs);
        juce::MemoryBlock message;
        char buffer[4096];

        for (;;)
        {
            const auto received = ::recv (peer, buffer, sizeof (buffer), 0);

            if (received < 0 && errno == EINTR)
                continue;

            if (received < 0)
                return; // timed out or broken: dropped

            // The message carries no length: the client's shutdown of its sending side marks the
            // end.
            if (received == 0)
                break;

            message.append (buffer, (size_t) received);

            // Too long a message is dropped without an answer, so sendRaw reports false.
            if (message.getSize() > (size_t) maxMessageBytes)
                return;
        }

        const auto file = fileFromMessage (message);
        // Sent even when the message names no file: it confirms receipt, and the sender then does
        // not serve itself.
        writeAll (peer, "OK\n", 3);

        if (file.isEmpty())
            return;

        // The lambda holds copies instead of this, because it may run after the Server is gone.
        // The shared flag then reads false and the file is dropped.
        auto stillAlive = alive;
        auto deliver = receiver;
        juce::MessageManager::callAsync ([stillAlive, deliver, file]
        {
            if (*stillAlive && deliver)
                deliver (file);
        });
    }

    static juce::String fileFromMessage (const juce::MemoryBlock& message)
    {
        const auto prefixLength = std::strlen (messagePrefix);

        if (message.getSize() < prefixLength || std::memcmp (message.getData(), messagePrefix, prefixLength) != 0)
            return {};

        const auto* text = static_cast<const char*> (message.getData()) + prefixLength;
        const auto size = message.getSize() - prefixLength;

        // A zero byte cannot be part of a path, and splitting the command line would stop at it.
        if (std::memchr (text, 0, size) != nullptr)
            return {};

        // A file name need not be UTF-8: it goes on with its own bytes, and the opener
        // tells the user what it cannot open.
        return CommandLine::getFileFromCommandLine (VxLib::FileNameText::fromRawBytes (text, size));
    }

    Descriptor socket;
    Receiver receiver;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

//==============================================================================
juce::File InstanceHandOver::getDefaultFolder (const juce::File& settingsFolder)
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    // An unset, relative or missing runtime folder falls back to the settings folder.
    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime).getChildFile ("Plakoris");

    return settingsFolder.getChildFile ("instance");
}

InstanceHandOver::InstanceHandOver (juce::File folderToUse) : folder (std::move (folderToUse)) {}

InstanceHandOver::~InstanceHandOver()
{
    // An object that handed over or failed has no server, so it leaves the running instance's
    // socket file alone.
    if (server != nullptr)
    {
        server.reset();
        ::unlink (getSocketFile().getFullPathName().toRawUTF8());
    }
}

bool InstanceHandOver::prepareFolder() const
{
    if (! folder.getParentDirectory().createDirectory())
        return false;

    const auto path = folder.getFullPathName();

    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    // Ours, a real folder (not a link to one), and closed to everybody else.
    struct stat info {};

    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
        return false;

    // A mode of 0755 leaves 0055 after the mask and is tightened to 0700; 0700 leaves 0 and needs
    // no change.
    return (info.st_mode & 0077) == 0 || ::chmod (path.toRawUTF8(), 0700) == 0;
}

InstanceHandOver::Result InstanceHandOver::start (const juce::String& commandLine, Receiver receiver)
{
    if (server != nullptr)
        return Result::serving;

    if (! prepareFolder())
        return Result::failed;

    // Held until start returns, so the next process to get the lock finds a socket that is already
    // listening.
    const FolderLock lock (folder.getChildFile ("instance.lock"));

    if (! lock.isLocked())
        return Result::failed;

    // The running instance has a working folder of its own.
    const auto message = juce::String (messagePrefix) + CommandLine::withAbsoluteFile (commandLine, juce::File::getCurrentWorkingDirectory());

    if (sendRaw (juce::MemoryBlock (message.toRawUTF8(), message.getNumBytesAsUTF8())))
        return Result::handedOver;

    // Nobody answers: a socket left behind by an instance that died is replaced.
    const auto socketPath = getSocketFile().getFullPathName();
    struct stat info {};

    // lstat looks at the name itself, not at a link's target. Anything but a socket is left in
    // place and start fails.
    if (::lstat (socketPath.toRawUTF8(), &info) == 0)
    {
        if (! S_ISSOCK (info.st_mode) || ::unlink (socketPath.toRawUTF8()) != 0)
            return Result::failed;
    }

    sockaddr_un address;

    if (! makeAddress (getSocketFile(), address))
        return Result::failed;

    Descriptor listening (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

    // bind creates the socket file, and its mode is narrowed before listen, since no client can
    // connect until then.
    if (! listening.isValid()
        || ::bind (listening.get(), reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::chmod (socketPath.toRawUTF8(), 0600) != 0
        || ::listen (listening.get(), 8) != 0)
        return Result::failed;

    server = std::make_unique<Server> (std::move (listening), std::move (receiver));
    return Result::serving;
}

bool InstanceHandOver::sendRaw (const juce::MemoryBlock& message) const
{
    const auto fd = connectTo (getSocketFile());

    if (! fd.isValid() || ! writeAll (fd.get(), message.getData(), message.getSize()))
        return false;

    ::shutdown (fd.get(), SHUT_WR);

    // The running instance answers once it has read the message.
    char reply[8];
    // Any byte counts as the answer. A timeout gives -1 and a connection closed without a reply
    // gives 0, so both mean not delivered.
    return ::recv (fd.get(), reply, sizeof (reply), 0) > 0;
}
