#include "engine/pool/RegularFileInputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VxLib
{
std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused right after.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return {};

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return {};
    }

    const int flags = ::fcntl (fd, F_GETFL);

    if (flags != -1)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    return std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream (fd, (juce::int64) info.st_size));
}

bool RegularFileInputStream::isRegularFile (const juce::String& path)
{
    struct stat info {};
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (fd >= 0)
        ::close (fd);
}

int RegularFileInputStream::readAt (char* dest, int numBytes, juce::int64 from)
{
    int done = 0;

    while (done < numBytes)
    {
        const auto result = ::pread (fd, dest + done, (size_t) (numBytes - done), (off_t) (from + done));

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
            break;

        done += (int) result;
    }

    return done;
}

int RegularFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;

    while (done < maxBytesToRead)
    {
        if (position >= bufferStart && position < bufferStart + bufferFill)
        {
            const int offset = (int) (position - bufferStart);
            const int count = juce::jmin (maxBytesToRead - done, bufferFill - offset);
            std::memcpy (dest + done, readAheadBuffer.get() + offset, (size_t) count);
            done += count;
            position += count;
            continue;
        }

        const int wanted = maxBytesToRead - done;

        // Reads in sequence earn a larger read-ahead; a jump starts small again.
        readAhead = position == fetchedEnd ? juce::jmin (maximumReadAhead, readAhead * 2) : minimumReadAhead;

        if (wanted >= readAhead)
        {
            const int count = readAt (dest + done, wanted, position);
            done += count;
            position += count;
            fetchedEnd = position;
            bufferFill = 0;
            break;
        }

        if (readAheadBuffer == nullptr)
            readAheadBuffer.malloc (maximumReadAhead);

        bufferStart = position;
        bufferFill = readAt (readAheadBuffer.get(), readAhead, position);
        fetchedEnd = position + bufferFill;

        if (bufferFill == 0)
            break;
    }

    if (done < maxBytesToRead)
        shortRead = true;

    return done;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    position = juce::jmax ((juce::int64) 0, newPosition);
    return true;
}
} // namespace VxLib
