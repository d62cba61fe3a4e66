/*
 * Holds a short list of used sample buffers under a spin lock: give puts one in, take hands out
 * the first whose channel and sample counts both match.
 */
#include "engine/pool/PartBufferRecycler.h"

namespace VxLib
{
std::unique_ptr<AudioSampleBufferVx> PartBufferRecycler::take (int numChannels, int numSamples, double sampleRate)
{
    std::unique_ptr<AudioSampleBufferVx> found;

    {
        const juce::SpinLock::ScopedLockType sl (lock);

        for (auto it = kept.begin(); it != kept.end(); ++it)
        {
            if ((*it)->getNumChannels() == numChannels && (*it)->getNumSamples() == numSamples)
            {
                found = std::move (*it);
                kept.erase (it);
                break;
            }
        }
    }

    // The shape alone decides a match, so the buffer still carries the rate of its earlier use.
    if (found != nullptr)
        found->sampleRate = sampleRate;

    return found;
}

void PartBufferRecycler::give (std::unique_ptr<AudioSampleBufferVx> buffer)
{
    if (buffer == nullptr)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if ((int) kept.size() < maxBuffers)
        {
            kept.push_back (std::move (buffer));
            return;
        }
    }

    // Freed after the lock is released, so that no thread spins during the deallocation.
    buffer.reset();
}

int PartBufferRecycler::getNumKept() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return (int) kept.size();
}
} // namespace VxLib
