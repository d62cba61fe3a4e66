/*
 * Runs a caller's component as a blocking modal dialog and returns a button result. showModal
 * wraps the component in a body on the stack, lends that body to a heap-allocated window, runs the
 * modal loop and takes both apart again before it returns. The body must outlive its use by the
 * window, so the order of the last steps matters.
 */
#include "gui/VXTempDialogWindow.h"

#include "gui/VXDialogContentComponent.h"

namespace VxLib
{
VXTempDialogWindow::VXTempDialogWindow (const juce::String& title, juce::Colour backgroundColour, bool escapeKeyCloses)
    : juce::DialogWindow (title, backgroundColour, escapeKeyCloses, true, 1.0f)
{
}

VXTempDialogWindow::~VXTempDialogWindow() = default;

void VXTempDialogWindow::closeButtonPressed()
{
    setVisible (false);
}

int VXTempDialogWindow::showModal (const juce::String& title, juce::Component* content, juce::Component* centreAround,
                                   const juce::Colour& backgroundColour, bool alwaysOnTop, bool escapeKeyCloses,
                                   bool resizable, bool useBottomRightCornerResizer, const ButtonDefinition& first,
                                   const ButtonDefinition& second)
{
    VXDialogContentComponent<juce::Component> body (content, false, nullptr, first, second, true, false,
                                                    juce::Colours::transparentBlack, {});

    auto window = std::make_unique<VXTempDialogWindow> (title, backgroundColour, escapeKeyCloses);

    if (! juce::JUCEApplicationBase::isStandaloneApp())
        window->setAlwaysOnTop (true);

    window->setUsingNativeTitleBar (true);
    // The window takes its size from the body here, so centring, which reads that size, has to
    // come afterwards.
    window->setContentNonOwned (&body, true);
    window->centreAroundComponent (centreAround, window->getWidth(), window->getHeight());
    window->setResizable (resizable, useBottomRightCornerResizer);
    if (alwaysOnTop)
        window->setAlwaysOnTop (true);

#if JUCE_MODAL_LOOPS_PERMITTED
    const int result = window->runModalLoop();
#else
    const int result = 0;
    jassertfalse;
#endif

    // The body is a local variable that the window only borrows, so it is detached before the
    // window is destroyed.
    window->clearContentComponent();
    window.reset();
    return result;
}
} // namespace VxLib
