#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <exception>

namespace VxLib
{
/** The memory of one part buffer, mapped straight from the system rather than taken from
    the heap: it is faulted in completely when the buffer is made, not page by page while
    the loader writes the samples, and a failure to get it is an allocation failure at that
    point, not a fault later.

    A fresh part is megabytes: touched page by page, its faults cost more than reading the
    part from the page cache.

    Part memory is in small pages unless huge ones are asked for (setHugePages). Each has
    its cost on a paravirtualised guest whose hypervisor fills its own page tables as
    memory is first touched and drops what is left untouched: a read from a huge page left
    untouched for a while stalled the audio thread for milliseconds, so the show overran
    its cycles more often than in small pages at short periods; but the first write to
    each fresh small page costs several microseconds, so filling fresh small pages made
    loading parts several times slower than reading the file. Freed part memory is
    therefore kept, already written, for the next parts (reserveUpTo), and loading into it
    costs no more than into huge pages. The late-cycle benchmark measures the show in both
    page sizes where it runs, the pool benchmark the loading.

    Mapped part memory is locked in RAM while the system's limit allows it
    (AudioMemoryLock): the audio thread copies from it and must not wait for a page the
    system took away.

    Builds with AddressSanitizer take part memory from the heap instead, so that the
    sanitizer watches its bounds and its allocation limit applies.
*/
class PartMemory
{
public:
    /** Whether new part memory is mapped from the system (else taken from the heap). Tests
        switch it; the default suits the build. */
    static void setMappedFromSystem (bool shouldMap) noexcept;
    static bool isMappedFromSystem() noexcept;

    /** Whether new mapped part memory asks for huge pages (else small ones, the default).
        Benchmarks switch it. */
    static void setHugePages (bool shouldUseHugePages) noexcept;
    static bool usesHugePages() noexcept;

    /** Mapped memory that freed parts leave is kept for the next parts while the memory of
        live parts and the kept memory together stay within `bytes` (or the most any caller
        asked for; 64 MiB when none did). A pool asks for its budget. Kept memory is not
        locked. */
    static void reserveUpTo (size_t bytes) noexcept;

    /** Bytes of freed part memory kept now; releaseKept unmaps them all. */
    static size_t getKeptBytes() noexcept;
    static void releaseKept() noexcept;

    /** Whether this memory is locked in RAM by its own range. Locked memory is never paged
        out. */
    bool isLocked() const noexcept;

protected:
    /** Channels of `numSamples` floats, each starting on a 16-byte boundary. Throws
        std::bad_alloc when the memory cannot be had. */
    PartMemory (int numChannels, int numSamples);
    ~PartMemory();

    float* const* getChannelPointers() const noexcept { return channels.get(); }

private:
    void* block = nullptr;
    size_t blockBytes = 0;
    bool mapped = false;
    bool huge = false;
    bool locked = false;
    juce::HeapBlock<float*> channels;

    JUCE_DECLARE_NON_COPYABLE (PartMemory)
};

/** The audio of one loaded part: channel count x sample count floats with the file's sample
    rate. Owned by its part; built by the loader on the pool thread and read by the audio
    thread under the part's read lock once installed. The buffer refers to its own
    PartMemory: it is never resized. */
class AudioSampleBufferVx : private PartMemory,
                            public juce::AudioBuffer<float>
{
public:
    AudioSampleBufferVx (int numChannels, int numSamples, double fileSampleRate);
    virtual ~AudioSampleBufferVx() = default;

    using PartMemory::isLocked;

    juce::String name;
    double sampleRate = 0.0;
    int tag = -1;
};

/** The memory for a part's audio could not be obtained. */
class MemoryException : public std::exception
{
public:
    const char* what() const noexcept override { return "part memory could not be obtained"; }
};
} // namespace VxLib
