#pragma once

#include <juce_core/juce_core.h>

/*  The tree types and property names of the model's records (triggers, items,
    their settings and the key mapping). They are written into project files, undo
    snapshots and clipboard texts exactly as spelled here, so none may ever change.

    Inline variables: every file shares one object per text, pooled once before main,
    so finding a property by one of them compares pointers. Immutable after start-up:
    any thread may read them.
*/
namespace VxLib::ModelKeys
{
// Tree types of the records themselves.
inline const juce::Identifier Trigger { "Trigger" };
inline const juce::Identifier Action { "Action" };
inline const juce::Identifier ChannelMixerArray { "ChannelMixerArray" };
inline const juce::Identifier MetronomeInfo { "MetronomeInfo" };
inline const juce::Identifier MidiNote { "MidiNote" };
inline const juce::Identifier TriggerAction { "TriggerAction" };
inline const juce::Identifier TriggerActionMapping { "TriggerActionMapping" };
/** Root of a list of triggers or items that travels as text (drags, the clipboard). */
inline const juce::Identifier Array { "Array" };

// Trigger.
inline const juce::Identifier codeNum { "codeNum" };
inline const juce::Identifier ttype { "ttype" };

// Item ("Action"); its children are stored under "ChannelMixerArray", "metronome" and "midiNote".
inline const juce::Identifier atype { "atype" };
inline const juce::Identifier playMode { "playMode" };
inline const juce::Identifier queueBehaviour { "queueBehaviour" };
inline const juce::Identifier volume { "volume" };
inline const juce::Identifier attackTime { "attackTime" };
inline const juce::Identifier releaseTime { "releaseTime" };
inline const juce::Identifier pitch { "pitch" };
inline const juce::Identifier pan { "pan" };
inline const juce::Identifier startPosition { "startPosition" };
inline const juce::Identifier endPosition { "endPosition" };
inline const juce::Identifier lowPassFrequency { "lowPassFrequency" };
inline const juce::Identifier highPassFrequency { "highPassFrequency" };
inline const juce::Identifier internalIdentChannelNumber { "internalIdentChannelNumber" };
inline const juce::Identifier metronome { "metronome" };
inline const juce::Identifier preDelay { "preDelay" };
inline const juce::Identifier textDesc { "textDesc" };
inline const juce::Identifier muteGroup { "muteGroup" };
inline const juce::Identifier triggerGroup { "triggerGroup" };
inline const juce::Identifier triggerQueueID { "triggerQueueID" };
inline const juce::Identifier midiNote { "midiNote" };
inline const juce::Identifier xFadeTime { "xFadeTime" };
inline const juce::Identifier xFadeConstantPower { "xFadeConstantPower" };

// Routing matrix: the row count; each row is stored under its decimal index.
inline const juce::Identifier sizeIns { "sizeIns" };

// Click track ("volume" and "lowPassFrequency" as above); its routing is the child "mixConfig".
inline const juce::Identifier on { "on" };
inline const juce::Identifier bpm { "bpm" };
inline const juce::Identifier offset { "offset" };
inline const juce::Identifier beat { "beat" };
inline const juce::Identifier bar { "bar" };
inline const juce::Identifier mixConfig { "mixConfig" };

// Key-mapping entry: children "Action" and "Trigger" (the record types above) and its colour.
inline const juce::Identifier Colour { "Colour" };

// Key mapping: the list node holding one "TriggerAction" per entry.
inline const juce::Identifier KeyMappingList { "KeyMappingList" };

// MIDI note ("on" as above).
inline const juce::Identifier channelNumber { "channelNumber" };
inline const juce::Identifier noteNumber { "noteNumber" };
} // namespace VxLib::ModelKeys
