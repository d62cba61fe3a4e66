/*
 * Convolves a stream with a partitioned response by FFT, spreading the work of each hop of L
 * samples over the calls within it. For each piece, process stores the input, reads out results
 * finished a hop earlier and lets scheduleWork advance. Forward transforms come first, then
 * inverse ones, while the spectral products of older partitions progress in the background.
 * Progress follows fill, so all transforms are done when fill reaches L and the buffers rotate.
 * Input collected in hop k is transformed in hop k + 1 and heard from hop k + 2.
 */
#include "dsp/convolution/ConvolutionStages.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace TERLON4
{
namespace
{
/** How the recursive driver cuts a transform of n floats: the middle levels above the
    first leaf, the leaf size and the number of leaves after the first. */
struct SliceShape
{
    int32_t levels = 0;
    int32_t leaf = 0;
    int32_t leaves = 0;
    int32_t perSlice = 0; // leaf-walk iterations per slice, 8 slices
};

// Divides n by four until at most 512 floats remain. For n = 4096 the loop passes 1024 and stops
// at 256: two levels, 15 further leaves and (15 + 7) / 8 = 2 leaves per slice, rounded up so that
// eight slices cover them all.
SliceShape sliceShape (int32_t n)
{
    SliceShape shape;
    int32_t m = n;
    while (m > 512)
    {
        m /= 4;
        ++shape.levels;
    }
    shape.leaf = m;
    shape.leaves = n / m - 1;
    shape.perSlice = (shape.leaves + 7) / 8;
    return shape;
}

/** The steps that the forward and inverse transforms share: the first pass, the middle
    levels, the first leaf, the eight slices of the leaf walk and the permutation.
    firstPassStep is where the first pass runs; the walk's slices start at walkStep. */
void sharedComplexStep (int32_t step, int32_t n, bool inverse, float* a, int32_t* ip, float* w,
                        const SliceShape& shape, int32_t firstPassStep, int32_t walkStep)
{
    const int32_t nw = prepareTables (n, ip, w);

    if (step == firstPassStep)
    {
        // The direction matters only here and in the permutation; the levels and leaves are the
        // same both ways.
        if (inverse)
            cftf1st (n, a, w + nw - n / 4);
        else
            cftb1st (n, a, w + nw - n / 4);
    }

    const int32_t level = step - firstPassStep - 1;
    if (level >= 0 && level < shape.levels)
    {
        const int32_t size = n >> (2 * (level + 1));
        cftmdl1 (size, a + n - size, w + nw - size / 2);
    }

    if (step == firstPassStep + 1 + shape.levels)
        cftleaf (shape.leaf, 1, a + n - shape.leaf, nw, w);

    const int32_t slice = step - walkStep;
    if (slice >= 0 && slice < 8)
    {
        const int32_t first = slice * shape.perSlice;
        // Late slices may be short or empty: 15 leaves at 2 per slice leave one for the eighth,
        // and 3 leaves leave nothing for slices 3 to 7.
        const int32_t last = std::min (first + shape.perSlice, shape.leaves);
        for (int32_t i = first; i < last; ++i)
        {
            const int32_t j = n - shape.leaf * (i + 1);
            const int isplt = cfttree (shape.leaf, j, i + 1, a, nw, w);
            cftleaf (shape.leaf, isplt, a + j - shape.leaf, nw, w);
        }
    }

    // The permutation comes after every slice of the walk, also where their steps meet.
    if (step == walkStep + 5 + shape.levels)
    {
        if (inverse)
            bitrv2 (n, ip, a);
        else
            bitrv2conj (n, ip, a);
    }
}
} // namespace

// Transforms two real signals as one complex signal, with b in the odd floats of a. Up to 512
// floats, step 0 does everything; above that, the caller has to run steps 0 to 14 + levels in
// order, because they work in place on each other's results.
void TDLine::transformStepPair (int32_t step, int32_t, int32_t n, int32_t direction, float* a, float* b,
                                int32_t* ip, float* w)
{
    if (n <= 512)
    {
        if (step == 0)
        {
            if (direction < 0)
                twoRealForward (n, a, b, ip, w);
            else
                twoRealInverse (n, a, b, ip, w);
        }
        return;
    }

    const auto shape = sliceShape (n);
    const int32_t lv = shape.levels;

    if (direction < 0)
    {
        if (step == 0)
            for (int32_t j = 0; j < n; j += 2)
                a[j + 1] = b[j];

        sharedComplexStep (step, n, false, a, ip, w, shape, 1, 6);

        // The two spectra can be separated only after the permutation, which falls on step 6 + 5 +
        // lv = 11 + lv.
        if (step == 12 + lv)
            separateTwoReal (n, a, b);
        if (step == 13 + lv)
            toBlockedLayout (n, a);
        if (step == 14 + lv)
            toBlockedLayout (n, b);
    }
    else
    {
        if (step == 0)
            toInterleavedWithMirror (n, a);
        if (step == 1)
            toInterleavedWithMirror (n, b);
        if (step == 2)
            combineTwoReal (n, a, b);

        sharedComplexStep (step, n, true, a, ip, w, shape, 3, 8);

        if (step == 14 + lv)
            for (int32_t j = 0; j < n; j += 2)
                b[j] = a[j + 1];
    }
}

// Takes the channel left over when their number is odd. The step numbers match the pair version,
// so both fit the same S steps; those that would join or split a pair do nothing.
void TDLine::transformStepSingle (int32_t step, int32_t, int32_t n, int32_t direction, float* a, int32_t* ip,
                                  float* w)
{
    if (n <= 512)
    {
        if (step == 0)
        {
            if (direction < 0)
                oneRealForward (n, a, ip, w);
            else
                oneRealInverse (n, a, ip, w);
        }
        return;
    }

    const auto shape = sliceShape (n);
    if (direction < 0)
    {
        // Odd positions already hold zeros, so no step combines a pair.
        sharedComplexStep (step, n, false, a, ip, w, shape, 1, 6);
        if (step == 13 + shape.levels)
            toBlockedLayout (n, a);
    }
    else
    {
        if (step == 0)
            toInterleavedWithMirror (n, a);
        sharedComplexStep (step, n, true, a, ip, w, shape, 3, 8);
    }
}

//==============================================================================
void TDLine::process (bool overwrite, int32_t numSamples, const float* const* in, float* const* out)
{
    if (empty || numSamples < 1 || P < 1)
        return;

    int32_t remaining = numSamples;
    int32_t column = 0;
    for (;;)
    {
        const int32_t start = fill;
        // A piece stops at the end of the hop: with L = 1024, fill = 1000 and 100 samples, the
        // pieces are 24 and 76.
        const int32_t chunk = start + remaining > L ? L - start : remaining;

        copyInput (start, chunk, in, column);
        writeOutput (start, chunk, out, column, overwrite);
        fill = start + chunk;
        scheduleWork();

        if (fill < L)
            return;

        // End of the hop: the collected input goes to the transforms of the next hop, and
        // the result finished during this hop is read out during the next.
        for (int32_t i = 0; i < inputs; ++i)
            std::swap (input[i], inputTransform[i]);
        forwardCounter = 0;
        fill = 0;
        // The buffers rotate by pointer, without copying. The previous output has been read to its
        // end, so its memory can be reused for a later result.
        for (int32_t o = 0; o < outputs; ++o)
        {
            float* oldPrevious = previousOutput[o];
            previousOutput[o] = currentOutput[o];
            currentOutput[o] = outputTransform[o];
            outputTransform[o] = oldPrevious;
        }
        inverseCounter = 0;

        remaining -= chunk;
        column += chunk;
        if (remaining < 1)
            return;
    }
}

// Overlap-adds the current result and the tail of the previous one, which lies M floats further
// on. The real samples sit in the even floats, hence the stride of two.
void TDLine::writeOutput (int32_t start, int32_t count, float* const* out, int32_t column, bool overwrite)
{
    for (int32_t o = 0; o < outputs; ++o)
    {
        const float* current = currentOutput[o] + 2 * start;
        const float* tail = previousOutput[o] + 2 * start + M;
        float* destination = out[o] + column;
        if (overwrite)
            for (int32_t m = 0; m < count; ++m)
                destination[m] = (current[2 * m] + tail[2 * m]) * scale;
        else
            for (int32_t m = 0; m < count; ++m)
                destination[m] += (current[2 * m] + tail[2 * m]) * scale;
    }
}

// Brings the hop's work up to the share that fill / L asks for, so fill must be updated first.
// With S = 20, one forward and one inverse job and L = 1024, fill = 256 asks for 20 * 256 * 2 /
// 1024 = 10 steps, and fill = 512 completes the forward job.
void TDLine::scheduleWork()
{
    const int32_t pairs = forwardPairs + inversePairs;
    const int32_t forwardSteps = S * forwardPairs;

    bool completed = false;
    const int32_t forwardTarget = std::min (S * fill * pairs / L, forwardSteps);
    while (forwardCounter + inverseCounter < forwardTarget)
    {
        const int32_t t = forwardCounter + inverseCounter;
        const int32_t job = t / S;
        const int32_t step = t % S;
        if (2 * job + 1 < inputs)
            transformStepPair (step, leaves, n, -1, inputTransform[2 * job], inputTransform[2 * job + 1], sliceWorkArea,
                               sliceSineTable);
        else
            transformStepSingle (step, leaves, n, -1, inputTransform[2 * job], sliceWorkArea, sliceSineTable);

        ++forwardCounter;
        if (forwardCounter == forwardSteps)
            completed = true;
    }

    if (completed)
    {
        // The new spectra go into slot d. The final products must run after this swap, since
        // partition 0 reads that slot, and before unitBase moves on to the next hop.
        for (int32_t i = 0; i < inputs; ++i)
            std::swap (inputTransform[i], delayLine->slot (i, d));
        d = d + 1 == P ? 0 : d + 1;

        multiplyAccumulateUnits (U - 1, true);

        for (int32_t o = 0; o < outputs; ++o)
        {
            // The accumulator receives a used buffer with stale content; the flags make the first
            // product in each quarter overwrite it, which saves clearing.
            std::swap (accumulator[o], outputTransform[o]);
            setFirstWriteFlags (o);
        }

        unitProgress = 0;
        unitBase = d + 1;
        completionPosition = fill;
    }
    else
    {
        // The products for the next hop advance with the time since the last completion.
        // In 64 bits: the products outgrow 32 bits only for absurdly long responses.
        const int64_t units = U - 1, span = L - 1;
        int64_t last;
        // Zero means no completion so far, as fill is at least 1 here. Otherwise time is counted
        // around the hop: with L = 1024 and completion at 512, fill = 640 gives r = 127.
        if (completionPosition != 0)
        {
            const int64_t r = (fill - completionPosition - 1 + span) % span;
            last = r * units / span;
        }
        else
        {
            const int64_t r = (fill + L - 2) % span;
            // Speeds the products up by pairs / forwardPairs, so that they keep pace with the
            // forward transforms, which take only part of the hop.
            last = std::min<int64_t> (((r * units / span) * pairs) / forwardPairs, units);
        }
        multiplyAccumulateUnits (static_cast<int32_t> (last), false);
    }

    const int32_t inverseTarget = S * fill * pairs / L;
    // Does nothing until the forward steps are complete, because the first loop has then already
    // reached this target.
    while (forwardCounter + inverseCounter < inverseTarget)
    {
        const int32_t t = forwardCounter + inverseCounter - forwardSteps;
        const int32_t job = t / S;
        const int32_t step = t % S;
        if (2 * job + 1 < outputs)
            transformStepPair (step, leaves, n, +1, outputTransform[2 * job], outputTransform[2 * job + 1],
                               sliceWorkArea, sliceSineTable);
        else
            transformStepSingle (step, leaves, n, +1, outputTransform[2 * job], sliceWorkArea, sliceSineTable);

        ++inverseCounter;
    }
}

// Accumulates the products from unitProgress up to last for every route. A unit is a quarter of
// one partition's spectrum, and the oldest input goes first. A last behind the progress already
// made is ignored, so no unit is added twice.
void TDLine::multiplyAccumulateUnits (int32_t last, bool final)
{
    const int32_t first = unitProgress;
    if (last < first)
        return;

    // Partition 0 needs the newest hop, which only the final call has.
    if (! final)
    {
        const int32_t k = last / 4;
        if (k == P - 1)
        {
            if (P == 1)
                return;
            last = 4 * k - 1;
        }
        if (last < first)
            return;
    }

    const int32_t firstPartition = first / 4, firstQuarter = first % 4;
    const int32_t lastPartition = last / 4, lastQuarter = last % 4;
    const int32_t quarterGroups = n / 64;

    for (int32_t i = 0; i < inputs; ++i)
    {
        for (int32_t j = 0; j < irs; ++j)
        {
            const int32_t o = routing[static_cast<std::size_t> (i)][static_cast<std::size_t> (j)];
            if (o == -1 || lastPartition < firstPartition)
                continue;

            for (int32_t f = firstPartition; f <= lastPartition; ++f)
            {
                // With P = 3 and unitBase = 1, f = 0, 1, 2 pairs slots 1, 2, 0 with partitions 2,
                // 1, 0, so the newest input meets the start of the response.
                const int32_t slot = (4 * P + unitBase + f) % P;
                const int32_t m = P - 1 - f;
                const int32_t q0 = f == firstPartition ? firstQuarter : 0;
                const int32_t q1 = f == lastPartition ? lastQuarter : 3;

                // The flag of q0 can speak for the whole range: units run in ascending order, so
                // quarters q0 to q1 are either all unwritten or all written.
                const bool overwrite = firstWrite[o][q0] != 0;
                std::memset (firstWrite[o] + q0, 0, static_cast<std::size_t> (q1 - q0 + 1));

                // Quarter 3 also takes the last group, which holds the Nyquist bin.
                const int32_t endGroup = (q1 + 1) * quarterGroups + (q1 == 3 ? 1 : 0);
                multiplyGroups (delayLine->block (i, slot), spectra->block (j, m), accumulator[o], q0 * quarterGroups,
                                endGroup, overwrite);
            }
        }
    }

    unitProgress = last + 1;
}
} // namespace TERLON4
