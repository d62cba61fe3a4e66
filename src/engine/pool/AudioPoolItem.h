#pragma once

#include "engine/pool/CachedAudioBuffer.h"
#include "foundation/RestoreableObject.h"

namespace VxLib
{
class AudioPool;

/** One audio file of the pool, named everywhere by its unique id: its absolute path (from
    which it is opened), its path relative to the project file, the result of the last
    attempt to open it, the cue positions whose parts stay in memory, and its part cache.

    Threads: created, changed and deleted on the message thread under the pool lock, while
    the pool thread is stopped. The pool thread uses the buffer and reads the cue
    positions (guarded by their own lock); the audio thread reads the buffer.
*/
class AudioPoolItem : public RestoreableObject
{
public:
    /** Result of the last attempt to open the file. */
    enum OpenStatus
    {
        notTried = 0,
        fileOpened = 2,
        fileNotFound = 3,
        formatNotSupported = 4,
        alreadyRegistered = 5, ///< only reported by registerFile, never stored in an item
        nameNotUtf8 = 6, ///< only reported by registerFile: a project cannot store the name
        fileUnreadable = 7 ///< only in the list of unreadable files: opened, but its audio cannot be read now
    };

    AudioPoolItem (AudioPool& owner, int uniqueId, PoolMemoryStatus& memoryStatus,
                   bool peakDataFlag, int samplesPerPeak, juce::int64 referenceTimeMs);
    ~AudioPoolItem() override;

    juce::Identifier getName() const override;

    CachedAudioBuffer& getBuffer() noexcept { return buffer; }
    const CachedAudioBuffer& getBuffer() const noexcept { return buffer; }

    /** A copy of the cue positions (fractions 0..1 of the file). Any thread. */
    juce::Array<double> getCuePositions() const;
    void setCuePositions (const juce::Array<double>& positions);

    int uniqueID;
    juce::String fileNameRelative;
    juce::String fileNameAbsolute;
    int openStatus = notTried;

protected:
    void store() override;
    void restore() override;

private:
    CachedAudioBuffer buffer;
    AudioPool& pool;
    juce::Array<double> cuePositions;
    juce::SpinLock cueLock;

    JUCE_DECLARE_NON_COPYABLE (AudioPoolItem)
};
} // namespace VxLib
