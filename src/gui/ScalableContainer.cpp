/*
 * Keeps a content component filling the container at a chosen scale. setScale stores the factor
 * and sets the transform, and resized divides the container's size by the same factor, so the two
 * cancel out on screen.
 */
#include "gui/ScalableContainer.h"

namespace VxLib
{
ScalableContainer::ScalableContainer (juce::Component* contentToShow, bool owns)
    : content (contentToShow), ownsContent (owns)
{
    addAndMakeVisible (cornerButton);
    cornerButton.setBounds (0, 0, 2, 2);
    if (content != nullptr)
        addAndMakeVisible (content);
}

ScalableContainer::~ScalableContainer()
{
    if (ownsContent)
        delete content;
}

void ScalableContainer::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    if (content != nullptr)
        content->setTransform (juce::AffineTransform::scale (newScale));
    // The container's own size has not changed, so JUCE would not call this by itself.
    resized();
}

// At 300 x 150 and scale 1.5 the content gets 200 x 100; fractions are cut off.
void ScalableContainer::resized()
{
    cornerButton.setBounds (0, 0, 2, 2);

    // No scale is set before the first setScale (-1): nothing to lay out yet.
    if (content != nullptr && scale > 0.0f)
        content->setBounds (0, 0, (int) ((float) getWidth() / scale), (int) ((float) getHeight() / scale));
}
} // namespace VxLib
