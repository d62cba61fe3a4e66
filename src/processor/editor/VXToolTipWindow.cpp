/*
 * Puts a switch in front of JUCE's tip lookup: while it is off the text is empty, so no tip
 * appears; the delay is kept here too for reading back.
 */
#include "processor/editor/VXToolTipWindow.h"

namespace VxLib
{
VXToolTipWindow::VXToolTipWindow (juce::Component* parent, int millisecondsBeforeTipAppears)
    : juce::TooltipWindow (parent, millisecondsBeforeTipAppears), delayBeforeTip (millisecondsBeforeTipAppears)
{
}

void VXToolTipWindow::setDelayBeforeTip (int milliseconds)
{
    delayBeforeTip = milliseconds;
    setMillisecondsBeforeTipAppears (milliseconds);
}

juce::String VXToolTipWindow::getTipFor (juce::Component& component)
{
    return tipsEnabled ? juce::TooltipWindow::getTipFor (component) : juce::String();
}
} // namespace VxLib
