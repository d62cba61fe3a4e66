/*
 * Splits a set of impulse responses into ranges, gives each range its own stage and sums the
 * stages into the full convolution. configure checks the counts, cleans a copy of the routing
 * table, fills the plan and builds the stages it enables; process then runs them from the latest
 * range to the earliest. The plan and the stage pointers must agree, because process uses the plan
 * to decide which stage may overwrite. The handle class at the end pairs one engine with the
 * routing table it is configured from.
 */
#include "dsp/convolution/MultiChannelConvolution.h"

#include <algorithm>

namespace TERLON4
{
namespace
{
// Two hops of 512, the delay of the middle stage; 16384 is likewise two hops of 8192. Changing a
// boundary means changing the matching exponent in the plan.
constexpr int32_t headEnd = 1024;       // the head covers samples 0 .. 1023
constexpr int32_t middleEnd = 16384;    // the middle stage ends before 16384 when a long stage exists
constexpr int32_t longThreshold = 49151; // responses longer than this use the long stage
} // namespace

MultiChannelConvolution::~MultiChannelConvolution()
{
    head.reset();
    longStage.reset();
    middleStage.reset();
}

void MultiChannelConvolution::clear() noexcept
{
    head.reset();
    longStage.reset();
    middleStage.reset();
    for (auto& stage : plan)
        stage = {};
    inputs = irs = outputs = 0;
}

int32_t MultiChannelConvolution::configure (const RoutingTable& table, int32_t numInputs, int32_t numOutputs,
                                            int32_t numIrs, int32_t length, const float* const* channels)
{
    // The old stages go first, so each early return below leaves the engine unconfigured.
    clear();

    if (numInputs < 1)
        return tooFewInputs;
    if (numIrs < 1)
        return tooFewImpulseResponses;
    if (numOutputs < 1)
        return tooFewOutputs;
    if (length < 1)
        return impulseResponsesTooShort;
    if (numInputs > maxChannels)
        return tooManyInputs;
    if (numIrs > maxChannels)
        return tooManyImpulseResponses;
    if (numOutputs > maxChannels)
        return tooManyOutputs;

    // Entries beyond the configured counts are ignored.
    RoutingTable cleaned = table;
    bool fed[maxChannels] {};
    for (int32_t i = 0; i < maxChannels; ++i)
    {
        for (int32_t j = 0; j < maxChannels; ++j)
        {
            auto& entry = cleaned[static_cast<std::size_t> (i)][static_cast<std::size_t> (j)];
            if (i >= numInputs || j >= numIrs || entry >= numOutputs || entry < -1)
                entry = -1;
            if (entry >= 0)
                fed[entry] = true;
        }
    }
    // Only entries that survived the cleaning count: an output fed solely from an input beyond
    // numInputs is refused here.
    for (int32_t o = 0; o < numOutputs; ++o)
        if (! fed[o])
            return outputWithoutSource;

    // 5000 samples give the head 1024 and the middle stage 3976; 60000 give 1024, 15360 and 43616.
    // A disabled range may get a length of 0 or less, but no stage is built from it.
    plan[0] = { true, 7, 0, std::min (length, headEnd), 64 };
    plan[1] = { length > headEnd, 10, headEnd, length <= longThreshold ? length - headEnd : middleEnd - headEnd, -1 };
    plan[2] = { length > longThreshold, 14, middleEnd, length - middleEnd, -1 };

    try
    {
        auto build = [&] (auto& stage, const StagePlan& stagePlan)
        {
            // setLength sizes the spectra that setImpulseResponse fills, hence the order. Only
            // enabled ranges get here, so start lies inside the response.
            stage->init (stagePlan.exponent, numInputs, numIrs, numOutputs, stagePlan.partition, cleaned);
            stage->setLength (stagePlan.length);
            for (int32_t j = 0; j < numIrs; ++j)
                stage->setImpulseResponse (j, channels[j] + stagePlan.start);
        };

        head = std::make_unique<HDLine>();
        build (head, plan[0]);

        if (plan[1].enabled)
        {
            middleStage = std::make_unique<TDLine>();
            build (middleStage, plan[1]);
        }
        if (plan[2].enabled)
        {
            longStage = std::make_unique<TDLine>();
            build (longStage, plan[2]);
        }
    }
    catch (...)
    {
        clear();
        throw;
    }

    inputs = numInputs;
    irs = numIrs;
    outputs = numOutputs;
    routing = cleaned;
    return configured;
}

void MultiChannelConvolution::process (bool overwrite, int32_t numSamples, const float* const* in, float* const* out)
{
    // A successful configure has always built the head, so a null head means there is nothing to
    // run.
    if (numSamples < 1 || head == nullptr)
        return;

    // The first stage that runs may replace the outputs; the later ones add.
    if (longStage != nullptr)
        longStage->process (overwrite, numSamples, in, out);
    // With 5000 samples this stage runs first and takes over overwrite, and the head adds to it.
    // The head still reads the inputs afterwards, which is why outputs must not share their
    // memory.
    if (middleStage != nullptr)
        middleStage->process (overwrite && ! plan[2].enabled, numSamples, in, out);
    head->process (plan[2].enabled ? false : overwrite && ! plan[1].enabled, numSamples, in, out);
}

void MultiChannelConvolution::reset()
{
    for (DLine* stage : { static_cast<DLine*> (head.get()), static_cast<DLine*> (longStage.get()),
                          static_cast<DLine*> (middleStage.get()) })
        if (stage != nullptr)
            stage->reset();
}
} // namespace TERLON4

//==============================================================================
Terlon4::Terlon4()
    : engine (std::make_unique<TERLON4::MultiChannelConvolution>()),
      routing (std::make_unique<TERLON4::RoutingTable>())
{
    // The new table holds zeros, which would route every pair to output 0.
    for (auto& row : *routing)
        row.fill (-1);
}

Terlon4::~Terlon4() = default;

int32_t Terlon4::configure (int32_t inputs, int32_t outputs, int32_t numIrs, int32_t length, const float* const* irs)
{
    return engine->configure (*routing, inputs, outputs, numIrs, length, irs);
}

void Terlon4::process (bool overwrite, int32_t numSamples, const float* const* inputs, float* const* outputs)
{
    engine->process (overwrite, numSamples, inputs, outputs);
}

void Terlon4::reset()
{
    engine->reset();
}
