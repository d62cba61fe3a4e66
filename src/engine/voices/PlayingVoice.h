#pragma once

/** One voice of the audio pool: a started item with its processing chain.

    Only what the pool's registry needs is here so far: the id of the pool item the voice
    plays, by which removing an item removes its voices. The chain, the copied item
    settings and the per-block state come with the voices themselves.

    Threads: created, changed and deleted under the pool lock (message thread, or the audio
    thread for MIDI-triggered actions); rendered by the audio thread under the same lock.
*/
class PlayingVoice
{
public:
    explicit PlayingVoice (int poolItemId) noexcept : itemId (poolItemId) {}
    virtual ~PlayingVoice() = default;

    /** The unique id of the pool item this voice plays; -1 for a voice without a file. */
    const int itemId;
};
