/*
 * Convolves several input channels with several impulse responses by partitioned overlap-add: a
 * response is cut into P partitions, and their spectra are multiplied with those of the last P
 * input hops. DLine owns the buffers, the ring of input spectra and the response spectra, while
 * HDLine::process runs audio through them and answers within the same call. init comes first, then
 * setLength, then setImpulseResponse, as each relies on sizes set by the one before. The fill
 * level, the ring position d and the first-write flags carry the state of an unfinished hop from
 * call to call.
 */
#include "dsp/convolution/ConvolutionStages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
 #define PLAKORIS_CONVOLUTION_SSE 1
#else
 #define PLAKORIS_CONVOLUTION_SSE 0
#endif

namespace TERLON4
{
namespace
{
// Builds the label passed along with an allocation; e = 8, channel 0, role Inputbuffer and n = 512
// give "Basis 8Channel: 0 Inputbuffer, Singles: 512 Channel0".
std::string blockName (int32_t e, int32_t channel, const char* role, int32_t n)
{
    const auto ch = std::to_string (channel);
    return "Basis " + std::to_string (e) + "Channel: " + ch + " " + role + ", Singles: " + std::to_string (n)
           + " Channel" + ch;
}
} // namespace

DLine::DLine()
    : manager (std::make_unique<MemoryManager>()),
      delayLine (std::make_unique<SpectrumBlocks> (*manager)),
      spectra (std::make_unique<SpectrumBlocks> (*manager))
{
}

// Order matters: both block stores were built on manager, so they go before it, and tables hands
// its arrays back while tablesManager still exists. tables is null when init was never called.
DLine::~DLine()
{
    delayLine->resize (0, 0, 0);
    spectra->resize (0, 0, 0);
    delayLine.reset();
    spectra.reset();
    releaseBuffers();
    manager.reset();

    if (tables != nullptr)
        tables->release();
    tables.reset();
    tablesManager.reset();
}

void DLine::init (int32_t exponent, int32_t numInputs, int32_t numIrs, int32_t numOutputs, int32_t partitionLength,
                  const RoutingTable& table)
{
    // Blocks must hold at least one group beyond the half spectrum; the sliced transforms
    // are defined up to 2^14 samples.
    exponent = std::clamp (exponent, 4, 14);
    numInputs = std::clamp (numInputs, 1, maxChannels);
    numIrs = std::clamp (numIrs, 1, maxChannels);
    numOutputs = std::clamp (numOutputs, 1, maxChannels);

    // A transform covers M real samples, kept at the even positions of n floats, and a hop brings
    // L of them. The other half stays zero, so a hop convolved with a partition of at most L
    // samples fits without wrapping: e = 8 gives M = 256, n = 512, L = 128 and a longest result of
    // 255 samples.
    e = exponent;
    M = 1 << e;
    n = 2 * M;
    L = M / 2;

    if (M <= 256)
    {
        S = 15;
        leaves = 0;
    }
    else
    {
        S = 15;
        // Divides n by four down to the block size at which cftrec4 stops splitting; leaves is
        // then the number of blocks that function walks after its first one. For n = 4096 the
        // sizes are 1024 and 256, so leaves = 4096 / 256 - 1 = 15.
        int32_t leafSize = n;
        for (int32_t x = n;; x /= 4)
        {
            leafSize = x / 4;
            ++S;
            if (x <= 2051)
                break;
        }
        leaves = n / leafSize - 1;
    }

    fill = 0;
    d = 0;
    unitBase = 0;
    completionPosition = 0;
    // A partition longer than the hop would wrap around the block.
    partition = partitionLength == -1 ? L : std::clamp (partitionLength, 1, L);
    // Forward plus inverse transform multiplies by n/2, which is M; process undoes this when it
    // writes the output.
    scale = 1.0f / static_cast<float> (M);
    empty = false;

    inputs = numInputs;
    irs = numIrs;
    outputs = numOutputs;
    forwardPairs = (inputs + 1) / 2;
    inversePairs = (outputs + 1) / 2;

    tablesManager = std::make_unique<MemoryManager>();
    tables = std::make_unique<FftTables> (*tablesManager, n);
    tables->allocate();

    const auto digits = std::to_string (e);
    sliceWorkArea = static_cast<int32_t*> (
        manager->allocate (M * 4, "Basis " + digits + " Workarea, Singles: " + std::to_string (M)));
    sliceSineTable = static_cast<float*> (
        manager->allocate (M * 4, "Basis " + digits + " Sintable, Singles: " + std::to_string (M)));
    // prepareTables reads entry 0 as the size already built, so zero makes the call below build
    // the table instead of trusting unset memory.
    sliceWorkArea[0] = 0;
    sliceSineTable[0] = 0.0f;

    // Built here, so no audio call computes a sine: the transforms find the tables complete.
    prepareTables (n, tables->getWorkArea(), tables->getSineTable());
    prepareTables (n, sliceWorkArea, sliceSineTable);

    for (int32_t i = 0; i < inputs; ++i)
    {
        input[i] = static_cast<float*> (manager->allocate (n * 4, blockName (e, i, "Inputbuffer", n)));
        inputTransform[i] = static_cast<float*> (manager->allocate (n * 4, blockName (e, i, "InConvertbuffer", n)));
    }

    for (int32_t o = 0; o < outputs; ++o)
    {
        setFirstWriteFlags (o);
        accumulator[o] = static_cast<float*> (manager->allocate (n * 4, blockName (e, o, "workbuffer", n)));
        currentOutput[o] = static_cast<float*> (manager->allocate (n * 4, blockName (e, o, "Outputbuffer1", n)));
        previousOutput[o] = static_cast<float*> (manager->allocate (n * 4, blockName (e, o, "Outputbuffer2", n)));
        outputTransform[o] = static_cast<float*> (manager->allocate (n * 4, blockName (e, o, "OutConverbuffer", n)));
    }

    // With P at zero, setImpulseResponse and process return at once until setLength has run.
    P = 0;
    unitProgress = 0;
    forwardCounter = 0;
    inverseCounter = 0;
    length = -1;
    routing = table;
}

// Needs the sizes from init. A length of zero or less marks the line empty, and it stays so until
// init clears the flag.
void DLine::setLength (int32_t samples)
{
    length = std::max (samples, 0);
    if (length == 0)
    {
        empty = true;
        return;
    }

    // Rounds up so that a short last partition still counts: 100 samples in partitions of 64 give
    // (100 + 63) / 64 = 2.
    P = (length + partition - 1) / partition;
    U = 4 * P;
    delayLine->resize (inputs, P, n);
    spectra->resize (irs, P, n);
}

// Spreads the response over its partitions and transforms them in place, two per complex FFT.
// samples must hold at least length values. An index out of range is ignored.
void DLine::setImpulseResponse (int32_t index, const float* samples)
{
    if (empty || index < 0 || index >= irs || P < 1)
        return;

    int32_t position = 0;
    for (int32_t k = 0; k < P; ++k)
    {
        float* block = spectra->block (index, k);
        // Clears the whole block, since the copy below fills only even positions. The odd ones are
        // the imaginary parts, which oneRealForward needs at zero, and the space past count is the
        // padding that keeps the product from wrapping.
        std::memset (block, 0, static_cast<std::size_t> (n) * sizeof (float));
        const int32_t count = std::min (partition, length - position);
        for (int32_t m = 0; m < count; ++m)
            block[2 * m] = samples[position + m];
        position += count;
    }

    auto* ip = tables->getWorkArea();
    auto* w = tables->getSineTable();
    int32_t k = 0;
    for (; k + 1 < P; k += 2)
        twoRealForward (n, spectra->block (index, k), spectra->block (index, k + 1), ip, w);
    // With an odd P the last partition has no partner and is transformed alone.
    if (k < P)
        oneRealForward (n, spectra->block (index, k), ip, w);
}

// Writes count samples at position start of the hop; start + count must not exceed L. The matching
// stretch of the upper half is cleared too, because these buffers trade places with the transform
// buffers and come back holding old spectra.
void DLine::copyInput (int32_t start, int32_t count, const float* const* in, int32_t column)
{
    for (int32_t i = 0; i < inputs; ++i)
    {
        float* block = input[i];
        const float* source = in[i] + column;
        for (int32_t m = 0; m < count; ++m)
        {
            block[2 * (start + m)] = source[m];
            block[2 * (start + m) + 1] = 0.0f;
        }
        std::memset (block + 2 * (L + start), 0, static_cast<std::size_t> (2 * count) * sizeof (float));
    }
}

// Complex product of x and h for a range of groups, four bins at a time, stored in acc or added to
// it. The SSE branch uses aligned loads and stores, so all three blocks must start on a 16-byte
// boundary.
void DLine::multiplyGroups (const float* x, const float* h, float* acc, int32_t firstGroup, int32_t endGroup,
                            bool overwrite) noexcept
{
#if PLAKORIS_CONVOLUTION_SSE
    for (int32_t g = firstGroup; g < endGroup; ++g)
    {
        const float* xg = x + 8 * g;
        const float* hg = h + 8 * g;
        float* ag = acc + 8 * g;
        _mm_prefetch (reinterpret_cast<const char*> (xg + 24), _MM_HINT_NTA);
        _mm_prefetch (reinterpret_cast<const char*> (hg + 24), _MM_HINT_NTA);
        _mm_prefetch (reinterpret_cast<const char*> (ag + 24), _MM_HINT_T2);

        const __m128 xr = _mm_load_ps (xg), xi = _mm_load_ps (xg + 4);
        const __m128 hr = _mm_load_ps (hg), hi = _mm_load_ps (hg + 4);
        __m128 re = _mm_sub_ps (_mm_mul_ps (xr, hr), _mm_mul_ps (xi, hi));
        __m128 im = _mm_add_ps (_mm_mul_ps (xr, hi), _mm_mul_ps (xi, hr));
        if (! overwrite)
        {
            re = _mm_add_ps (re, _mm_load_ps (ag));
            im = _mm_add_ps (im, _mm_load_ps (ag + 4));
        }
        _mm_store_ps (ag, re);
        _mm_store_ps (ag + 4, im);
    }
#else
    for (int32_t g = firstGroup; g < endGroup; ++g)
    {
        const float* xg = x + 8 * g;
        const float* hg = h + 8 * g;
        float* ag = acc + 8 * g;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float re = xg[lane] * hg[lane] - xg[lane + 4] * hg[lane + 4];
            const float im = xg[lane] * hg[lane + 4] + xg[lane + 4] * hg[lane];
            ag[lane] = overwrite ? re : ag[lane] + re;
            ag[lane + 4] = overwrite ? im : ag[lane + 4] + im;
        }
    }
#endif
}

void DLine::multiplyAccumulate (int32_t first, int32_t last)
{
    // The extra group holds bin n/4, the last of the half spectrum. For n = 32 that is bin 8, the
    // first bin of group 2, hence three groups.
    const int32_t groups = n / 16 + 1;
    for (int32_t i = 0; i < inputs; ++i)
    {
        for (int32_t j = 0; j < irs; ++j)
        {
            // An entry of -1 leaves this input and response unconnected; other values index the
            // output arrays directly and must lie below outputs.
            const int32_t o = routing[static_cast<std::size_t> (i)][static_cast<std::size_t> (j)];
            if (o == -1)
                continue;

            for (int32_t k = first; k <= last; ++k)
            {
                // d is one past the newest spectrum, so partition k meets the hop that arrived k
                // hops ago; 3 * P keeps the operand of the remainder positive. With P = 4 and d =
                // 1, k = 0 reads slot 0 and k = 3 reads (12 + 1 - 1 - 3) % 4 = 1, the oldest.
                const int32_t slot = (3 * P + d - 1 - k) % P;
                // The first product for an output replaces the stale accumulator and clears the
                // flag, so later partitions and routes add to it. This saves clearing the
                // accumulator for each hop.
                const bool overwrite = firstWrite[o][0] != 0;
                std::memset (firstWrite[o], 0, 4);
                multiplyGroups (delayLine->block (i, slot), spectra->block (j, k), accumulator[o], 0, groups, overwrite);
            }
        }
    }
}

void DLine::setFirstWriteFlags (int32_t output) noexcept
{
    std::memset (firstWrite[output], 1, 4);
}

// Silences the line but keeps the response spectra. d can stay where it is, since every slot of
// the ring is zero afterwards.
void DLine::reset()
{
    fill = 0;
    unitProgress = 0;
    forwardCounter = 0;
    inverseCounter = 0;

    const auto bytes = static_cast<std::size_t> (n) * sizeof (float);
    for (int32_t i = 0; i < inputs; ++i)
    {
        std::memset (input[i], 0, bytes);
        std::memset (inputTransform[i], 0, bytes);
    }
    for (int32_t o = 0; o < outputs; ++o)
    {
        std::memset (accumulator[o], 0, bytes);
        std::memset (currentOutput[o], 0, bytes);
        std::memset (previousOutput[o], 0, bytes);
        std::memset (outputTransform[o], 0, bytes);
        setFirstWriteFlags (o);
    }
    for (int32_t i = 0; i < delayLine->getChannels(); ++i)
        for (int32_t b = 0; b < delayLine->getBlocks(); ++b)
            if (float* block = delayLine->block (i, b))
                std::memset (block, 0, static_cast<std::size_t> (delayLine->getSingles()) * sizeof (float));
}

void DLine::releaseBuffers()
{
    if (manager == nullptr)
        return;

    manager->release (sliceWorkArea);
    manager->release (sliceSineTable);
    sliceWorkArea = nullptr;
    sliceSineTable = nullptr;

    for (auto* blocks : { input, inputTransform, accumulator, currentOutput, previousOutput, outputTransform })
    {
        for (int32_t c = 0; c < maxChannels; ++c)
        {
            manager->release (blocks[c]);
            // A cleared pointer keeps a second call from handing the same address back twice.
            blocks[c] = nullptr;
        }
    }
}

//==============================================================================
void HDLine::transformBlocks (float* const* blocks, int32_t count, int32_t& pair, bool inverse)
{
    auto* ip = tables->getWorkArea();
    auto* w = tables->getSineTable();
    for (pair = 0; 2 * pair < count; ++pair)
    {
        float* first = blocks[2 * pair];
        float* second = 2 * pair + 1 < count ? blocks[2 * pair + 1] : nullptr;
        if (second != nullptr && inverse)
            twoRealInverse (n, first, second, ip, w);
        else if (second != nullptr)
            twoRealForward (n, first, second, ip, w);
        else if (inverse)
            oneRealInverse (n, first, ip, w);
        else
            oneRealForward (n, first, ip, w);
    }
}

// Splits the call at hop boundaries and returns finished output for each sample it takes in. With
// L = 8 and fill = 0, a call of 5 samples leaves fill = 5; a second call of 5 runs as a chunk of 3
// that completes the hop and a chunk of 2 that opens the next. An empty line returns without
// touching out, even with overwrite set.
void HDLine::process (bool overwrite, int32_t numSamples, const float* const* in, float* const* out)
{
    if (numSamples < 1 || empty || P < 1)
        return;

    const auto blockBytes = static_cast<std::size_t> (n) * sizeof (float);

    int32_t remaining = numSamples;
    int32_t column = 0;
    while (remaining > 0)
    {
        const int32_t start = fill;
        const int32_t chunk = std::min (start + remaining, L) - start;
        const int32_t end = start + chunk;
        const bool complete = end == L;

        copyInput (start, chunk, in, column);

        // The rest of the hop is not here yet: transform it as silence.
        if (! complete)
        {
            for (int32_t i = 0; i < inputs; ++i)
            {
                std::memset (input[i] + 2 * end, 0, static_cast<std::size_t> (2 * (L - end)) * sizeof (float));
                std::memset (input[i] + 2 * (L + end), 0, static_cast<std::size_t> (2 * (L - end)) * sizeof (float));
            }
        }

        for (int32_t i = 0; i < inputs; ++i)
            std::swap (input[i], inputTransform[i]);

        if (complete)
        {
            fill = 0;
        }
        else
        {
            fill = end;
            // The transform works in place, so the samples of an unfinished hop are copied back
            // for the next call to extend.
            for (int32_t i = 0; i < inputs; ++i)
                std::memcpy (input[i], inputTransform[i], blockBytes);
        }

        transformBlocks (inputTransform, inputs, forwardCounter, false);

        for (int32_t i = 0; i < inputs; ++i)
            std::swap (inputTransform[i], delayLine->slot (i, d));
        // Must advance before any product, because multiplyAccumulate counts back from d.
        d = d + 1 == P ? 0 : d + 1;

        // The history (partitions 1 .. P-1) does not depend on the current hop: it is
        // computed at the hop's first call and kept for the later ones.
        if (start == 0 && P >= 2)
            multiplyAccumulate (1, P - 1);
        else if (start > 0 && P >= 2)
            for (int32_t o = 0; o < outputs; ++o)
                std::memset (firstWrite[o], 0, 4);

        // Saves the history sum before partition 0 is added. The swap further down puts this copy
        // back into accumulator, where the next call of the hop finds it; that call clears the
        // flags so that its product adds to the history.
        if (! complete)
            for (int32_t o = 0; o < outputs; ++o)
                std::memcpy (outputTransform[o], accumulator[o], blockBytes);

        multiplyAccumulate (0, 0);

        // The next call of the same hop writes its spectrum into the same slot.
        if (! complete)
            d = d == 0 ? P - 1 : d - 1;

        for (int32_t o = 0; o < outputs; ++o)
        {
            std::swap (accumulator[o], outputTransform[o]);
            setFirstWriteFlags (o);
        }

        transformBlocks (outputTransform, outputs, inverseCounter, true);

        for (int32_t o = 0; o < outputs; ++o)
        {
            // The first call of a hop turns the last result into the previous one and reuses the
            // oldest buffer. Later calls replace only the current result, which was recomputed
            // from all samples of the hop so far.
            if (start == 0)
            {
                float* oldPrevious = previousOutput[o];
                previousOutput[o] = currentOutput[o];
                currentOutput[o] = outputTransform[o];
                outputTransform[o] = oldPrevious;
            }
            else
            {
                std::swap (currentOutput[o], outputTransform[o]);
            }
        }

        for (int32_t o = 0; o < outputs; ++o)
        {
            const float* current = currentOutput[o] + 2 * start;
            float* destination = out[o] + column;
            if (overwrite)
                for (int32_t m = 0; m < chunk; ++m)
                    destination[m] = current[2 * m] * scale;
            else
                for (int32_t m = 0; m < chunk; ++m)
                    destination[m] += current[2 * m] * scale;
        }
        for (int32_t o = 0; o < outputs; ++o)
        {
            // The second half of the previous hop's result overlaps the current hop. It is added
            // in both modes, since the loop above has already set or extended the destination.
            const float* tail = previousOutput[o] + 2 * (start + L);
            float* destination = out[o] + column;
            for (int32_t m = 0; m < chunk; ++m)
                destination[m] += tail[2 * m] * scale;
        }

        inverseCounter = 0;
        remaining -= chunk;
        column += chunk;
    }
}
} // namespace TERLON4
