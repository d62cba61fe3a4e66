#pragma once

#include "gui/ButtonDefinition.h"
#include "gui/ContrastColour.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** A dialog body: one content component, an optional 20-pixel title bar above it and a row
    of up to two buttons below it. The body takes the content's size (plus the title bar and
    the button row) and follows the content's later size changes, keeping its position.

    A button click reports the button's result: with exitParentModal by ending the parent
    component's modal state (the temporary modal window), with notifyListener by posting it
    as a command message to the listener (when it still exists) and hiding the body.

    While on the desktop it can be dragged by its background, and it is drawn at
    desktopScale times the desktop's global scale.

    Base is juce::Component or a subclass of it with a default constructor. The content's
    size changes reach the body through a member listener, so that a base which is a
    component listener itself (juce::Label) keeps its own listening.

    Message thread only.
*/
template <typename Base>
class VXDialogContentComponent : public Base,
                                 public juce::Button::Listener
{
public:
    static constexpr int titleBarHeight = 20;
    static constexpr int buttonRowHeight = 50;
    static constexpr int buttonHeight = 30;

    VXDialogContentComponent (juce::Component* contentToShow, bool ownsTheContent, juce::Component* listenerToNotify,
                              const ButtonDefinition& first, const ButtonDefinition& second, bool exitsParentModal,
                              bool notifiesListener, juce::Colour background, const juce::String& titleText)
        : exitParentModal (exitsParentModal),
          notifyListener (notifiesListener),
          content (contentToShow),
          ownsContent (ownsTheContent),
          firstDefinition (first),
          secondDefinition (second),
          listener (listenerToNotify),
          backgroundColour (background),
          title (titleText)
    {
        if (contentToShow != nullptr)
            this->addAndMakeVisible (contentToShow);

        firstButton.setName (first.text);
        firstButton.setButtonText (first.text);
        secondButton.setName (second.text);
        secondButton.setButtonText (second.text);

        if (first.enabled)
        {
            this->addAndMakeVisible (firstButton);
            firstButton.addListener (this);
        }
        if (second.enabled)
        {
            this->addAndMakeVisible (secondButton);
            secondButton.addListener (this);
        }

        layOut();

        if (contentToShow != nullptr)
            contentToShow->addComponentListener (&contentWatcher);
    }

    ~VXDialogContentComponent() override
    {
        firstButton.removeListener (this);
        secondButton.removeListener (this);

        if (auto* c = content.getComponent())
        {
            c->removeComponentListener (&contentWatcher);
            if (ownsContent)
                delete c;
            else if (c->getParentComponent() == this)
                this->removeChildComponent (c);
        }
    }

    /** Places the content, sizes the body and places the buttons. */
    void layOut()
    {
        auto* c = content.getComponent();
        const int contentW = c != nullptr ? c->getWidth() : 0;
        const int contentH = c != nullptr ? c->getHeight() : 0;
        const int top = title.isNotEmpty() ? titleBarHeight : 0;

        if (c != nullptr)
            c->setTopLeftPosition (0, top);

        // The button row is reserved whenever a button is shown, so that neither button
        // is drawn over the content.
        const bool anyButton = firstDefinition.enabled || secondDefinition.enabled;
        this->setSize (contentW, contentH + top + (anyButton ? buttonRowHeight : 0));

        const int w = this->getWidth();
        const int y = this->getHeight() - 40;

        if (firstDefinition.enabled)
            firstButton.setBounds (w / 2 - firstDefinition.width / 2, y, firstDefinition.width, buttonHeight);

        if (secondDefinition.enabled)
        {
            firstButton.setBounds (w / 2 - (firstDefinition.width + secondDefinition.width + 100) / 2, y,
                                   firstDefinition.width, buttonHeight);
            secondButton.setBounds (w / 2 + 50, y, secondDefinition.width, buttonHeight);
        }
    }

    /** Reports the result of the first (0) or second (1) button as if it had been clicked. */
    void clickButton (int index) { buttonClicked (index == 0 ? &firstButton : &secondButton); }

    void mouseDown (const juce::MouseEvent&) override { dragStartPosition = this->getPosition(); }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (this->isOnDesktop())
            this->setTopLeftPosition (dragStartPosition + e.getOffsetFromDragStart());
    }

    /** The window system's focus event can arrive after the content took the focus and
        hand it to the body; the content (an input box's editor) keeps it then. */
    void focusGained (juce::Component::FocusChangeType) override
    {
        if (auto* c = content.getComponent(); c != nullptr && c->isShowing())
            c->grabKeyboardFocus();
    }

    float getDesktopScaleFactor() const override
    {
        return desktopScale * juce::Desktop::getInstance().getGlobalScaleFactor();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (backgroundColour);
        const auto frame = contrastColourFor (backgroundColour);
        g.setColour (frame);
        g.drawRect (this->getLocalBounds(), 1);

        if (title.isNotEmpty())
        {
            g.fillRect (0, 0, this->getWidth(), titleBarHeight);
            g.setColour (contrastColourFor (frame));
            g.setFont (16.0f);
            g.drawText (title, 0, 0, this->getWidth(), titleBarHeight, juce::Justification::centred, true);
        }
    }

    /** Lays out again when the content's size changed. */
    void contentMovedOrResized (juce::Component& component, bool wasResized)
    {
        if (wasResized && &component == content.getComponent())
            layOut();
    }

    void buttonClicked (juce::Button* button) override
    {
        const int result = button == &firstButton    ? firstDefinition.result
                           : button == &secondButton ? secondDefinition.result
                                                     : 0;

        if (exitParentModal)
            if (auto* parent = this->getParentComponent())
                parent->exitModalState (result);

        if (notifyListener)
        {
            if (auto* target = listener.get())
                target->postCommandMessage (result);
            this->setVisible (false);
        }
    }

    bool exitParentModal;
    bool notifyListener;
    float desktopScale = 1.0f;
    juce::Component::SafePointer<juce::Component> content;
    bool ownsContent;
    ButtonDefinition firstDefinition, secondDefinition;
    juce::TextButton firstButton, secondButton;
    juce::WeakReference<juce::Component> listener;
    juce::Colour backgroundColour;
    juce::String title;
    juce::Point<int> dragStartPosition;

private:
    struct ContentWatcher : public juce::ComponentListener
    {
        explicit ContentWatcher (VXDialogContentComponent& b) : body (b) {}
        void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
        {
            body.contentMovedOrResized (c, wasResized);
        }
        VXDialogContentComponent& body;
    };

    ContentWatcher contentWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE (VXDialogContentComponent)
};
} // namespace VxLib
