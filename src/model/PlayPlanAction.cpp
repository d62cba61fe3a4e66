/*
 * Supplies the labels of an item's numbers, its gain and its conversion to and from a state tree.
 * store() writes the item's own values as properties, then routing, click track and MIDI note as
 * child states, and restore() reads the same keys back. An item may already hold settings when it
 * is restored, so a missing child resets its field to the default. Nothing here locks: the caller
 * keeps other threads away while either method runs.
 */
#include "model/PlayPlanAction.h"

#include "model/ModelKeys.h"
#include "model/StoredValue.h"

namespace VxLib
{
// atype has no initialiser in the class, so this constructor has to set it. The other fields start
// from their defaults there, and only a metronome item changes two of them.
PlayPlanAction::PlayPlanAction (int actionType)
    : atype (actionType)
{
    if (actionType == MetronomeAction)
    {
        metronome.on = true;
        playMode = PlayOnceToggle;
    }
}

juce::String PlayPlanAction::getActionTypeName (int actionType)
{
    // restore() keeps a type number it does not know, so such numbers can arrive here: type 5
    // gives an empty text, not a wrong label.
    switch (actionType)
    {
        case UndefinedAction:      return "Undefined";
        case PlaySampleAction:     return "Play sample";
        case StopAllNowAction:     return "Stop all now";
        case StopAllFadeOutAction: return "Stop all fade-out";
        case AudioInAction:        return "Audio In Trough";
        case MetronomeAction:      return "Metronome";
        case TriggerQueueAction:   return "Trigger Queue";
        default:                   return {};
    }
}

juce::String PlayPlanAction::getPlayModeName (int playMode)
{
    switch (playMode)
    {
        case PlayOnce:          return "play once to the end";
        case PlayOnceWhileHeld: return "play once while key is pressed";
        case LoopWhileHeld:     return "play as loop while key is pressed";
        case LoopToggle:        return "play as loop, stop when key is pressed again";
        case PlayOnceToggle:    return "play once, stop when key is pressed again";
        default:                return {};
    }
}

juce::String PlayPlanAction::getQueueBehaviourName (int queueBehaviour)
{
    switch (queueBehaviour)
    {
        case StandardQueueBehaviour:  return "standard";
        case TriggerNextWhenFinished: return "trigger next item when finished";
        default:                      return {};
    }
}

double PlayPlanAction::getGain() const noexcept
{
    // At -20 dB the gain is 0.1; with volumeIsMinusInfinity set it is 0 whatever volume holds.
    return StoredVolume { volume, volumeIsMinusInfinity }.toGain();
}

juce::Identifier PlayPlanAction::getName() const
{
    return ModelKeys::Action;
}

void PlayPlanAction::store()
{
    // Every property before the children: the text of the state is written as it is stored.
    storeProperty (ModelKeys::codeNum, codeNum);
    storeProperty (ModelKeys::atype, atype);
    storeProperty (ModelKeys::playMode, playMode);
    storeProperty (ModelKeys::queueBehaviour, queueBehaviour);
    storeProperty (ModelKeys::volume, StoredVolume { volume, volumeIsMinusInfinity }.toText());
    storeProperty (ModelKeys::attackTime, attackTime);
    storeProperty (ModelKeys::releaseTime, releaseTime);
    storeProperty (ModelKeys::pitch, pitch);
    storeProperty (ModelKeys::pan, pan);
    storeProperty (ModelKeys::startPosition, startPosition);
    storeProperty (ModelKeys::endPosition, endPosition);
    storeProperty (ModelKeys::lowPassFrequency, lowPassFrequency);
    storeProperty (ModelKeys::highPassFrequency, highPassFrequency);
    storeProperty (ModelKeys::internalIdentChannelNumber, internalIdentChannelNumber);
    storeProperty (ModelKeys::preDelay, preDelay);
    storeProperty (ModelKeys::textDesc, textDesc);
    storeProperty (ModelKeys::muteGroup, muteGroup);
    storeProperty (ModelKeys::triggerGroup, triggerGroup);
    storeProperty (ModelKeys::triggerQueueID, triggerQueueID);
    storeProperty (ModelKeys::xFadeTime, xFadeTime);
    storeProperty (ModelKeys::xFadeConstantPower, xFadeConstantPower);
    addChildState (ModelKeys::ChannelMixerArray, routing);
    // The child is filed under the key given here, not under its own getName(): the click track
    // calls itself "MetronomeInfo" but sits under "metronome", so restore() has to ask for the
    // same key.
    addChildState (ModelKeys::metronome, metronome);
    addChildState (ModelKeys::midiNote, midiNote);
}

void PlayPlanAction::restore()
{
    using namespace StoredValue;
    const auto& tree = *state;

    // Reads a time and limits it: 5000 becomes 3600, -2 becomes 0 and a missing property gives 0.
    const auto seconds = [&tree] (const juce::Identifier& key)
    {
        // Voices turn these into sample counts: keep them finite and bounded.
        return juce::jlimit (0.0, maxTimeSeconds, getDouble (tree, key, 0.0));
    };

    // The default is a parameter because the neutral end differs: a missing end position must read
    // as 1, the end of the file, a missing start as 0.
    const auto fraction = [&tree] (const juce::Identifier& key, double defaultValue)
    {
        return juce::jlimit (0.0, 1.0, getDouble (tree, key, defaultValue));
    };

    codeNum = getInt (tree, ModelKeys::codeNum, -1);
    atype = getInt (tree, ModelKeys::atype, UndefinedAction);
    // Without a stored mode the item gets NoPlayMode, which is neither a loop, a toggle nor a held
    // mode.
    playMode = getInt (tree, ModelKeys::playMode, NoPlayMode);
    queueBehaviour = getInt (tree, ModelKeys::queueBehaviour, StandardQueueBehaviour);

    const auto level = StoredVolume::fromText (getText (tree, ModelKeys::volume, "0"));
    volume = level.decibels;
    volumeIsMinusInfinity = level.minusInfinity;

    attackTime = seconds (ModelKeys::attackTime);
    releaseTime = seconds (ModelKeys::releaseTime);
    pitch = getDouble (tree, ModelKeys::pitch, 1.0);
    pan = juce::jlimit (-1.0, 1.0, getDouble (tree, ModelKeys::pan, 0.0));
    startPosition = fraction (ModelKeys::startPosition, 0.0);
    endPosition = fraction (ModelKeys::endPosition, 1.0);

    // Without a stored matrix the first two file channels go straight to the first two outputs.
    if (! restoreChild (ModelKeys::ChannelMixerArray, routing))
        routing = ChannelMixerArray<float> (2);

    lowPassFrequency = fraction (ModelKeys::lowPassFrequency, 1.0);
    highPassFrequency = fraction (ModelKeys::highPassFrequency, 0.0);
    internalIdentChannelNumber = getInt (tree, ModelKeys::internalIdentChannelNumber, 0);

    // A fresh click track replaces the earlier one; otherwise its old settings would survive a
    // restore from a tree without this child.
    if (! restoreChild (ModelKeys::metronome, metronome))
        metronome = MetroNomeInfo();

    preDelay = seconds (ModelKeys::preDelay);
    textDesc = getText (tree, ModelKeys::textDesc, {});
    muteGroup = getInt (tree, ModelKeys::muteGroup, noGroup);
    triggerQueueID = getInt (tree, ModelKeys::triggerQueueID, triggerQueueID);
    triggerGroup = getInt (tree, ModelKeys::triggerGroup, noGroup);

    if (! restoreChild (ModelKeys::midiNote, midiNote))
        midiNote = MidiNote();

    xFadeTime = seconds (ModelKeys::xFadeTime);
    xFadeConstantPower = getBool (tree, ModelKeys::xFadeConstantPower, false);
}
} // namespace VxLib
