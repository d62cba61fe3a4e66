#pragma once

#include "engine/pool/AudioSampleBufferVx.h"
#include "engine/pool/PartPeakData.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class AudioFileReaderHolder;

namespace VxLib
{
class HeldAudioFile;

/** Does the file access of one loading pass (opening the reader, reading blocks) on a
    worker thread of its own, while the calling thread waits in slices that it can leave:
    a read that hangs (a network share gone away) then holds up the pass, but a stop
    request ends the wait at once.

    The caller hands the worker everything the access touches (the reader, the buffer
    being filled) and takes it back when the access is done. When the caller leaves a
    wait, the worker is abandoned: it finishes the access whenever the system returns
    it, discards the result and ends, freeing what it was given. It touches nothing of
    the pool, so the pool and its files may be gone by then.

    Threads: one caller (the pool thread's loading pass) and the worker, which starts at
    the caller's priority (the pool's loading priority). Never the audio thread.
*/
class DetachedFileReader
{
public:
    /** Asked while waiting; true abandons the access in progress. */
    using ExitCheck = std::function<bool()>;

    enum class Outcome
    {
        done,
        abandoned
    };

    /** The worker starts with the first access. */
    explicit DetachedFileReader (ExitCheck shouldExit);

    /** Lets the worker end (at once when idle, after its access when abandoned). */
    ~DetachedFileReader();

    /** Opens the file. After `done`, isOpen and the file's values tell the result. */
    Outcome open (const juce::String& path, int blockSize);

    /** Opens a reader on the file the pool holds (the worker shares it until it is done). */
    Outcome open (std::shared_ptr<const HeldAudioFile> file, int blockSize);

    /** Reads `numSamples` samples from file position `filePosition` into the buffer from
        `destStart` on, and when the read succeeds and `peaks` is not null, scans them into
        the peaks on the worker while they are fresh in its cache. The buffer and the peaks
        go to the worker for the read and come back with `done`; after `abandoned` they are
        gone (the worker frees them: peaks in flight must be counted in no memory status).
        `ok` receives the reader's result. */
    Outcome read (std::unique_ptr<AudioSampleBufferVx>& buffer, std::unique_ptr<PartPeakData>& peaks, int destStart,
                  int numSamples, int filePosition, bool& ok);

    /** An access was abandoned: this reader is unusable from then on. */
    bool wasAbandoned() const noexcept { return abandoned; }

    bool isOpen() const noexcept;
    int getLength() const noexcept;
    int getNumChannels() const noexcept;
    double getSampleRate() const noexcept;

    /** Tests only: called on the worker before every file access (to hold it up like a
        dead share would) with the file's path and the file position a read starts at, or
        openingAccess for the opening of the file. Null for none. */
    static constexpr int openingAccess = -1;
    using AccessGate = void (*) (const juce::String& path, int filePosition);
    static void setAccessGateForTesting (AccessGate gate) noexcept;

    /** How long the caller sleeps between two looks at the exit check. */
    static constexpr int waitSliceMs = 10;

private:
    struct Shared;

    Outcome runOnWorker();
    Outcome open (const juce::String& path, std::shared_ptr<const HeldAudioFile> file, int blockSize);

    ExitCheck exitCheck;
    std::shared_ptr<Shared> shared;
    bool abandoned = false;

    JUCE_DECLARE_NON_COPYABLE (DetachedFileReader)
};
} // namespace VxLib
