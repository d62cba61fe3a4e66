#include "processor/OversamplingHandOver.h"

namespace VxLib
{
namespace
{
using Configuration = OverSamplingConfiguration;

/** The family the factory makes for an algorithm number: a stored number that names no
    family runs the first generation, and counts as that family when the processor checks
    whether its oversampler is current (else it would never be, and re-prepare every time). */
int familyOf (Configuration::Algorithm algorithm) noexcept
{
    switch (algorithm)
    {
        case Configuration::Juce:
        case Configuration::GenerationV2FIR: return (int) algorithm;
        default: return (int) Configuration::GenerationV1;
    }
}

/** Makes the manager prepare again whatever it was prepared for. */
template <typename T>
void forgetPreparation (OversamplingManager<T>& manager) noexcept
{
    manager.factor = -1;
    manager.cutOff = 0.0;
    manager.kernelSize = 0;
    manager.minimumPhase = false;
    manager.minimumPhaseOrder = 1;
    manager.numChannels = 0;
    manager.sampleRate = -1.0;
    manager.latency = 0;
}
} // namespace

ProcessorOversampling::ProcessorOversampling()
    : configuration (Configuration::GenerationV1, true, false, false, 2, 1.0, 32, false, 4, 3),
      floatManager (OversamplingManager<float>::create (configuration)),
      doubleManager (OversamplingManager<double>::create (configuration))
{
}

template <typename T>
void ProcessorOversampling::prepare (bool nonRealtime, int numChannels, double sampleRate, int blockSize)
{
    auto& manager = managerFor<T>();

    if (manager == nullptr || manager->getAlgorithm() != familyOf (configuration.algorithm))
        manager = OversamplingManager<T>::create (configuration);

    forgetPreparation (*manager);
    manager->reset();
    manager->updateConfiguration (configuration, nonRealtime, numChannels, blockSize, sampleRate);
}

template <typename T>
bool ProcessorOversampling::isUpToDate (bool nonRealtime, int numChannels, double sampleRate) const
{
    const auto& manager = getManager<T>();

    return manager.getAlgorithm() == familyOf (configuration.algorithm)
        && manager.factor == manager.getRunningFactor (configuration.getEffectiveFactor (nonRealtime))
        && manager.kernelSize == configuration.kernelSize
        && manager.cutOff == configuration.cutOff
        && manager.minimumPhase == configuration.minimumPhase
        && manager.minimumPhaseOrder == configuration.minimumPhaseOrder
        && manager.numChannels == numChannels
        && manager.sampleRate == sampleRate;
}

template void ProcessorOversampling::prepare<float> (bool, int, double, int);
template void ProcessorOversampling::prepare<double> (bool, int, double, int);
template bool ProcessorOversampling::isUpToDate<float> (bool, int, double) const;
template bool ProcessorOversampling::isUpToDate<double> (bool, int, double) const;
} // namespace VxLib
