#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KeyCodeLayer;

/** The command key mappings as a window's key listener, except for keypad keys: JUCE
    reports a keypad key with num lock off as a navigation or Delete press, and such a
    press must reach the on-screen keypad key rather than run the Delete command on the
    selection or a window command.

    Threads: message thread only. The mappings and the layer outlive the listener.
*/
class CommandKeyListener : public juce::KeyListener
{
public:
    CommandKeyListener (juce::KeyPressMappingSet& mappings, KeyCodeLayer& layer);

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

private:
    juce::KeyPressMappingSet& mappings;
    KeyCodeLayer& layer;

    JUCE_DECLARE_NON_COPYABLE (CommandKeyListener)
};
