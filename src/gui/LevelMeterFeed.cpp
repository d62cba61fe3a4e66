#include "gui/LevelMeterFeed.h"

#include "gui/VuMeterArrayComponent.h"

namespace VxLib
{
void feedLevelMeter (juce::Component& component, int numChannels, const float* levels, const float* peaks)
{
    auto* meter = dynamic_cast<VuMeterArrayComponent*> (&component);
    if (meter == nullptr || numChannels < 1 || levels == nullptr || peaks == nullptr)
        return;

    meter->setNumberOfChannels (numChannels);

    for (int i = 0; i < numChannels; ++i)
        meter->setLevel (i, levels[i], peaks[i], -1.0f);
}
} // namespace VxLib
