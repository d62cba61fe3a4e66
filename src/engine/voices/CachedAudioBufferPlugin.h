#pragma once

#include "engine/pool/CachedAudioBuffer.h"
#include "engine/voices/VxAudioPlugin.h"

#include <atomic>

namespace VxLib
{
/** The first stage of a voice that plays a pool file: reads the file through its part cache
    from the start point on, once to the end of the file or around the loop between start
    and end point, with an optional cross-fade (linear or constant power) into the loop
    seam. Parts that are not in memory play as silence; playback never waits for the disk.

    Threads: process runs on the audio thread under the pool lock; the setters (live edits)
    and the queries (snapshots) run under the same lock, so the plug-in's own fields need
    no lock. The file's length, rate and channel count are fixed once the file is open and
    are taken at construction. Nothing here allocates after construction. The buffer (owned
    by its pool item) outlives the plug-in; the memory status outlives both.

    Audio that is not in memory where the voice plays it (its file cannot be read, or a
    part came late) is not a hard cut: the voice fades out over gapFadeSeconds up to the
    first missing sample, stays silent while the audio is missing, and fades in again
    over the same time from the first sample that is there. The voice itself keeps its
    state and its position moves on (its key shows it silent, see getSourceLevel).

    A voice that starts while the part at its start point is not in memory yet (the pool
    thread loads it at once) holds at its start rather than losing its beginning: its
    blocks are silent and its position stays, for at most maxStartHoldSeconds of the
    material; then it plays on from where it would be by then. Each held block counts a
    cache miss and asks for the part.
*/
class CachedAudioBufferPlugin : public PlaybackAudioPlugin
{
public:
    /** Built by the pool when a voice starts (message thread). */
    CachedAudioBufferPlugin (CachedAudioBuffer& buffer, const PoolMemoryStatus& memoryStatus, bool loop,
                             double startProportion, double endProportion,
                             double crossFadeTimeSeconds, bool constantPowerCrossFade);

    juce::Identifier getName() const override;

    void process (const VxAudioPluginProcessInfomation& info) override;

    float getPlayPositionProportion() const override;
    int getLengthInSamples() const override { return length; }
    double getSampleRate() const override { return fileSampleRate; }
    int getNumChannels() const override { return fileChannels; }

    void setEndProportion (double proportion) override;
    void setStartProportion (double proportion) override;
    void setPlayPositionProportion (double proportion) override;
    void setCrossFadeTime (double seconds) override;
    void setConstantPowerCrossFade (bool shouldUseConstantPower) override { constantPower = shouldUseConstantPower; }

    /** Length of the fades around missing audio, in seconds of the material. */
    static constexpr double gapFadeSeconds = 0.005;

    float getSourceLevel() const override { return sourceLevel.load (std::memory_order_relaxed); }

    /** Longest wait at the start for the first part, in seconds of the material. */
    static constexpr double maxStartHoldSeconds = 0.25;

    /** Material samples the voice has held at its start so far. */
    int getHeldSamples() const noexcept { return heldSamples; }

    int getStartSample() const noexcept { return startSample; }
    int getEndSample() const noexcept { return endSample; }
    int getCrossFadeLength() const noexcept { return crossFadeLength; }

private:
    /** Where a loop segment meets the fade zone before the end point. */
    struct CrossFadeSegment
    {
        int incomingStart = 0;
        int fadeOffset = 0;
        int fadeLength = 0;
        float progressAtStart = 0.0f;
        float progressAtEnd = 0.0f;
    };

    /** Parts after the last one read that each read stamps, so they are loaded in time. */
    int getLookAheadParts() const noexcept;

    int toSample (double proportion) const noexcept;
    bool findCrossFade (int count, CrossFadeSegment& segment) const noexcept;
    void renderPlain (juce::AudioBuffer<float>& out, int destStart, int count) noexcept;
    void renderCrossFade (juce::AudioBuffer<float>& out, int destStart, int count, const CrossFadeSegment& segment) noexcept;
    void applyLinearFade (juce::AudioBuffer<float>& out, int channel, int start, const CrossFadeSegment& segment) const noexcept;
    void applyConstantPowerGain (juce::AudioBuffer<float>& out, int channel, int start, const CrossFadeSegment& segment, bool normalisation) const noexcept;
    void clearFrom (juce::AudioBuffer<float>& out, int start, int end) const noexcept;

    /** Fades the segment just rendered (file positions `position` on, output from
        `destStart` on) around missing audio. */
    void fadeAroundGaps (juce::AudioBuffer<float>& out, int destStart, int position, int count) noexcept;

    /** Samples of the material in memory from `from` on along the play path (on past the
        loop's end at its start), counted up to `maxDistance`. The end of a once-played
        material is no gap. */
    int distanceToGap (int from, int maxDistance) const noexcept;

    /** True when the block is held at the start (silent, position unchanged). */
    bool holdAtStart (juce::AudioBuffer<float>& out, int s0, int n) noexcept;

    CachedAudioBuffer& buffer;
    const PoolMemoryStatus& memoryStatus;
    const int length;
    const double fileSampleRate;
    const int fileChannels;

    double startProportion = 0.0;
    int startSample = 0;
    double endProportion = 1.0;
    int endSample = 0;
    double crossFadeTime = 0.0;
    int crossFadeLength = 0;
    bool constantPower = false;
    bool waitingForFirstPart = true;
    int heldSamples = 0;
    const int maxHoldSamples;
    const int gapFadeSamples;
    float gapGain = 1.0f;
    std::atomic<float> sourceLevel { 1.0f }; ///< gapGain as the snapshots read it
};
} // namespace VxLib
