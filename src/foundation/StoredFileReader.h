#pragma once

#include <juce_core/juce_core.h>

#include <string>

#include <sys/types.h>

/** Reading the files the program stores for itself (projects, graphs, settings, device
    state, processor state and presets) and the audio files it plays.

    Only regular files are read. A name may stand for a FIFO, a device or a socket (a
    link to /dev/zero or /dev/urandom, a pipe someone named "*.plakor"): such a file has
    no size, a plain open of a FIFO waits for a writer for ever, and reading a device until
    its end grows memory until the system stops the program. So the type is looked up
    before opening (devices are never opened), the file is opened without waiting and its
    type checked again on the open descriptor (a name swapped in between cannot slip
    through), and no more than a stated number of bytes is ever read.

    Stateless; any thread but the audio thread.
*/
namespace VxLib::StoredFileReader
{
/** A file descriptor of a regular file opened for reading, closed with the object. */
class OpenedFile
{
public:
    OpenedFile() = default;
    OpenedFile (OpenedFile&& other) noexcept;
    OpenedFile& operator= (OpenedFile&& other) noexcept;
    ~OpenedFile();

    bool isOpen() const noexcept { return descriptor >= 0; }
    int getDescriptor() const noexcept { return descriptor; }

    /** The file's size when it was opened. */
    juce::int64 getSize() const noexcept { return size; }

    /** Hands the descriptor over; the caller closes it. */
    int release() noexcept;

    /** Why the file could not be opened; empty when it is open. */
    const juce::String& getProblem() const noexcept { return problem; }

private:
    friend OpenedFile open (const juce::File&);

    int descriptor = -1;
    juce::int64 size = 0;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (OpenedFile)
};

/** What a file of a type other than a regular file is, for messages after its name:
    "is a folder, not a file", "is a pipe (FIFO), not a stored file", ... */
juce::String whatItIs (mode_t mode);

/** Opens a regular file for reading (links followed). The descriptor reads blocking, as
    files do. When the file is missing, unreadable, a folder or no regular file, nothing
    stays open and getProblem() says which, naming the file. */
OpenedFile open (const juce::File& file);

/** True when the path names an existing regular file (links followed). */
bool isRegularFile (const juce::String& path);

/** Reads the whole of a regular file of at most maxBytes bytes into bytes. Fails, with a
    message that names the file and says what is wrong, when the file cannot be opened
    (see open), holds more than maxBytes (also when it grew past that while being read) or
    a read fails; bytes are then empty. Never allocates more than maxBytes plus a little. */
juce::Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

/** The same into a string, whose room is kept: a caller that reads large files again and
    again can keep one string for them. */
juce::Result read (const juce::File& file, juce::int64 maxBytes, std::string& bytes);
} // namespace VxLib::StoredFileReader
