#pragma once

#include "support/DisplayInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plakoris::test
{
/** Runs an action on each modal component that shows, from the message loop, while the
    object lives: the way a test answers the dialogs of a command it runs itself. The
    action returns false when it did not handle the component (it is offered again).

    A dialog's window takes the display's keyboard focus as it opens, so the answerer holds
    the display's input while it lives: keys another test program presses on the shared
    display then never land in the dialog's field, nor does the dialog take the focus from
    that program's window between its press and its check. */
class ModalAnswerer : private juce::Timer
{
public:
    explicit ModalAnswerer (std::function<bool (juce::Component&)> a) : action (std::move (a)) { startTimer (20); }
    ~ModalAnswerer() override { stopTimer(); }

    int getAnswered() const noexcept { return answered; }

    /** "title. message" of each dialog handled, in order. */
    juce::StringArray descriptions;

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();

        if (modal == nullptr || ! modal->isShowing() || modal == last)
            return;

        const auto description = modal->getDescription().isNotEmpty() ? modal->getDescription() : modal->getName();

        if (action (*modal))
        {
            last = modal;
            descriptions.add (description);
            ++answered;
        }
    }

    ScopedDisplayInput displayInput;
    std::function<bool (juce::Component&)> action;
    juce::Component::SafePointer<juce::Component> last;
    int answered = 0;
};

/** The first component of the type below `parent` (depth first), or null. */
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            return typed;

        if (auto* found = findChild<ComponentType> (*child))
            return found;
    }

    return nullptr;
}

/** The first button below the component whose text is `text`, or null. */
inline juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* found = findButton (*child, text))
            return found;
    }

    return nullptr;
}

/** Clicks the button with the text in the component; false when there is none. */
inline bool clickButton (juce::Component& parent, const juce::String& text)
{
    if (auto* button = findButton (parent, text))
    {
        button->triggerClick();
        return true;
    }

    return false;
}

/** Closes every alert window on the desktop (message boxes shown asynchronously) and
    returns their "title. message" texts. */
inline juce::StringArray closeAlertWindows()
{
    juce::StringArray texts;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
        {
            texts.add (alert->getDescription());
            alert->exitModalState (0);
        }
    }

    // Dismissed boxes are deleted by the modal manager from the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return texts;
}
} // namespace plakoris::test
