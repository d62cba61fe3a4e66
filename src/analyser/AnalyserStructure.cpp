/*
 * Copies the settings out of a live configuration into a plain value and compares two such values
 * field by field, so a setting counts as a structural difference once both functions handle it.
 */
#include "analyser/AnalyserStructure.h"

namespace VxLib
{
AnalyserStructure AnalyserStructure::read (const SpectrumAnalyzerConfiguration& c)
{
    // Held until the last getter has run: without it, a change made under the same lock by another
    // thread could leave, say, a new channel count beside old channel lists.
    const juce::ScopedLock cl (c.lock);
    AnalyserStructure s;
    s.analyserMode = c.getAnalzerMode();
    s.fftWindow = c.getFFTWindow();
    s.fftSizePowerOfTwo = c.getFFTSizePowerOfTwo();
    s.timeBufferInMs = c.getTimeBufferInMS();
    s.timeBufferDivisor = c.getTimeBufferDivisor();
    s.timeBufferDefinedInMs = c.getIsTimeBufferDefinedInMS();
    s.bandsPerOctave = c.getBandsPerOctave();
    s.bandWidth = c.getBandWidth();
    s.filterSteepness = c.getFilterSteepness();
    s.holdOn = c.getHoldOn();
    s.numInputChannels = c.getNumInputChannels();
    s.inputChannels = c.getWhichInputChannelsToUse();
    s.midSideModes = c.getIsMidOrSideProcessing();
    s.midSideChannels = c.getCorrespondingMidOrSideChannelID();
    return s;
}

bool AnalyserStructure::operator== (const AnalyserStructure& o) const noexcept
{
    // The lists compare by their elements and timeBufferInMs exactly, so 40.0 and 40.1 differ.
    return analyserMode == o.analyserMode && fftWindow == o.fftWindow && fftSizePowerOfTwo == o.fftSizePowerOfTwo
        && timeBufferInMs == o.timeBufferInMs && timeBufferDivisor == o.timeBufferDivisor
        && timeBufferDefinedInMs == o.timeBufferDefinedInMs && bandsPerOctave == o.bandsPerOctave && bandWidth == o.bandWidth
        && filterSteepness == o.filterSteepness && holdOn == o.holdOn && numInputChannels == o.numInputChannels
        && inputChannels.elements == o.inputChannels.elements && midSideModes.elements == o.midSideModes.elements
        && midSideChannels.elements == o.midSideChannels.elements;
}
} // namespace VxLib
