/*
 * Opens and reads stored files through POSIX descriptors, turning what goes wrong into a sentence
 * that names the file. Both read overloads pass through one template, which calls open(), compares
 * the size with the caller's limit and then reads until the system reports the end. The descriptor
 * belongs to an OpenedFile from the moment open() succeeds, so the early returns of a read need no
 * closing code. The size found at opening is only a first estimate; the byte limit is enforced
 * again while reading.
 */
#include "foundation/StoredFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace VxLib::StoredFileReader
{
namespace
{
juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}
} // namespace

juce::String whatItIs (mode_t mode)
{
    if (S_ISDIR (mode))
        return "is a folder, not a file";

    if (S_ISFIFO (mode))
        return "is a pipe (FIFO), not a stored file";

    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "is a device, not a stored file";

    if (S_ISSOCK (mode))
        return "is a socket, not a stored file";

    return "is not a regular file";
}

namespace
{
juce::String notRead (const juce::File& file, mode_t mode)
{
    return "The file " + quoted (file) + " " + whatItIs (mode) + ", and was not read.";
}

juce::String failedWith (const juce::File& file, const char* what, int error)
{
    // ENOENT also comes back for a missing parent folder or a link whose target is gone, so those
    // get this text too.
    if (error == ENOENT)
        return "The file " + quoted (file) + " does not exist.";

    return "The file " + quoted (file) + " " + what + ": " + juce::String (std::strerror (error)) + ".";
}

juce::String sizeText (juce::int64 bytes)
{
    // Only exact multiples take the short form: 67108864 gives "64 MB", while 1572864 (one and a
    // half) goes to JUCE's text. The lower bound keeps 0, which also divides evenly, from becoming
    // "0 MB".
    constexpr juce::int64 mebibyte = 1024 * 1024;

    // The limits are whole megabytes; JUCE's own text would say "64.0 MB".
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return juce::String (bytes / mebibyte) + " MB";

    return juce::File::descriptionOfSizeInBytes (bytes);
}

juce::String tooLarge (const juce::File& file, juce::int64 maxBytes)
{
    return "The file " + quoted (file) + " is larger than " + sizeText (maxBytes)
         + ", more than a file of its kind can be, and was not read.";
}
} // namespace

//==============================================================================
OpenedFile::OpenedFile (OpenedFile&& other) noexcept
    : descriptor (std::exchange (other.descriptor, -1)), size (other.size), problem (std::move (other.problem))
{
}

OpenedFile& OpenedFile::operator= (OpenedFile&& other) noexcept
{
    // Without this test, assigning an object to itself would close the descriptor it is meant to
    // keep.
    if (this != &other)
    {
        if (descriptor >= 0)
            ::close (descriptor);

        // The source is left at -1, so exactly one of the two objects closes the descriptor.
        descriptor = std::exchange (other.descriptor, -1);
        size = other.size;
        problem = std::move (other.problem);
    }

    return *this;
}

OpenedFile::~OpenedFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

int OpenedFile::release() noexcept
{
    // With -1 left behind, isOpen() turns false and the destructor closes nothing; the size stays
    // readable.
    return std::exchange (descriptor, -1);
}

OpenedFile open (const juce::File& file)
{
    OpenedFile opened;
    const auto path = file.getFullPathName();

    if (path.isEmpty())
    {
        opened.problem = "No file was given.";
        return opened;
    }

    // Looked up first, so that a device is never opened: opening some has effects.
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        opened.problem = failedWith (file, "cannot be read", errno);
        return opened;
    }

    if (! S_ISREG (info.st_mode))
    {
        opened.problem = notRead (file, info.st_mode);
        return opened;
    }

    // O_NONBLOCK: a FIFO put in the file's place meanwhile must not wait for a writer; it
    // is refused right after.
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (descriptor < 0)
    {
        opened.problem = failedWith (file, "cannot be opened", errno);
        return opened;
    }

    // fstat asks about the descriptor, not the name, so its answer holds for the very file that
    // will be read. No OpenedFile owns the descriptor yet, hence the explicit close on this path.
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        opened.problem = notRead (file, info.st_mode);
        ::close (descriptor);
        return opened;
    }

    if (const int flags = ::fcntl (descriptor, F_GETFL); flags != -1)
        ::fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK);

    // Set only after every check has passed: the earlier returns keep the default -1, which is
    // what isOpen() tests.
    opened.descriptor = descriptor;
    opened.size = (juce::int64) info.st_size;
    return opened;
}

bool isRegularFile (const juce::String& path)
{
    struct stat info {};
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

namespace
{
/** read() into any buffer: `resize` sets its size (keeping what it holds), `data` gives
    its bytes. */
template <typename Buffer, typename Resize, typename Data>
juce::Result readInto (const juce::File& file, juce::int64 maxBytes, Buffer& bytes, Resize resize, Data data)
{
    resize (bytes, 0);
    const auto opened = open (file);

    if (! opened.isOpen())
        return juce::Result::fail (opened.getProblem());

    if (opened.getSize() > maxBytes)
        return juce::Result::fail (tooLarge (file, maxBytes));

    // One byte more than the size known at opening, so that the end shows as a read of
    // nothing; a file that grows meanwhile is followed up to the limit only.
    const auto limit = (size_t) maxBytes + 1;
    // A file of 100 bytes gets 101: the first read can fill 100, and the next asks for the one
    // left and gets 0, the end.
    auto capacity = (size_t) opened.getSize() + 1;
    size_t filled = 0;
    resize (bytes, capacity);

    for (;;)
    {
        // Must come before the read: with no room left, read() would be asked for 0 bytes and its
        // 0 would pass for the end of the file.
        if (filled == capacity)
        {
            if (capacity >= limit)
            {
                resize (bytes, 0);
                return juce::Result::fail (tooLarge (file, maxBytes));
            }

            // Grows by half, but by at least 65536 bytes: a full 101 becomes 65637, or the limit
            // if that is smaller. Reaching the limit, one byte above maxBytes, proves the file too
            // large.
            capacity = juce::jmin (limit, capacity + juce::jmax ((size_t) 65536, capacity / 2));
            resize (bytes, capacity);
        }

        const auto result = ::read (opened.getDescriptor(), data (bytes) + filled, capacity - filled);

        // A signal arrived before any byte was transferred, so the same request is simply
        // repeated.
        if (result < 0 && errno == EINTR)
            continue;

        if (result < 0)
        {
            // Saved first, because resizing the buffer may change errno.
            const auto error = errno;
            resize (bytes, 0);
            return juce::Result::fail (failedWith (file, "could not be read", error));
        }

        if (result == 0)
            break;

        filled += (size_t) result;
    }

    // Cuts off the spare byte, and whatever the file lost if it shrank after opening.
    resize (bytes, filled);
    return juce::Result::ok();
}
} // namespace

juce::Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    return readInto (file, maxBytes, bytes,
                     [] (juce::MemoryBlock& b, size_t size) { size == 0 ? b.reset() : b.setSize (size); },
                     [] (juce::MemoryBlock& b) { return static_cast<char*> (b.getData()); });
}

juce::Result read (const juce::File& file, juce::int64 maxBytes, std::string& bytes)
{
    // Emptied by size only: the buffer keeps its room for the next file.
    return readInto (file, maxBytes, bytes,
                     [] (std::string& b, size_t size) { b.resize (size); },
                     [] (std::string& b) { return b.data(); });
}
} // namespace VxLib::StoredFileReader
