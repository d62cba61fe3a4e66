#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

struct PoolMemoryStatus;

/** The waveform summary of one part of a cached file: per channel, the minimum and maximum
    of every run of `samplesPerPeak` samples (the last run may be shorter). It outlives the
    part's samples, so a view can draw every part of a file, loaded or not.

    Its memory (8 bytes per peak and channel) is added to `peakBytes` of the memory status
    when built and taken off again when destroyed.

    Threads: built by the loader on the pool thread, block by block on the thread that
    reads the file (or by a view on the message thread as a temporary), never changed once
    installed. A stored summary is replaced and deleted only
    under its part's write lock; drawing runs on the message thread under the read lock.
*/
class PartPeakData
{
public:
    struct Peak
    {
        float minimum = 0.0f;
        float maximum = 0.0f;
    };

    /** Summarises `source`; `memoryStatus` may be null. */
    PartPeakData (const juce::AudioBuffer<float>& source, int samplesPerPeak, PoolMemoryStatus* memoryStatus);

    /** A summary of `numSamples` samples still to be scanned (every peak (0, 0) until then),
        counted in no memory status. */
    PartPeakData (int numChannels, int numSamples, int samplesPerPeak);

    /** Summarises samples start .. end - 1 of `source`, which continue the samples scanned
        so far: a loader scans each block while it is fresh in the cache. */
    void scan (const juce::AudioBuffer<float>& source, int start, int end) noexcept;

    /** Adds the summary's bytes to `peakBytes` of the status (which may be null), to be taken
        off again when the summary goes. Once, for a summary counted in none. */
    void countIn (PoolMemoryStatus* memoryStatus) noexcept;
    ~PartPeakData();

    int getNumChannels() const noexcept { return (int) channels.size(); }
    int getNumPeaks (int channel) const noexcept;
    const std::vector<Peak>& getPeaks (int channel) const { return channels[(size_t) channel]; }
    int getSamplesPerPeak() const noexcept { return samplesPerPeak; }

    /** Bytes of the summary: 8 per peak, over all channels. */
    juce::int64 getBytes() const noexcept;

    /** Fills the waveform of all channels, one lane per channel stacked from the top, into
        the context's clip region with its current colour. `verticalZoom` 1 lets a
        full-scale value reach the edge of its lane. Message thread. */
    void drawWaveform (juce::Graphics& g, int width, int height, float verticalZoom) const;

private:
    std::vector<std::vector<Peak>> channels;
    PoolMemoryStatus* memoryStatus = nullptr;
    const int samplesPerPeak;
    const int numSourceSamples;
    int scannedEnd = 0;

    JUCE_DECLARE_NON_COPYABLE (PartPeakData)
};
