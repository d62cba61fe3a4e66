/*
 * Builds the layout chooser from a table of toggles and runs it as a modal dialog. The constructor
 * makes one button per table row and passes the stored layout to the preview; later clicks go
 * through buttonClicked, which either updates the preview or ends the dialog. The choice has no
 * field of its own: the ticked toggle is the state, and it is read when OK is clicked.
 */
#include "keyboard/KeyboardLayoutManager.h"

#include "gui/VXTempDialogWindow.h"
#include "keyboard/KeyboardLayouts.h"

namespace
{
// One table row. The layout is a KeyboardLayouts number and not the row's index: the first row is
// English, which is number 2.
struct ToggleSpec
{
    int layout;
    int x, y, w, h;
};

/** Bounds of the toggles, in the order OK reads them. */
constexpr ToggleSpec toggleSpecs[] = {
    { KeyboardLayouts::English, 8, 40, 150, 24 },   { KeyboardLayouts::German, 8, 64, 150, 24 },
    { KeyboardLayouts::French, 8, 88, 150, 24 },    { KeyboardLayouts::Swedish, 192, 40, 104, 24 },
    { KeyboardLayouts::Japanese, 192, 64, 104, 24 }, { KeyboardLayouts::Dutch, 192, 88, 104, 23 },
    { KeyboardLayouts::Italian, 328, 40, 120, 23 }, { KeyboardLayouts::Norwegian, 328, 64, 120, 23 },
    { KeyboardLayouts::Finnish, 328, 88, 120, 23 }, { KeyboardLayouts::Greek, 488, 40, 88, 23 },
    { KeyboardLayouts::Spanish, 488, 64, 88, 23 },  { KeyboardLayouts::Russian, 488, 88, 88, 23 }
};
} // namespace

KeyboardLayoutManager::KeyboardLayoutManager (KeyboardServices& services)
    : preview (services, nullptr)
{
    title.setText ("Select your keyboard layout:", juce::dontSendNotification);
    title.setFont (juce::Font (15.0f, juce::Font::plain));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setBounds (8, 8, 280, 24);
    addAndMakeVisible (title);

    for (const auto& spec : toggleSpecs)
    {
        auto button = std::make_unique<juce::ToggleButton> (KeyboardLayouts::getLayoutName (spec.layout));
        // Buttons with the same group id under one parent switch each other off, so ticking one
        // toggle clears the one before.
        button->setRadioGroupId (radioGroupId);
        button->setBounds (spec.x, spec.y, spec.w, spec.h);
        button->addListener (this);
        addAndMakeVisible (*button);
        // Moving the pointer into the vector leaves the button at its address, so its place as a
        // child and its listener registration stay valid when the vector grows.
        toggles.push_back ({ spec.layout, std::move (button) });
    }

    preview.setBounds (8, 120, 584, 208);
    addAndMakeVisible (preview);

    okButton.setBounds (320, 344, 150, 24);
    cancelButton.setBounds (488, 344, 102, 24);
    for (auto* b : { &okButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    setSize (width, height);

    const int stored = services.getStoredKeyboardLayout();
    const int shown = stored == KeyboardLayouts::noLayoutChosen ? (int) KeyboardLayouts::English : stored;

    // The range test keeps getToggle from its fallback: a stored 13 would otherwise tick English.
    // The toggle is set without notification, so buttonClicked does not run and the preview needs
    // its own call below.
    if (shown >= KeyboardLayouts::firstLayout && shown <= KeyboardLayouts::lastLayout)
        getToggle (shown).setToggleState (true, juce::dontSendNotification);

    preview.applyKeyboardLayout (shown);
}

KeyboardLayoutManager::~KeyboardLayoutManager()
{
    for (auto& t : toggles)
        t.button->removeListener (this);
    okButton.removeListener (this);
    cancelButton.removeListener (this);
}

// The layout must be one of the table's numbers. Another one asserts in debug builds and gives the
// first toggle, English, so the reference is valid in either case.
juce::ToggleButton& KeyboardLayoutManager::getToggle (int layout)
{
    for (auto& t : toggles)
        if (t.layout == layout)
            return *t.button;

    jassertfalse;
    return *toggles.front().button;
}

int KeyboardLayoutManager::getChosenLayout() const
{
    for (const auto& t : toggles)
        if (t.button->getToggleState())
            return t.layout;

    return 0;
}

void KeyboardLayoutManager::endDialog (int result)
{
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (result);
}

void KeyboardLayoutManager::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // With no toggle ticked this ends the dialog with 0, the same result as Cancel.
        endDialog (getChosenLayout());
        return;
    }

    if (button == &cancelButton)
    {
        endDialog (0);
        return;
    }

    // The sender's address picks the layout, not its toggle state.
    for (const auto& t : toggles)
        if (t.button.get() == button)
            preview.applyKeyboardLayout (t.layout);
}

juce::Colour KeyboardLayoutManager::getDialogBackground()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}

int KeyboardLayoutManager::runModal (KeyboardServices& services, juce::Component* centreAround)
{
    // The chooser is a local object passed by address, so it must stay alive until the modal call
    // has returned its result.
    KeyboardLayoutManager chooser (services);
    return VxLib::VXTempDialogWindow::showModal (dialogTitle, &chooser, centreAround, getDialogBackground(),
                                                 false, true, false, false, {}, {});
}
