/*
 * Keeps a single label stretched over the whole component whenever the component is resized.
 */
#include "gui/ScaleSizePatternLabel.h"

namespace VxLib
{
ScaleSizePatternLabel::ScaleSizePatternLabel()
{
    addAndMakeVisible (label);
}

ScaleSizePatternLabel::~ScaleSizePatternLabel() = default;

void ScaleSizePatternLabel::resized()
{
    label.setBounds (getLocalBounds());
}
} // namespace VxLib
