/*
 * Keeps a connection of its own to the X server, collects the key presses of watched windows and
 * tells what a keycode means in the current layout. A caller opens the connection, names a window
 * with watchWindow and then fetches presses with takePresses. readEvents is the common path: it
 * queues presses and drops the cached keymap when the server reports a change. describe and
 * modifiersOf run it first, so they answer from the present keymap, which is fetched again on
 * demand.
 */
#include "keyboard/X11KeyConnection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <clocale>
#include <cstring>
#include <string>
#include <utility>

namespace X11Keys
{
namespace
{
/** The US keyboard's characters by XKB key name. */
int usCharacterOfKeyName (const char* name)
{
    // The names stand for positions, so the result does not depend on the layout: the key AD01
    // gives 'Q' even where a French layout types 'a'. Letters are capitals, and a key not in the
    // table gives -1.
    struct Entry
    {
        const char* name;
        char character;
    };
    static const Entry table[] = {
        { "TLDE", '`' }, { "AE01", '1' }, { "AE02", '2' }, { "AE03", '3' }, { "AE04", '4' }, { "AE05", '5' },
        { "AE06", '6' }, { "AE07", '7' }, { "AE08", '8' }, { "AE09", '9' }, { "AE10", '0' }, { "AE11", '-' },
        { "AE12", '=' }, { "AD01", 'Q' }, { "AD02", 'W' }, { "AD03", 'E' }, { "AD04", 'R' }, { "AD05", 'T' },
        { "AD06", 'Y' }, { "AD07", 'U' }, { "AD08", 'I' }, { "AD09", 'O' }, { "AD10", 'P' }, { "AD11", '[' },
        { "AD12", ']' }, { "AC01", 'A' }, { "AC02", 'S' }, { "AC03", 'D' }, { "AC04", 'F' }, { "AC05", 'G' },
        { "AC06", 'H' }, { "AC07", 'J' }, { "AC08", 'K' }, { "AC09", 'L' }, { "AC10", ';' }, { "AC11", '\'' },
        { "BKSL", '\\' }, { "AB01", 'Z' }, { "AB02", 'X' }, { "AB03", 'C' }, { "AB04", 'V' }, { "AB05", 'B' },
        { "AB06", 'N' }, { "AB07", 'M' }, { "AB08", ',' }, { "AB09", '.' }, { "AB10", '/' }, { "SPCE", ' ' },
    };

    // XKB key names fill up to four bytes and need not end in a zero, so the comparison has to
    // stop at that length.
    for (const auto& e : table)
        if (std::strncmp (name, e.name, XkbKeyNameLength) == 0)
            return e.character;

    return -1;
}

int decodeFirstUtf8 (const char* text, int length)
{
    if (length <= 0)
        return 0;

    const auto* s = reinterpret_cast<const unsigned char*> (text);
    if (s[0] < 0x80)
        return s[0];

    // The first byte tells how many bytes follow. A stray continuation byte or a sequence cut
    // short by `length` gives 0, the same as no text.
    const int extra = s[0] >= 0xf0 ? 3 : s[0] >= 0xe0 ? 2 : s[0] >= 0xc0 ? 1 : -1;
    if (extra < 0 || extra >= length)
        return 0;

    // The mask keeps the payload bits of the first byte. For C3 A9, `extra` is 1, C3 & 1F is 3,
    // and 3 << 6 | 29 gives E9, the letter é.
    int c = s[0] & (0x3f >> extra);
    for (int i = 1; i <= extra; ++i)
        c = (c << 6) | (s[i] & 0x3f);
    return c;
}

int keypadKeyOf (KeySym sym)
{
    switch (sym)
    {
        case XK_KP_Add: return '+';
        case XK_KP_Subtract: return '-';
        case XK_KP_Multiply: return '*';
        case XK_KP_Divide: return '/';
        // The decimal key types Delete without Num Lock and a separator in some layouts; all three
        // count as one key.
        case XK_KP_Decimal:
        case XK_KP_Delete:
        case XK_KP_Separator: return '.';
        case XK_KP_Equal: return '=';
        case XK_KP_Enter: return 'E';
        default: return -1;
    }
}
} // namespace

struct Connection::Impl
{
    Display* display = nullptr;
    // Stays -1 without the XKB extension; readEvents then compares core event types only.
    int xkbEventBase = -1;

    /** The keymap with key names, fetched again after the keymap changed. */
    XkbDescPtr keymap = nullptr;

    /** The modifier bits of the alt keys; -1 until asked for after a keymap change. */
    int altMask = -1;

    /** Presses read from the connection but not taken yet. */
    std::vector<Press> presses;

    ~Impl()
    {
        // The keymap goes first, while the display it was read from is still open.
        dropKeymap();
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void dropKeymap()
    {
        if (keymap != nullptr)
            XkbFreeKeyboard (keymap, 0, True);
        keymap = nullptr;
        // The mask is worked out from the keymap, so the two are always dropped together.
        altMask = -1;
    }

    XkbDescPtr getKeymap()
    {
        if (keymap == nullptr)
        {
            // Can fail and leave null, which callers test for. The map comes without key names, so
            // these need a request of their own.
            keymap = XkbGetMap (display, XkbAllClientInfoMask, XkbUseCoreKbd);
            if (keymap != nullptr)
                XkbGetNames (display, XkbKeyNamesMask, keymap);
        }
        return keymap;
    }

    /** The bits of Mod1..Mod5 that hold a key typing Alt or Meta at any level or group. */
    unsigned getAltMask()
    {
        if (altMask >= 0)
            return (unsigned) altMask;

        auto* xkb = getKeymap();
        auto* modifierMap = XGetModifierMapping (display);
        if (xkb == nullptr || modifierMap == nullptr)
        {
            if (modifierMap != nullptr)
                XFreeModifiermap (modifierMap);
            // A failure is not stored in altMask, so the next call tries again; until then no bit
            // counts as alt.
            return 0;
        }

        auto typesAlt = [xkb] (unsigned keycode)
        {
            // The XKB macros index their tables by keycode without a test, so the range is checked
            // first.
            if (keycode < xkb->min_key_code || keycode > xkb->max_key_code)
                return false;
            const auto* syms = XkbKeySymsPtr (xkb, keycode);
            for (int i = 0; i < XkbKeyNumSyms (xkb, keycode); ++i)
                if (syms[i] == XK_Alt_L || syms[i] == XK_Alt_R || syms[i] == XK_Meta_L || syms[i] == XK_Meta_R)
                    return true;
            return false;
        };

        unsigned mask = 0;
        // The map is one row of max_keypermod keycodes per modifier, with 0 for an unused slot: at
        // 4 per row, Mod1 (index 3) has entries 12 to 15. The index is also the bit number, so
        // Mod1 gives 1 << 3, which is Mod1Mask.
        for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier)
            for (int i = 0; i < modifierMap->max_keypermod; ++i)
                if (const auto keycode = modifierMap->modifiermap[modifier * modifierMap->max_keypermod + i];
                    keycode != 0 && typesAlt (keycode))
                    mask |= 1u << modifier;

        XFreeModifiermap (modifierMap);
        altMask = (int) mask;
        return mask;
    }

    /** Reads every event the server has sent so far: presses are kept, a changed keymap
        is fetched again when next needed. */
    void readEvents()
    {
        // Waits until the server has answered, so that events sent before now are in the local
        // queue. False keeps them there for the loop.
        XSync (display, False);

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            // All XKB events share one event type, and open() selects only those for a new
            // keyboard or a changed map.
            if (event.type == MappingNotify || (xkbEventBase >= 0 && event.type == xkbEventBase))
            {
                // Xlib has its own copy of the mapping, which XLookupString uses and which must be
                // told of a core change.
                if (event.type == MappingNotify)
                    XRefreshKeyboardMapping (&event.xmapping);
                dropKeymap();
                continue;
            }

            // Key releases arrive as well, since watchWindow selects them, and are skipped along
            // with presses of bare modifier keys.
            if (event.type != KeyPress || isModifier (event.xkey.keycode))
                continue;

            Press press;
            press.keycode = event.xkey.keycode;
            press.state = event.xkey.state;
            readAsJuceDoes (event.xkey, press);
            presses.push_back (press);
        }
    }

    /** The code JUCE's X11 peer reports for the press (its own translation of keypad,
        navigation and function keys). */
    void readAsJuceDoes (XKeyEvent& event, Press& press)
    {
        char utf8[64] = { 0 };
        KeySym sym = NoSymbol;
        // Copied into a string, because the next setlocale call may overwrite the text it
        // returned. The locale belongs to the whole process, so it is put back right after the
        // lookup.
        const std::string oldLocale (std::setlocale (LC_ALL, nullptr) != nullptr ? std::setlocale (LC_ALL, nullptr) : "");
        std::setlocale (LC_ALL, "");
        const int length = XLookupString (&event, utf8, (int) sizeof (utf8) - 1, &sym, nullptr);
        if (! oldLocale.empty())
            std::setlocale (LC_ALL, oldLocale.c_str());

        press.juceCharacter = decodeFirstUtf8 (utf8, length);
        int code = press.juceCharacter;

        // Ctrl+A gives character 1, so the code comes from the keysym instead: 0x61, or 0x41 with
        // Shift. Keys that type no text also take this way.
        if (code < 0x20)
            code = (int) XkbKeycodeToKeysym (display, (KeyCode) event.keycode, 0, (event.state & ShiftMask) != 0 ? 1 : 0);

        // The function, navigation and keypad keysyms lie in the range 0xff00 to 0xffff.
        if ((sym & 0xff00) == 0xff00)
        {
            // JUCE folds the keypad onto the main keys and marks navigation keys.
            static const std::pair<KeySym, KeySym> keypadToMain[] = {
                { XK_KP_Add, XK_plus },       { XK_KP_Subtract, XK_minus },   { XK_KP_Divide, XK_slash },
                { XK_KP_Multiply, XK_asterisk }, { XK_KP_Enter, XK_Return },  { XK_KP_Insert, XK_Insert },
                { XK_KP_Delete, XK_Delete },  { XK_KP_Left, XK_Left },        { XK_KP_Right, XK_Right },
                { XK_KP_Up, XK_Up },          { XK_KP_Down, XK_Down },        { XK_KP_Home, XK_Home },
                { XK_KP_End, XK_End },        { XK_KP_Page_Down, XK_Page_Down }, { XK_KP_Page_Up, XK_Page_Up },
            };
            constexpr int extended = 0x10000000;

            auto main = sym;
            // Digits are folded by their distance from zero: keypad 5 becomes XK_5.
            if (sym >= XK_KP_0 && sym <= XK_KP_9)
                main = XK_0 + (sym - XK_KP_0);
            for (const auto& [kp, m] : keypadToMain)
                if (sym == kp)
                    main = m;

            switch (main)
            {
                case XK_Left: case XK_Right: case XK_Up: case XK_Down: case XK_Page_Up: case XK_Page_Down:
                case XK_End: case XK_Home: case XK_Delete: case XK_Insert:
                    // The added bit keeps the low byte apart from characters: XK_Left is 0xff51,
                    // and 0x51 alone would be 'Q'.
                    code = (int) (main & 0xff) | extended;
                    break;
                case XK_Tab: case XK_Return: case XK_Escape: case XK_BackSpace:
                    // Here the low byte is the control character itself, such as 0x0d for Return.
                    code = (int) (main & 0xff);
                    break;
                default:
                    // A folded keypad key takes the code of its main key; a key that was not
                    // folded keeps the code found above.
                    if (main >= XK_F1 && main <= XK_F35)
                        code = (int) (main & 0xff) | extended;
                    else if (main != sym)
                        code = (int) main;
                    break;
            }
        }

        press.juceKeyCode = code;
    }

    bool isModifier (unsigned keycode)
    {
        // Looks at the first level of the first group, so the answer does not change with Shift or
        // the active layout group.
        const auto sym = XkbKeycodeToKeysym (display, (KeyCode) keycode, 0, 0);
        return IsModifierKey (sym) || sym == XK_ISO_Level3_Shift || sym == XK_ISO_Level5_Shift || sym == XK_Num_Lock
            || sym == XK_Caps_Lock;
    }
};

Connection::Connection (std::unique_ptr<Impl> i) : impl (std::move (i)) {}
// Defined here, where Impl is complete, as the unique_ptr needs the full type to delete it.
Connection::~Connection() = default;

std::unique_ptr<Connection> Connection::open()
{
    auto impl = std::make_unique<Impl>();
    // With its own connection, this code has its own event queue and takes no events away from the
    // one JUCE reads.
    impl->display = XOpenDisplay (nullptr);

    if (impl->display == nullptr)
        return nullptr;

    int opcode = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension (impl->display, &opcode, &impl->xkbEventBase, &errorBase, &major, &minor))
        XkbSelectEvents (impl->display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                         XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    else
        impl->xkbEventBase = -1;

    return std::unique_ptr<Connection> (new Connection (std::move (impl)));
}

void Connection::watchWindow (unsigned long window)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (impl->display, (Window) window, &attributes) == 0)
        return;

    // XSelectInput replaces this connection's mask for the window, so the events already selected
    // are added back. The masks of other clients are not touched.
    XSelectInput (impl->display, (Window) window, attributes.your_event_mask | KeyPressMask | KeyReleaseMask);
    // Makes sure the server has handled the request before the caller counts on presses being
    // reported.
    XSync (impl->display, False);
}

std::vector<Press> Connection::takePresses()
{
    impl->readEvents();
    // Hands the presses over and leaves an empty list, so each press is returned once.
    return std::exchange (impl->presses, {});
}

KeyDescription Connection::describe (unsigned keycode, unsigned state)
{
    KeyDescription d;

    // The keymap may have changed since the last look (setxkbmap, a layout switch).
    impl->readEvents();
    // The pointer belongs to impl and is freed by dropKeymap, so readEvents must not run again
    // while it is in use below.
    auto* xkb = impl->getKeymap();
    if (xkb == nullptr)
        return d;

    auto keysymAt = [&] (int level) -> KeySym
    {
        if (keycode < xkb->min_key_code || keycode > xkb->max_key_code)
            return NoSymbol;
        const int groups = XkbKeyNumGroups (xkb, keycode);
        if (groups <= 0)
            return NoSymbol;
        // Bits 13 and 14 of the state hold the layout group: 0x2000 is group 1. A key with fewer
        // groups falls back to its first.
        int group = (int) ((state >> 13) & 3);
        if (group >= groups)
            group = 0;
        if (level >= XkbKeyGroupWidth (xkb, keycode, group))
            return NoSymbol;
        return XkbKeySymEntry (xkb, keycode, level, group);
    };

    // A keypad key usually has its digit on the second level: 7 has Home on the first. Both are
    // therefore tried; a digit ends the search, and otherwise the first operator found is kept.
    for (int level = 0; level < 2; ++level)
    {
        const auto sym = keysymAt (level);

        if (sym >= XK_KP_0 && sym <= XK_KP_9)
        {
            d.keypadDigit = (int) (sym - XK_KP_0);
            break;
        }

        if (IsKeypadKey (sym) || IsPrivateKeypadKey (sym))
            if (keypadKeyOf (sym) != -1 && d.keypadKey == -1)
                d.keypadKey = keypadKeyOf (sym);
    }

    if (d.keypadDigit == -1 && d.keypadKey == -1)
    {
        const auto unicode = xkb_keysym_to_utf32 ((xkb_keysym_t) keysymAt (0));
        // Leaves out keysyms without a character, which give 0, and control characters such as
        // Return and Delete. Level 0 makes this the unshifted character.
        if (unicode >= 0x20 && unicode != 0x7f)
            d.character = (int) unicode;
    }

    // Names can be missing even when the keymap was fetched; usCharacter then keeps its default.
    if (xkb->names != nullptr && xkb->names->keys != nullptr && keycode >= xkb->min_key_code && keycode <= xkb->max_key_code)
        d.usCharacter = usCharacterOfKeyName (xkb->names->keys[keycode].name);

    return d;
}

Modifiers Connection::modifiersOf (unsigned state)
{
    // The keymap may have changed since the last look.
    impl->readEvents();
    // Shift and Control have fixed bits, but the modifier that carries Alt depends on the keymap
    // and is looked up.
    return { (state & ShiftMask) != 0, (state & ControlMask) != 0, (state & impl->getAltMask()) != 0 };
}

std::vector<unsigned> Connection::getKeycodesDown (unsigned& groupState)
{
    char keys[32] = { 0 };
    XQueryKeymap (impl->display, keys);

    XkbStateRec state;
    // Shifted to where an event's state has the group, so that the value can go to describe as its
    // state. If the query fails, the first group is assumed.
    groupState = XkbGetState (impl->display, XkbUseCoreKbd, &state) == Success ? (unsigned) (state.group << 13) : 0u;

    std::vector<unsigned> down;
    // The server gives one bit per keycode: 38 is bit 6 of byte 4. X keycodes start at 8, so the
    // first byte is skipped.
    for (unsigned keycode = 8; keycode < 256; ++keycode)
        if ((keys[keycode / 8] & (1 << (keycode % 8))) != 0 && ! impl->isModifier (keycode))
            down.push_back (keycode);

    return down;
}
} // namespace X11Keys
