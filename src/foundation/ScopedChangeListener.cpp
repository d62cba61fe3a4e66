/*
 * Ties the generic entry list to change broadcasters by handing it lambdas that add, remove or
 * match this one listener.
 */
#include "foundation/ScopedChangeListener.h"

namespace VxLib
{
ScopedChangeListener::~ScopedChangeListener()
{
    removeAllCallbacks();
}

void ScopedChangeListener::addCallback (juce::ChangeBroadcaster& source, std::function<void()> callback)
{
    entries.add (source, std::move (callback), [this] (juce::ChangeBroadcaster& s) { s.addChangeListener (this); });
}

void ScopedChangeListener::addCallbackAndCallNow (juce::ChangeBroadcaster& source, std::function<void()> callback)
{
    // Copied rather than moved, because the immediate call below still needs the function.
    addCallback (source, callback);
    // Runs this method's own copy, which outlives the listener if the callback destroys it.
    entries.callNowOnMessageThread (callback);
}

void ScopedChangeListener::removeAllCallbacks()
{
    entries.removeAll ([this] (juce::ChangeBroadcaster& s) { s.removeChangeListener (this); });
}

void ScopedChangeListener::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    entries.dispatch ([source] (juce::ChangeBroadcaster& s) { return &s == source; });
}
} // namespace VxLib
