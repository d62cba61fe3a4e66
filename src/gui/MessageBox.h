#pragma once

#include "gui/ComponentSwitcher.h"

#include <functional>

namespace VxLib
{
/** A page of an editor's component switcher that shows queued messages one after the
    other, each with a text and one or two buttons that run functions. After a click the
    box hides; the next message, when there is one, comes up one second later.

    The owner shows the page after enqueue (unless it is the switcher's current page).
    `queue` and `current` are guarded by a recursive lock, but enqueue changes child
    components, so every caller stays on the message thread, where the callbacks run too.
    Queued messages still waiting when the box goes are dropped without running anything.
*/
class MessageBox : public juce::Component,
                   public juce::Button::Listener,
                   public juce::Timer
{
public:
    struct QueuedMessage
    {
        juce::String text;
        juce::String firstButtonText;
        std::function<void()> firstButtonCallback;
        juce::String secondButtonText;
        std::function<void()> secondButtonCallback;
    };

    /** The message shown while nothing is: no text, one "Continue" button, no callbacks. */
    static QueuedMessage emptyMessage();

    static constexpr int gapBetweenMessagesMs = 1000;

    explicit MessageBox (ComponentSwitcher* switcher);
    ~MessageBox() override;

    /** Appends a copy; with nothing shown it is loaded at once. */
    void enqueue (const QueuedMessage& message);

    /** Loads the oldest queued message, or the empty one, into the box. */
    void showNext();

    /** The message shown now (a copy, taken under the lock). */
    QueuedMessage getCurrentMessage() const;
    int getNumQueued() const;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    juce::TextButton firstButton, secondButton;
    juce::TextEditor textView;

private:
    ComponentSwitcher* switcher;
    juce::CriticalSection lock;
    juce::Array<QueuedMessage> queue;
    QueuedMessage current;

    JUCE_DECLARE_NON_COPYABLE (MessageBox)
};

/** A small note that its owner fades in with showText; one click fades it out (through a
    snapshot) and hides it at once. Message thread only. */
class AdHocMessageBox : public juce::Component
{
public:
    static constexpr int fadeMs = 500;

    AdHocMessageBox();
    ~AdHocMessageBox() override;

    /** The owner's part: writes the text and, when hidden or not opaque, fades the box in
        at its bounds and brings it to the front. */
    void showText (const juce::String& newText);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::String text;
    juce::ComponentAnimator animator;

private:
    JUCE_DECLARE_NON_COPYABLE (AdHocMessageBox)
};
} // namespace VxLib
