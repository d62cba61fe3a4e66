#pragma once

#include "dsp/convolution/Convolution.h"
#include "dsp/convolution/MultiChannelConvolution.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VxLib
{
/** Partitioned FFT convolution with no latency, on the multichannel convolution engine.

    Every setImpulseResponse builds a new engine from the route list, or without one from
    the one-to-one routing (input i with impulse response min(i, last), into output i).
    The engine computes in single precision; the double-precision class converts around it.

    A failed set-up (setImpulseResponse returns false, getLastResult tells why) leaves the
    object silent: processInPlace clears its channels and process with overwrite clears
    the outputs, until a set-up succeeds.

    Threading: setImpulseResponse allocates and runs while the owner prepares. reset,
    processInPlace, process and mixRoutes are real-time safe: they allocate nothing, also
    for blocks longer than the set-up's maximum block size, which are processed in pieces.
    The owner never runs set-up and processing at the same time.
*/
template <typename T>
class OptimizedConvolution : public Convolution<T>
{
public:
    using typename Convolution<T>::AudioBuffer;

    /** Set-up failures of the route list, besides the engine's own codes. */
    static constexpr int32_t routeInputOutOfRange = 2017110201;
    static constexpr int32_t routeOutputOutOfRange = 2017110202;

    OptimizedConvolution();
    ~OptimizedConvolution() override;

    int getType() const override { return 2; }
    void processInPlace (int numSamples, T* const* channels, int numChannels) override;
    void process (int numSamples, const T* const* inputs, T* const* outputs, bool overwrite) override;
    void reset() override;
    bool setImpulseResponse (int numInputs, int numOutputs, std::unique_ptr<AudioBuffer>& impulseResponse,
                             std::unique_ptr<ConvolutionRouteList>& routes, int maxBlockSize) override;
    AudioBuffer* getImpulseResponse() override { return impulseResponse.get(); }

    /** Adds inputs to outputs along the stored routes, without convolution; clear first
        zeroes outputs 0 .. numOutputs-1 of the last set-up. */
    virtual void mixRoutes (int numSamples, const T* const* inputs, T* const* outputs, bool clear);

    /** 0 after a successful set-up, otherwise the code that made it fail. */
    int32_t getLastResult() const noexcept { return lastResult; }
    const std::vector<int32_t>& getUsedInputs() const noexcept { return usedInputs; }
    const std::vector<int32_t>& getUsedOutputs() const noexcept { return usedOutputs; }
    const std::vector<int32_t>& getIdleOutputs() const noexcept { return idleOutputs; }
    const ConvolutionRouteList* getRoutes() const noexcept { return this->routing.get(); }
    int32_t getEngineInputs() const noexcept { return engineInputs; }
    int32_t getEngineOutputs() const noexcept { return engineOutputs; }

private:
    bool isReady() const noexcept { return engine != nullptr && lastResult == 0; }

    /** Runs the engine over one piece of at most `chunk` samples: the engine's inputs are
        copied (and converted) first, so that inputs and outputs may share memory. */
    void runEngine (int numSamples, const T* const* inputs, T* const* outputs, bool overwrite);

    void clearOutputs (T* const* outputs, int count, int numSamples) const;

    int32_t lastResult = 0;
    std::unique_ptr<Terlon4> engine;
    int32_t inputs = 0, outputs = 0;
    int32_t engineInputs = 0, engineOutputs = 0;
    std::vector<int32_t> usedInputs, usedOutputs, idleOutputs;
    std::unique_ptr<AudioBuffer> impulseResponse;
    juce::AudioBuffer<float> inputCopy;    // the engine's input, engineInputs x chunk
    juce::AudioBuffer<float> outputScratch; // the engine's output for double precision
    int32_t chunk = 0;
    int32_t length = 0;
};
} // namespace VxLib
