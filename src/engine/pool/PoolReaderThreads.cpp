/*
 * Spreads a batch over threads through one shared atomic counter: the caller and its helpers run
 * the same loop until the indices run out or a stop is asked for.
 */
#include "engine/pool/PoolReaderThreads.h"

#include "foundation/ThreadPriority.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace VxLib
{
void PoolReaderThreads::run (size_t numFiles, int maxThreads, const ShouldStop& shouldStop, const LoadFile& loadFile)
{
    if (numFiles == 0)
        return;

    std::atomic<size_t> next { 0 };

    const auto takeFiles = [&]
    {
        for (;;)
        {
            if (shouldStop != nullptr && shouldStop())
                return;

            // Two threads can't get the same index; a thread finding none left still pushes the
            // counter past numFiles, harmlessly.
            const auto index = next.fetch_add (1);

            if (index >= numFiles)
                return;

            loadFile (index);
        }
    };

    // An unknown core count is reported as 0 and becomes 1 here. With maxThreads 4, 8 cores and 3
    // files, the limit is 4 and helpers is 2.
    const int threadLimit = juce::jlimit (1, juce::jmax (1, maxThreads), (int) std::thread::hardware_concurrency());
    const int helpers = (int) juce::jmin ((size_t) threadLimit, numFiles) - 1;
    std::vector<std::thread> readers;

    for (int i = 0; i < helpers; ++i)
    {
        try
        {
            readers.emplace_back ([&takeFiles]
            {
                juce::Thread::setCurrentThreadName (threadName);
                lowerCallingThreadPriority (loadingNiceness);
                takeFiles();
            });
        }
        catch (const std::system_error&)
        {
            break; // fewer readers: the work is the same
        }
    }

    takeFiles();

    // Readers use next and takeFiles on this stack by reference, so they must end first.
    for (auto& reader : readers)
        reader.join();
}
} // namespace VxLib
