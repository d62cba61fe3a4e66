/*
 * Reduces audio to one minimum and maximum per channel and run of samples, and draws these as a
 * waveform. The constructor fixes the number of peaks; scan then fills them in one call or in
 * several that follow each other without a gap, with scannedEnd marking how far they have come.
 * countIn adds the summary's bytes to a memory status, and the destructor takes them off again.
 * drawWaveform reads only the peaks, so the audio itself may be gone by then.
 */
#include "engine/pool/PartPeakData.h"

#include "engine/pool/PoolMemoryStatus.h"

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace
{
/** The smallest and largest of `num` samples. Runs of a few hundred samples are the common
    case: they are scanned in four independent lanes of four, so that no comparison waits
    for the one before it. */
juce::Range<float> findMinAndMax (const float* samples, int num) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    constexpr int lanes = 16;

    // Fewer than 16 samples cannot seed the four lanes; the JUCE routine at the end takes them.
    if (num >= lanes)
    {
        __m128 lo[4], hi[4];

        // Seeded from real samples, not from zero, or a run wholly above or below zero would get a
        // false limit. The loads are unaligned because a run may start at any sample.
        for (int k = 0; k < 4; ++k)
            lo[k] = hi[k] = _mm_loadu_ps (samples + 4 * k);

        int i = lanes;

        for (; i + lanes <= num; i += lanes)
        {
            for (int k = 0; k < 4; ++k)
            {
                const __m128 v = _mm_loadu_ps (samples + i + 4 * k);
                lo[k] = _mm_min_ps (lo[k], v);
                hi[k] = _mm_max_ps (hi[k], v);
            }
        }

        // What the wide loop leaves goes in fours, then singly: of 303 samples, 288 are done
        // above, 12 here and 3 in the last loop.
        for (; i + 4 <= num; i += 4)
        {
            const __m128 v = _mm_loadu_ps (samples + i);
            lo[0] = _mm_min_ps (lo[0], v);
            hi[0] = _mm_max_ps (hi[0], v);
        }

        alignas (16) float lows[4], highs[4];
        _mm_store_ps (lows, _mm_min_ps (_mm_min_ps (lo[0], lo[1]), _mm_min_ps (lo[2], lo[3])));
        _mm_store_ps (highs, _mm_max_ps (_mm_max_ps (hi[0], hi[1]), _mm_max_ps (hi[2], hi[3])));
        float minimum = lows[0], maximum = highs[0];

        for (int k = 1; k < 4; ++k)
        {
            minimum = juce::jmin (minimum, lows[k]);
            maximum = juce::jmax (maximum, highs[k]);
        }

        for (; i < num; ++i)
        {
            minimum = juce::jmin (minimum, samples[i]);
            maximum = juce::jmax (maximum, samples[i]);
        }

        return { minimum, maximum };
    }
#endif

    return juce::FloatVectorOperations::findMinAndMax (samples, num);
}
} // namespace

PartPeakData::PartPeakData (const juce::AudioBuffer<float>& source, int peakSize, PoolMemoryStatus* status)
    : PartPeakData (source.getNumChannels(), source.getNumSamples(), peakSize)
{
    scan (source, 0, source.getNumSamples());
    countIn (status);
}

PartPeakData::PartPeakData (int numChannels, int numSamples, int peakSize)
    : samplesPerPeak (juce::jmax (1, peakSize)), numSourceSamples (juce::jmax (0, numSamples))
{
    // Rounded up, so a shorter last run gets its own peak: 1000 samples at 256 per peak make 4
    // peaks, the last one covering 232 samples.
    const int numPeaks = numSourceSamples / samplesPerPeak + (numSourceSamples % samplesPerPeak != 0 ? 1 : 0);
    channels.resize ((size_t) juce::jmax (0, numChannels));

    for (auto& peaks : channels)
        peaks.resize ((size_t) numPeaks);
}

void PartPeakData::scan (const juce::AudioBuffer<float>& source, int start, int end) noexcept
{
    jassert (start == scannedEnd);
    end = juce::jmin (end, numSourceSamples, source.getNumSamples());

    // A buffer known to be silent needs no reading: its peaks stay (0, 0).
    if (start >= end || source.hasBeenCleared())
    {
        // The maximum keeps the mark from moving back when the range is empty, for example after
        // end was cut to a shorter source.
        scannedEnd = juce::jmax (scannedEnd, end);
        return;
    }

    // Channels that the source lacks keep the peaks they have.
    const int channelsToScan = juce::jmin (getNumChannels(), source.getNumChannels());

    for (int ch = 0; ch < channelsToScan; ++ch)
    {
        auto& peaks = channels[(size_t) ch];
        const float* samples = source.getReadPointer (ch);

        // Starts with the run that contains start, which an earlier scan may have begun. At 256
        // samples per peak, a scan of 0 to 300 fills peak 0 and begins peak 1 with 256 to 299; the
        // next, from 300, enters peak 1 with from = 300 and runStart = 256, and so widens it.
        for (int j = start / samplesPerPeak; j * samplesPerPeak < end; ++j)
        {
            const int runStart = j * samplesPerPeak;
            const int from = juce::jmax (start, runStart);
            const auto range = findMinAndMax (samples + from, juce::jmin (runStart + samplesPerPeak, end) - from);
            auto& peak = peaks[(size_t) j];

            // A run split between two scans: the second part widens what the first found.
            if (from == runStart)
                peak = { range.getStart(), range.getEnd() };
            else
                peak = { juce::jmin (peak.minimum, range.getStart()), juce::jmax (peak.maximum, range.getEnd()) };
        }
    }

    scannedEnd = end;
}

// Meant for one call per object: after a second, the destructor would subtract from the later
// status only. Null leaves the summary uncounted.
void PartPeakData::countIn (PoolMemoryStatus* status) noexcept
{
    jassert (memoryStatus == nullptr);
    memoryStatus = status;

    if (memoryStatus != nullptr)
        memoryStatus->peakBytes.fetch_add ((juce::int32) getBytes());
}

PartPeakData::~PartPeakData()
{
    // No method here resizes the peaks after construction, so getBytes gives the same figure that
    // countIn added. The status has to outlive the summary.
    if (memoryStatus != nullptr)
        memoryStatus->peakBytes.fetch_sub ((juce::int32) getBytes());
}

int PartPeakData::getNumPeaks (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, getNumChannels()) ? (int) channels[(size_t) channel].size() : 0;
}

// Counts the peaks themselves, not the vectors that hold them.
juce::int64 PartPeakData::getBytes() const noexcept
{
    juce::int64 bytes = 0;

    for (const auto& peaks : channels)
        bytes += (juce::int64) peaks.size() * (juce::int64) sizeof (Peak);

    return bytes;
}

void PartPeakData::drawWaveform (juce::Graphics& g, int width, int height, float verticalZoom) const
{
    if (channels.empty() || width < 1 || channels.front().empty())
        return;

    const int numChannels = getNumChannels();
    const auto clip = g.getClipBounds();
    // One column beyond the clip on each side. As running starts at 0, the first column takes in
    // the peaks from index 0 on; when the clip starts further right, that bar lies just outside
    // it.
    const int firstColumn = juce::jmax (0, clip.getX() - 1);
    const int endColumn = juce::jmin (clip.getRight() + 1, width, firstColumn + width);
    const float fullHeight = (float) height;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& peaks = channels[(size_t) ch];
        const int numPeaks = (int) peaks.size();

        if (numPeaks == 0)
            continue;

        // Middle of the channel's lane, cut to a whole pixel: at height 200 with two channels, 50
        // and 150.
        const float centre = (float) (int) (((float) ch + 0.5f) * fullHeight / (float) numChannels);
        const int laneHeight = height / numChannels;
        const float scale = (float) laneHeight * 0.5f * verticalZoom;
        juce::RectangleList<float> bars;
        int running = 0;

        for (int x = firstColumn; x < endColumn; ++x)
        {
            auto peakIndex = [&] (int column)
            {
                // With 1024 peaks on a width of 128, column 4 maps to peak 32 and column 5 to peak
                // 40. The limit below matters at the right edge, where column = width would give
                // numPeaks.
                const auto index = (int) ((float) column / (float) width * (float) numPeaks);
                return juce::jlimit (0, numPeaks - 1, index);
            };

            // Each column ends on the peak that the next one begins with, so neighbouring bars
            // meet even on steep signals. In the example, column 4 covers peaks 32 to 40 and
            // column 5 covers 40 to 48.
            const int first = juce::jmin (peakIndex (x), running);
            const int last = peakIndex (x + 1);
            running = last;

            if (x < 0 || x >= width)
                continue;

            const auto& firstPeak = peaks[(size_t) first];

            // Such a column is left out; running has already moved on, so the next one still
            // begins at its own peak.
            if (! std::isfinite (firstPeak.minimum) || ! std::isfinite (firstPeak.maximum))
                continue;

            float lo = juce::jmin (firstPeak.minimum, firstPeak.maximum);
            float hi = juce::jmax (firstPeak.minimum, firstPeak.maximum);

            for (int i = first + 1; i <= last; ++i)
            {
                lo = juce::jmin (lo, peaks[(size_t) i].minimum, peaks[(size_t) i].maximum);
                hi = juce::jmax (hi, peaks[(size_t) i].minimum, peaks[(size_t) i].maximum);
            }

            // y grows downwards, so the largest value gives the top. With centre 50 and scale 50,
            // a peak of -0.5 to 1 starts at 0 and is 75 high.
            float top = centre - hi * scale;
            float barHeight = (hi - lo) * scale;

            // Bars are cut at the edges of the whole drawing, not of their lane, so a zoom above 1
            // can carry them into the neighbouring channel.
            if (top < 0.0f)
            {
                barHeight = juce::jmax (0.0f, barHeight + top);
                top = 0.0f;
            }

            if (top + barHeight > fullHeight)
            {
                top = juce::jmin (fullHeight, top);
                barHeight = fullHeight - top;
            }

            // Thin bars grow to one pixel around their middle. Silence at centre 50 becomes 49.5
            // to 50.5, which draws the centre line.
            if (barHeight < 1.0f)
            {
                top = top + barHeight * 0.5f - 0.5f;
                barHeight = 1.0f;
            }

            if (barHeight > 0.0f)
                bars.addWithoutMerging ({ (float) x, top, 1.0f, barHeight });
        }

        // One fill for all columns of the channel.
        g.fillRectList (bars);
    }
}
