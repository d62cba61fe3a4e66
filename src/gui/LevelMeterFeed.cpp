#include "gui/LevelMeterFeed.h"

#include "gui/VuMeterArrayComponent.h"

namespace VxLib
{
void feedLevelMeter (juce::Component& component, int numChannels, const float* levels, const float* peaks)
{
    auto* meter = dynamic_cast<VuMeterArrayComponent*> (&component);
    if (meter == nullptr || numChannels < 0 || levels == nullptr || peaks == nullptr)
        return;

    // No channels metered (no device has delivered a block): every bar falls to silence.
    if (numChannels == 0)
    {
        for (int i = 0; i < meter->getNumberOfBars(); ++i)
            meter->setLevel (i, 0.0f, 0.0f, -1.0f);

        return;
    }

    meter->setNumberOfChannels (numChannels);

    for (int i = 0; i < numChannels; ++i)
        meter->setLevel (i, levels[i], peaks[i], -1.0f);
}
} // namespace VxLib
