#pragma once

#include "model/ProjectKeys.h"

#include <juce_core/juce_core.h>

/*  Tree types and property names of the audio pool as it is stored in project files.
    Written exactly as spelled here; never change one, old projects would stop loading.
    Immutable after start-up: any thread may read them.
*/
namespace VxLib::PoolKeys
{
// The pool's tree type is the project's role name for it: one key for one text.
inline const juce::Identifier& AudioPool = ProjectKeys::AudioPool;
inline const juce::Identifier AudioPoolItem { "AudioPoolItem" };
inline const juce::Identifier AudioPoolItemList { "AudioPoolItemList" };
inline const juce::Identifier uniqueIdCounter { "uniqueIdCounter" };

inline const juce::Identifier fileNameAbsolute { "fileNameAbsolute" };
inline const juce::Identifier fileNameRelative { "fileNameRelative" };
inline const juce::Identifier uniqueID { "uniqueID" };
inline const juce::Identifier storedFileLengthInSamples { "storedFileLengthInSamples" };
inline const juce::Identifier storedFileSampleRate { "storedFileSampleRate" };
inline const juce::Identifier storedFileNumChannels { "storedFileNumChannels" };
} // namespace VxLib::PoolKeys
