#pragma once

#include "foundation/DeletionBroadcaster.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace VxLib
{
/** A small typed key-value store: a value tree of named properties behind a lock.

    Getters return the caller's default for an absent key; setters leave a value that is
    equal after conversion alone (no write, no change message). Every property change in
    the tree, or in any tree below it, sends a change message; listeners hear it later on
    the message thread, several changes coalescing into one call.

    Threads: each getter and setter holds settingsLock for its whole run, from any thread.
    Code that reads, copies or replaces `state` directly holds settingsLock meanwhile.
*/
class Settings : public juce::ChangeBroadcaster,
                 public juce::ValueTree::Listener,
                 public DebugDeletionBroadcaster
{
public:
    explicit Settings (const juce::Identifier& type);
    ~Settings() override;

    bool getBool (const juce::Identifier& key, bool defaultValue) const;
    int getInt (const juce::Identifier& key, int defaultValue) const;
    float getFloat (const juce::Identifier& key, float defaultValue) const;
    double getDouble (const juce::Identifier& key, double defaultValue) const;

    void setInt (const juce::Identifier& key, int value);
    void setBool (const juce::Identifier& key, bool value);
    void setFloat (const juce::Identifier& key, float value);
    void setDouble (const juce::Identifier& key, double value);
    void setString (const juce::Identifier& key, const juce::String& value);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    juce::CriticalSection settingsLock;
    juce::ValueTree state;

private:
    template <typename Equal>
    void setIfDifferent (const juce::Identifier& key, const juce::var& value, Equal isEqual);

    JUCE_DECLARE_NON_COPYABLE (Settings)
};
} // namespace VxLib
