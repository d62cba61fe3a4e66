#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace VxLib
{
/** A change listener that runs plain functions: it keeps (callback, source) entries and,
    when a source changes, runs that source's callbacks in the order they were added. It
    unregisters from every source when cleared or destroyed, so an owner declares one member
    and fills it in its constructor.

    Owners call removeAllCallbacks() in their destructors before the members the callbacks
    use are destroyed. The sources must outlive the entries that name them.

    A callback may add or remove entries (also its own) while it runs: a removed entry is not
    run any more, and the running callback stays alive until it returns.

    Threads: the entry list is guarded by a recursive lock, so entries may be added from any
    thread; registering with and unregistering from the sources, and the callbacks
    themselves, happen on the message thread as juce::ChangeBroadcaster requires.
*/
class ScopedChangeListener : public juce::ChangeListener
{
public:
    ScopedChangeListener() = default;
    ~ScopedChangeListener() override;

    /** Adds an entry and registers with the source (a second registration is ignored by it). */
    void addCallback (juce::ChangeBroadcaster& source, std::function<void()> callback);

    /** addCallback, then runs the callback once when called on the message thread. */
    void addCallbackAndCallNow (juce::ChangeBroadcaster& source, std::function<void()> callback);

    /** Unregisters from the source of every entry and removes all entries. */
    void removeAllCallbacks();

    /** Runs, in list order, the callbacks of the entries of that source. An empty callback
        raises std::bad_function_call. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    struct Entry
    {
        std::function<void()> callback;
        juce::ChangeBroadcaster* source;
        bool removed = false;
    };

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Entry>> entries;

    JUCE_DECLARE_NON_COPYABLE (ScopedChangeListener)
};
} // namespace VxLib
