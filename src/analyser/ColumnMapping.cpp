/*
 * Turns one row of spectrum bins into one dB level per display column and keeps the channel's held
 * peaks. A single walk over bins and columns fills the levels, the candidate peaks and the gap
 * marks together. The candidates are then merged into the held list, and only after that is the
 * row smoothed and the gaps cut, so peaks come from raw bins. A peak list whose entries were
 * changed has to be sorted again, with a matching threshold, before the next add.
 */
#include "analyser/ColumnMapping.h"

#include <cmath>

namespace VxLib
{
namespace
{
constexpr float ln2 = 0.6931472f;
constexpr float ln100 = 4.6051702f;
const Peak emptyPeak {};

float minDistanceFromHalfTones (float halfTones) noexcept
{
    // One half-tone gives 1 / 12 x 0.693 = 0.0578 in natural log units; 0.001 keeps the distance
    // above zero for zero, negative or not-a-number input.
    return (halfTones > 0.0f ? halfTones : 0.001f) / 12.0f * ln2;
}
} // namespace

void PeakList::setMinDistanceHalfTones (float halfTones)
{
    minDistance = minDistanceFromHalfTones (halfTones);
}

void PeakList::sortAndUpdateThreshold()
{
    // Insertion sort: stable, in place and never allocating; the lists are short.
    for (size_t i = 1; i < entries.size(); ++i)
    {
        const auto item = entries[i];
        auto j = i;

        for (; j > 0 && entries[j - 1].levelDb > item.levelDb; --j)
            entries[j] = entries[j - 1];

        entries[j] = item;
    }

    threshold = entries.empty() ? noLevelDb : entries.front().levelDb;
}

void PeakList::clear()
{
    entries.clear();
    threshold = noLevelDb;
}

void PeakList::prepare (int numEntries, float halfTones, float elapsedSeconds, float holdSeconds)
{
    numEntries = juce::jmax (0, numEntries);

    if ((size_t) numEntries != entries.size())
    {
        // New slots go on at the loud end, so the sort has to move them to the front, where add
        // looks for a slot to overwrite.
        entries.resize ((size_t) numEntries, emptyPeak);
        sortAndUpdateThreshold();
    }

    minDistance = minDistanceFromHalfTones (halfTones);

    if (holdSeconds > 0.0f)
    {
        const float loss = elapsedSeconds / holdSeconds;

        for (auto& peak : entries)
        {
            if (peak.isEmpty())
                continue;

            peak.strength -= loss;

            if (peak.strength < 0.0f)
                peak = emptyPeak;
        }

        if (! entries.empty())
            sortAndUpdateThreshold();
    }
    else
    {
        for (auto& peak : entries)
            if (! peak.isEmpty())
                peak = emptyPeak;

        threshold = noLevelDb;
    }
}

void PeakList::add (float lnFrequency, float levelDb)
{
    if (entries.empty() || levelDb <= threshold)
        return;

    for (auto& peak : entries)
    {
        // Entries run from weakest to loudest, so the first one within reach decides. Empty ones
        // are skipped because their -1 could pass for a nearby low frequency.
        if (! peak.isEmpty() && std::abs (lnFrequency - peak.lnFrequency) <= minDistance)
        {
            if (levelDb <= peak.levelDb)
                return;

            peak = { levelDb, lnFrequency, 1.0f, -1 };
            sortAndUpdateThreshold();
            return;
        }
    }

    entries.front() = { levelDb, lnFrequency, 1.0f, -1 };
    sortAndUpdateThreshold();
}

namespace
{
/** Merges the block's candidates into the channel's held peaks: a candidate removes the
    weaker held peaks near it, then is offered itself. */
void mergeCandidates (const PeakList& candidates, PeakList& held)
{
    const auto& list = candidates.getEntries();
    const float distance = held.getMinDistance();

    for (auto c = list.rbegin(); c != list.rend(); ++c)
    {
        if (c->lnFrequency < 0.0f)
            continue;

        bool emptied = false;

        for (auto& peak : held.getEntries())
        {
            if (peak.lnFrequency >= 0.0f && std::abs (c->lnFrequency - peak.lnFrequency) <= distance && peak.levelDb < c->levelDb)
            {
                peak = emptyPeak;
                emptied = true;
            }
        }

        // Emptying leaves the order and the threshold stale: without the sort, add could reject
        // the candidate against the old threshold or overwrite a peak at the front while an
        // emptied slot stands further back.
        if (emptied)
            held.sortAndUpdateThreshold();

        held.add (c->lnFrequency, c->levelDb);
    }
}

float columnsPerOctave (int width, float range) noexcept
{
    return (float) width / (range / ln2);
}

void smoothPeakEnvelope (float* out, float* s, int width, float k) noexcept
{
    s[0] = out[0];

    // Rises at once and falls gradually: after 0 dB, a column of -40 dB with k = 0.5 becomes -20.
    // The result goes to s, as the backward pass still needs the unsmoothed out.
    for (int i = 1; i < width; ++i)
        s[i] = std::max (out[i] + k * (s[i - 1] - out[i]), out[i]);

    float r = s[width - 1];

    for (int i = width - 1; i >= 0; --i)
    {
        r = std::max (out[i] + k * (r - out[i]), out[i]);
        out[i] = std::max (r, s[i]);
    }
}

// Zero-phase one-pole over the first width - 1 columns; the last column keeps its value.
void smoothAverage (float* y, int width, float k) noexcept
{
    const int n = width - 1;

    for (int i = 1; i < n; ++i)
        y[i] = y[i] + k * (y[i - 1] - y[i]);

    for (int i = n - 2; i >= 0; --i)
        y[i] = y[i] + k * (y[i + 1] - y[i]);
}
} // namespace

void processChannel (const ColumnMappingInput& in, float& maxLevelDb)
{
    const bool detectPeaks = in.candidates != nullptr && in.held != nullptr;
    const int W = in.width;
    const int bins = in.numBins;
    const float range = in.lnMax - in.lnMin;

    if (detectPeaks)
        in.candidates->prepare (in.numPeaks, in.minPitchDistance, 0.0f, 0.0f);

    if (in.gapMarks != nullptr)
        in.gapMarks->clear();

    // The walk compares tilted linear values ("units", u = value x 10^(slope x ln f / D)),
    // whose order is the order of the levels: a logarithm is taken once per column and per
    // peak candidate instead of once per bin.
    const bool offering = detectPeaks && ! in.candidates->getEntries().empty();
    const auto unitOf = [&] (int b) noexcept -> float
    {
        const float v = in.values[b];

        if (! (v > 0.0f))
            return 0.0f;

        if (in.weights != nullptr)
            return v * in.weights[b];

        return in.slope == 0.0f ? v : v * std::pow (10.0f, in.lnFrequencies[b] * in.slope / in.D);
    };
    const auto levelOf = [&] (float u) noexcept { return u > 0.0f ? in.D * std::log10 (u) + in.offset : noLevelDb; };

    // A candidate must beat the weakest entry; kept as a unit so most bins cost a compare.
    float thresholdLevel = 0.0f, thresholdUnit = 0.0f;
    const auto updateThresholdUnit = [&]
    {
        thresholdLevel = in.candidates->getThreshold();
        // Inverse of levelOf: with D = 20 and no offset, a threshold of -20 dB is a unit of 0.1.
        // An empty slot gives 0, which lets every positive unit through.
        thresholdUnit = thresholdLevel <= noLevelDb ? 0.0f : std::pow (10.0f, (thresholdLevel - in.offset) / in.D);
    };

    const auto offer = [&] (int b, float u)
    {
        if (u > thresholdUnit)
        {
            in.candidates->add (in.lnFrequencies[b], levelOf (u));

            if (in.candidates->getThreshold() != thresholdLevel)
                updateThresholdUnit();
        }
    };

    if (offering)
        updateThresholdUnit();

    int evaluated = -1;
    float unit = 0.0f, maxUnit = 0.0f;
    const auto unitAt = [&] (int b, int column) -> float
    {
        if (b != evaluated)
        {
            evaluated = b;
            unit = unitOf (b);
            maxUnit = std::max (maxUnit, unit);
        }

        // A bin met again in the next column is offered again: that column may lie in the span.
        if (offering && unit > 0.0f && (in.fromColumn == -1 || (in.fromColumn <= column && column <= in.toColumn)))
            offer (b, unit);

        return unit;
    };

    // b is the next bin and never goes back, G the unit carried into columns without a bin of
    // their own, and run counts the columns since the last one with a bin.
    int b = 0;
    float G = 0.0f;
    int run = 0;
    int i = 0;

    for (; i < W && b < bins; ++i)
    {
        ++run;
        const float left = in.lnMin + (float) i / (float) W * range;
        const float right = in.lnMin + (float) (i + 1) / (float) W * range;
        float L = 0.0f;
        bool hit = false;
        bool complete = false;

        while (b < bins)
        {
            const float u = unitAt (b, i);
            // A bin starts halfway to its lower neighbour on the log axis: bins at 100 and 200 Hz
            // meet at about 141 Hz.
            const float edge = b == 0 ? 0.0f : (in.lnFrequencies[b - 1] + in.lnFrequencies[b]) * 0.5f;

            if (edge < left)
            {
                G = u;
                ++b;
            }
            else if (edge < right)
            {
                L = std::max (L, u);
                hit = true;
                // With bins in columns 4 and 10, run is 6 and the gap at most 4 wide. Bins up to
                // two columns apart, or in one column, give none.
                const int g = std::min (in.gapSize, run - 2);
                run = 0;

                if (g > 0 && in.gapMarks != nullptr)
                    in.gapMarks->emplace_back (i, g);

                ++b;
            }
            else
            {
                if (hit)
                    G = L;

                in.out[i] = levelOf (G);
                complete = true;
                break;
            }
        }

        if (! complete)
        {
            // The bins ran out inside this column.
            if (hit)
            {
                G = L;
                in.out[i] = levelOf (G);
                // The break skips the loop's own increment, so the filled column must be stepped
                // over here; without a hit it is left to the end rule.
                ++i;
            }

            break;
        }
    }

    // The end rule, for the columns the bins never reached.
    const float lastLn = bins > 0 ? in.lnFrequencies[bins - 1] : -1.0f;
    const float carried = levelOf (G);

    for (; i < W; ++i)
    {
        const float left = in.lnMin + (float) i / (float) W * range;
        const float right = in.lnMin + (float) (i + 1) / (float) W * range;
        const bool lastBinInside = bins > 0 && lastLn >= left && lastLn < right;
        in.out[i] = (lastBinInside || left < in.lnNyquist) ? carried : noLevelDb;
    }

    if (maxUnit > 0.0f)
        maxLevelDb = std::max (maxLevelDb, levelOf (maxUnit));

    if (detectPeaks)
    {
        // Bins above the displayed span count too when no column range is set; evaluated + 1
        // avoids offering again the bin the walk has already looked at.
        if (offering && in.fromColumn == -1)
            for (int k = juce::jmax (b, evaluated + 1); k < bins; ++k)
                if (const float u = unitOf (k); u > 0.0f)
                    offer (k, u);

        // Ageing comes before the merge, so a peak found in this block starts at full strength. A
        // block of 4410 samples at 44100 Hz with a 2 s hold costs the older ones 0.1 / 2 = 0.05.
        in.held->prepare (in.numPeaks, in.minPitchDistance, (float) ((double) in.blockLength / in.sampleRate), in.peakHoldTime);
        mergeCandidates (*in.candidates, *in.held);
    }

    if (W > 0 && range > 0.0f)
    {
        // k decays to 1/100 over the given width: 96 columns per octave and 0.5 octave make 48
        // columns, k = about 0.91.
        if (in.smoothingAvg > 0.0f)
            smoothPeakEnvelope (in.out, in.scratch, W, std::exp (-ln100 / (columnsPerOctave (W, range) * in.smoothingAvg)));

        if (in.smoothing > 0.0f)
            smoothAverage (in.out, W, std::exp (-ln100 / (columnsPerOctave (W, range) * in.smoothing * 0.5f)));
    }

    // Cut last, since smoothing would smear -10000 dB into the neighbours. A mark at column 10
    // with g = 4 blanks columns 8 to 11, around the boundary between the two bins.
    if (in.gapSize > 0 && in.gapMarks != nullptr)
    {
        for (const auto& [column, g] : *in.gapMarks)
        {
            const int from = juce::jmax (0, column + g / 2 - g);
            const int to = juce::jmin (W - 1, column + g / 2 - 1);

            for (int c = from; c <= to; ++c)
                in.out[c] = noLevelDb;
        }
    }
}
} // namespace VxLib
