#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace VxLib
{
/** Levels inside the analyser are dB, with this value meaning "no level". */
constexpr float noLevelDb = -10000.0f;

/** One detected peak frequency. An entry with a negative lnFrequency is empty. */
struct Peak
{
    float levelDb = noLevelDb;
    float lnFrequency = -1.0f;  // natural log of Hz
    float strength = 1.0f;      // share of the hold time still left, 1 when found
    int channel = -1;           // -1 in the analyser's lists, the channel in an Output

    bool isEmpty() const noexcept { return lnFrequency < 0.0f; }
    bool operator== (const Peak& o) const noexcept
    {
        return levelDb == o.levelDb && lnFrequency == o.lnFrequency && strength == o.strength && channel == o.channel;
    }
};

/** A fixed number of peak slots kept sorted by ascending level (empty entries first), with
    a minimum distance between two peaks. The weakest entry's level is the threshold a new
    candidate must pass.

    Threads: none of its own; the analyser uses its lists under its own lock. The entries
    keep their storage between calls: only a larger entry count allocates. */
class PeakList
{
public:
    /** Resizes to `entries` slots, sets the minimum distance from half-tones (0.001 for
        zero or less) and ages the held peaks by elapsed / hold of their strength;
        a hold of zero or less empties every peak. */
    void prepare (int entries, float halfTones, float elapsedSeconds, float holdSeconds);

    /** Offers a peak: it replaces the nearest entry within the minimum distance when
        louder, or the weakest entry when none is that near. */
    void add (float lnFrequency, float levelDb);

    /** No entries, threshold of no level. */
    void clear();

    /** Sorts and sets the threshold from the weakest entry. */
    void sortAndUpdateThreshold();

    const std::vector<Peak>& getEntries() const noexcept { return entries; }
    std::vector<Peak>& getEntries() noexcept { return entries; }
    float getThreshold() const noexcept { return threshold; }
    float getMinDistance() const noexcept { return minDistance; }
    void setMinDistanceHalfTones (float halfTones);

private:
    float minDistance = 0.05776227f;  // one half-tone
    std::vector<Peak> entries;
    float threshold = noLevelDb;
};

/** What processChannel maps and where: one row of bin values onto one row of display columns. */
struct ColumnMappingInput
{
    const float* values = nullptr;          // linear magnitudes or powers, one per bin
    const float* lnFrequencies = nullptr;   // ascending, one per bin
    int numBins = 0;

    float* out = nullptr;                   // one dB level per column
    float* scratch = nullptr;               // same length, work area of the smoothing
    int width = 0;
    float lnMin = 0.0f, lnMax = 0.0f;       // the columns' frequency span
    float lnNyquist = 0.0f;

    float slope = 0.0f, offset = 0.0f;      // tilt: level += slope x ln f + offset
    float D = 20.0f;                        // 20 for amplitudes, 10 for powers
    /** Optional, one per bin: 10^(slope x ln f / D), the tilt as a factor (computed per
        bin when null). */
    const float* weights = nullptr;
    float smoothing = 0.0f, smoothingAvg = 0.0f;  // octaves

    // Peak detection (off when candidates is null).
    PeakList* candidates = nullptr;
    PeakList* held = nullptr;
    int numPeaks = 0;
    float minPitchDistance = 0.0f;          // half-tones
    float peakHoldTime = 0.0f;              // seconds
    int fromColumn = -1, toColumn = -1;     // -1: the whole width
    double sampleRate = 44100.0;
    int blockLength = 0;

    // Gaps (off when gapMarks is null).
    int gapSize = 0;
    std::vector<std::pair<int, int>>* gapMarks = nullptr;
};

/** Maps one row of bin values to one dB level per display column: a column shows its
    loudest bin, a column narrower than the bin spacing repeats the bin to its left. Also
    collects peak candidates, ages and updates the channel's held peaks, smooths across
    frequency and cuts gaps between sparse bins. Raises maxLevelDb to the loudest level.
    Runs on the analyser thread; allocates only when a peak list or gapMarks grows. */
void processChannel (const ColumnMappingInput& input, float& maxLevelDb);
} // namespace VxLib
