/*
 * Writes a factor choice into the configuration and stays silent when the value is unchanged. The
 * re-prepare is a separate step, run by the caller once the factors are set.
 */
#include "processor/oversampling/OversamplingEdits.h"

#include "processor/VXAudioProcessor.h"

namespace VxLib::OversamplingEdits
{
void chooseFactor (OverSamplingConfiguration& configuration, int factor)
{
    if (factor == configuration.factor)
        return;

    configuration.factor = factor;
    configuration.sendChangeMessage();
}

void chooseOfflineFactor (OverSamplingConfiguration& configuration, int offlineFactor)
{
    if (offlineFactor == configuration.offlineFactor)
        return;

    configuration.offlineFactor = offlineFactor;

    // Offline 8 with online 1 ends as online 2, offline 8; offline 0 or 1 leaves the online factor
    // alone.
    if (offlineFactor > 1 && configuration.factor == 1)
    {
        configuration.factor = 2;
        configuration.sendChangeMessage();
    }

    configuration.sendChangeMessage();
}

void applyOversamplingChange (VXAudioProcessor& processor)
{
    if (processor.isUsingDoublePrecision())
        processor.reprepareIfNeeded<double> (true);
    else
        processor.reprepareIfNeeded<float> (true);

    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (&processor))
        broadcaster->sendChangeMessage();
}
} // namespace VxLib::OversamplingEdits
