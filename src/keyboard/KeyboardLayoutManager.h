#pragma once

#include "keyboard/pk_VirtualKeyboard.h"

#include <memory>

/** The content of the "Keyboard Layout" dialog: twelve layout toggles in one radio group,
    a preview keyboard that shows the key names of the clicked layout, and "OK" and
    "Cancel", which end the modal state of the dialog window around the chooser with the
    chosen layout number (1..12) or 0. Nothing outside the chooser changes: the caller
    stores and applies the result.

    Threads: message thread only.
*/
class KeyboardLayoutManager : public juce::Component,
                              public juce::Button::Listener
{
public:
    static constexpr int width = 600;
    static constexpr int height = 380;
    static constexpr int radioGroupId = 1234;
    static constexpr const char* dialogTitle = "Keyboard Layout";

    /** Ticks the stored layout's toggle and shows it on the preview ("English QWERTY" and
        layout 2 when none is stored yet; no toggle and the base set for any other number). */
    explicit KeyboardLayoutManager (KeyboardServices& services);
    ~KeyboardLayoutManager() override;

    /** Runs a chooser in the modal dialog "Keyboard Layout" centred on `centreAround` and
        returns the chosen layout number, or 0. */
    static int runModal (KeyboardServices& services, juce::Component* centreAround);

    /** The dialog's background: the window background of the default look-and-feel, which
        the application's light texts are made for. */
    static juce::Colour getDialogBackground();

    /** The layout of the first ticked toggle in the order English, German, French, Swedish,
        Japanese, Dutch, Italian, Norwegian, Finnish, Greek, Spanish, Russian; 0 when none. */
    int getChosenLayout() const;

    juce::ToggleButton& getToggle (int layout);
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    pk_VirtualKeyboard& getPreview() noexcept { return preview; }

    void paint (juce::Graphics&) override {}
    void resized() override {}
    void buttonClicked (juce::Button* button) override;

private:
    struct Toggle
    {
        int layout;
        std::unique_ptr<juce::ToggleButton> button;
    };

    void endDialog (int result);

    juce::Label title;
    std::vector<Toggle> toggles;  ///< in the order OK reads them
    pk_VirtualKeyboard preview;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardLayoutManager)
};
