/*
 * Opens and closes the one skin editor window through the static pointer currentWindow. show
 * deletes the open window, builds a new one, places it with placeWindow and stores it in
 * currentWindow last. closeCurrentWindow empties the pointer before it deletes, and the destructor
 * clears it when the window is deleted some other way.
 */
#include "gui/SkinnerWindow.h"

#include "gui/SkinnerComponent.h"

#include <cmath>

namespace VxLib
{
SkinnerWindow* SkinnerWindow::currentWindow = nullptr;

SkinnerWindow::SkinnerWindow()
    : juce::DocumentWindow ("Change GUI appearance", juce::Colours::darkgrey, juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
}

SkinnerWindow::~SkinnerWindow()
{
    // Deleted at shutdown or by anyone else: never leave the pointer dangling.
    if (currentWindow == this)
        currentWindow = nullptr;
}

void SkinnerWindow::closeCurrentWindow()
{
    delete std::exchange (currentWindow, nullptr);
}

void SkinnerWindow::installEditorWindowCalls()
{
    SkinDb::SkinStoreInternal::setEditorWindowCalls ({ closeCurrentWindow, show });
}

juce::Rectangle<int> SkinnerWindow::placeWindow (juce::Rectangle<int> target, juce::Rectangle<int> area, float scale)
{
    const int w = (int) ((float) contentWidth * scale);
    const int h = (int) ((float) contentHeight * scale);
    int x = target.getX() + target.getWidth() / 2 - w / 2;
    int y = target.getY() + target.getHeight() / 2 - h / 2;

    x = juce::jmax (x, area.getX());
    x -= juce::jmax (0, x + w - area.getRight());
    y = juce::jmax (y, area.getY());
    y -= juce::jmax (0, y + h - area.getBottom());

    // The screen bounds become window units, rounded outwards so that the edges are not cut. At
    // scale 1.5, x 200 and w 600 give floor (133.3) = 133 and ceil (533.3) = 534, so the width is
    // 401 rather than 400.
    const double s = scale;
    const int left = (int) std::floor (x / s), top = (int) std::floor (y / s);
    const int right = (int) std::ceil ((x + w) / s), bottom = (int) std::ceil ((y + h) / s);
    return { left, top, right - left, bottom - top };
}

void SkinnerWindow::show (SkinDbClientDescription description, juce::Component* target)
{
    closeCurrentWindow();

    if (target == nullptr)
        return;

    auto window = std::unique_ptr<SkinnerWindow> (new SkinnerWindow());
    window->setContentOwned (new SkinnerComponent (description), false);

    const auto scale = juce::Component::getApproximateScaleFactorForComponent (target);
    // The scale must be set before addToDesktop, because getDesktopScaleFactor reads it for the
    // native window.
    window->windowScale = scale;
    window->setBounds (placeWindow (target->getScreenBounds(), target->getParentMonitorArea(), scale));
    window->addToDesktop();
    window->setVisible (true);
    currentWindow = window.release();
}

float SkinnerWindow::getDesktopScaleFactor() const
{
    return windowScale * juce::Desktop::getInstance().getGlobalScaleFactor();
}

void SkinnerWindow::closeButtonPressed()
{
    // This deletes the object itself, so nothing after it may touch a member.
    closeCurrentWindow();
}
} // namespace VxLib
