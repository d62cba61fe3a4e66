#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace plakoris::test
{
/** A quiet window on the desktop (it paints nothing) that counts the key presses it gets;
    the count may be read on any thread. */
struct KeyCountingWindow : public juce::Component
{
    KeyCountingWindow()
    {
        setWantsKeyboardFocus (true);
        setBounds (100, 100, 200, 100);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~KeyCountingWindow() override { removeFromDesktop(); }

    bool keyPressed (const juce::KeyPress&) override
    {
        presses.fetch_add (1);
        return true;
    }

    std::atomic<int> presses { 0 };
};
} // namespace plakoris::test
