/*
 * Asks for one line of text by placing a text editor, held in a titled container, in a dialog that
 * does not block the caller. showInputBox loads the editor, opens the dialog and starts a short
 * timer whose single tick selects the text again. The Return and Escape handlers click the
 * dialog's own buttons, so keys and mouse answer by the same path.
 */
#include "gui/NonModalInputBox.h"

namespace VxLib
{
namespace
{
constexpr juce::uint32 inputBoxGrey = 0xffd3d3d3;
}

NonModalInputBox::NonModalInputBox()
    : container (true, new juce::TextEditor (juce::String()), false, juce::BorderSize<int> (10), 1.0, 20.0f, 20.0f,
                 juce::BorderSize<int> (20), 2, SkinColourReference ("test", juce::Colour (inputBoxGrey)), "New Value:",
                 juce::Justification::centred)
{
    // The editor is made in the initialiser list, so its typed pointer is fetched back from the
    // container here, before anything uses it.
    editor = dynamic_cast<juce::TextEditor*> (container.getContent());
    container.ownedContent = editor;
    container.setSize (240 + container.contentInset.getLeftAndRight() + container.backgroundMargin.getLeftAndRight(),
                       25 + container.contentInset.getTopAndBottom() + container.backgroundMargin.getTopAndBottom()
                           + (int) container.titleHeight);
    editor->addListener (this);
}

NonModalInputBox::~NonModalInputBox()
{
    stopTimer();
    editor->removeListener (this);
}

void NonModalInputBox::showInputBox (const juce::String& title, const juce::String& text, juce::Component* centreOn,
                                     juce::Component* listener, int doneResult, int cancelResult)
{
    editor->clear();
    editor->setText (text, true);
    editor->selectAll();

    // The order in show() gives the index for clickButton: Cancel is 0, Done is 1.
    const ButtonDefinition cancel (true, "Cancel", cancelResult, 80);
    const ButtonDefinition done (true, "Done", doneResult, 80);
    dialogContainer.show (&container, false, listener, cancel, done, juce::Colour (inputBoxGrey), title, centreOn, true);

    editor->grabKeyboardFocus();
    startTimer (100);
}

void NonModalInputBox::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (dialogContainer.dialog != nullptr)
        dialogContainer.dialog->clickButton (1);
}

void NonModalInputBox::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (dialogContainer.dialog != nullptr)
        dialogContainer.dialog->clickButton (0);
}

// Runs once per question, 100 ms after opening, because it stops its own timer.
void NonModalInputBox::timerCallback()
{
    stopTimer();
    editor->selectAll();
}
} // namespace VxLib
