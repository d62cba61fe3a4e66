/*
 * Reads a file through pread at offsets it names itself, so the descriptor's own file offset plays
 * no part and the stream's place is the member position alone. Both factories hand over a
 * descriptor that the stream then owns. read serves bytes from a window that starts at bufferStart
 * and holds bufferFill bytes, refilling it through readAt; setPosition only moves position.
 */
#include "engine/pool/RegularFileInputStream.h"

#include "foundation/StoredFileReader.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace VxLib
{
std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open (const juce::File& file)
{
    auto opened = StoredFileReader::open (file);

    if (! opened.isOpen())
        return {};

    const auto length = opened.getSize();
    // The length is fetched in its own statement because release gives the descriptor up, and the
    // order in which arguments are evaluated is not fixed.
    return std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream (opened.release(), length));
}

std::unique_ptr<RegularFileInputStream> RegularFileInputStream::adopt (int descriptor)
{
    if (descriptor < 0)
        return {};

    struct stat info {};

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return {};
    }

    return std::unique_ptr<RegularFileInputStream> (new RegularFileInputStream (descriptor, (juce::int64) info.st_size));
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

        // Zero is the end of the file, a negative result an error; both end the loop with what has
        // arrived so far.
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

        // The first read starts at 8192 bytes, since fetchedEnd is -1; each fetch that continues
        // the last doubles that, reaching 262144 after five.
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

    // Stays set until clearShortRead; a request for zero bytes returned earlier and does not
    // count.
    if (done < maxBytesToRead)
        shortRead = true;

    return done;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    // A position past the end is accepted, and the next read there delivers nothing. The window is
    // kept, so a move inside it needs no new fetch.
    position = juce::jmax ((juce::int64) 0, newPosition);
    return true;
}
} // namespace VxLib
