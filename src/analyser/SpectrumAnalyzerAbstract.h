#pragma once

#include "analyser/ColumnMapping.h"
#include "analyser/DisplayTransformer.h"
#include "analyser/SpectrumAnalyzerConfiguration.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace VxLib
{
/** One analysis result, already in display geometry: filled areas per set of channels,
    shading strips, contour, hold and RMS lines, held peaks. A self-contained value: a copy
    is deep. Made by the analyser thread once per receiver; the receiver that takes it gives
    it back to that thread to be freed there (SpectrumAnalyzerThread::giveBack). */
struct SpectrumAnalyzerOutput
{
    int width = 0;              // display columns
    int height = 0;             // display pixels
    int numChannels = 0;        // shown channels
    int numPeaks = 0;           // effective peaks per channel
    float maxLevelDb = noLevelDb;
    float inputPeakDb = noLevelDb;
    float minDb = 0.0f, maxDb = 0.0f;
    bool isFadingIn = true;

    /** Indexed by channel mask: the region that exactly this set of channels covers. */
    std::vector<juce::RectangleList<float>> areas;
    std::vector<juce::RectangleList<float>> shadeAreas1, shadeAreas2, shadeAreas3;
    /** Per shown channel, its held peaks (ascending level). */
    std::vector<std::vector<Peak>> peaks;
    std::vector<juce::Path> contours;
    juce::Path holdCurve;
    std::vector<juce::Path> rmsCurves;

    /** The next Output given back with it, while it waits in SpentOutputs. */
    SpectrumAnalyzerOutput* nextSpent = nullptr;
};

/** Every setting the analysis reads, copied from a configuration and limited to the ranges
    the analyser works in (AnalyzerLimits.h). A plain value: copying it allocates nothing. */
struct SpectrumAnalyzerSettings
{
    bool frozen = false;
    float smoothing = 0.0f, smoothingAvg = 0.0f;
    float minDb = -72.0f, maxDb = -12.0f;
    int gapSize = 0;
    bool showContour = false;
    float attackSpeed = 0.0f, releaseSpeed = 0.0f;
    bool holdOn = false;
    float holdSpeed = 2.0f, holdTime = 3.0f;
    bool rmsActive = false;
    float rmsIntegration = 6.0f;
    bool rmsSineWeighted = true;
    bool threeDShading = false;
    bool pinkNoiseFlat = true;
    float compensationPerOctave = 0.0f;
    float minPitchDistance = 5.0f;
    int numPeaks = 2;
    int combinerMode = 1;
    float peakHoldTime = 3.0f;
    int numInputChannels = 2;

    /** Reads the configuration under its lock. Any thread. */
    static SpectrumAnalyzerSettings read (const SpectrumAnalyzerConfiguration& configuration);
};

/** The analysis shared by the FFT and the band analyser: a subclass turns one block into a
    linear magnitude per bin and channel (analyse); everything after that is here: channel
    combining, hold, mapping onto display columns, tilt, smoothing, gaps, peak detection
    and the drawing geometry.

    New settings (loadSettings) and a new display size (setDisplayTransformer) wait in a
    one-slot mailbox; process takes them at the start of its next block, so a change takes
    effect between blocks and the caller never waits for a block in progress. A newer
    value replaces one not yet taken.

    Threads: process (and takePendingSettings) run on the analyser thread and hold `lock`
    for the whole block; loadSettings and setDisplayTransformer run on any other thread and
    take only the mailbox's spin lock, held for a copy of a few bytes. numPeaks, hasData and
    frozen may be read without a lock. The analyser takes the configuration's lock only in
    its constructor and in loadSettings, with no lock of its own held. All per-bin and
    per-column buffers keep their storage between blocks; only the Output is allocated per
    block.
*/
class SpectrumAnalyzerAbstract
{
public:
    using Output = SpectrumAnalyzerOutput;

    SpectrumAnalyzerAbstract (SpectrumAnalyzerConfiguration& configuration, const DisplayTransformer& transformer, double sampleRate);
    virtual ~SpectrumAnalyzerAbstract() = default;

    /** FFT analyser: the transform length; band analyser: 1. */
    virtual int getBlockSize() const = 0;
    /** True when the bins are equally wide in Hz (FFT), false for bands equal in octaves. */
    virtual bool hasLinearFrequencyBins() const = 0;

    /** Analyses one block (scaled in place during the fade-in) into a new Output the
        caller owns, or null for a block of the wrong channel count. resetPeaks empties the
        peak lists first; spanFrom / spanTo (fractions of the width, -1 for none) limit
        peak detection. Analyser thread. */
    virtual std::unique_ptr<Output> process (juce::AudioBuffer<float>& input, bool resetPeaks, float spanFrom, float spanTo);

    /** Reads every setting from the configuration and leaves it for the next block. Never
        waits for a block in progress. Any thread but the analyser thread. */
    void loadSettings (const SpectrumAnalyzerConfiguration& configuration);
    /** Leaves a new display mapping for the next block; false when it equals the newest
        one given. Never waits for a block in progress. */
    bool setDisplayTransformer (const DisplayTransformer& transformer);
    /** The newest display mapping given (the next block's). */
    DisplayTransformer getDisplayTransformer() const;
    /** Analyser thread, between blocks: takes the waiting settings and display mapping,
        if any (process does this first). True when something was taken. */
    bool takePendingSettings();
    /** True while settings or a display mapping wait for the next block. */
    bool hasPendingSettings() const noexcept { return pendingFlag.load(); }

    /** Restarts the fade-in of the first 125 ms (after a pause of the analysis). */
    void restartFadeIn();

    /** True when the two configurations differ in a setting that needs a new analyser. */
    static bool requiresRebuild (const SpectrumAnalyzerConfiguration& a, const SpectrumAnalyzerConfiguration& b);
    /** True when the configuration holds a complete frozen trace from settings that need no rebuild. */
    static bool hasMatchingFrozenState (const SpectrumAnalyzerConfiguration& configuration);

    bool hasData() const noexcept { return dataPresent.load(); }
    bool isFrozen() const noexcept { return frozen.load(); }
    int getNumPeaks() const noexcept { return numPeaks.load(); }
    int getNumInputChannels() const noexcept { return numInputChannels; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Forgets the signal history. Under `lock`. */
    virtual void reset() = 0;

    // Read under `lock` (the thread copies them into the configuration on freezing).
    const juce::AudioBuffer<float>& getMagnitudes() const noexcept { return magnitudes; }
    const juce::AudioBuffer<float>& getHoldMagnitudes() const noexcept { return holdMagnitudes; }
    const juce::AudioBuffer<float>& getRmsPowers() const noexcept { return rmsPowers; }
    const juce::AudioBuffer<float>& getBinLogFrequencies() const noexcept { return binLogFrequencies; }

    juce::CriticalSection lock;

protected:
    /** Writes `magnitudes` (and `rmsPowers`) for one block; false when nothing could be analysed. */
    virtual bool analyse (juce::AudioBuffer<float>& input) = 0;

    /** Called by a subclass constructor once it knows its bin count: sizes the bin
        buffers, or keeps a restored frozen trace when it fits this analyser (it is
        dropped when its channel or bin counts differ). */
    void prepareBinBuffers (int numBins, bool withRms);

    // Settings (applied from the mailbox at the start of a block).
    std::atomic<bool> frozen { false };
    float smoothing = 0.0f, smoothingAvg = 0.0f;
    float minDb = -72.0f, maxDb = -12.0f, dbRange = 60.0f;
    int gapSize = 0;
    bool showContour = false;
    bool attackOn = false, releaseOn = false, attackOrReleaseOn = false;
    float attackSpeed = 0.0f, releaseSpeed = 0.0f;
    const float magnitudeFloor = 1.0e-6f;
    bool holdOn = false;
    float holdSpeed = 2.0f, holdTime = 3.0f;
    bool rmsActive = false;
    float rmsIntegration = 6.0f;
    bool rmsSineWeighted = true;
    float rmsDecayPerSample = 0.0f;
    bool threeDShading = false;
    bool pinkNoiseFlat = true;
    float compensationPerOctave = 0.0f;
    float minPitchDistance = 5.0f;
    int numPeaksConfigured = 2;
    std::atomic<int> numPeaks { 2 };
    int combinerMode = 1;
    float peakHoldTime = 3.0f;
    int numInputChannels = 2;
    const double sampleRate;
    const float lnNyquist;

    juce::AudioBuffer<float> magnitudes, rmsPowers, holdMagnitudes;
    juce::AudioBuffer<float> combinedMagnitudes, combinedRmsPowers;
    juce::AudioBuffer<float> binLogFrequencies;
    juce::AudioBuffer<float> columnLevels, holdColumnLevels, rmsColumnLevels;
    juce::AudioBuffer<float> columnScratch, holdColumnScratch, rmsColumnScratch;
    std::vector<int> holdCounters;
    PeakList candidatePeaks;
    std::vector<PeakList> channelPeaks;
    std::vector<std::pair<int, int>> gapMarks;
    DisplayTransformer displayTransformer;
    int fadeInRemaining = 0, fadeInLength = 0;
    std::atomic<bool> dataPresent { false };

private:
    void applySettings (const SpectrumAnalyzerSettings& settings);
    void applyFadeIn (juce::AudioBuffer<float>& input, Output& output);
    void updateHold (const juce::AudioBuffer<float>& shown, int blockLength);
    void mapRows (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& levels, juce::AudioBuffer<float>& scratch,
                  const ColumnMappingInput& common, bool detectPeaks, float& maxLevelDb);
    /** The tilt as a factor per bin, for amplitudes (channel 0) and powers (channel 1). */
    void updateTiltWeights (float slope);
    void buildGeometry (Output& output);
    void buildAreas (Output& output);

    std::vector<std::vector<juce::Rectangle<float>>> areaRects;  // per channel mask, reused
    juce::AudioBuffer<float> tiltWeights;
    float weightsSlope = std::numeric_limits<float>::quiet_NaN();

    /** The mailbox: written by loadSettings / setDisplayTransformer, emptied by takePendingSettings. */
    juce::SpinLock pendingLock;
    SpectrumAnalyzerSettings pendingSettings;
    DisplayTransformer givenTransformer;  // the newest given; waiting while transformerWaiting
    bool settingsWaiting = false, transformerWaiting = false;
    std::atomic<bool> pendingFlag { false };

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyzerAbstract)
};
} // namespace VxLib
