#include "keyboard/KeyCodeLayer.h"

#include <xkbcommon/xkbcommon.h>

namespace
{
constexpr int maxCodePoint = 0x10ffff;

/** Reads presses from JUCE alone; knows no keypad and no places. */
class KeyCodeLayerWithoutDisplay : public KeyCodeLayer
{
public:
    explicit KeyCodeLayerWithoutDisplay (std::function<std::vector<PhysicalKey>()> query) : keysDown (std::move (query)) {}

    void watch (juce::Component&) override {}

    PhysicalKey identifyKeyPress (const juce::KeyPress& press) override
    {
        return { normaliseCode (press.getKeyCode()), -1, false };
    }

    std::vector<PhysicalKey> getKeysDown() override { return keysDown != nullptr ? keysDown() : std::vector<PhysicalKey>(); }

private:
    std::function<std::vector<PhysicalKey>()> keysDown;
};
} // namespace

std::unique_ptr<KeyCodeLayer> KeyCodeLayer::createWithoutDisplay (std::function<std::vector<PhysicalKey>()> keysDown)
{
    return std::make_unique<KeyCodeLayerWithoutDisplay> (std::move (keysDown));
}

int KeyCodeLayer::normaliseCode (int code) noexcept
{
    if (code <= 0 || code > maxCodePoint)
        return code;

    // Upper case for every script, whatever the process's locale (the C library's
    // towupper knows only ASCII in the "C" locale).
    const auto keysym = xkb_utf32_to_keysym ((uint32_t) code);
    if (keysym == XKB_KEY_NoSymbol)
        return code;

    const auto upper = xkb_keysym_to_utf32 (xkb_keysym_to_upper (keysym));
    return upper != 0 ? (int) upper : code;
}

bool KeyCodeLayer::sameCode (int a, int b) noexcept
{
    return a == b || (a != -1 && b != -1 && normaliseCode (a) == normaliseCode (b));
}
