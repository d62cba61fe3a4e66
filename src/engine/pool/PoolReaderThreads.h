#pragma once

#include <cstddef>
#include <functional>

namespace VxLib
{
/** Loads the files of one batch side by side: the calling thread and up to
    maxThreads - 1 reader threads started for the batch ("AudioPoolReader") each take the
    next file not yet taken and load it whole, so no file is ever loaded by two threads at
    once, until every file is taken or shouldStop says to take no more.

    The reader threads run at the pool's loading priority (foundation/ThreadPriority.h):
    they yield to the audio thread when the audio server has no realtime scheduling. The
    calling thread keeps its own priority; the pool thread lowers itself when it starts.

    Threads: run is called by the pool thread. The reader threads live only inside run,
    which returns once every one of them has finished, so whatever loadFile touches need
    only outlive the call. When the system refuses to start a reader thread, fewer threads
    do the same work. Never on the audio thread.
*/
class PoolReaderThreads
{
public:
    /** Loads the file at this index of the batch; called once per index taken. */
    using LoadFile = std::function<void (size_t index)>;

    /** Asked before each file is taken; true leaves the rest untaken. */
    using ShouldStop = std::function<bool()>;

    /** Returns once every thread has finished. */
    static void run (size_t numFiles, int maxThreads, const ShouldStop& shouldStop, const LoadFile& loadFile);

    static constexpr const char* threadName = "AudioPoolReader";

    /** The nice value of the pool thread and its readers: below the audio thread, yet
        above analysis and other display work, since a key waits for what they load. */
    static constexpr int loadingNiceness = 5;
};
} // namespace VxLib
