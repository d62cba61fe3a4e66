#pragma once

#include "engine/pool/AudioSampleBufferVx.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace VxLib
{
/** Keeps a few part buffers that eviction freed, so that the next load of a part of the
    same shape reuses their memory instead of faulting in fresh pages: while the cache is
    full, every load follows an eviction, and fresh memory can cost more than reading the
    part from the page cache.

    At most `maxBuffers` buffers wait here; they are not counted as loaded audio, so the
    resident memory may exceed the budget by that many parts.

    Threads: any thread but the audio thread (give and take are guarded by a spin lock and
    may free or keep memory).
*/
class PartBufferRecycler
{
public:
    explicit PartBufferRecycler (int maxBuffersToKeep) : maxBuffers (juce::jmax (0, maxBuffersToKeep))
    {
        kept.reserve ((size_t) maxBuffers);
    }

    /** A kept buffer of exactly this shape, or null. Its samples are stale. */
    std::unique_ptr<AudioSampleBufferVx> take (int numChannels, int numSamples, double sampleRate);

    /** Keeps the buffer for a later load, or frees it when enough are kept. */
    void give (std::unique_ptr<AudioSampleBufferVx> buffer);

    int getNumKept() const;

private:
    const int maxBuffers;
    juce::SpinLock lock;
    std::vector<std::unique_ptr<AudioSampleBufferVx>> kept;

    JUCE_DECLARE_NON_COPYABLE (PartBufferRecycler)
};
} // namespace VxLib
