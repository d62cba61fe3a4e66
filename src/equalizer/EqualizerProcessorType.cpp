/*
 * Describes the equalizer to the internal plug-in format as a name, a factory and a state
 * converter that rewrites the gain of each band through the host-notifying path.
 */
#include "equalizer/EqualizerProcessorType.h"

#include "equalizer/EqualizerPlugin.h"

namespace VxLib
{
void halveEqualizerBandGains (juce::AudioProcessor& processor)
{
    auto* equalizer = dynamic_cast<EqualizerPlugin*> (&processor);

    if (equalizer == nullptr)
        return;

    for (int band = 0; band < EqualizerPlugin::numBands; ++band)
    {
        // Halving works on the plain value: 12 becomes 6, and only then is it scaled to 0..1 for
        // the host.
        const auto index = BandSlot::parameterIndex (band, BandSlot::gain);
        const auto halved = equalizer->getBandParameter (index) * 0.5f;
        equalizer->setParameterNotifyingHost (index, EqualizerPlugin::normaliseParameterValue (index, halved));
    }
}

VLMAudioPluginFormat::ProcessorType makeEqualizerProcessorType()
{
    return { "Tovenna Equalizer", [] { return std::make_unique<EqualizerPlugin>(); }, halveEqualizerBandGains };
}
} // namespace VxLib
