#pragma once

#include "gui/ComponentContainer.h"
#include "gui/NonModalDialogContainer.h"

namespace VxLib
{
/** A one-line text question with "Cancel" and "Done", shown as a non-modal dialog on the
    desktop over a component. Built once by its owner and reused for every question.

    The answer reaches the listener component as a command message (the done or cancel
    result given to showInputBox); the owner then reads the text from `editor`. Return in the
    editor answers "Done", Escape answers "Cancel".

    Message thread only.
*/
class NonModalInputBox : public juce::TextEditor::Listener,
                         public juce::Timer
{
public:
    NonModalInputBox();
    ~NonModalInputBox() override;

    void showInputBox (const juce::String& title, const juce::String& text, juce::Component* centreOn,
                       juce::Component* listener, int doneResult, int cancelResult);

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override {}
    void timerCallback() override;

    ComponentContainerTemplateOwned<juce::TextEditor> container;
    juce::TextEditor* editor;
    NonModalDialogContainer<juce::Component> dialogContainer;

private:
    JUCE_DECLARE_NON_COPYABLE (NonModalInputBox)
};
} // namespace VxLib
