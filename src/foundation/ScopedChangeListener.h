#pragma once

#include "foundation/ScopedCallbackEntries.h"

namespace VxLib
{
/** A change listener that runs plain functions: it keeps (callback, source) entries and,
    when a source changes, runs that source's callbacks in the order they were added. It
    unregisters from every source when cleared or destroyed, so an owner declares one member
    and fills it in its constructor.

    Owners call removeAllCallbacks() in their destructors before the members the callbacks
    use are destroyed. The sources must outlive the entries that name them.

    A callback may add or remove entries (also its own) and may destroy the listener's owner
    while it runs: a removed entry is not run any more, and the running callback stays alive
    until it returns. Empty callbacks are skipped.

    Threads: entries may be added from any thread; the registration with the source is done on
    the message thread (posted there when needed). Clearing, destruction and the callbacks
    happen on the message thread, as juce::ChangeBroadcaster requires.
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

    /** Runs, in list order, the callbacks of the entries of that source. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    ScopedCallbackEntries<juce::ChangeBroadcaster> entries;

    JUCE_DECLARE_NON_COPYABLE (ScopedChangeListener)
};
} // namespace VxLib
