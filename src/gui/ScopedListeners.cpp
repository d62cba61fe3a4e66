/*
 * Turns JUCE's listener callbacks into plain function calls for values and buttons. addCallback
 * stores source and function as an entry and registers this listener with the source; the JUCE
 * callback then dispatches to the entries whose source matches, and removeAllCallbacks unregisters
 * again.
 */
#include "gui/ScopedListeners.h"

namespace VxLib
{
ScopedValueListener::~ScopedValueListener()
{
    // Done while entries still exists, so no source keeps a pointer to a destroyed listener.
    removeAllCallbacks();
}

void ScopedValueListener::addCallback (juce::Value& source, std::function<void()> callback)
{
    entries.add (source, std::move (callback), [this] (juce::Value& v) { v.addListener (this); });
}

void ScopedValueListener::removeAllCallbacks()
{
    entries.removeAll ([this] (juce::Value& v) { v.removeListener (this); });
}

void ScopedValueListener::valueChanged (juce::Value& value)
{
    // JUCE hands over a copy of the registered Value: match by the shared source.
    entries.dispatch ([&value] (juce::Value& v) { return v.refersToSameSourceAs (value); });
}

ScopedButtonListener::~ScopedButtonListener()
{
    removeAllCallbacks();
}

void ScopedButtonListener::addCallback (juce::Button& source, std::function<void()> callback)
{
    entries.add (source, std::move (callback), [this] (juce::Button& b) { b.addListener (this); });
}

void ScopedButtonListener::removeAllCallbacks()
{
    entries.removeAll ([this] (juce::Button& b) { b.removeListener (this); });
}

void ScopedButtonListener::buttonClicked (juce::Button* button)
{
    // Unlike a Value, the button arrives as itself, so its address identifies it.
    entries.dispatch ([button] (juce::Button& b) { return &b == button; });
}
} // namespace VxLib
