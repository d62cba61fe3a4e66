#pragma once

#include "engine/pool/CachedAudioPart.h"
#include "engine/pool/DetachedFileReader.h"
#include "engine/pool/HeldAudioFile.h"
#include "engine/pool/PartBufferRecycler.h"
#include "engine/pool/PoolMemoryStatus.h"

#include <functional>
#include <memory>

namespace VxLib
{
/** The inputs and results of one loading pass. */
struct AudioSliceLoaderParalellPrototyp
{
    bool opened = false;
    int length = 0;
    int numChannels = 0;
    double sampleRate = 0.0;
    int partsHandled = 0;
    juce::String path;
    int blockSize = 65536;
    juce::Array<CachedAudioPart*> parts;
    int partLimit = -1;
};

/** One loading pass over the listed parts of one file, run synchronously by the part cache
    on the pool thread: opens the file, and for every listed part that still needs loading
    reads its samples in blocks straight into a new buffer (no lock held), builds its peak
    data and installs both under the part's write lock.

    Faults never reach playback:
    - a failed or short read installs nothing: the part is marked failed and is tried
      again after the retry delay;
    - when the memory for a part cannot be obtained the pass stops, the part stays
      unloaded, and the result says so (the pool thread then lowers the keep level);
    - the exit check is asked before every part and every block, and while a file access
      is waited for, so a stop request ends the pass at once, even while a read hangs
      (the file is accessed on a worker of its own, see DetachedFileReader); a part
      interrupted half-way is dropped, and so is what a hanging read returns later.

    One thread: the pool thread (or the message thread for a pool without cache
    regulation, while the pool thread is stopped).
*/
class AudioSliceLoaderThread : public AudioSliceLoaderParalellPrototyp
{
public:
    /** Asked before every part and every block; true ends the pass. */
    using ExitCheck = std::function<bool()>;

    AudioSliceLoaderThread (PoolMemoryStatus& memoryStatus, ExitCheck shouldExit,
                            std::function<juce::int64()> clock, int retryDelayMs);
    ~AudioSliceLoaderThread();

    /** The pass. */
    void run();

    /** The file the pool holds; when set, the pass reads it instead of opening `path`. */
    std::shared_ptr<const HeldAudioFile> file;

    /** The length and channels the parts were made for; -1 for whatever the file says. A
        file that now says otherwise is not read. */
    int expectedLength = -1;
    int expectedChannels = -1;

    /** The file could not be opened for reading, or no longer matches its parts: the
        parts that needed loading were marked failed (retried after the delay). */
    bool openFailed = false;

    /** Asked before every part but the first; true ends the pass (`yielded`), so that the
        caller can do more urgent work first. May be null. */
    ExitCheck shouldYield;

    /** The pass stopped on the yield check. */
    bool yielded = false;

    /** Where buffers are taken from before new memory is allocated; may be null. */
    PartBufferRecycler* recycler = nullptr;

    /** Parts loaded and installed by the pass. */
    int partsLoaded = 0;

    /** Parts whose read failed or came short. */
    int readFailures = 0;

    /** The pass stopped because a part's memory could not be obtained. */
    bool allocationFailed = false;

    /** The pass stopped on the exit check. */
    bool interrupted = false;

    /** The pass stopped on the exit check while a file access had not returned. */
    bool accessAbandoned = false;

private:
    enum class PartOutcome { installed, readFailed, interrupted };

    bool openReader();
    void failNeededParts();
    PartOutcome loadPart (CachedAudioPart& part);
    bool stopRequested();
    void recycle (std::unique_ptr<AudioSampleBufferVx> buffer);

    PoolMemoryStatus& memoryStatus;
    ExitCheck exitCheck;
    std::function<juce::int64()> now;
    const int retryDelay;
    std::unique_ptr<DetachedFileReader> reader;

    JUCE_DECLARE_NON_COPYABLE (AudioSliceLoaderThread)
};
} // namespace VxLib
