#pragma once

#include <functional>

namespace VxLib
{
/** Deletes what the owners of analysers gave up, on a thread of its own ("Analyser
    retirement"), one deletion after the other: an analyser thread can only be deleted once
    the block it is inside and the build its builder is making have ended, which may take
    longer than a key may wait, so the message thread hands the deletion over here and goes
    on at once.

    Deletions still queued when the process ends run during static destruction, after the
    message loop has stopped, so nothing given up is left running or leaked.

    Threads: add from any thread; the deletions run on the retirement
    thread and must not need the message thread. */
class RetiredAnalysers
{
public:
    /** Queues a deletion; the first call starts the retirement thread. */
    static void add (std::function<void()> deletion);
};
} // namespace VxLib
