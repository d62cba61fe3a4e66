#pragma once

#include "foundation/IdentifierKeys.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace VxLib
{
class SpectrumAnalyzerThread;

/** A list of ints read from a stored array, with the value every index beyond its end reads. */
struct DefaultedIntArray
{
    juce::Array<int> elements;
    int missing = -1;

    int get (int index) const noexcept { return juce::isPositiveAndBelow (index, elements.size()) ? elements.getUnchecked (index) : missing; }
    int size() const noexcept { return elements.size(); }

    /** The first n elements; n below 0 keeps none. */
    DefaultedIntArray cutTo (int n) const;

    bool operator== (const DefaultedIntArray& other) const noexcept { return elements == other.elements && missing == other.missing; }
    bool operator!= (const DefaultedIntArray& other) const noexcept { return ! operator== (other); }
};

/** Every setting of the spectrum analyser, kept in a value tree: what is analysed, how,
    how the result is post-processed and how it is shown.

    Each key is optional and reads its default when missing; values are stored as the
    writer gave them (no range check here: the analyser limits what it uses, so a stored
    preset round-trips unchanged). Beside the settings it holds the values that survive a
    preset load (the resistant tree), the state resetToDefault returns to, and a frozen
    trace with the configuration that produced it.

    Threads: every operation may be called from any thread and holds `lock` throughout;
    readers that need several keys at once hold `lock` around them. A change of the
    settings tree sends one asynchronous change message (listeners hear it on the message
    thread) and starts the 1 ms settings timer of every registered analyser thread, so a
    burst of writes costs one callback per listener and one settings call per thread.
    Registered analyser threads unregister before the configuration is destroyed.
*/
class SpectrumAnalyzerConfiguration : public juce::ChangeBroadcaster,
                                      public juce::ValueTree::Listener
{
public:
    SpectrumAnalyzerConfiguration();
    ~SpectrumAnalyzerConfiguration() override;

    /** The 16 colours a fresh configuration gives its channels. */
    static const juce::Array<juce::Colour>& getInitialChannelColours();

    // Getters: the stored value converted, or the key's default.
    int getNumInputChannels() const { return getInt (Keys::NumInputChannels, 2); }
    DefaultedIntArray getWhichInputChannelsToUse() const;
    DefaultedIntArray getIsMidOrSideProcessing() const;
    DefaultedIntArray getCorrespondingMidOrSideChannelID() const;
    float getAttackSpeed() const { return getFloat (Keys::AttackSpeed, 0.0f); }
    float getReleaseSpeed() const { return getFloat (Keys::ReleaseSpeed, 18.0f); }
    bool getHoldOn() const { return getBool (Keys::HoldOn, false); }
    float getHoldSpeed() const { return getFloat (Keys::HoldSpeed, 2.0f); }
    float getHoldTime() const { return getFloat (Keys::HoldTime, 3.0f); }
    bool getRMSOn() const { return getBool (Keys::RMSOn, false); }
    float getRMSIntegration() const { return getFloat (Keys::RMSIntegration, 6.0f); }
    bool getRMSSinusWeighted() const { return getBool (Keys::RMSSinusWeighted, true); }
    int getAnalzerMode() const { return getInt (Keys::AnalzerMode, 1); }
    int getFFTWindow() const { return getInt (Keys::FFTWindow, 1); }
    int getBandsPerOctave() const { return getInt (Keys::BandsPerOctave, 3); }
    int getBandWidth() const { return getInt (Keys::BandWidth, -1); }
    int getFilterSteepness() const { return getInt (Keys::FilterSteepness, 2); }
    int getDefaultFFTSizePowerOfTwo() const { return getInt (Keys::DefaultFFTSizePowerOfTwo, 14); }
    int getFFTSizePowerOfTwo() const;
    int getTimeBufferDivisor() const { return getInt (Keys::TimeBufferDivisor, 3); }
    bool getShowPinkNoiseAsFlatFrequencyResponse() const { return getBool (Keys::ShowPinkNoiseAsFlatFrequencyResponse, true); }
    float getFrequencyResponseCompensationPerOctave() const { return getFloat (Keys::FrequencyResponseCompensationPerOctave, 0.0f); }
    int getDefaultTimeBufferInMS() const { return getInt (Keys::DefaultTimeBufferInMS, 40); }
    double getTimeBufferInMS() const;
    bool getIsTimeBufferDefinedInMS() const { return getBool (Keys::IsTimeBufferDefinedInMS, true); }
    float getMinimunPitchDistancesInHalftonesOfDetectedFrequencies() const { return getFloat (Keys::MinimunPitchDistancesInHalftonesOfDetectedFrequencies, 5.0f); }
    int getNumberOfPeakFrequenciesToDetect() const { return getInt (Keys::NumberOfPeakFrequenciesToDetect, 2); }
    float getSmoothing() const { return getFloat (Keys::Smoothing, 0.0f); }
    float getSmoothingAvg() const;
    float getFrequencyPeakHold() const { return getFloat (Keys::FrequencyPeakHold, 3.0f); }
    float getDisplayMinDb() const { return getFloat (Keys::DisplayMinDb, -72.0f); }
    float getDisplayMaxDb() const { return getFloat (Keys::DisplayMaxDb, -12.0f); }
    bool getAutoAdjustMinMaxDbID() const { return getBool (Keys::AutoAdjustMinMaxDbID, true); }
    float getDefaultBrightness() const { return getFloat (Keys::DefaultBrightness, 1.5f); }
    float getBrightness() const;
    bool getShowContour() const { return getBool (Keys::ShowContour, false); }
    bool getMixColours() const { return getBool (Keys::MixColours, true); }
    int getThreeDEffectID() const { return getInt (Keys::ThreeDEffectID, 0); }
    float getShineTrough() const { return getFloat (Keys::ShineTrough, 0.0f); }
    int getGapSize() const { return getInt (Keys::GapSize, 0); }
    bool getShowFrequencyCoordinates() const { return getBool (Keys::ShowFrequencyCoordinates, true); }
    bool getShowLevelCoordinates() const { return getBool (Keys::ShowLevelCoordinates, true); }
    bool getShowStatisticalData() const { return getBool (Keys::ShowStatisticalData, false); }
    int getChannelCombinerMode() const { return getInt (Keys::ChannelCombinerMode, 1); }
    bool isFrozen() const { return getBool (Keys::Frozen, false); }

    /** One property write: the tree tells its listener only when the value differs. */
    void setProperty (const juce::Identifier& key, const juce::var& value);
    void setWhichInputChannelsToUse (const juce::Array<int>& channels);
    void setIsMidOrSideProcessing (const juce::Array<int>& modes);
    void setCorrespondingMidOrSideChannelID (const juce::Array<int>& channels);

    /** "ChannelColourArray" as colours (the low 32 bits of each entry); empty when missing. */
    juce::Array<juce::Colour> getChannelColours() const;
    void setChannelColours (const juce::Array<juce::Colour>& colours);
    /** Replaces one cached colour when the index is in range; writes the whole list back in every case. */
    void setChannelColour (int index, juce::uint32 argb);

    /** Replaces the settings by a copy of source (all defaults for an invalid tree). A
        "SpectrumAnalyzerConfigurationResistant" child is taken into the resistant tree the
        first time takeResistant finds one; a "FrozenState" child replaces the frozen trace.
        Neither child stays in the settings. */
    void restoreFromValueTree (const juce::ValueTree& source, bool takeResistant);
    void storeCurrentStateAsDefault();
    /** Back to the stored default; forgets the active analyser preset. */
    void resetToDefault();

    /** A deep copy of the settings tree. */
    juce::ValueTree copyState() const;
    /** A deep copy of the resistant tree (the owner stores it beside the settings). */
    juce::ValueTree copyResistantState() const;
    juce::String getActivePresetName() const;
    bool isActivePresetModified() const;
    void setActivePresetName (const juce::String& name);
    void setActivePresetModified (bool modified);

    // The frozen trace. Read and written under `lock`.
    /** Copies of the three buffers and a snapshot of the current settings as the
        configuration that produced them. */
    void storeFrozenTrace (const juce::AudioBuffer<float>& magnitudes, const juce::AudioBuffer<float>& holdMagnitudes,
                           const juce::AudioBuffer<float>& rmsPowers);
    const juce::AudioBuffer<float>* getFrozenMagnitudeBuffer() const noexcept { return frozenMagnitudeBuffer.get(); }
    const juce::AudioBuffer<float>* getFrozenHoldBuffer() const noexcept { return frozenHoldBuffer.get(); }
    const juce::AudioBuffer<float>* getFrozenRMSBuffer() const noexcept { return frozenRMSBuffer.get(); }
    const SpectrumAnalyzerConfiguration* getSnapshot() const noexcept { return snapshot.get(); }

    // Analyser threads add and remove themselves; each hears of changes through its timer.
    void addAnalyzerThread (SpectrumAnalyzerThread* thread);
    void removeAnalyzerThread (SpectrumAnalyzerThread* thread);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    /** Lowest and highest level any display range may reach. */
    const float minimumDisplayDb = -120.0f;
    const float maximumDisplayDb = 60.0f;

    juce::CriticalSection lock;

private:
    int getInt (const juce::Identifier& key, int defaultValue) const;
    bool getBool (const juce::Identifier& key, bool defaultValue) const;
    float getFloat (const juce::Identifier& key, float defaultValue) const;
    DefaultedIntArray getIntArray (const juce::Identifier& key, const juce::Array<int>& defaultElements, int missing) const;
    void setIntArray (const juce::Identifier& key, const juce::Array<int>& values);
    void startThreadTimers();

    juce::Array<SpectrumAnalyzerThread*> analyzerThreads;
    juce::ValueTree currentState { Keys::SpectrumAnalyzerConfiguration };
    juce::ValueTree resistantState { Keys::SpectrumAnalyzerConfigurationResistant };
    juce::ValueTree defaultState { Keys::SpectrumAnalyzerConfiguration };
    bool resistantStateTaken = false;
    juce::Array<juce::Colour> channelColourCache;
    std::unique_ptr<juce::AudioBuffer<float>> frozenMagnitudeBuffer, frozenHoldBuffer, frozenRMSBuffer;
    std::unique_ptr<SpectrumAnalyzerConfiguration> snapshot;

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyzerConfiguration)
};
} // namespace VxLib
