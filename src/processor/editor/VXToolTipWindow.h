#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** The tooltip window of the library's editors: shows the usual tips while tipsEnabled is
    set and none otherwise (the "ShowHints" setting). Message thread only. */
class VXToolTipWindow : public juce::TooltipWindow
{
public:
    VXToolTipWindow (juce::Component* parent, int millisecondsBeforeTipAppears);

    juce::String getTipFor (juce::Component& component) override;

    /** The delay set by setMillisecondsBeforeTipAppears. */
    int getDelayBeforeTip() const noexcept { return delayBeforeTip; }
    void setDelayBeforeTip (int milliseconds);

    bool tipsEnabled = true;

private:
    int delayBeforeTip;
};
} // namespace VxLib
