/*
 * Forwards key events to the command mappings, holding back keypad presses.
 */
#include "app/CommandKeyListener.h"

#include "keyboard/KeyCodeLayer.h"

CommandKeyListener::CommandKeyListener (juce::KeyPressMappingSet& m, KeyCodeLayer& l) : mappings (m), layer (l)
{
}

bool CommandKeyListener::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // False leaves the press unused, so JUCE offers it onward.
    if (layer.identifyKeyPress (key).isKeypad)
        return false;

    return mappings.keyPressed (key, originatingComponent);
}

bool CommandKeyListener::keyStateChanged (bool isKeyDown, juce::Component* originatingComponent)
{
    // No key is named here, so nothing is filtered.
    return mappings.keyStateChanged (isKeyDown, originatingComponent);
}
