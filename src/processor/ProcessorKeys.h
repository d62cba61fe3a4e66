#pragma once

#include "foundation/IdentifierKeys.h"

/*  The tree types and property names of a processor's stored state that are the
    processor framework's own (the keys it shares with other subsystems are in
    foundation/IdentifierKeys.h). Hosts store these trees in project files and presets,
    so no text may ever change.

    Inline variables, pooled once before main: any thread may read them.
*/
namespace VxLib::ProcessorKeys
{
// The root of a processor's stored state and its own properties.
inline const juce::Identifier Data { "Data" };
inline const juce::Identifier StateIsFresh { "StateIsFresh" };
inline const juce::Identifier VLMVersionNumber { "VLMVersionNumber" };

// Inside "VXAudioProcessorData".
inline const juce::Identifier PermanentData { "PermanentData" };
inline const juce::Identifier PresetIndependentState { "PresetIndependentState" };

// The parameter tree ("Parameters") that hosts and the internal-plug-in wrapper store.
inline const juce::Identifier parametersAreIDs { "parametersAreIDs" };
/** The processor's own state block inside a parameter tree. */
inline const juce::Identifier state { "state" };

/** The version of a processor's own state layout; states without it predate versioning. */
inline const juce::Identifier formatVersion { "formatVersion" };
} // namespace VxLib::ProcessorKeys
