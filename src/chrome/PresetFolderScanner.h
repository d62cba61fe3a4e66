#pragma once

#include "chrome/PresetFiles.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace VxLib
{
/** Reads a preset folder's list (PresetFiles::scan) on the thread "Preset scanner", so that
    a large or slow folder never holds the message thread, and hands the list over on the
    message thread.

    A request supersedes every earlier one: a scan still running for an earlier request
    stops at its next directory entry, and only the newest request's list is delivered,
    once.

    Threads: construction, request(), isBusy(), the delivery and destruction on the message
    thread; the scan on its own thread, which touches nothing outside this object. The
    destructor drops an undelivered list and waits for a running scan to stop.
*/
class PresetFolderScanner : private juce::Thread,
                            private juce::AsyncUpdater
{
public:
    using Delivery = std::function<void (PresetFiles::ScanResult)>;

    explicit PresetFolderScanner (Delivery onScanned);
    ~PresetFolderScanner() override;

    /** Scans the folder for files with the extension; the list arrives through the
        delivery, later, on the message thread. */
    void request (const juce::File& folder, const juce::String& extension);

    /** True from a request until its list has been delivered. */
    bool isBusy() const noexcept { return requested != delivered; }

    /** For an owner taken apart in steps: asks the scan thread to leave and returns at once;
        true once it has left, after which the destructor waits for nothing. No request is
        served after it. */
    bool letThreadLeave();

private:
    struct Request
    {
        juce::File folder;
        juce::String extension;
        int generation = 0;
    };

    void run() override;
    void handleAsyncUpdate() override;

    const Delivery onScanned;
    juce::WaitableEvent wake;
    std::atomic<int> newest { 0 };

    juce::CriticalSection lock;
    std::optional<Request> pending;                                 // guarded by lock
    std::optional<std::pair<int, PresetFiles::ScanResult>> finished; // guarded by lock

    int requested = 0, delivered = 0; // message thread

    JUCE_DECLARE_NON_COPYABLE (PresetFolderScanner)
};
} // namespace VxLib
