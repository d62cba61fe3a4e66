#include "chrome/PresetFolderScanner.h"

#include "foundation/ThreadStop.h"

#include <utility>

namespace VxLib
{
namespace
{
// Far beyond a scan's step (one directory entry); passing it is logged, the scan is
// waited for still.
constexpr int stopBoundMs = 10000;
} // namespace

PresetFolderScanner::PresetFolderScanner (Delivery onScannedToUse)
    : juce::Thread ("Preset scanner"), onScanned (std::move (onScannedToUse))
{
}

PresetFolderScanner::~PresetFolderScanner()
{
    cancelPendingUpdate();
    signalThreadShouldExit();
    wake.signal();
    // A running scan asks before each directory entry whether to go on; it holds the
    // request's lock only to copy it, and is never killed.
    stopThreadPromptly (*this, stopBoundMs, IfStillRunning::waitOn);
}

bool PresetFolderScanner::letThreadLeave()
{
    if (! isThreadRunning())
        return true;

    signalThreadShouldExit();
    wake.signal();
    return false;
}

void PresetFolderScanner::request (const juce::File& folder, const juce::String& extension)
{
    const auto generation = ++requested;

    {
        const juce::ScopedLock sl (lock);
        pending = Request { folder, extension, generation };
    }

    newest = generation;

    if (! isThreadRunning())
        startThread();

    wake.signal();
}

void PresetFolderScanner::run()
{
    while (! threadShouldExit())
    {
        std::optional<Request> job;

        {
            const juce::ScopedLock sl (lock);
            job = std::exchange (pending, std::nullopt);
        }

        if (! job.has_value())
        {
            wake.wait (-1);
            continue;
        }

        auto result = PresetFiles::scan (job->folder, job->extension, {},
                                         [this, generation = job->generation]
                                         { return threadShouldExit() || newest.load() != generation; });

        if (result.stopped)
            continue;

        {
            const juce::ScopedLock sl (lock);
            finished.emplace (job->generation, std::move (result));
        }

        triggerAsyncUpdate();
    }
}

void PresetFolderScanner::handleAsyncUpdate()
{
    std::optional<std::pair<int, PresetFiles::ScanResult>> done;

    {
        const juce::ScopedLock sl (lock);
        done = std::exchange (finished, std::nullopt);
    }

    // A list of an earlier request: the newest one's is on its way.
    if (! done.has_value() || done->first != requested)
        return;

    delivered = requested;

    if (onScanned)
        onScanned (std::move (done->second));
}
} // namespace VxLib
