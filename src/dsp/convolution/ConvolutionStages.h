#pragma once

#include "dsp/convolution/ConvolutionFft.h"
#include "dsp/convolution/MemoryManager.h"

#include <array>
#include <cstdint>
#include <memory>

namespace TERLON4
{
constexpr int32_t maxChannels = 64;

/** [input][impulse response] -> the output channel fed by that pair, or -1 for none. */
using RoutingTable = std::array<std::array<int32_t, maxChannels>, maxChannels>;

/** One uniformly partitioned convolution in the frequency domain: the stage shared by the
    zero-latency head and the time-distributed later ranges of the engine.

    The covered range of each impulse response is cut into P partitions whose spectra are
    computed once. The input is cut into hops of the partition length; each hop is
    transformed once and kept in a delay line of its last P spectra, multiplied with the
    partitions' spectra, summed per output and brought back by an inverse transform, with
    overlap-add joining the hops. Blocks are M = 2^e samples (n = 2M interleaved floats),
    the hop L = M/2.

    Use: construct, init, setLength, setImpulseResponse for every impulse response, then
    processing (through HDLine or TDLine) and reset in any order.

    Threading: none. Configuration allocates (from the stage's own MemoryManager) and must
    not overlap processing; processing and reset are real-time safe.
*/
class DLine
{
public:
    DLine();
    virtual ~DLine();

    DLine (const DLine&) = delete;
    DLine& operator= (const DLine&) = delete;

    /** Configures a new stage; a partition of -1 means the hop. Counts are 1 .. 64. */
    void init (int32_t exponent, int32_t inputs, int32_t irs, int32_t outputs, int32_t partition,
               const RoutingTable& routing);

    /** Sets the covered length and sizes the delay line and the spectra. 0 marks the stage empty. */
    void setLength (int32_t samples);

    /** Loads the partitions of impulse response `index`, from the first sample this stage covers. */
    void setImpulseResponse (int32_t index, const float* samples);

    /** Copies `count` samples of every input, from `column` of the caller's arrays, into
        hop positions start .. start + count - 1. */
    void copyInput (int32_t start, int32_t count, const float* const* inputs, int32_t column);

    /** Adds the products of partitions first .. last into the accumulators. */
    void multiplyAccumulate (int32_t first, int32_t last);

    /** Silences the signal history; keeps the impulse responses. */
    void reset();

    /** Returns every working block of the stage to its manager. */
    void releaseBuffers();

    int32_t getExponent() const noexcept { return e; }
    int32_t getHop() const noexcept { return L; }
    int32_t getPartitions() const noexcept { return P; }
    int32_t getPartitionLength() const noexcept { return partition; }
    int32_t getLength() const noexcept { return length; }
    int32_t getStepsPerTransform() const noexcept { return S; }
    int32_t getLeaves() const noexcept { return leaves; }
    bool isEmpty() const noexcept { return empty; }
    const MemoryManager& getMemoryManager() const noexcept { return *manager; }

protected:
    /** The spectral product of groups [firstGroup, endGroup) of two blocked spectra, written
        to or added into acc. */
    static void multiplyGroups (const float* x, const float* h, float* acc, int32_t firstGroup, int32_t endGroup,
                                bool overwrite) noexcept;

    void setFirstWriteFlags (int32_t output) noexcept;

    std::unique_ptr<MemoryManager> manager;
    std::unique_ptr<MemoryManager> tablesManager;
    std::unique_ptr<FftTables> tables;

    int32_t e = 0, M = 0, L = 0, n = 0;
    int32_t fill = 0;

    // A second set of transform tables, for transforms sliced over several calls.
    int32_t* sliceWorkArea = nullptr;
    float* sliceSineTable = nullptr;

    float* inputTransform[maxChannels] {};
    float* input[maxChannels] {};
    float* accumulator[maxChannels] {};
    float* outputTransform[maxChannels] {};
    float* currentOutput[maxChannels] {};
    float* previousOutput[maxChannels] {};

    RoutingTable routing {};
    int32_t inputs = 0, irs = 0, outputs = 0;
    int32_t forwardPairs = 0, inversePairs = 0;
    bool empty = false;
    int32_t P = 0, U = 0;
    int32_t unitProgress = 0;
    uint8_t firstWrite[maxChannels][4] {};
    int32_t forwardCounter = 0, inverseCounter = 0;
    float scale = 0.0f;

    std::unique_ptr<SpectrumBlocks> delayLine;
    std::unique_ptr<SpectrumBlocks> spectra;

    int32_t d = 0;
    int32_t unitBase = 0, completionPosition = 0;
    int32_t S = 0, leaves = 0;
    int32_t length = -1;
    int32_t partition = 0;
};

/** The head stage: covers the start of the impulse response and does all of a hop's work
    inside the calls that deliver it, transforming the part of the hop received so far, so
    it adds no latency. process is real-time safe. */
class HDLine : public DLine
{
public:
    ~HDLine() override = default;

    /** Convolves numSamples of every input; overwrite replaces the outputs, else adds to them. */
    void process (bool overwrite, int32_t numSamples, const float* const* inputs, float* const* outputs);

private:
    /** Transforms `count` blocks, two real blocks per complex transform; `pair` counts the pairs. */
    void transformBlocks (float* const* blocks, int32_t count, int32_t& pair, bool inverse);
};

/** A stage for a later range of the impulse response: it collects a hop, then spreads the
    forward transforms, the products and the inverse transforms evenly over the samples of
    the next hop, so every call costs about the same. Its output is two hops late, which
    the engine makes up by giving it the range that starts two hops in. process is
    real-time safe. */
class TDLine : public DLine
{
public:
    ~TDLine() override = default;

    void process (bool overwrite, int32_t numSamples, const float* const* inputs, float* const* outputs);
    void writeOutput (int32_t start, int32_t count, float* const* outputs, int32_t column, bool overwrite);
    void scheduleWork();
    void multiplyAccumulateUnits (int32_t last, bool final);

    /** One step of the forward (direction -1) or inverse (+1) transform of a pair of blocks. */
    static void transformStepPair (int32_t step, int32_t leaves, int32_t n, int32_t direction, float* a, float* b,
                                   int32_t* ip, float* w);
    /** The same for one block. */
    static void transformStepSingle (int32_t step, int32_t leaves, int32_t n, int32_t direction, float* a,
                                     int32_t* ip, float* w);
};
} // namespace TERLON4
