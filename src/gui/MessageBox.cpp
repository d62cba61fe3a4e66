/*
 * Implements a queued message page and a separate click-to-dismiss note. For the page, enqueue
 * appends and, when idle, showNext loads the message into the text view and buttons. A click runs
 * the button's callback and then either starts a timer for the next message or empties the page.
 * The queue and the current message share one lock, while the note keeps just a text and an
 * animator.
 */
#include "gui/MessageBox.h"

namespace VxLib
{
MessageBox::QueuedMessage MessageBox::emptyMessage()
{
    return { {}, "Continue", {}, {}, {} };
}

MessageBox::MessageBox (ComponentSwitcher* switcherToUse) : switcher (switcherToUse), current (emptyMessage())
{
    addAndMakeVisible (firstButton);
    addChildComponent (secondButton);
    firstButton.setButtonText (current.firstButtonText);
    firstButton.addListener (this);
    secondButton.addListener (this);

    textView.setReadOnly (true);
    textView.setMultiLine (true, true);
    addAndMakeVisible (textView);
}

MessageBox::~MessageBox()
{
    stopTimer();
    firstButton.removeListener (this);
    secondButton.removeListener (this);
    const juce::ScopedLock sl (lock);
    queue.clear();
}

void MessageBox::enqueue (const QueuedMessage& message)
{
    const juce::ScopedLock sl (lock);
    queue.add (message);
    // An empty text marks the box as idle. A message on show, or one clicked and waiting out the
    // gap, still has its text, so the new one just joins the queue. showNext takes the lock a
    // second time, which works because it is recursive.
    if (current.text.isEmpty())
        showNext();
}

void MessageBox::showNext()
{
    const juce::ScopedLock sl (lock);

    if (queue.isEmpty())
    {
        current = emptyMessage();
    }
    else
    {
        current = queue.getFirst();
        queue.remove (0);
    }

    textView.setText (current.text, false);

    if (firstButton.getButtonText() != current.firstButtonText)
        firstButton.setButtonText (current.firstButtonText);
    if (secondButton.getButtonText() != current.secondButtonText)
        secondButton.setButtonText (current.secondButtonText);
    secondButton.setVisible (current.secondButtonText.isNotEmpty());

    // Showing or hiding the second button changes the layout without changing the size, so the
    // bounds have to be worked out again here.
    resized();
    repaint();
}

MessageBox::QueuedMessage MessageBox::getCurrentMessage() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

int MessageBox::getNumQueued() const
{
    const juce::ScopedLock sl (lock);
    return queue.size();
}

void MessageBox::buttonClicked (juce::Button* button)
{
    // A copy: the callback may queue messages or change the one shown.
    std::function<void()> callback;
    {
        const juce::ScopedLock sl (lock);
        callback = button == &firstButton ? current.firstButtonCallback : current.secondButtonCallback;
    }
    if (callback)
        callback();

    // Read after the callback, so messages it has queued count too. While the timer runs, the
    // clicked message stays current.
    const bool more = getNumQueued() > 0;
    if (more)
    {
        if (switcher != nullptr)
            switcher->showComponent (this);
        startTimer (gapBetweenMessagesMs);
    }
    else
    {
        // Nothing is waiting, so this loads the empty message and the next enqueue finds the box
        // idle.
        showNext();
        if (switcher != nullptr)
            switcher->showComponent (this);
    }
}

void MessageBox::timerCallback()
{
    // Timers repeat until stopped; this one is needed once per click.
    stopTimer();
    showNext();
    if (switcher != nullptr)
        switcher->showComponent (this);
}

void MessageBox::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (lock);
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

void MessageBox::resized()
{
    const int w = getWidth(), h = getHeight();
    // Buttons start three quarters down: a height of 200 gives y = 150, with the text ending at
    // 140. At width 300, two buttons span 30 to 105 and 180 to 255, and a single one spans 100 to
    // 200.
    const int y = (h / 4) * 3;
    textView.setBounds (10, 10, w - 20, y - 20);

    if (secondButton.isVisible())
    {
        firstButton.setBounds (w / 10, y, w / 4, 50);
        secondButton.setBounds ((w / 10) * 6, y, w / 4, 50);
    }
    else
    {
        firstButton.setBounds (w / 3, y, w / 3, 50);
    }
}

//==============================================================================
AdHocMessageBox::AdHocMessageBox() = default;

AdHocMessageBox::~AdHocMessageBox()
{
    animator.cancelAllAnimations (false);
}

void AdHocMessageBox::showText (const juce::String& newText)
{
    text = newText;
    repaint();

    if (! isVisible() || getAlpha() < 1.0f)
    {
        // A finished fade-out leaves the component's alpha at zero, so it is restored before the
        // box is shown again.
        setAlpha (1.0f);
        setVisible (true);
        animator.animateComponent (this, getBounds(), 1.0f, fadeMs, false, 1.0, 1.0);
        toFront (false);
    }
}

void AdHocMessageBox::mouseDown (const juce::MouseEvent&)
{
    if (! isShowing())
        return;

    // The fade runs on a snapshot, which has to be taken before the box itself is hidden.
    animator.animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);
    setVisible (false);
}

void AdHocMessageBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);

    juce::AttributedString attributed (text);
    attributed.setColour (juce::Colours::black);
    attributed.setFont (juce::Font());
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.draw (g, juce::Rectangle<float> (10.0f, 0.0f, (float) juce::jmax (0, getWidth() - 20), (float) getHeight()));
}
} // namespace VxLib
