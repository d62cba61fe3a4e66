#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace VxLib
{
/** The entry list behind the scoped listeners: (function, source) pairs in the order they
    were added, registered with their sources on the message thread and run when a source
    fires.

    - Adding may happen on any thread. The registration with the source happens at once when
      the calling thread may touch JUCE objects (the message thread, or a thread holding the
      message manager's lock), otherwise it is posted to the message thread and dropped when
      the entry is removed before it runs.
    - Dispatch collects the matching entries under the lock and runs them after releasing it,
      skipping empty functions and entries removed meanwhile. A function may therefore add or
      remove entries, and even destroy the listener that owns this list: nothing of the list
      is touched after a function returns except the collected entries, which stay alive.
    - removeAll unregisters from every source and must run on the message thread, like the
      sources' own listener lists require.
*/
template <typename Source>
class ScopedCallbackEntries
{
public:
    using SourceCall = std::function<void (Source&)>;

    ScopedCallbackEntries() = default;

    void add (Source& source, std::function<void()> callback, SourceCall registerWithSource)
    {
        auto entry = std::make_shared<Entry> (std::move (callback), &source);

        {
            const juce::ScopedLock sl (lock);
            entries.push_back (entry);
        }

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
        {
            registerWithSource (source);
            return;
        }

        juce::MessageManager::callAsync ([weak = std::weak_ptr<Entry> (entry), registerWithSource]
        {
            if (auto e = weak.lock(); e != nullptr && ! e->removed)
                registerWithSource (*e->source);
        });
    }

    void removeAll (const SourceCall& unregisterFromSource)
    {
        const juce::ScopedLock sl (lock);

        for (auto& entry : entries)
            unregisterFromSource (*entry->source);

        while (! entries.empty())
        {
            entries.back()->removed = true;
            entries.pop_back();
        }
    }

    template <typename Matches>
    void dispatch (Matches&& matches)
    {
        std::vector<std::shared_ptr<Entry>> toRun;

        {
            const juce::ScopedLock sl (lock);

            for (auto& entry : entries)
                if (matches (*entry->source))
                    toRun.push_back (entry);
        }

        // From here on only the collected entries are used: a function may destroy the owner.
        for (auto& entry : toRun)
            if (! entry->removed && entry->callback)
                entry->callback();
    }

    /** Runs the function once when called on the message thread; an empty one is skipped. */
    static void callNowOnMessageThread (const std::function<void()>& callback)
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
            if (callback)
                callback();
    }

private:
    struct Entry
    {
        Entry (std::function<void()> f, Source* s) : callback (std::move (f)), source (s) {}

        const std::function<void()> callback;
        Source* const source;
        std::atomic<bool> removed { false };
    };

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Entry>> entries;

    JUCE_DECLARE_NON_COPYABLE (ScopedCallbackEntries)
};
} // namespace VxLib
