#pragma once

#include "hosting/HostingKeys.h"

#include <juce_core/juce_core.h>

/*  Tree types and property names of the project file, the queues and the undo
    snapshots. Written into ".plakor" files exactly as spelled here; none may ever
    change, or older projects stop loading.

    Inline variables, pooled once before main: immutable afterwards, any thread may
    read them.
*/
namespace VxLib::ProjectKeys
{
// The project's root tree and its properties.
inline const juce::Identifier projectRoot { "projectRoot" };
inline const juce::Identifier documentName { "documentName" };
inline const juce::Identifier colourrotator { "colourrotator" };
inline const juce::Identifier masterVolume { "masterVolume" };
inline const juce::Identifier queueUniqueIdCounter { "queueUniqueIdCounter" };

// The root's children ("PluginHost" is Keys::PluginHost).
inline const juce::Identifier AudioPool { "AudioPool" };
inline const juce::Identifier KeyMapping { "KeyMapping" };
inline const juce::Identifier QueueArray { "QueueArray" };
inline const juce::Identifier& data = HostingKeys::data; // the same "data" tree the host document uses

// One queue.
inline const juce::Identifier PlayList { "PlayList" };
inline const juce::Identifier listID { "listID" };
inline const juce::Identifier listName { "listName" };
inline const juce::Identifier currentPosition { "currentPosition" };
inline const juce::Identifier isMinimized { "isMinimized" };
inline const juce::Identifier size { "size" };
inline const juce::Identifier soloPlay { "soloPlay" };
inline const juce::Identifier repeatAll { "repeatAll" };
inline const juce::Identifier autoReset { "autoReset" };

// Undo snapshots (never written to files, but compared as trees).
inline const juce::Identifier undoStep { "undoStep" };
inline const juce::Identifier Queues { "Queues" };
} // namespace VxLib::ProjectKeys
