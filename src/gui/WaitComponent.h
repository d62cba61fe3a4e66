#pragma once

#include "foundation/ScopedChangeListener.h"
#include "gui/SVGButton.h"
#include "skins/SkinStore.h"

namespace VxLib
{
/** A transparent overlay with a turning refresh symbol in its middle that asks the user to
    wait while work goes on. Hidden at construction; the owner shows it with showAndStart().
    The symbol's colour follows the skin colour "FlatDesign__Text".

    Threads: message thread, except triggerAsyncUpdate(), which any thread (a worker that
    finishes the work) may call to hide the overlay on the message thread. Several requests
    before the message loop runs hide it once; a show made before a pending hide is handled
    is undone by that hide.
*/
class WaitComponent : public juce::Component, public juce::AsyncUpdater
{
public:
    WaitComponent();
    ~WaitComponent() override;

    /** Makes the overlay visible and starts the symbol turning (every 40 ms) if it is not. */
    void showAndStart();

    /** Stops the turning, puts the symbol upright and hides the overlay, at once. */
    virtual void hideAndStop();

    void resized() override;
    void handleAsyncUpdate() override;

    const RefreshButton& getRefreshButton() const noexcept { return refreshButton; }

    static constexpr int rotationIntervalMs = 40;

private:
    void applySkinColour();

    ScopedChangeListener skinListener;
    SkinDb::SharedSkinStore skinStore;
    RefreshButton refreshButton;

    JUCE_DECLARE_NON_COPYABLE (WaitComponent)
};
} // namespace VxLib
