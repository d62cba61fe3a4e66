#pragma once

#include "foundation/ScopedCallbackEntries.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A value listener that runs plain functions, the juce::Value counterpart of
    VxLib::ScopedChangeListener: an entry names the caller's own juce::Value object (the
    listener registers with that object) and runs when any Value sharing its source changes.

    The caller's Value objects must outlive their entries; owners call removeAllCallbacks()
    first thing in their destructors. Callbacks may add or remove entries or destroy the
    owner; empty callbacks are skipped.

    Threads: entries may be added from any thread (the registration is done on the message
    thread); clearing, destruction and callbacks happen on the message thread.
*/
class ScopedValueListener : public juce::Value::Listener
{
public:
    ScopedValueListener() = default;
    ~ScopedValueListener() override;

    void addCallback (juce::Value& source, std::function<void()> callback);
    void removeAllCallbacks();

    void valueChanged (juce::Value& value) override;

private:
    ScopedCallbackEntries<juce::Value> entries;

    JUCE_DECLARE_NON_COPYABLE (ScopedValueListener)
};

/** A button listener that runs plain functions, the juce::Button counterpart of
    VxLib::ScopedChangeListener. Same rules for lifetimes and threads. */
class ScopedButtonListener : public juce::Button::Listener
{
public:
    ScopedButtonListener() = default;
    ~ScopedButtonListener() override;

    void addCallback (juce::Button& source, std::function<void()> callback);
    void removeAllCallbacks();

    void buttonClicked (juce::Button* button) override;

private:
    ScopedCallbackEntries<juce::Button> entries;

    JUCE_DECLARE_NON_COPYABLE (ScopedButtonListener)
};
} // namespace VxLib
