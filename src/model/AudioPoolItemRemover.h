#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** The pool side of the key mapping's clean-up of audio files: the project's audio
    pool implements it, and the key mapping calls it with the ids of every pool item
    that an entry or an undo step still uses.

    Called on the message thread, with no lock of the key mapping held that the audio
    thread takes, so the pool may stop its thread and delete files for as long as that
    takes. The implementation must not edit the key mapping from inside the call.
*/
class AudioPoolItemRemover
{
public:
    virtual ~AudioPoolItemRemover() = default;

    /** Deletes every pool item whose unique id is not in the list; an item that a voice
        still plays may stay until the voice has ended. */
    virtual void removeUnusedItems (const juce::Array<int>& idsInUse) = 0;
};
} // namespace VxLib
