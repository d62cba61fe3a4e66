/*
 * Holds one colour and lets the user change it by two routes, a selector in a popup and a paste
 * from the clipboard, both of which end in a repaint and a change message. A left click goes
 * straight to openSelector; a right click shows a menu whose answer arrives later in
 * handleMenuResult. The selector then reports each edit to changeListenerCallback, which copies
 * its colour into the box. The box owns the selector while the popup merely refers to it.
 */
#include "gui/ColourSelectorBox.h"

namespace VxLib
{
ColourSelectorBox::ColourSelectorBox (juce::Colour initialColour, const juce::String& id, bool withAlpha)
    : colour (initialColour), colourId (id), showAlpha (withAlpha)
{
}

ColourSelectorBox::~ColourSelectorBox()
{
    if (selector != nullptr)
        selector->removeChangeListener (this);
}

void ColourSelectorBox::paint (juce::Graphics& g)
{
    // Stays visible as a one-pixel frame, since the checkerboard is inset by 1 on each side.
    g.fillAll (juce::Colours::black);
    g.fillCheckerBoard (juce::Rectangle<int> (1, 1, getWidth() - 2, getHeight() - 2).toFloat(), 10.0f, 10.0f,
                        juce::Colour (0xffdddddd).overlaidWith (colour), juce::Colours::white.overlaidWith (colour));
}

void ColourSelectorBox::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
    {
        openSelector (showAlpha);
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (copyColour, "Copy");
    menu.addItem (pasteColour, "Paste");
    menu.addItem (openArgbSelector, "Open ARGB Selector");

    // The menu runs asynchronously, so the box may be deleted before the answer comes; the safe
    // pointer is then null and the result is dropped.
    juce::Component::SafePointer<ColourSelectorBox> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        juce::ModalCallbackFunction::create ([safeThis] (int result) {
                            if (safeThis != nullptr && result != 0)
                                safeThis->handleMenuResult (result);
                        }));
}

juce::String ColourSelectorBox::toClipboardText (juce::Colour c)
{
    // toHexString drops leading zeros: below alpha 0x10 that leaves 7 digits or fewer,
    // which a paste cannot tell from an opaque colour or a word.
    return juce::String::toHexString ((juce::int64) c.getARGB()).paddedLeft ('0', 8);
}

std::optional<juce::Colour> ColourSelectorBox::fromClipboardText (const juce::String& text)
{
    auto digits = text.trim();

    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);
    else if (digits.startsWithIgnoreCase ("0x"))
        digits = digits.substring (2);

    // Only a whole colour counts: words made of hex letters ("bad", "deadbee") or a stray
    // number would otherwise paste as some nearly transparent colour.
    if (! digits.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;

    // The cast to unsigned keeps the bits of values from 0x80000000 up, which is every ARGB colour
    // with alpha 0x80 or more.
    const auto value = (juce::uint32) digits.getHexValue32();

    // Six digits leave the alpha byte at zero, so it is set here: "#ff8000" gives 0x00ff8000, then
    // 0xffff8000.
    if (digits.length() == 6)
        return juce::Colour (value).withAlpha ((juce::uint8) 255);

    if (digits.length() == 8)
        return juce::Colour (value);

    // Empty text passes the digit test above and is refused here by its length.
    return std::nullopt;
}

void ColourSelectorBox::handleMenuResult (int result)
{
    switch (result)
    {
        case copyColour:
            juce::SystemClipboard::copyTextToClipboard (toClipboardText (colour));
            break;

        case pasteColour:
        {
            const auto pasted = fromClipboardText (juce::SystemClipboard::getTextFromClipboard());

            if (! pasted)
                break;

            colour = *pasted;

            // A box without an alpha control could neither show nor undo a transparent paste.
            if (! showAlpha)
                colour = colour.withAlpha ((juce::uint8) 255);

            repaint();
            sendChangeMessage();
            break;
        }

        case openArgbSelector:
            openSelector (true);
            break;

        default:
            break;
    }
}

void ColourSelectorBox::openSelector (bool withAlpha)
{
    int flags = juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
              | juce::ColourSelector::showColourspace;
    if (withAlpha)
        flags |= juce::ColourSelector::showAlphaChannel;

    // The popup showing the previous selector refers to it without owning it: close it
    // before that selector goes.
    if (selector != nullptr)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        selector->removeChangeListener (this);
    }

    selector = std::make_unique<juce::ColourSelector> (flags, 4, 7);
    // Kept apart from showAlpha because the menu can open an alpha selector on a box that has none
    // by default.
    selectorHasAlpha = withAlpha;
    selector->setSize (100, 50);
    selector->setCurrentColour (colour, juce::sendNotification);
    selector->setName ("KeyColourSelector");
    selector->addChangeListener (this);

    juce::PopupMenu menu;
    // The final false keeps a click inside the selector from choosing the item and closing the
    // popup.
    menu.addCustomItem (1234, *selector, 300, 500, false);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

void ColourSelectorBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (selector == nullptr || source != selector.get())
        return;

    colour = selector->getCurrentColour();
    if (! selectorHasAlpha)
        colour = colour.withAlpha ((juce::uint8) 255);
    repaint();
    sendChangeMessage();
}
} // namespace VxLib
