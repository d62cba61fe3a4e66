/*
 * Renders a voice's pool file in segments that stop at the end of the block, the loop or the file.
 * For each segment process picks renderPlain or renderCrossFade, fadeAroundGaps then shapes the
 * result around audio that is not in memory, and after that playPosition moves on. Before the
 * first audio, holdAtStart can answer whole blocks with silence. The setters turn proportions and
 * seconds into sample counts that later blocks use, while playPosition and gapGain carry over from
 * block to block.
 */
#include "engine/voices/CachedAudioBufferPlugin.h"

#include <cmath>
#include <limits>

namespace VxLib
{
namespace
{
// The constant power gains are worked out at the ends of pieces of this many samples and
// interpolated in between, which saves the square roots for every sample.
constexpr int constantPowerSubBlock = 32;

float constantPowerIncomingGain (float x) noexcept
{
    x = juce::jlimit (0.0f, 1.0f, x);
    const float in = std::sqrt (x), out = std::sqrt (1.0f - x);
    return in / (in + out);
}

// Scales the two shares so that their squares add up to 1. At x = 0.2 the shares 1/3 and 2/3 need
// a factor of 1.342, which gives 0.447 and 0.894: the square roots of x and 1 - x.
float constantPowerNormalisation (float x) noexcept
{
    const float a = constantPowerIncomingGain (x);
    const float b = 1.0f - a;
    return 1.0f / std::sqrt (a * a + b * b);
}
} // namespace

CachedAudioBufferPlugin::CachedAudioBufferPlugin (CachedAudioBuffer& cachedBuffer, const PoolMemoryStatus& status, bool shouldLoop,
                                                  double start, double end, double crossFadeSeconds, bool constantPowerCrossFade)
    : buffer (cachedBuffer),
      memoryStatus (status),
      length (cachedBuffer.getLengthInSamples()),
      fileSampleRate (cachedBuffer.getSampleRate()),
      fileChannels (cachedBuffer.getNumChannels()),
      constantPower (constantPowerCrossFade),
      maxHoldSamples ((int) juce::jlimit (0.0, 1.0e9, std::trunc (maxStartHoldSeconds * fileSampleRate))),
      gapFadeSamples ((int) juce::jlimit (1.0, 1.0e6, std::ceil (gapFadeSeconds * fileSampleRate)))
{
    loop = shouldLoop;
    setStartProportion (start);
    setEndProportion (end);
    setCrossFadeTime (crossFadeSeconds);
    // Has to follow setStartProportion, which works out startSample.
    playPosition = startSample;
}

juce::Identifier CachedAudioBufferPlugin::getName() const
{
    static const juce::Identifier name ("CachedAudioBufferPlugin");
    return name;
}

//==============================================================================
int CachedAudioBufferPlugin::getLookAheadParts() const noexcept
{
    // The keep level says how many parts after a cue stay in memory; levels 0 and 1 keep
    // the same ones. Playback always announces the next part, or at level 0 a long file
    // would only ask for a part once it is already being played.
    return juce::jmax (1, memoryStatus.keepLevel.load (std::memory_order_relaxed));
}

// The result may equal the length, one past the last sample, because end points are exclusive. The
// limits are applied as a double, before the cast to int.
int CachedAudioBufferPlugin::toSample (double proportion) const noexcept
{
    const double sample = std::trunc ((double) length * proportion);
    return (int) juce::jlimit (0.0, (double) juce::jmax (0, length), sample);
}

void CachedAudioBufferPlugin::setEndProportion (double proportion)
{
    // A value that is not finite means the end of the file. The end may lie at or before the
    // start; process plays such a loop as silence.
    endProportion = std::isfinite (proportion) ? juce::jlimit (0.0, 1.0, proportion) : 1.0;
    endSample = toSample (endProportion);
}

void CachedAudioBufferPlugin::setStartProportion (double proportion)
{
    // The play position stays where it is: while a loop is running, a new start point is used from
    // the next wrap on.
    startProportion = std::isfinite (proportion) ? juce::jlimit (0.0, 1.0, proportion) : 0.0;
    startSample = toSample (startProportion);
}

void CachedAudioBufferPlugin::setPlayPositionProportion (double proportion)
{
    const double wanted = std::isfinite (proportion) ? std::trunc ((double) length * proportion) : 0.0;
    // A jump to the very end lands on the last sample rather than beyond it: in a file of 1000
    // samples, 1.0 gives 999. An empty file gives -1 here, which the next line raises to 0.
    const double position = wanted >= (double) length ? (double) length - 1.0 : wanted;
    playPosition = (int) juce::jmax (0.0, position);
    samplesBeyondEnd = 0;
    // After a jump the voice no longer holds for its start; a part missing at the new position is
    // treated as an ordinary gap.
    waitingForFirstPart = false;
}

void CachedAudioBufferPlugin::setCrossFadeTime (double seconds)
{
    crossFadeTime = seconds;
    // A negative or NaN time fails the comparison and gives no cross-fade. The length is not
    // fitted to the loop here: findCrossFade does that for each segment, so later changes of the
    // start or end point need no new call.
    const double samples = seconds >= 0.0 ? std::trunc (seconds * fileSampleRate) : 0.0;
    crossFadeLength = std::isfinite (samples) ? (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), samples) : 0;
}

float CachedAudioBufferPlugin::getPlayPositionProportion() const
{
    if (length < 0)
        return 0.0f;

    // Covers an empty file too, which counts as fully played and never reaches the division.
    if (playPosition >= length)
        return 1.0f;

    return (float) playPosition / (float) length;
}

//==============================================================================
void CachedAudioBufferPlugin::clearFrom (juce::AudioBuffer<float>& out, int start, int end) const noexcept
{
    if (end > start)
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.clear (ch, start, end - start);
}

void CachedAudioBufferPlugin::process (const VxAudioPluginProcessInfomation& info)
{
    auto* out = info.outputBuffer;

    if (out == nullptr || info.numSamples <= 0 || out->getNumChannels() == 0)
        return;

    const int s0 = info.startSample;
    const int n = info.numSamples;

    if (fileChannels <= 0 || length <= 0)
    {
        clearFrom (*out, s0, s0 + n);
        return;
    }

    if (waitingForFirstPart && holdAtStart (*out, s0, n))
        return;

    int done = 0;

    while (done < n)
    {
        // A once-played file runs to its own end here, whatever the end point.
        // PlayingVoice::renderWithEndPoint starts the release at the end point.
        const int limit = loop ? endSample : length;

        // Checked on each pass, because a loop without length would wrap for ever without filling
        // the block.
        if (loop && endSample <= startSample)
        {
            clearFrom (*out, s0 + done, s0 + n);
            return;
        }

        // A segment never crosses the loop seam, so its file positions are contiguous. The count
        // is 0 when the end point was moved to or behind the play position; the wrap below then
        // takes the voice back to the start point.
        const int count = juce::jmin (juce::jmax (0, limit - playPosition), n - done);

        if (count > 0)
        {
            CrossFadeSegment segment;

            if (loop && crossFadeLength > 0 && findCrossFade (count, segment))
                renderCrossFade (*out, s0 + done, count, segment);
            else
                renderPlain (*out, s0 + done, count);

            // Needs the position of the segment's first sample, so it runs before playPosition
            // moves on.
            fadeAroundGaps (*out, s0 + done, playPosition, count);
            sourceLevel.store (gapGain, std::memory_order_relaxed);

            playPosition += count;
            done += count;
        }

        if (loop && playPosition >= endSample)
        {
            playPosition = startSample;
        }
        else if (! loop && playPosition >= length)
        {
            clearFrom (*out, s0 + done, s0 + n);
            samplesBeyondEnd += n - done;
            return;
        }
        else if (count == 0)
        {
            // A position beyond every limit: nothing left to play in this block.
            clearFrom (*out, s0 + done, s0 + n);
            return;
        }
    }
}

int CachedAudioBufferPlugin::distanceToGap (int from, int maxDistance) const noexcept
{
    const int partSize = buffer.getPartSize();
    const int limit = loop ? endSample : length;
    int distance = 0;
    int position = from;

    while (distance < maxDistance)
    {
        if (position >= limit)
        {
            if (! loop || endSample <= startSample)
                return maxDistance;

            // Looks on across the seam, so that a missing part at the loop's start is faded out
            // before the wrap.
            position = startSample;
        }

        if (! buffer.isSampleLoaded (position))
            return distance;

        // Parts are loaded or missing as a whole, so the search goes from one part boundary to the
        // next. With parts of 1000 samples, position 1500 moves on to 2000, or to the limit if
        // that is nearer.
        const int next = juce::jmin (limit, (position / partSize + 1) * partSize);
        distance += next - position;
        position = next;
    }

    return maxDistance;
}

// Walks the segment in runs that are either missing or loaded. gapGain is the gain of the last
// sample handled and survives the call, so a fade can begin in one block and end in a later one.
void CachedAudioBufferPlugin::fadeAroundGaps (juce::AudioBuffer<float>& out, int destStart, int position, int count) noexcept
{
    const int partSize = buffer.getPartSize();
    const int channels = out.getNumChannels();
    const float step = 1.0f / (float) gapFadeSamples;

    for (int i = 0; i < count;)
    {
        const int x = position + i;

        if (! buffer.isSampleLoaded (x))
        {
            // Silent up to the end of the missing part (a cross-fade may have added audio).
            const int missing = juce::jmin (count - i, partSize - x % partSize);

            for (int ch = 0; ch < channels; ++ch)
                out.clear (ch, destStart + i, missing);

            // The next loaded sample therefore starts its fade-in one step above silence.
            gapGain = 0.0f;
            i += missing;
            continue;
        }

        // Looks one fade length past the segment, so that a gap early in the next block already
        // starts its fade-out in this one. The sample at x is loaded, so the distance is at least
        // 1 and the loop always advances.
        const int clear = distanceToGap (x, count - i + gapFadeSamples);

        // Fully open with no gap in sight: nothing to do for the rest of the segment.
        if (gapGain >= 1.0f && clear >= count - i + gapFadeSamples)
            return;

        // Up to the next gap: the gain rises by one step a sample (fading in) and never
        // stands above what reaches 0 at the gap (fading out).
        const int run = juce::jmin (count - i, clear);

        for (int j = 0; j < run; ++j)
        {
            // With a fade of 221 samples and the gap 3 samples away, the last three gains are at
            // most 3/221, 2/221 and 1/221. Without a gap in sight the distance stays above the
            // fade length, so this value is above 1 and limits nothing.
            const float towardsGap = (float) (clear - j) * step;
            gapGain = juce::jmin (1.0f, gapGain + step, towardsGap);

            if (gapGain < 1.0f)
                for (int ch = 0; ch < channels; ++ch)
                    out.getWritePointer (ch, destStart + i + j)[0] *= gapGain;
        }

        i += run;
    }
}

bool CachedAudioBufferPlugin::holdAtStart (juce::AudioBuffer<float>& out, int s0, int n) noexcept
{
    // A start at the end of the file has no part to wait for and also ends the hold.
    if (buffer.isSampleLoaded (playPosition) || playPosition >= length)
    {
        waitingForFirstPart = false;
        return false;
    }

    // Whole blocks are held, so the wait can run over the limit by part of a block. At 44100 Hz
    // and 512 samples a block, 21 blocks (10752) are below 11025 and a 22nd is held, 11264 in all.
    if (heldSamples < maxHoldSamples)
    {
        buffer.noteWaitingRead (playPosition);
        clearFrom (out, s0, s0 + n);
        heldSamples += n;
        return true;
    }

    // Waited long enough: on from where the voice would be had it not waited.
    waitingForFirstPart = false;

    // The held time is wrapped into the loop. With a loop from 1000 to 5000, a start at 1000 and
    // 11264 held samples, the remainder of 11264 by 4000 is 3264, so playback goes on at 4264. The
    // 64-bit sum cannot overflow.
    if (loop && endSample > startSample && playPosition < endSample)
        playPosition = startSample + (int) (((juce::int64) playPosition - startSample + heldSamples) % (endSample - startSample));
    else if (! loop)
        playPosition = (int) juce::jmin ((juce::int64) length, (juce::int64) playPosition + heldSamples);

    return false;
}

void CachedAudioBufferPlugin::renderPlain (juce::AudioBuffer<float>& out, int destStart, int count) noexcept
{
    const int keep = getLookAheadParts();

    // Output channels beyond the file's last channel repeat that channel.
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        buffer.readSamples (juce::jmin (ch, fileChannels - 1), playPosition, count, out, ch, destStart, true, keep);
}

bool CachedAudioBufferPlugin::findCrossFade (int count, CrossFadeSegment& segment) const noexcept
{
    // The incoming audio is the material just before the start point, so the fade can be no longer
    // than that stretch, nor longer than the loop. A loop that starts at sample 0 has no
    // cross-fade.
    const int fadeSamples = juce::jmin (endSample - startSample, startSample, crossFadeLength);

    if (fadeSamples <= 0)
        return false;

    // With a loop from 1000 to 5000 and a fade of 400, the zone begins at 4600 and the incoming
    // audio at 600. At the seam the incoming audio has reached 1000, exactly where playback goes
    // on after the wrap.
    const int sourceBase = juce::jmax (0, startSample - fadeSamples);
    const int fadeBegin = juce::jmax (0, endSample - fadeSamples);
    // Samples from the start of the zone to the end of this segment. In the example, a segment of
    // 200 from 4500 has 100 in the zone: fadeOffset is 100 and the progress runs from 0 to 0.25.
    const int inZone = playPosition + count - fadeBegin;

    if (inZone <= 0)
        return false;

    if (playPosition >= fadeBegin)
    {
        segment.progressAtStart = (float) (playPosition - fadeBegin) / (float) fadeSamples;
        segment.incomingStart = sourceBase + (playPosition - fadeBegin);
        segment.fadeOffset = 0;
    }
    else
    {
        segment.progressAtStart = 0.0f;
        segment.incomingStart = sourceBase;
        segment.fadeOffset = fadeBegin - playPosition;
    }

    segment.fadeLength = count - segment.fadeOffset;

    // Without enough incoming material in the file the segment is played plain.
    if (segment.fadeLength <= 0 || segment.incomingStart > length - segment.fadeLength)
        return false;

    segment.progressAtEnd = (float) inZone / (float) fadeSamples;
    return true;
}

void CachedAudioBufferPlugin::renderCrossFade (juce::AudioBuffer<float>& out, int destStart, int count,
                                               const CrossFadeSegment& segment) noexcept
{
    const int keep = getLookAheadParts();
    const int fadeStart = destStart + segment.fadeOffset;
    const int fadeLength = segment.fadeLength;

    // Inside the zone the channel holds, in turn, the outgoing audio, its negative, incoming minus
    // outgoing, that difference times the weight, and the mix. This needs no scratch buffer, but
    // the order of the steps is fixed.
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        const int source = juce::jmin (ch, fileChannels - 1);

        // outgoing + w x (incoming - outgoing), built in place from three reads.
        buffer.readSamples (source, playPosition, count, out, ch, destStart, true, keep);
        out.applyGain (ch, fadeStart, fadeLength, -1.0f);
        buffer.readSamples (source, segment.incomingStart, fadeLength, out, ch, fadeStart, false, keep);

        if (constantPower)
            applyConstantPowerGain (out, ch, fadeStart, segment, false);
        else
            applyLinearFade (out, ch, fadeStart, segment);

        buffer.readSamples (source, playPosition + segment.fadeOffset, fadeLength, out, ch, fadeStart, false, keep);

        // The normalisation applies to the finished mix, so it has to come after the last read.
        if (constantPower)
            applyConstantPowerGain (out, ch, fadeStart, segment, true);
    }
}

void CachedAudioBufferPlugin::applyLinearFade (juce::AudioBuffer<float>& out, int channel, int start,
                                               const CrossFadeSegment& segment) const noexcept
{
    const float p0 = segment.progressAtStart, p1 = segment.progressAtEnd;
    const int num = segment.fadeLength;

    if (p0 == p1)
    {
        out.applyGain (channel, start, num, p0);
        return;
    }

    // A buffer marked as cleared is all zeros, so a gain changes nothing, and asking for a write
    // pointer would drop the mark.
    if (out.hasBeenCleared())
        return;

    auto* d = out.getWritePointer (channel, start);
    const float step = (p1 - p0) / (float) num;
    float gain = p0;

    // The last sample gets one step less than p1; p1 belongs to the first sample of the next
    // segment, so the ramp goes on without a jump.
    for (int i = 0; i < num; ++i)
    {
        d[i] *= gain;
        gain += step;
    }
}

void CachedAudioBufferPlugin::applyConstantPowerGain (juce::AudioBuffer<float>& out, int channel, int start,
                                                      const CrossFadeSegment& segment, bool normalisation) const noexcept
{
    if (out.hasBeenCleared())
        return;

    const float p0 = segment.progressAtStart, p1 = segment.progressAtEnd;
    const int num = segment.fadeLength;
    const auto gainAt = [normalisation] (float x) { return normalisation ? constantPowerNormalisation (x) : constantPowerIncomingGain (x); };
    const auto progressAt = [&] (int index) { return num < 2 ? (index == 0 ? p0 : p1) : p0 + (p1 - p0) * (float) index / (float) num; };

    // Each piece ends at the gain with which the next one begins, so the pieces join without
    // steps. The last piece may be shorter than 32 samples.
    for (int first = 0; first < num; first += constantPowerSubBlock)
    {
        const int m = juce::jmin (constantPowerSubBlock, num - first);
        const float g0 = gainAt (progressAt (first));
        const float g1 = gainAt (progressAt (first + m));

        if (g0 == g1)
        {
            out.applyGain (channel, start + first, m, g0);
            continue;
        }

        auto* d = out.getWritePointer (channel, start + first);
        const float step = (g1 - g0) / (float) m;

        for (int j = 0; j < m; ++j)
            d[j] *= g0 + (float) j * step;
    }
}
} // namespace VxLib
