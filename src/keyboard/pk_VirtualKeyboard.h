#pragma once

#include "keyboard/KeyCodeLayer.h"
#include "keyboard/Pk_keyb.h"

#include <memory>

/** The picture of the computer keyboard: 78 keys, a compact main block and a separate
    numeric keypad. Key i carries the trigger {1, 100 + i} and the key code that reaches it
    in the current national layout (-1 until a layout is applied).

    Keys are laid out from their design rectangles in a 624 x 160 design: each edge is
    scaled from its own design coordinate, so keys that touch in the design touch on
    screen at every size.

    Threads: message thread only.
*/
class pk_VirtualKeyboard : public juce::Component
{
public:
    static constexpr int numKeys = 78;
    static constexpr int designWidth = 624;
    static constexpr int designHeight = 160;

    /** `editor` may be null (the layout chooser's preview). Both outlive the keyboard. */
    pk_VirtualKeyboard (KeyboardServices& services, KeyboardEditor* editor);
    ~pk_VirtualKeyboard() override;

    /** The design rectangle of key i (0..77); empty for any other index. */
    static juce::Rectangle<int> getDesignRectangle (int keyIndex);

    /** A design rectangle's bounds in a keyboard of the given size (32-bit integer maths,
        truncating); empty for an empty design size. */
    static juce::Rectangle<int> scaleDesignRectangle (juce::Rectangle<int> design, int width, int height,
                                                      int fullDesignWidth = designWidth,
                                                      int fullDesignHeight = designHeight);

    /** The keys in key-index order (not owning). */
    juce::Array<Pk_keyb*> keys;

    /** Marks exactly the keys whose trigger id is in the set; repaints only changed keys. */
    void showSelectedKeys (const juce::SortedSet<juce::int64>& triggerIds);
    void showPressedKeys (const juce::SortedSet<juce::int64>& triggerIds);

    /** The key code of the first key carrying the trigger; -1 when none carries it. */
    int getKeyCodeForTrigger (const VxLib::Trigger& trigger) const;

    /** Whether a key carrying the trigger has a key code. */
    bool hasKeyCodeForTrigger (const VxLib::Trigger& trigger) const;

    /** The index of the first key whose key code is `keyCode`; -1 when none has it. */
    int findKeyIndexForKeyCode (int keyCode) const;

    /** The key a press of the physical key reaches: the first key whose code names the
        key's character (letters in either case) or keypad code; for a key whose character
        no key names, the first key with the code of the US character at its place. -1
        when no key is reached. */
    int findKeyIndexForPhysicalKey (const PhysicalKey& key) const;

    /** Whether a physical key that reaches key `keyIndex` is down now. */
    bool isKeyDown (int keyIndex, KeyCodeLayer& layer) const;

    /** Gives the keys the key codes of a national layout (1..12; any other number gives
        the German base set). Only keys whose code changes repaint. */
    void applyKeyboardLayout (int layout);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::vector<std::unique_ptr<Pk_keyb>> ownedKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (pk_VirtualKeyboard)
};
