#include "foundation/ScopedChangeListener.h"

namespace VxLib
{
ScopedChangeListener::~ScopedChangeListener()
{
    removeAllCallbacks();
}

void ScopedChangeListener::addCallback (juce::ChangeBroadcaster& source, std::function<void()> callback)
{
    {
        const juce::ScopedLock sl (lock);
        entries.push_back (std::make_shared<Entry> (Entry { std::move (callback), &source }));
    }

    source.addChangeListener (this);
}

void ScopedChangeListener::addCallbackAndCallNow (juce::ChangeBroadcaster& source, std::function<void()> callback)
{
    addCallback (source, callback);

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        callback();
}

void ScopedChangeListener::removeAllCallbacks()
{
    const juce::ScopedLock sl (lock);

    for (auto& entry : entries)
        entry->source->removeChangeListener (this);

    while (! entries.empty())
    {
        entries.back()->removed = true;
        entries.pop_back();
    }
}

void ScopedChangeListener::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    const juce::ScopedLock sl (lock);

    // Callbacks may change the list: walk a copy, skip what was removed meanwhile, and keep
    // each entry (with its function) alive while it runs.
    std::vector<std::shared_ptr<Entry>> toRun;

    for (auto& entry : entries)
        if (entry->source == source)
            toRun.push_back (entry);

    for (auto& entry : toRun)
        if (! entry->removed)
            entry->callback();
}
} // namespace VxLib
