#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VxLib
{
/** Feeds a VuMeterArrayComponent from a device callback's metering (the signature of the
    device callback wrapper's meter feed, so the hosting library needs no GUI header): sets
    the channel count, then each channel's level and peak as linear amplitudes, without a
    marker. No channels give every bar the meter has silence. Does nothing when the
    component is not a level meter array. Message thread. */
void feedLevelMeter (juce::Component& meter, int numChannels, const float* levels, const float* peaks);
} // namespace VxLib
