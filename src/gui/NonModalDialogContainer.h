#pragma once

#include "gui/VXDialogContentComponent.h"

#include <memory>

namespace VxLib
{
/** Where a non-modal dialog body appears when shown on the desktop: centred over the target
    rectangle (screen coordinates), then moved into the user area, and finally divided by
    the body's desktop scale. Exposed for the container and its tests. */
juce::Rectangle<int> placeDialogOnDesktop (juce::Point<int> bodySize, float scale, juce::Rectangle<int> targetOnScreen,
                                           juce::Rectangle<int> userArea);

/** Shows one dialog body at a time without blocking: either as an undecorated window on the
    desktop over a target component, kept in front with the keyboard focus every 100 ms while
    it is showing, or as a child centred inside the target. Each show replaces (and deletes)
    the previous body; a body hidden by a button click is kept until then.

    Message thread only.
*/
template <typename Base>
class NonModalDialogContainer : public juce::Timer
{
public:
    using Body = VXDialogContentComponent<Base>;

    NonModalDialogContainer() = default;

    ~NonModalDialogContainer() override
    {
        stopTimer();
        dialog.reset();
    }

    void show (juce::Component* content, bool ownsContent, juce::Component* listener, const ButtonDefinition& first,
               const ButtonDefinition& second, juce::Colour backgroundColour, const juce::String& title,
               juce::Component* target, bool onDesktop)
    {
        dialog = std::make_unique<Body> (content, ownsContent, listener, first, second, false, true, backgroundColour,
                                         title);
        dialog->setAlwaysOnTop (true);
        dialog->setWantsKeyboardFocus (true);
        dialog->setVisible (true);

        if (onDesktop)
        {
            const float scale = target != nullptr ? (float) juce::Component::getApproximateScaleFactorForComponent (target)
                                                  : 1.0f;
            auto& displays = juce::Desktop::getInstance().getDisplays();
            const auto targetOnScreen = target != nullptr ? target->getScreenBounds()
                                                          : displays.getPrimaryDisplay()->userArea;
            const auto* display = displays.getDisplayForRect (targetOnScreen);
            const auto userArea = display != nullptr ? display->userArea : targetOnScreen;

            dialog->desktopScale = scale;
            dialog->setBounds (placeDialogOnDesktop ({ dialog->getWidth(), dialog->getHeight() }, scale,
                                                     targetOnScreen, userArea));
            dialog->addToDesktop (0);
            startTimer (100);
        }
        else if (target != nullptr)
        {
            dialog->setTopLeftPosition (juce::jmax (0, target->getWidth() / 2 - dialog->getWidth() / 2),
                                        juce::jmax (0, target->getHeight() / 2 - dialog->getHeight() / 2));
            if (dialog->getParentComponent() != target)
                target->addChildComponent (dialog.get());
        }
    }

    void timerCallback() override
    {
        if (dialog == nullptr || ! (dialog->isOnDesktop() && dialog->isVisible()))
        {
            stopTimer();
            return;
        }
        dialog->toFront (true);
    }

    std::unique_ptr<Body> dialog;

private:
    JUCE_DECLARE_NON_COPYABLE (NonModalDialogContainer)
};
} // namespace VxLib
