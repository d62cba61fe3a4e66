/*
 * Keeps analyser settings in a value tree, converts them on each read and spreads the news of each
 * change. Setters end in a property write on currentState, whose listener callback sends the
 * change message and starts the thread timers. restoreFromValueTree is the one way to swap the
 * whole tree: preset loads, resetToDefault and the frozen snapshot go through it, and it splits
 * off the resistant and frozen children first. Channel colours live twice, in the tree and in
 * channelColourCache, and setChannelColours writes both. Methods call each other with the lock
 * held, which works because a juce::CriticalSection is re-entrant.
 */
#include "analyser/SpectrumAnalyzerConfiguration.h"

#include "analyser/SpectrumAnalyzerThread.h"
#include "foundation/AudioBufferTree.h"
#include "foundation/VarConversion.h"

namespace VxLib
{
// Limits n to the list's length, so 2 elements cut to 5 stay 2 and cut to -1 become none. The
// value for missing indices carries over.
DefaultedIntArray DefaultedIntArray::cutTo (int n) const
{
    DefaultedIntArray result { elements, missing };
    const int keep = juce::jlimit (0, result.elements.size(), n);
    result.elements.removeRange (keep, result.elements.size() - keep);
    return result;
}

const juce::Array<juce::Colour>& SpectrumAnalyzerConfiguration::getInitialChannelColours()
{
    static const juce::Array<juce::Colour> colours = []
    {
        juce::Array<juce::Colour> list;

        // Each step turns the hue by 0.3 of the circle. Ten steps make three full turns, so
        // entries 10 to 15 come back to the starting hues of 0 to 5.
        for (int i = 0; i < 16; ++i)
            list.add (juce::Colour (0xff0000ff).withRotatedHue (0.3f * (float) i));

        list.set (2, juce::Colour (0xff008000));
        list.set (5, juce::Colour (0xfff0e68c));
        return list;
    }();

    return colours;
}

SpectrumAnalyzerConfiguration::SpectrumAnalyzerConfiguration()
{
    currentState.addListener (this);
    setChannelColours (getInitialChannelColours());
    // Must follow setChannelColours, so that the default state contains the colour list. Other
    // keys are absent from it and read their defaults in the getters.
    storeCurrentStateAsDefault();
}

SpectrumAnalyzerConfiguration::~SpectrumAnalyzerConfiguration()
{
    currentState.removeListener (this);
}

// The pointer leads into the tree itself, so the lock has to last until the value is converted. A
// null pointer means the key is missing, which keeps a stored 0 apart from the default.
int SpectrumAnalyzerConfiguration::getInt (const juce::Identifier& key, int defaultValue) const
{
    const juce::ScopedLock sl (lock);
    const auto* value = currentState.getPropertyPointer (key);
    return value != nullptr ? varToInt (*value) : defaultValue;
}

bool SpectrumAnalyzerConfiguration::getBool (const juce::Identifier& key, bool defaultValue) const
{
    const juce::ScopedLock sl (lock);
    const auto* value = currentState.getPropertyPointer (key);
    return value != nullptr ? (bool) *value : defaultValue;
}

float SpectrumAnalyzerConfiguration::getFloat (const juce::Identifier& key, float defaultValue) const
{
    const juce::ScopedLock sl (lock);
    const auto* value = currentState.getPropertyPointer (key);
    return value != nullptr ? (float) (double) *value : defaultValue;
}

// Falls back in two steps: the key itself, then the stored default key, then 14. The outer lock
// keeps a write from landing between the two reads. getTimeBufferInMS, getSmoothingAvg and
// getBrightness work the same way.
int SpectrumAnalyzerConfiguration::getFFTSizePowerOfTwo() const
{
    const juce::ScopedLock sl (lock);
    return getInt (Keys::FFTSizePowerOfTwo, getDefaultFFTSizePowerOfTwo());
}

double SpectrumAnalyzerConfiguration::getTimeBufferInMS() const
{
    const juce::ScopedLock sl (lock);
    const auto* value = currentState.getPropertyPointer (Keys::TimeBufferInMS);
    return value != nullptr ? (double) *value : (double) getDefaultTimeBufferInMS();
}

float SpectrumAnalyzerConfiguration::getSmoothingAvg() const
{
    const juce::ScopedLock sl (lock);
    return getFloat (Keys::SmoothingAvg, getSmoothing());
}

float SpectrumAnalyzerConfiguration::getBrightness() const
{
    const juce::ScopedLock sl (lock);
    return getFloat (Keys::Brightness, getDefaultBrightness());
}

// The defaults apply only when no array is stored; a stored empty array gives an empty list. In
// both cases indices past the end read missing.
DefaultedIntArray SpectrumAnalyzerConfiguration::getIntArray (const juce::Identifier& key, const juce::Array<int>& defaultElements, int missing) const
{
    const juce::ScopedLock sl (lock);
    DefaultedIntArray result { defaultElements, missing };
    const auto* value = currentState.getPropertyPointer (key);

    if (value == nullptr || ! value->isArray())
        return result;

    result.elements.clearQuick();

    for (const auto& element : *value->getArray())
        result.elements.add (varToInt (element));

    return result;
}

DefaultedIntArray SpectrumAnalyzerConfiguration::getWhichInputChannelsToUse() const
{
    return getIntArray (Keys::WhichInputChannelsToUse, { 0, 1 }, -1);
}

DefaultedIntArray SpectrumAnalyzerConfiguration::getIsMidOrSideProcessing() const
{
    return getIntArray (Keys::IsMidOrSideProcessing, {}, 1);
}

DefaultedIntArray SpectrumAnalyzerConfiguration::getCorrespondingMidOrSideChannelID() const
{
    return getIntArray (Keys::CorrespondingMidOrSideChannelID, {}, -1);
}

void SpectrumAnalyzerConfiguration::setProperty (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedLock sl (lock);
    currentState.setProperty (key, value, nullptr);
}

// Builds the whole list before the single property write, so listeners hear of one change and
// never see a half-filled list.
void SpectrumAnalyzerConfiguration::setIntArray (const juce::Identifier& key, const juce::Array<int>& values)
{
    juce::Array<juce::var> list;

    for (auto v : values)
        list.add (v);

    setProperty (key, list);
}

void SpectrumAnalyzerConfiguration::setWhichInputChannelsToUse (const juce::Array<int>& channels)
{
    setIntArray (Keys::WhichInputChannelsToUse, channels);
}

void SpectrumAnalyzerConfiguration::setIsMidOrSideProcessing (const juce::Array<int>& modes)
{
    setIntArray (Keys::IsMidOrSideProcessing, modes);
}

void SpectrumAnalyzerConfiguration::setCorrespondingMidOrSideChannelID (const juce::Array<int>& channels)
{
    setIntArray (Keys::CorrespondingMidOrSideChannelID, channels);
}

juce::Array<juce::Colour> SpectrumAnalyzerConfiguration::getChannelColours() const
{
    const juce::ScopedLock sl (lock);
    juce::Array<juce::Colour> colours;

    if (const auto* list = currentState.getProperty (Keys::ChannelColourArray).getArray())
        for (const auto& entry : *list)
            colours.add (juce::Colour ((juce::uint32) (juce::int64) entry));

    return colours;
}

void SpectrumAnalyzerConfiguration::setChannelColours (const juce::Array<juce::Colour>& colours)
{
    const juce::ScopedLock sl (lock);

    // setChannelColour passes the cache itself, which then needs no copy onto itself.
    if (&colours != &channelColourCache)
        channelColourCache = colours;

    juce::Array<juce::var> list;

    // Stored as 64 bits because an opaque colour exceeds a signed 32-bit int: 0xff0000ff is
    // 4278190335.
    for (const auto& colour : channelColourCache)
        list.add ((juce::int64) colour.getARGB());

    currentState.setProperty (Keys::ChannelColourArray, list, nullptr);
}

void SpectrumAnalyzerConfiguration::setChannelColour (int index, juce::uint32 argb)
{
    const juce::ScopedLock sl (lock);

    if (juce::isPositiveAndBelow (index, channelColourCache.size()))
        channelColourCache.set (index, juce::Colour (argb));

    setChannelColours (channelColourCache);
}

// Edits a deep copy, so source keeps its children. The copy also matters when source is
// defaultState: value trees share their data, and later setting changes would otherwise alter the
// default.
void SpectrumAnalyzerConfiguration::restoreFromValueTree (const juce::ValueTree& source, bool takeResistant)
{
    const juce::ScopedLock sl (lock);
    juce::ValueTree tmp (Keys::SpectrumAnalyzerConfiguration);

    if (source.isValid())
        tmp = source.createCopy();

    if (auto resistant = tmp.getChildWithName (Keys::SpectrumAnalyzerConfigurationResistant); resistant.isValid())
    {
        // Only the first resistant child found with takeResistant set is kept, so a later load
        // cannot replace the values already held. The child is removed from the settings either
        // way.
        if (takeResistant && ! resistantStateTaken)
        {
            resistantState = resistant.createCopy();
            resistantStateTaken = true;
        }

        tmp.removeChild (resistant, nullptr);
    }

    if (auto frozen = tmp.getChildWithName (Keys::FrozenState); frozen.isValid())
    {
        // Created on first need: a snapshot is itself a configuration, so building it in the
        // constructor would recurse without end. Without a frozen child the previous trace stays.
        if (snapshot == nullptr)
            snapshot = std::make_unique<SpectrumAnalyzerConfiguration>();

        snapshot->restoreFromValueTree (frozen.getChildWithName (Keys::SpectrumAnalyzerConfiguration), false);
        frozenMagnitudeBuffer = restoreAudioBufferFromValueTree (frozen.getChildWithName (Keys::FrozenMagnitudeBuffer));
        frozenHoldBuffer = restoreAudioBufferFromValueTree (frozen.getChildWithName (Keys::FrozenHoldBuffer));
        frozenRMSBuffer = restoreAudioBufferFromValueTree (frozen.getChildWithName (Keys::FrozenRMSBuffer));
        tmp.removeChild (frozen, nullptr);
    }

    currentState = tmp;

    auto colours = getChannelColours();

    if (colours.isEmpty())
        colours = getInitialChannelColours();

    setChannelColours (colours);

    // Needed even though the tree has a listener: assigning a tree triggers no property callback,
    // and setChannelColours triggers one only if the list differs.
    sendChangeMessage();
    startThreadTimers();
}

void SpectrumAnalyzerConfiguration::storeCurrentStateAsDefault()
{
    const juce::ScopedLock sl (lock);
    defaultState = currentState.createCopy();
}

void SpectrumAnalyzerConfiguration::resetToDefault()
{
    const juce::ScopedLock sl (lock);
    restoreFromValueTree (defaultState, false);
    // The preset name and flag live in the resistant tree, which the restore above leaves alone,
    // so they are cleared separately.
    setActivePresetName ({});
    setActivePresetModified (false);
}

juce::ValueTree SpectrumAnalyzerConfiguration::copyState() const
{
    const juce::ScopedLock sl (lock);
    return currentState.createCopy();
}

juce::ValueTree SpectrumAnalyzerConfiguration::copyResistantState() const
{
    const juce::ScopedLock sl (lock);
    return resistantState.createCopy();
}

juce::String SpectrumAnalyzerConfiguration::getActivePresetName() const
{
    const juce::ScopedLock sl (lock);
    return resistantState.getProperty (Keys::ActivePresetName).toString();
}

bool SpectrumAnalyzerConfiguration::isActivePresetModified() const
{
    const juce::ScopedLock sl (lock);
    return resistantState.getProperty (Keys::ActivePresetModified, false);
}

// The listener is attached to currentState only, so a write to the resistant tree sends no change
// message and starts no timer.
void SpectrumAnalyzerConfiguration::setActivePresetName (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    resistantState.setProperty (Keys::ActivePresetName, name, nullptr);
}

void SpectrumAnalyzerConfiguration::setActivePresetModified (bool modified)
{
    const juce::ScopedLock sl (lock);
    resistantState.setProperty (Keys::ActivePresetModified, modified, nullptr);
}

void SpectrumAnalyzerConfiguration::storeFrozenTrace (const juce::AudioBuffer<float>& magnitudes, const juce::AudioBuffer<float>& holdMagnitudes,
                                                      const juce::AudioBuffer<float>& rmsPowers)
{
    const juce::ScopedLock sl (lock);
    frozenMagnitudeBuffer = std::make_unique<juce::AudioBuffer<float>> (magnitudes);
    frozenHoldBuffer = std::make_unique<juce::AudioBuffer<float>> (holdMagnitudes);
    frozenRMSBuffer = std::make_unique<juce::AudioBuffer<float>> (rmsPowers);

    if (snapshot == nullptr)
        snapshot = std::make_unique<SpectrumAnalyzerConfiguration>();

    // Runs under the same lock as the buffer copies, so the settings and the trace belong
    // together. The restore copies the tree, which keeps later changes out of the snapshot.
    snapshot->restoreFromValueTree (currentState, false);
}

void SpectrumAnalyzerConfiguration::addAnalyzerThread (SpectrumAnalyzerThread* thread)
{
    const juce::ScopedLock sl (lock);
    analyzerThreads.addIfNotAlreadyThere (thread);
}

// Waits for the lock that startThreadTimers holds during its loop, so once this returns the loop
// no longer uses the pointer. The list does not own its threads.
void SpectrumAnalyzerConfiguration::removeAnalyzerThread (SpectrumAnalyzerThread* thread)
{
    const juce::ScopedLock sl (lock);
    analyzerThreads.removeAllInstancesOf (thread);
}

void SpectrumAnalyzerConfiguration::startThreadTimers()
{
    const juce::ScopedLock sl (lock);

    for (auto* thread : analyzerThreads)
        thread->startSettingsTimer();
}

// Called synchronously on the thread that wrote the property, with the lock still held by the
// setter, so the work here should stay short.
void SpectrumAnalyzerConfiguration::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    sendChangeMessage();
    startThreadTimers();
}
} // namespace VxLib
