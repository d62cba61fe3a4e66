#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace VxLib
{
/** An input stream on a regular file, and nothing else: folders, FIFOs, devices and
    sockets are refused, and opening never blocks (see StoredFileReader::open).

    The stream also remembers whether a read delivered fewer bytes than asked for before
    the file's end as known at opening, or at all: readers of uncompressed formats read
    exactly the bytes their header promises, so a short read there means the file is
    shorter than its header says.

    Small reads are served from a read-ahead buffer: decoders ask for a few kilobytes at a
    time, and a system call for each costs more than the copy. The read-ahead starts small
    (opening a file reads only its header) and doubles while the reads go on in sequence;
    a read at least as large as the read-ahead goes straight into the caller's memory.

    One thread at a time; any thread but the audio thread.
*/
class RegularFileInputStream : public juce::InputStream
{
public:
    /** Opens the file; null when it is missing, unreadable or not a regular file. */
    static std::unique_ptr<RegularFileInputStream> open (const juce::File& file);

    /** A stream on an open descriptor, which it owns from now on (closed even when this
        fails); null when it is no regular file. Its length is the file's size now. */
    static std::unique_ptr<RegularFileInputStream> adopt (int descriptor);

    ~RegularFileInputStream() override;

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

    /** Reads from byte `from` of the file until `numBytes` are in or the file ends, straight
        into `dest` (no read-ahead, the stream's position unchanged); the count read. */
    int readAt (char* dest, int numBytes, juce::int64 from);

    /** True once a read delivered fewer bytes than asked for. */
    bool hadShortRead() const noexcept { return shortRead; }
    void clearShortRead() noexcept { shortRead = false; }

    static constexpr int minimumReadAhead = 8192;
    static constexpr int maximumReadAhead = 262144;

private:
    RegularFileInputStream (int descriptor, juce::int64 length) : fd (descriptor), totalLength (length) {}

    int fd = -1;
    juce::int64 totalLength = 0;
    juce::int64 position = 0;
    bool shortRead = false;

    juce::HeapBlock<char> readAheadBuffer;
    juce::int64 bufferStart = 0;
    int bufferFill = 0;
    int readAhead = minimumReadAhead;
    juce::int64 fetchedEnd = -1; ///< just past the last bytes read from the file

    JUCE_DECLARE_NON_COPYABLE (RegularFileInputStream)
};
} // namespace VxLib
