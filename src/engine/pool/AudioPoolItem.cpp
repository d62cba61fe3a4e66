/*
 * Keeps one pool file's names, id and cue positions together with its audio buffer, and writes and
 * reads the part that is saved. Cue positions pass between threads as whole copies under their own
 * spin lock. The destructor stops a running pool thread before the members, the buffer among them,
 * are destroyed.
 */
#include "engine/pool/AudioPoolItem.h"

#include "engine/pool/AudioPool.h"
#include "engine/pool/PoolKeys.h"
#include "model/StoredValue.h"

namespace VxLib
{
AudioPoolItem::AudioPoolItem (AudioPool& owner, int id, PoolMemoryStatus& memoryStatus,
                              bool peakDataFlag, int samplesPerPeak, juce::int64 referenceTimeMs)
    : uniqueID (id),
      buffer (memoryStatus, referenceTimeMs, id, peakDataFlag, samplesPerPeak, ! owner.isCacheRegulated()),
      pool (owner)
{
}

AudioPoolItem::~AudioPoolItem()
{
    // The pool thread holds pointers into this item's buffer while it runs.
    if (pool.isThreadRunning())
        pool.stopPoolThread();
}

juce::Identifier AudioPoolItem::getName() const
{
    return PoolKeys::AudioPoolItem;
}

juce::Array<double> AudioPoolItem::getCuePositions() const
{
    const juce::SpinLock::ScopedLockType sl (cueLock);
    return cuePositions;
}

void AudioPoolItem::setCuePositions (const juce::Array<double>& positions)
{
    const juce::SpinLock::ScopedLockType sl (cueLock);
    cuePositions = positions;
}

void AudioPoolItem::store()
{
    storeProperty (PoolKeys::fileNameAbsolute, fileNameAbsolute);
    storeProperty (PoolKeys::fileNameRelative, fileNameRelative);
    storeProperty (PoolKeys::uniqueID, uniqueID);

    // Held across all three reads, so that the stored length, rate and channel count describe the
    // same state of the buffer.
    const juce::ScopedLock sl (buffer.getLock());
    storeProperty (PoolKeys::storedFileLengthInSamples, buffer.getLengthInSamples());
    storeProperty (PoolKeys::storedFileSampleRate, buffer.getSampleRate());
    storeProperty (PoolKeys::storedFileNumChannels, buffer.getNumChannels());
}

void AudioPoolItem::restore()
{
    fileNameAbsolute = StoredValue::getText (*state, PoolKeys::fileNameAbsolute, {});
    fileNameRelative = StoredValue::getText (*state, PoolKeys::fileNameRelative, {});
    uniqueID = StoredValue::getInt (*state, PoolKeys::uniqueID, 0);
    // The buffer was given the constructor's id, so the restored one has to be passed on or the
    // two would differ.
    buffer.setUniqueId (uniqueID);
}
} // namespace VxLib
