/*
 * Shows and hides a waiting overlay by switching its visibility and the button's timer together; a
 * pending asynchronous update ends in the same hideAndStop.
 */
#include "gui/WaitComponent.h"

namespace VxLib
{
WaitComponent::WaitComponent()
{
    setVisible (false);
    addAndMakeVisible (refreshButton);
    refreshButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    skinListener.addCallbackAndCallNow (*skinStore, [this] { applySkinColour(); });
}

WaitComponent::~WaitComponent()
{
    // The callback holds this object, so it goes before the members it uses.
    skinListener.removeAllCallbacks();
    cancelPendingUpdate();
}

void WaitComponent::applySkinColour()
{
    refreshButton.setColour (juce::TextButton::textColourOffId,
                             skinStore->getColour (SkinColourIds::FlatDesign_Text, juce::Colours::black, true));
}

void WaitComponent::showAndStart()
{
    setVisible (true);

    // A second call while the symbol turns leaves the running timer undisturbed.
    if (! refreshButton.isTimerRunning())
        refreshButton.startTimer (rotationIntervalMs);
}

void WaitComponent::hideAndStop()
{
    refreshButton.stopAndReset();
    setVisible (false);
}

void WaitComponent::resized()
{
    refreshButton.setBounds (getWidth() / 2 - 50, getHeight() / 2 - 50, 100, 100);
}

void WaitComponent::handleAsyncUpdate()
{
    hideAndStop();
}
} // namespace VxLib
