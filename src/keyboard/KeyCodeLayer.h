#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** A key of the computer keyboard, told in the terms of the layout tables: what a key
    press must match to reach an on-screen key.

    `code` is the character the key types without modifiers (upper case), or a
    juce::KeyPress number-pad code for a keypad key; -1 when the key types nothing (dead
    keys, keys without a character). `positionCode` is the character of the US keyboard
    at the key's place, for letters and signs of other scripts that no layout table
    names (the Russian and Greek letter keys); -1 for places without one.
*/
struct PhysicalKey
{
    int code = -1;
    int positionCode = -1;
    bool isKeypad = false;

    bool operator== (const PhysicalKey& o) const noexcept
    {
        return code == o.code && positionCode == o.positionCode && isKeypad == o.isKeypad;
    }
};

/** Tells which physical key a key press came from and which keys are down.

    JUCE on X11 reports the typed character (shifted symbols, lower-case letters, control
    characters with ctrl), turns keypad digits into top-row digits and, with NumLock off,
    keypad keys into navigation and Delete presses; its key-down query fails for codes
    beyond Latin-1. This layer watches the key events of the application's windows on its
    own connection to the display and answers from the keys themselves.

    Without a display it answers from the JUCE key press alone and asks an injected query
    which keys are down.

    Threads: message thread only.
*/
class KeyCodeLayer
{
public:
    virtual ~KeyCodeLayer() = default;

    /** The layer of the X display in use, or null when there is none (no DISPLAY, or
        the display cannot be opened). */
    static std::unique_ptr<KeyCodeLayer> createForDisplay();

    /** A layer without display: presses are read from juce::KeyPress, and `keysDown`
        answers which keys are down. */
    static std::unique_ptr<KeyCodeLayer> createWithoutDisplay (std::function<std::vector<PhysicalKey>()> keysDown);

    /** Watches the key events of the top-level window of `component` (on screen). */
    virtual void watch (juce::Component& component) = 0;

    /** The physical key of a press that JUCE has just reported. Asking again about the
        same press gives the same answer, so the window's command handling and the editor
        may both ask (a keypad key must not run the Delete or navigation commands). */
    virtual PhysicalKey identifyKeyPress (const juce::KeyPress& press) = 0;

    /** The shift, ctrl and alt keys held at a press, as the display saw them at the press
        the layer identified last (asked about that same press); the press's own modifiers
        otherwise, and in a layer without display.

        JUCE on X11 takes alt only from the Alt keys' own symbols: with shift held first, the
        usual keymaps make the left alt key type Meta_L, and JUCE reports shift alone. The
        display's state has the modifier bit of the alt keys either way. */
    virtual juce::ModifierKeys getModifiersOfPress (const juce::KeyPress& press) { return press.getModifiers(); }

    /** The keys down now. */
    virtual std::vector<PhysicalKey> getKeysDown() = 0;

    /** A code of a layout table for a JUCE key code or character: letters upper case. */
    static int normaliseCode (int code) noexcept;

    /** Whether two key codes name the same key, letters of any script in either case. */
    static bool sameCode (int a, int b) noexcept;
};
