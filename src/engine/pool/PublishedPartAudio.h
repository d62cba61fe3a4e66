#pragma once

#include "engine/pool/AudioSampleBufferVx.h"

#include <atomic>

namespace VxLib
{
/** The loaded audio of one cached part as playback reads it: a pointer that the part's
    writers publish and the audio thread reads without any lock, so that a writer
    preempted in the middle of its work never costs playback the part. A read sees either
    the audio before the writer's change or the audio after it, never nothing.

    A read (Reading) counts itself in one of two reader slots before it loads the pointer
    and leaves the slot when it is done with the samples. A writer swaps the pointer and
    then waits until it has seen each slot empty: by then no read that could have loaded
    the earlier pointer is left, and the earlier audio may be freed or reused. While the
    writer waits for one slot, new reads are sent to the other, so reads that follow one
    another without a pause cannot keep the writer waiting.

    Threads:
    - Reading: the audio thread (real-time safe: two atomic additions and an atomic load,
      no allocation, never waits) or any other.
    - publish, swap, earlierReadsLeft: one writer at a time (the part's write lock keeps
      them apart), never the audio thread, never inside a Reading of the same part on the
      same thread. publish may wait for reads in progress, which copy a block at most.
    The audio a read sees must stay alive until the writer that replaced it has returned
    from publish.
*/
class PublishedPartAudio
{
public:
    class Reading
    {
    public:
        explicit Reading (const PublishedPartAudio& source) noexcept;
        ~Reading();

        /** The audio published when the read began; null when the part was not loaded. */
        const AudioSampleBufferVx* get() const noexcept { return audio; }

    private:
        static const AudioSampleBufferVx* enter (const PublishedPartAudio& source, int slot) noexcept;

        const PublishedPartAudio& source;
        const int slot;
        const AudioSampleBufferVx* const audio;

        JUCE_DECLARE_NON_COPYABLE (Reading)
    };

    /** Makes `newAudio` (null: not loaded) what reads see from now on, and returns once no
        read that began earlier is left: the earlier audio may then be freed. */
    void publish (const AudioSampleBufferVx* newAudio) noexcept;

    /** The two halves of publish, for a writer that does something else meanwhile: swap
        the pointer, then ask until no earlier read is left. */
    void swap (const AudioSampleBufferVx* newAudio) noexcept;
    bool earlierReadsLeft() noexcept;

private:
    std::atomic<const AudioSampleBufferVx*> published { nullptr };
    mutable std::atomic<int> readers[2] { { 0 }, { 0 } };
    std::atomic<int> entrySlot { 0 };

    // Writer's side: the slots seen empty since the last swap.
    bool slotSeenEmpty[2] { true, true };
};
} // namespace VxLib
