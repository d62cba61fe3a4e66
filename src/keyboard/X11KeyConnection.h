#pragma once

#include <memory>
#include <vector>

/** The application's own connection to the X display for key events, in plain types so
    that no X header meets JUCE's names. Used by the key-code layer only.

    Threads: the thread that made it (the message thread).
*/
namespace X11Keys
{
/** One key press as the connection saw it. */
struct Press
{
    unsigned keycode = 0;
    unsigned state = 0;
    int juceKeyCode = 0;    ///< the code JUCE reports for this press
    int juceCharacter = 0;  ///< the character JUCE reports for it
};

/** What a physical key is, seen in the keyboard group of a press. */
struct KeyDescription
{
    int character = -1;     ///< Unicode of the key's first level; -1 when it types nothing
    int keypadDigit = -1;   ///< 0..9 for keypad digits
    int keypadKey = -1;     ///< another keypad key: one of the chars "+-*/.=" or 'E' (Enter); -1 otherwise
    int usCharacter = -1;   ///< the US keyboard's character at this place; -1 without one
};

/** The modifiers held at a press, read from its state. */
struct Modifiers
{
    bool shift = false;
    bool ctrl = false;
    bool alt = false;   ///< a modifier bit that the keymap gives a key typing Alt or Meta
};

class Connection
{
public:
    /** Opens the display named by DISPLAY; null when that fails. */
    static std::unique_ptr<Connection> open();
    ~Connection();

    /** Adds key presses and releases of the window to the events this connection gets. */
    void watchWindow (unsigned long window);

    /** Waits for the server to hand over every event so far, then returns the key presses
        among them (modifier keys left out), oldest first. */
    std::vector<Press> takePresses();

    KeyDescription describe (unsigned keycode, unsigned state);

    /** The modifiers of a press's state: alt is held when a modifier bit set in the state
        belongs to a key whose symbols include Alt_L, Alt_R, Meta_L or Meta_R (the left alt
        key types Meta_L while shift is held). */
    Modifiers modifiersOf (unsigned state);

    /** The key codes down now, with the current keyboard group. */
    std::vector<unsigned> getKeycodesDown (unsigned& groupState);

    struct Impl;

private:
    explicit Connection (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};
} // namespace X11Keys
