#pragma once

#include "dsp/convolution/ConvolutionStages.h"

#include <cstdint>
#include <memory>

namespace TERLON4
{
/** Result codes of MultiChannelConvolution::configure. */
enum ConfigureResult : int32_t
{
    configured = 0,
    tooFewInputs = -14,
    tooFewImpulseResponses = -15,
    tooFewOutputs = -16,
    impulseResponsesTooShort = -18,
    outputWithoutSource = -20,
    tooManyInputs = -1001,
    tooManyImpulseResponses = -1002,
    tooManyOutputs = -1003
};

/** The partitioned convolution engine: up to 64 inputs convolved with up to 64 impulse
    responses into up to 64 outputs, as a routing table says, with no latency.

    The impulse responses are cut into up to three ranges: samples 0 .. 1023 go to a
    zero-latency head (hop 64); 1024 .. 16383 to a time-distributed stage with hop 512;
    from 16384 on (only for responses of at least 49152 samples) to one with hop 8192.
    Each later stage is two hops late and starts two hops into the response, so the sum
    is the full convolution with nothing late.

    Threading: none. configure allocates everything; process and reset are real-time safe,
    allocate nothing and must not overlap configure or each other. The owner serialises them.
*/
class MultiChannelConvolution
{
public:
    /** One range of the plan. */
    struct StagePlan
    {
        bool enabled = false;
        int32_t exponent = 0;
        int32_t start = 0;
        int32_t length = 0;
        int32_t partition = 0; // -1 for the stage's hop
    };

    MultiChannelConvolution() = default;
    virtual ~MultiChannelConvolution();

    MultiChannelConvolution (const MultiChannelConvolution&) = delete;
    MultiChannelConvolution& operator= (const MultiChannelConvolution&) = delete;

    /** Builds and loads the stages. Impulse response j is `length` floats from irs[j].
        Returns a ConfigureResult; on any failure no stage exists and every count is 0. */
    int32_t configure (const RoutingTable& routing, int32_t inputs, int32_t outputs, int32_t numIrs, int32_t length,
                       const float* const* irs);

    /** Convolves numSamples of every input; overwrite replaces the outputs' contents, else
        the result is added. Inputs and outputs must not share memory. Without a successful
        configure nothing is written. */
    void process (bool overwrite, int32_t numSamples, const float* const* inputs, float* const* outputs);

    /** Silences the history of every stage; keeps the impulse responses. */
    void reset();

    bool isConfigured() const noexcept { return head != nullptr; }
    int32_t getNumInputs() const noexcept { return inputs; }
    int32_t getNumImpulseResponses() const noexcept { return irs; }
    int32_t getNumOutputs() const noexcept { return outputs; }
    const StagePlan& getPlan (int index) const noexcept { return plan[index]; }
    const HDLine* getHead() const noexcept { return head.get(); }
    const TDLine* getMiddleStage() const noexcept { return middleStage.get(); }
    const TDLine* getLongStage() const noexcept { return longStage.get(); }

private:
    void clear() noexcept;

    std::unique_ptr<HDLine> head;
    std::unique_ptr<TDLine> longStage;
    std::unique_ptr<TDLine> middleStage;
    StagePlan plan[3];
    int32_t inputs = 0, irs = 0, outputs = 0;
    RoutingTable routing {};
};
} // namespace TERLON4

/** The handle the owner of a convolution engine holds: the routing table it fills in and
    the engine proper. A handle is configured once; a new impulse response or routing gets
    a new handle. Threading as MultiChannelConvolution. */
class Terlon4
{
public:
    /** An empty engine and a routing table of -1 entries. */
    Terlon4();
    virtual ~Terlon4();

    Terlon4 (const Terlon4&) = delete;
    Terlon4& operator= (const Terlon4&) = delete;

    TERLON4::RoutingTable& getRouting() noexcept { return *routing; }
    TERLON4::MultiChannelConvolution& getEngine() noexcept { return *engine; }

    /** Configures the engine with this handle's routing table. */
    int32_t configure (int32_t inputs, int32_t outputs, int32_t numIrs, int32_t length, const float* const* irs);

    void process (bool overwrite, int32_t numSamples, const float* const* inputs, float* const* outputs);
    void reset();

private:
    std::unique_ptr<TERLON4::MultiChannelConvolution> engine;
    std::unique_ptr<TERLON4::RoutingTable> routing;
};
