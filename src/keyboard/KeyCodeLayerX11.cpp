/*
 * Matches the key presses JUCE reports with those read from a separate X11 connection, so that the
 * answer comes from keycode and state, not from the typed character alone. identifyKeyPress drains
 * the connection into a queue, finds the entry for JUCE's press and remembers the resulting key
 * and modifiers. getModifiersOfPress reads that memory, so it has to be asked after
 * identifyKeyPress and about the same press. getKeysDown queries the connection directly and
 * leaves the queue alone.
 */
#include "keyboard/KeyCodeLayer.h"
#include "keyboard/X11KeyConnection.h"

#include <deque>
#include <optional>

namespace
{
/** Presses the layer keeps while waiting for JUCE to report them. */
constexpr size_t maxPendingPresses = 64;

PhysicalKey physicalKeyOf (const X11Keys::KeyDescription& d)
{
    // JUCE numbers its keypad digits consecutively, so digit 7 becomes numberPad0 + 7.
    if (d.keypadDigit >= 0)
        return { juce::KeyPress::numberPad0 + d.keypadDigit, -1, true };

    if (d.keypadKey != -1)
    {
        switch (d.keypadKey)
        {
            case '+': return { juce::KeyPress::numberPadAdd, -1, true };
            case '-': return { juce::KeyPress::numberPadSubtract, -1, true };
            case '*': return { juce::KeyPress::numberPadMultiply, -1, true };
            case '/': return { juce::KeyPress::numberPadDivide, -1, true };
            case '.': return { juce::KeyPress::numberPadDecimalPoint, -1, true };
            case '=': return { juce::KeyPress::numberPadEquals, -1, true };
            // A keypad key with no code here keeps isKeypad set beside code -1, so callers can
            // still tell it from a main-block key.
            default: return { -1, -1, true };
        }
    }

    return { KeyCodeLayer::normaliseCode (d.character), d.usCharacter, false };
}

/** The press's modifiers with shift, ctrl and alt as the display saw them; JUCE's mouse
    buttons kept. */
juce::ModifierKeys modifiersOf (const juce::KeyPress& press, const X11Keys::Modifiers& held)
{
    using M = juce::ModifierKeys;
    int flags = press.getModifiers().getRawFlags() & M::allMouseButtonModifiers;
    flags |= (held.shift ? M::shiftModifier : 0) | (held.ctrl ? M::ctrlModifier : 0) | (held.alt ? M::altModifier : 0);
    return M (flags);
}

class X11KeyCodeLayer : public KeyCodeLayer
{
public:
    explicit X11KeyCodeLayer (std::unique_ptr<X11Keys::Connection> c) : connection (std::move (c)) {}

    void watch (juce::Component& component) override
    {
        // A component whose top level has no peer has no X window yet, and the call then does
        // nothing.
        if (auto* peer = component.getTopLevelComponent()->getPeer())
            connection->watchWindow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    }

    PhysicalKey identifyKeyPress (const juce::KeyPress& press) override
    {
        for (const auto& p : connection->takePresses())
            pending.push_back (p);
        // Presses that JUCE never reports would pile up, so beyond 64 the oldest are dropped.
        while (pending.size() > maxPendingPresses)
            pending.pop_front();

        // The oldest press that JUCE would report as this one; the presses before it
        // never reached the caller (taken by commands, or by another window).
        for (size_t i = 0; i < pending.size(); ++i)
        {
            // A copy, since the erase below destroys the queue element while its keycode and state
            // are still needed.
            const auto p = pending[i];
            // Zero means the press has no text and must not match a queued press that lacks a
            // character too; such presses are compared by key code.
            const bool sameCharacter = press.getTextCharacter() != 0 && p.juceCharacter == (int) press.getTextCharacter();

            if (sameCharacter || sameCode (p.juceKeyCode, press.getKeyCode()))
            {
                // Drops the match and all before it: a match at index 2 of five removes three and
                // leaves two.
                pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) i + 1);
                lastPress = press;
                lastKey = physicalKeyOf (connection->describe (p.keycode, p.state));
                lastModifiers = modifiersOf (press, connection->modifiersOf (p.state));
                return lastKey;
            }
        }

        // Asked again about the same press (the window's commands, then the editor).
        if (lastPress.has_value() && *lastPress == press)
            return lastKey;

        // Without a queued press to describe, the place on the keyboard is unknown and a keypad
        // key cannot be told apart.
        return { normaliseCode (press.getKeyCode()), -1, false };
    }

    juce::ModifierKeys getModifiersOfPress (const juce::KeyPress& press) override
    {
        return lastPress.has_value() && *lastPress == press ? lastModifiers : press.getModifiers();
    }

    std::vector<PhysicalKey> getKeysDown() override
    {
        unsigned groupState = 0;
        std::vector<PhysicalKey> keys;
        for (auto keycode : connection->getKeycodesDown (groupState))
            keys.push_back (physicalKeyOf (connection->describe (keycode, groupState)));
        return keys;
    }

private:
    std::unique_ptr<X11Keys::Connection> connection;
    std::deque<X11Keys::Press> pending;
    std::optional<juce::KeyPress> lastPress;
    PhysicalKey lastKey;
    juce::ModifierKeys lastModifiers;
};
} // namespace

std::unique_ptr<KeyCodeLayer> KeyCodeLayer::createForDisplay()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return nullptr;

    if (auto connection = X11Keys::Connection::open())
        return std::make_unique<X11KeyCodeLayer> (std::move (connection));

    return nullptr;
}
