#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace VxLib
{
/** A text button that looks like a combo box and opens a menu of choices. The owner
    rebuilds the choices with clearItems and addItem whenever it refreshes, ticking the
    current one, whose text the button then shows; each item's action makes the selection.
    Colours come from the juce::ComboBox colour ids; text and arrow are faint while the
    shown choice is disabled. Message thread only. */
class TextButtonWithPopupChooser : public juce::TextButton
{
public:
    TextButtonWithPopupChooser();
    ~TextButtonWithPopupChooser() override;

    void clearItems();
    void addItem (const juce::String& text, bool isEnabled, bool isTicked, std::function<void()> action);

    bool isSelectedItemEnabled() const noexcept { return selectedItemEnabled; }
    const juce::PopupMenu& getMenu() const noexcept { return *menu; }

    /** The alpha of text and arrow: 0xE6 while the shown choice is enabled, else 0x33. */
    juce::uint8 getContentAlpha() const noexcept { return selectedItemEnabled ? 0xe6 : 0x33; }

    void clicked() override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    std::unique_ptr<juce::PopupMenu> menu;
    bool selectedItemEnabled = false;

    JUCE_DECLARE_NON_COPYABLE (TextButtonWithPopupChooser)
};
} // namespace VxLib
