/*
 * Saves and restores the processor's state as one value tree holding permanent data, settings,
 * channel limit, oversampling and parameter values. writeState builds the tree and readState
 * applies it inside a suspended section; host calls, the A/B toggle, state files and the default
 * state all go through this pair. Only the host route restores permanent data, so presets and A/B
 * switches leave it alone. stateLock covers a whole save or load, while permanentDataLock guards
 * the permanent tree and is taken inside it. Processors that don't use the standard state are sent
 * to their own read and write functions instead.
 */
#include "processor/ProcessorInternals.h"

#include "foundation/Settings.h"
#include "foundation/StoredFileReader.h"
#include "processor/ProcessorKeys.h"
#include "processor/StoredValues.h"
#include "foundation/ValueTreeStream.h"

#include <cmath>

namespace VxLib
{
namespace
{
constexpr int freshStateMilliseconds = 4000;
constexpr int parameterRefreshDelayMilliseconds = 100;
constexpr juce::int64 permanentDataWindowInAAXMilliseconds = 90000;

/** The digits of a version text read as one decimal number ("1.6.026" gives 16026). */
int versionNumberOf (const juce::String& versionText)
{
    // The dots vanish, so two results compare in order only while both texts have the same number
    // of digits in each part.
    return StoredValues::toInt (versionText.retainCharacters ("0123456789"), 0);
}

void removeChildrenOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    // The lookup is repeated after each removal until none is left, so duplicates go as well.
    for (auto child = tree.getChildWithName (type); child.isValid(); child = tree.getChildWithName (type))
        tree.removeChild (child, nullptr);
}

/** The stored limit of processing channels: -1 (none) or a positive count. */
int sanitiseChannelLimit (int limit)
{
    return limit >= 1 ? limit : -1;
}
} // namespace

//==============================================================================
juce::ValueTree saveParameterState (juce::AudioProcessor& processor, bool includeProcessorState)
{
    juce::ValueTree tree (Keys::Parameters);
    // restoreParameterState looks up the "id_" names only if this property is 1.
    tree.setProperty (ProcessorKeys::parametersAreIDs, 1, nullptr);

    const auto& parameters = processor.getParameters();

    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = parameters.getUnchecked (index);
        const auto value = (double) parameter->getValue();

        // A parameter with the ID "gain" is stored as "id_gain" and survives reordering; one
        // without an ID is stored by position, such as "p3", and does not.
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            tree.setProperty ("id_" + withID->paramID, value, nullptr);
        else
            tree.setProperty ("p" + juce::String (index), value, nullptr);
    }

    if (includeProcessorState)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        tree.setProperty (ProcessorKeys::state, state, nullptr);
    }

    return tree;
}

void restoreParameterState (juce::AudioProcessor& processor, const juce::ValueTree& tree, bool includeProcessorState, bool isPresetLoad)
{
    // The nested state block is applied first, so the parameter values stored beside it have the
    // last word. setStateInformation takes an int size, hence the upper limit.
    if (includeProcessorState)
        if (auto* state = tree[ProcessorKeys::state].getBinaryData())
            if (state->getSize() <= (size_t) std::numeric_limits<int>::max())
                processor.setStateInformation (state->getData(), (int) state->getSize());

    const auto& parameters = processor.getParameters();
    const auto numParameters = parameters.size();
    const auto byIDs = StoredValues::getInt (tree, ProcessorKeys::parametersAreIDs, 0) == 1;
    auto* vxProcessor = dynamic_cast<VXAudioProcessor*> (&processor);

    for (int index = 0; index < numParameters; ++index)
    {
        auto* parameter = parameters.getUnchecked (index);

        // A parameter held back here keeps its current value; it is not reset to its default.
        if (vxProcessor != nullptr && ! vxProcessor->shouldRestoreParameter (*parameter, isPresetLoad))
            continue;

        juce::var stored;
        auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        const juce::Identifier idKey { "id_" + (withID != nullptr ? withID->paramID : juce::String()) };
        const juce::Identifier indexKey { "p" + juce::String (index) };

        // The position key is also tried in trees that use IDs, because parameters without an ID
        // are stored that way there too.
        if (byIDs && withID != nullptr && tree.hasProperty (idKey))
            stored = tree[idKey];
        else if (tree.hasProperty (indexKey))
            stored = tree[indexKey];

        // NaN stands for a missing or unreadable value and selects the default, so a parameter
        // absent from the tree is reset. Other numbers are clamped: 1.7 becomes 1.0.
        const auto number = stored.isVoid() ? std::nan ("") : StoredValues::toDouble (stored, std::nan (""));
        parameter->setValue (std::isnan (number) ? parameter->getDefaultValue() : (float) juce::jlimit (0.0, 1.0, number));
    }
}

void restoreSettingsFrom (Settings& settings, const juce::ValueTree& tree, bool share)
{
    {
        const juce::ScopedLock sl (settings.settingsLock);

        // An invalid tree empties the settings but keeps their type, which writeState uses to find
        // and replace the stored copy. With share set, the settings and the caller go on using the
        // same underlying tree.
        if (! tree.isValid())
            settings.state = juce::ValueTree (settings.state.getType());
        else
            settings.state = share ? tree : tree.createCopy();
    }

    settings.sendChangeMessage();
}

//==============================================================================
void VXAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData);
}

void VXAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The host's state is the only one loaded with permanent data; the flag is true here and false
    // in the other readState calls.
    readState (data, sizeInBytes, true, false);
}

void VXAudioProcessor::writeState (juce::MemoryBlock& destination)
{
    const juce::ScopedLock sl (stateLock);

    if (! usesStandardState())
    {
        writeCustomState (destination);
        return;
    }

    juce::ValueTree root (ProcessorKeys::Data);
    root.setProperty (ProcessorKeys::StateIsFresh, stateIsFresh.load(), nullptr);
    root.setProperty (ProcessorKeys::VLMVersionNumber, versionNumberOf (getVersionString()), nullptr);

    juce::ValueTree processorData (Keys::VXAudioProcessorData);

    {
        const juce::ScopedLock sl (permanentDataLock);
        // The live flag is an atomic outside the tree, so it has to be copied in before each save.
        permanentData.setProperty (Keys::activePresetModified, activePresetModified.load(), nullptr);

        juce::ValueTree auxState (Keys::AuxSendState);
        const auto active = getActiveAuxSend();
        const auto remembered = getRememberedAuxSend();

        // The active send is preferred over the remembered one, and AuxSendIsActive records which
        // it was. With neither, the child stays without properties and restoreAuxSend ignores it.
        if (auto* send = active != nullptr ? active.get() : remembered.get())
        {
            send->writeIdentity (auxState);
            auxState.setProperty (Keys::AuxSendIsActive, active != nullptr, nullptr);
        }

        // permanentData lives on between saves, so the old child must go first or each save would
        // add another.
        removeChildrenOfType (permanentData, Keys::AuxSendState);
        permanentData.appendChild (auxState, nullptr);

        removeChildrenOfType (permanentData, ProcessorKeys::PresetIndependentState);

        if (auto* settings = getSettings())
        {
            // The settings lock is taken inside permanentDataLock, the same order as in
            // restorePermanentData. The settings are copied because a tree node can have only one
            // parent.
            const juce::ScopedLock settingsLock (settings->settingsLock);
            removeChildrenOfType (permanentData, settings->state.getType());
            permanentData.appendChild (settings->state.createCopy(), nullptr);
        }

        permanentData.setProperty (Keys::forceAudioUnitHighResolution, getForceAudioUnitHighResolution(), nullptr);
        // A copy goes into the saved tree, so permanentData itself keeps no parent and can be
        // changed later without affecting it.
        processorData.appendChild (permanentData.createCopy(), nullptr);
    }

    processorData.setProperty (Keys::activeAudioChannels, activeChannelLimit.load(), nullptr);

    if (restoresOversamplingFromState())
        oversampling.saveToValueTree (processorData);

    root.appendChild (processorData, nullptr);
    // Passing true here would call getStateInformation and so come back to this method without
    // end.
    root.appendChild (saveParameterState (*this, false), nullptr);
    addToState (root);

    destination = ValueTreeStream::write (root);
}

bool VXAudioProcessor::readState (const void* data, int sizeInBytes, bool restorePermanent, bool isPresetLoad)
{
    const juce::ScopedLock sl (stateLock);

    if (! usesStandardState())
    {
        // Custom formats get neither flag, and the result tells only that there were bytes, not
        // that they were understood.
        readCustomState (data, sizeInBytes);
        stateLoadedBroadcaster.sendChangeMessage();
        return sizeInBytes > 0;
    }

    bool accepted = false;

    {
        // No fade here: a caller that wants one opens its own fading section first, and this one
        // then only raises the counter.
        const ScopedSuspendSection section (*this, false);

        // The bytes come from a host, a file or a slot: every size and count in them is
        // checked, and a damaged stream is refused as a whole.
        const auto root = sizeInBytes > 0 ? ValueTreeStream::read (data, (size_t) sizeInBytes) : juce::ValueTree();

        if (! root.isValid())
        {
            // A refused stream changes no stored values apart from this flag, yet the preparation
            // check and the broadcast below still happen.
            stateIsFresh = false;
        }
        else
        {
            accepted = true;
            const auto fresh = StoredValues::getBool (root, ProcessorKeys::StateIsFresh, false);
            stateIsFresh = fresh;

            if (fresh)
                freshStateTimer->start (freshStateMilliseconds);

            // Must be set before restorePermanentData, which may record it as the first version
            // number. A state without the property gives 0.
            loadedVersionNumber = StoredValues::getInt (root, ProcessorKeys::VLMVersionNumber, 0);

            const auto processorData = root.getChildWithName (Keys::VXAudioProcessorData);

            if (processorData.isValid())
            {
                if (restorePermanent)
                    restorePermanentData (processorData);

                if (restoresOversamplingFromState())
                    oversampling.restoreFromValueTree (processorData);
            }

            const auto parameters = root.getChildWithName (Keys::Parameters);

            if (parameters.isValid())
            {
                restoreParameterState (*this, parameters, false, isPresetLoad);
                // Starting the timer again resets its countdown, so several loads within 100 ms
                // lead to a single callback.
                parameterRefreshTimer->start (parameterRefreshDelayMilliseconds);
            }

            // Comes after the parameters, so the override sees their restored values.
            restoreFromState (root, isPresetLoad);
        }

        // Still suspended, so audio doesn't run during the change. If nothing had to be prepared
        // again, a prepared processor is told of the new configuration instead.
        const auto reprepared = isUsingDoublePrecision() ? reprepareIfNeeded<double> (false) : reprepareIfNeeded<float> (false);

        if (! reprepared && isPrepared())
            processorConfigurationChanged();
    }

    // Sent after the suspended section has closed, and for refused data too.
    stateLoadedBroadcaster.sendChangeMessage();
    return accepted;
}

void VXAudioProcessor::restorePermanentData (const juce::ValueTree& processorData)
{
    // Normally the first valid permanent data wins for the life of the processor. In AAX, a load
    // 30 s after creation may replace it again, while one after 120 s may not.
    if (wrapperType == wrapperType_AAX && juce::Time::currentTimeMillis() - creationTimeMs < permanentDataWindowInAAXMilliseconds)
        permanentDataRestored = false;

    bool restoredNow = false;
    {
        const juce::ScopedLock sl (permanentDataLock);
        const auto stored = processorData.getChildWithName (ProcessorKeys::PermanentData);

        if (! permanentDataRestored && stored.isValid())
        {
            permanentData = stored.createCopy();
            permanentDataRestored = true;
            restoredNow = true;
            restoreAuxSend (permanentData.getChildWithName (Keys::AuxSendState));
            activePresetModified = StoredValues::getBool (permanentData, Keys::activePresetModified, false);

            // -1 means no version was recorded yet. Once set, the number is saved with the tree
            // and later loads of that tree keep it.
            if (StoredValues::getInt (permanentData, Keys::firstReconstructedVersionNumberID, -1) == -1)
                permanentData.setProperty (Keys::firstReconstructedVersionNumberID, loadedVersionNumber, nullptr);

            const auto force = StoredValues::getBool (permanentData, Keys::forceAudioUnitHighResolution, true);

            // The host is told only if the value really differs; a state without the property
            // counts as true.
            if (force != forceHighResolution)
            {
                forceHighResolution = force;
                updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
            }

            if (auto* settings = getSettings())
                restoreSettingsFrom (*settings, permanentData.getChildWithName (settings->state.getType()), false);
        }
    }

    // The active preset's name and modified flag came with the restored tree.
    if (restoredNow)
        presetStateBroadcaster.sendChangeMessage();

    // Runs even if the permanent data was not taken, but a limit already in force is kept. A
    // stored 0 or negative count becomes -1.
    if (activeChannelLimit.load() == -1)
        activeChannelLimit = sanitiseChannelLimit (StoredValues::getInt (processorData, Keys::activeAudioChannels, -1));
}

void VXAudioProcessor::restoreAuxSend (const juce::ValueTree& auxState)
{
    if (! auxState.isValid() || auxState.getNumProperties() == 0)
        return;

    const auto makeActive = StoredValues::getBool (auxState, Keys::AuxSendIsActive, false);
    juce::StringArray names;
    int channels = 0;

    {
        const juce::ScopedLock sl (channelNamesLock);
        names = inputChannelNames;
        channels = getTotalNumInputChannels();
    }

    // With no input channels in the current layout, the maximum is used instead.
    if (channels < 1)
        channels = getMaxNumInputChannels();

    // The size passed is three blocks but at least 512: a block of 128 gives 512, a block of 1024
    // gives 3072.
    AuxSend<float>::Ptr candidate = new AuxSend<float> (StoredValues::getInt64 (auxState, Keys::id, 0),
                                                        StoredValues::getString (auxState, Keys::displayName, {}),
                                                        channels, juce::jmax (512, 3 * getBlockSize()), names);

    // The send that the manager returns is used, not the candidate. If it returns null, both slots
    // stay as they were; otherwise one is filled and the other cleared.
    if (auto registered = auxManager->addSend (candidate))
    {
        if (makeActive)
            setAuxSends (registered, nullptr);
        else
            setAuxSends (nullptr, registered);
    }
}

//==============================================================================
AuxSend<float>::Ptr VXAudioProcessor::getActiveAuxSend() const
{
    // The counted pointer is copied under the lock, so the send stays alive for the caller even if
    // setAuxSends replaces it meanwhile.
    const juce::ScopedLock sl (auxEndpointLock);
    return firstAuxEndpoint;
}

AuxSend<float>::Ptr VXAudioProcessor::getRememberedAuxSend() const
{
    const juce::ScopedLock sl (auxEndpointLock);
    return secondAuxEndpoint;
}

void VXAudioProcessor::setAuxSends (AuxSend<float>::Ptr active, AuxSend<float>::Ptr remembered)
{
    {
        const juce::ScopedLock sl (auxEndpointLock);
        std::swap (firstAuxEndpoint, active);
        std::swap (secondAuxEndpoint, remembered);
    }

    // the sends given up are released here, outside the lock
}

//==============================================================================
void VXAudioProcessor::toggleABState()
{
    const juce::ScopedLock sl (stateLock);

    // Without a stored other side, the current state becomes it, so the first toggle switches
    // between two equal states.
    if (abStateBlock.isEmpty())
        writeState (abStateBlock);

    const ScopedSuspendSection section (*this, true);
    juce::MemoryBlock current;
    // The current state must be captured before readState overwrites it; it then becomes the block
    // that the next toggle loads.
    writeState (current);
    readState (abStateBlock.getData(), (int) abStateBlock.getSize(), false, false);
    abStateBlock = std::move (current);
    abStateIsA = ! abStateIsA;
}

bool VXAudioProcessor::loadStateFromFile (const juce::File& file, bool isPresetLoad)
{
    juce::MemoryBlock block;

    // Only a regular file, and no more of it than a state can be: a pipe or a device in
    // the preset's place must neither hold this thread nor fill the memory.
    if (StoredFileReader::read (file, maximumStateFileBytes, block).failed())
        return false;

    // The file is read before the lock and the suspension, so a slow disk doesn't lengthen the
    // silence.
    const juce::ScopedLock sl (stateLock);
    const ScopedSuspendSection section (*this, true);
    return readState (block.getData(), (int) block.getSize(), false, isPresetLoad);
}

void VXAudioProcessor::loadDefaultState()
{
    // defaultStateLock is taken before stateLock, here and in initialiseDefaultAndABState; the
    // reverse order elsewhere could deadlock.
    const juce::ScopedLock sl (defaultStateLock);

    if (! defaultStateBlock.isEmpty())
    {
        const juce::ScopedLock stateSl (stateLock);
        const ScopedSuspendSection section (*this, true);
        readState (defaultStateBlock.getData(), (int) defaultStateBlock.getSize(), false, true);
    }

    // The name is cleared even if there is no default block to load.
    setActivePresetName ({});
}

void VXAudioProcessor::initialiseDefaultAndABState()
{
    writeState (abStateBlock);
    const juce::ScopedLock sl (defaultStateLock);
    writeState (defaultStateBlock);
}

juce::String VXAudioProcessor::getActivePresetName() const
{
    const juce::ScopedLock sl (permanentDataLock);
    return StoredValues::getString (permanentData, Keys::activePreset, {});
}

void VXAudioProcessor::setActivePresetName (const juce::String& name)
{
    const juce::ScopedLock sl (permanentDataLock);

    // getActivePresetName takes the same lock again, which works because juce::CriticalSection is
    // re-entrant.
    if (name != getActivePresetName())
    {
        permanentData.setProperty (Keys::activePreset, name, nullptr);
        presetStateBroadcaster.sendChangeMessage();
    }
}

void VXAudioProcessor::setActivePresetModified (bool modified)
{
    // exchange returns the old value, so of several threads setting the same value only the one
    // that changed it broadcasts.
    if (activePresetModified.exchange (modified) != modified)
        presetStateBroadcaster.sendChangeMessage();
}

void VXAudioProcessor::markActivePresetModifiedFromAnyThread() noexcept
{
    // sendChangeMessage posts to the message queue, which an audio thread must avoid. The flag is
    // left for PresetStatePoll, which checks every 40 ms.
    if (! activePresetModified.exchange (true))
        presetStateChangePending.store (true);
}

juce::ValueTree VXAudioProcessor::getPermanentData() const
{
    const juce::ScopedLock sl (permanentDataLock);
    // A ValueTree is a reference to shared data, so the caller gets a copy that it can read
    // without the lock.
    return permanentData.createCopy();
}

bool VXAudioProcessor::getPermanentDataBool (const juce::Identifier& key, bool defaultValue) const
{
    const juce::ScopedLock sl (permanentDataLock);
    return StoredValues::getBool (permanentData, key, defaultValue);
}

void VXAudioProcessor::setPermanentDataProperty (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedLock sl (permanentDataLock);
    permanentData.setProperty (key, value, nullptr);
}

void VXAudioProcessor::refreshParameters()
{
    // InternalCallbacks compares this ID with the calling thread and ignores the changes sent
    // below; otherwise each refresh would mark the preset as modified. Changes from other threads
    // still count.
    parameterRefreshThread = juce::Thread::getCurrentThreadId();

    for (auto* parameter : getParameters())
    {
        const auto value = parameter->getValue();
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }

    // The null ID matches no running thread, so later changes on this one mark the preset again.
    parameterRefreshThread = nullptr;
}
} // namespace VxLib
