#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <optional>

namespace VxLib
{
/** A swatch that shows one colour over a checkerboard (so transparency shows) and edits it:
    a click opens a colour selector in a popup, a right click offers "Copy" and "Paste" of
    the colour as hexadecimal text through the system clipboard and a selector with an alpha
    slider. A pasted text that is not a colour (6 hex digits of an opaque colour or 8 of an
    ARGB one, optionally after "#" or "0x") changes nothing, and a box without an alpha
    control takes a pasted colour as opaque. Every change of the colour is broadcast.

    Message thread only.
*/
class ColourSelectorBox : public juce::Component,
                          public juce::ChangeListener,
                          public juce::ChangeBroadcaster
{
public:
    enum MenuResult
    {
        copyColour = 1,
        pasteColour = 2,
        openArgbSelector = 3
    };

    ColourSelectorBox (juce::Colour colour, const juce::String& colourId, bool showAlpha);
    ~ColourSelectorBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Opens a new selector for the colour in a popup attached to the box. */
    void openSelector (bool withAlpha);

    /** Runs one entry of the right-click menu; 0 (nothing chosen) does nothing. */
    void handleMenuResult (int result);

    /** The colour as the clipboard text: its ARGB value as 8 lower-case hexadecimal
        digits, alpha first, leading zeros kept ("0a00ff80"), without "#" or "0x", so that
        fromClipboardText gives the same colour back. */
    static juce::String toClipboardText (juce::Colour colour);

    /** The colour of a clipboard text, optionally after "#" or "0x", with surrounding white
        space: 6 hexadecimal digits are an opaque RGB colour, 8 an ARGB colour; nothing for
        any other text. */
    static std::optional<juce::Colour> fromClipboardText (const juce::String& text);

    juce::Colour getColour() const noexcept { return colour; }
    void setColour (juce::Colour newColour) { colour = newColour; repaint(); }
    const juce::String& getColourId() const noexcept { return colourId; }
    /** Whether the box's selector offers an alpha control. */
    bool showsAlpha() const noexcept { return showAlpha; }
    juce::ColourSelector* getSelector() const noexcept { return selector.get(); }

private:
    std::unique_ptr<juce::ColourSelector> selector;
    juce::Colour colour;
    juce::String colourId;
    bool showAlpha;
    bool selectorHasAlpha = false;

    JUCE_DECLARE_NON_COPYABLE (ColourSelectorBox)
};
} // namespace VxLib
