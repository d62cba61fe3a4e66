#include "keyboard/pk_VirtualKeyboard.h"

#include "keyboard/KeyboardLayouts.h"

namespace
{
/** x, y, width, height of every key in design units, in key-index order. */
constexpr int designRectangles[pk_VirtualKeyboard::numKeys][4] = {
    // Digit row: the key left of 1, the digits, two keys right of 0, Backspace.
    { 0, 0, 32, 32 }, { 32, 0, 32, 32 }, { 64, 0, 32, 32 }, { 96, 0, 32, 32 }, { 128, 0, 32, 32 },
    { 160, 0, 32, 32 }, { 192, 0, 32, 32 }, { 224, 0, 32, 32 }, { 256, 0, 32, 32 }, { 288, 0, 32, 32 },
    { 320, 0, 32, 32 }, { 352, 0, 32, 32 }, { 384, 0, 32, 32 }, { 416, 0, 64, 32 },
    // Tab, Q..P, two keys right of P, Return over two rows.
    { 0, 32, 48, 32 }, { 48, 32, 32, 32 }, { 80, 32, 32, 32 }, { 112, 32, 32, 32 }, { 144, 32, 32, 32 },
    { 176, 32, 32, 32 }, { 208, 32, 32, 32 }, { 240, 32, 32, 32 }, { 272, 32, 32, 32 }, { 304, 32, 32, 32 },
    { 336, 32, 32, 32 }, { 368, 32, 32, 32 }, { 400, 32, 32, 32 }, { 440, 32, 40, 64 },
    // Caps Lock, A..L, three keys right of L.
    { 0, 64, 56, 32 }, { 56, 64, 32, 32 }, { 88, 64, 32, 32 }, { 120, 64, 32, 32 }, { 152, 64, 32, 32 },
    { 184, 64, 32, 32 }, { 216, 64, 32, 32 }, { 248, 64, 32, 32 }, { 280, 64, 32, 32 }, { 312, 64, 32, 32 },
    { 344, 64, 32, 32 }, { 376, 64, 32, 32 }, { 408, 64, 32, 32 },
    // Left Shift, the lower letter row with comma, full stop and the key after it, right Shift.
    { 0, 96, 72, 32 }, { 72, 96, 32, 32 }, { 104, 96, 32, 32 }, { 136, 96, 32, 32 }, { 168, 96, 32, 32 },
    { 200, 96, 32, 32 }, { 232, 96, 32, 32 }, { 264, 96, 32, 32 }, { 296, 96, 32, 32 }, { 328, 96, 32, 32 },
    { 360, 96, 32, 32 }, { 392, 96, 88, 32 },
    // Bottom row around the space bar.
    { 0, 128, 48, 32 }, { 48, 128, 32, 32 }, { 80, 128, 48, 32 }, { 128, 128, 192, 32 }, { 320, 128, 48, 32 },
    { 368, 128, 32, 32 }, { 400, 128, 32, 32 }, { 432, 128, 48, 32 },
    // Keypad: top row, 7 8 9, plus and Enter (both two rows tall), 4 5 6, 1 2 3, 0 and decimal point.
    { 496, 0, 32, 32 }, { 528, 0, 32, 32 }, { 560, 0, 32, 32 }, { 592, 0, 32, 32 },
    { 496, 32, 32, 32 }, { 528, 32, 32, 32 }, { 560, 32, 32, 32 }, { 592, 32, 32, 64 }, { 592, 96, 32, 64 },
    { 496, 64, 32, 32 }, { 528, 64, 32, 32 }, { 560, 64, 32, 32 },
    { 496, 96, 32, 32 }, { 528, 96, 32, 32 }, { 560, 96, 32, 32 },
    { 496, 128, 64, 32 }, { 560, 128, 32, 32 }
};
} // namespace

pk_VirtualKeyboard::pk_VirtualKeyboard (KeyboardServices& services, KeyboardEditor* editor)
{
    for (int i = 0; i < numKeys; ++i)
    {
        auto key = std::make_unique<Pk_keyb> (services, editor);
        addAndMakeVisible (*key);
        keys.add (key.get());
        ownedKeys.push_back (std::move (key));
    }

    for (int i = 0; i < numKeys; ++i)
    {
        keys[i]->setTrigger (VxLib::Trigger::forKey (i));
        keys[i]->setDesignSize (designWidth, designHeight);
    }

    setSize (designWidth, designHeight);
}

pk_VirtualKeyboard::~pk_VirtualKeyboard()
{
    keys.clear();
    ownedKeys.clear();
}

juce::Rectangle<int> pk_VirtualKeyboard::getDesignRectangle (int keyIndex)
{
    if (keyIndex < 0 || keyIndex >= numKeys)
        return {};

    const auto& r = designRectangles[keyIndex];
    return { r[0], r[1], r[2], r[3] };
}

juce::Rectangle<int> pk_VirtualKeyboard::scaleDesignRectangle (juce::Rectangle<int> design, int width, int height,
                                                               int fullDesignWidth, int fullDesignHeight)
{
    if (fullDesignWidth <= 0 || fullDesignHeight <= 0)
        return {};

    // Each edge from its own design coordinate: touching keys stay touching.
    const int left = width * design.getX() / fullDesignWidth;
    const int top = height * design.getY() / fullDesignHeight;
    const int right = width * design.getRight() / fullDesignWidth;
    const int bottom = height * design.getBottom() / fullDesignHeight;
    return { left, top, right - left, bottom - top };
}

void pk_VirtualKeyboard::paint (juce::Graphics&)
{
}

void pk_VirtualKeyboard::resized()
{
    // The keys keep the design size for the keyboard.
    for (int i = 0; i < keys.size(); ++i)
        keys[i]->setBounds (scaleDesignRectangle (getDesignRectangle (i), getWidth(), getHeight(),
                                                  keys[i]->getDesignWidth(), keys[i]->getDesignHeight()));
}

void pk_VirtualKeyboard::showSelectedKeys (const juce::SortedSet<juce::int64>& triggerIds)
{
    for (auto* key : keys)
        key->setSelected (triggerIds.contains (key->getTrigger().getTriggerId()));
}

void pk_VirtualKeyboard::showPressedKeys (const juce::SortedSet<juce::int64>& triggerIds)
{
    for (auto* key : keys)
        key->setPressed (triggerIds.contains (key->getTrigger().getTriggerId()));
}

int pk_VirtualKeyboard::getKeyCodeForTrigger (const VxLib::Trigger& trigger) const
{
    for (auto* key : keys)
        if (key->getTrigger().getTriggerId() == trigger.getTriggerId())
            return key->getKeyCode();

    return -1;
}

bool pk_VirtualKeyboard::hasKeyCodeForTrigger (const VxLib::Trigger& trigger) const
{
    for (auto* key : keys)
        if (key->getTrigger().getTriggerId() == trigger.getTriggerId() && key->getKeyCode() != -1)
            return true;

    return false;
}

int pk_VirtualKeyboard::findKeyIndexForKeyCode (int keyCode) const
{
    if (keyCode == -1)
        return -1;

    for (int i = 0; i < keys.size(); ++i)
        if (keys[i]->getKeyCode() == keyCode)
            return i;

    return -1;
}

int pk_VirtualKeyboard::findKeyIndexForPhysicalKey (const PhysicalKey& key) const
{
    auto firstWith = [this] (int code)
    {
        if (code != -1)
            for (int i = 0; i < keys.size(); ++i)
                if (KeyCodeLayer::sameCode (keys[i]->getKeyCode(), code))
                    return i;
        return -1;
    };

    const int index = firstWith (key.code);

    // A keypad key reaches only the keypad; a dead key (it types nothing) reaches nothing.
    if (index != -1 || key.isKeypad || key.code == -1)
        return index;

    // Letters of other scripts (Cyrillic, Greek) reach the key at their place.
    return firstWith (key.positionCode);
}

bool pk_VirtualKeyboard::isKeyDown (int keyIndex, KeyCodeLayer& layer) const
{
    if (keyIndex < 0)
        return false;

    for (const auto& key : layer.getKeysDown())
        if (findKeyIndexForPhysicalKey (key) == keyIndex)
            return true;

    return false;
}

void pk_VirtualKeyboard::applyKeyboardLayout (int layout)
{
    // The final codes first: a key that the base set and the layout both assign must not
    // pass through the base code (and repaint) when its code stays the same. Keys without
    // any assignment get -1, which they already have.
    const auto codes = KeyboardLayouts::getKeyCodes (layout);

    for (int i = 0; i < keys.size(); ++i)
        keys[i]->setKeyCode (codes[(size_t) i]);
}
