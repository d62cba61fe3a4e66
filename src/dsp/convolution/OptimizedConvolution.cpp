/*
 * Adapts the convolution engine to audio buffers of float or double samples and to a list of
 * routes. setImpulseResponse renumbers the used inputs and outputs without gaps, fills the
 * engine's routing table and configures it; usedInputs and usedOutputs then map engine channels
 * back to the caller's. Both processing methods gather channel pointers through these maps, and
 * runEngine copies or converts the samples where the engine cannot work on the caller's memory
 * directly. Outputs that no route feeds are kept in a separate list and silenced when the outputs
 * are being replaced.
 */
#include "dsp/convolution/OptimizedConvolution.h"

#include <algorithm>
#include <type_traits>

namespace VxLib
{
namespace
{
constexpr int minimumChunk = 4096;
// Longer blocks are processed in pieces rather than growing the scratch on the audio thread.
constexpr int maximumChunk = 65536;
} // namespace

template <typename T>
OptimizedConvolution<T>::OptimizedConvolution()
{
    this->kind = 2;
}

template <typename T>
OptimizedConvolution<T>::~OptimizedConvolution()
{
    inputCopy.setSize (0, 0);
    outputScratch.setSize (0, 0);
    impulseResponse.reset();
    usedInputs.clear();
    usedOutputs.clear();
    idleOutputs.clear();
    engine.reset();
}

template <typename T>
bool OptimizedConvolution<T>::setImpulseResponse (int numInputs, int numOutputs,
                                                  std::unique_ptr<AudioBuffer>& newResponse,
                                                  std::unique_ptr<ConvolutionRouteList>& routes, int maxBlockSize)
{
    // Ownership of the response and the routes leaves the caller here, even if the call then
    // returns false.
    impulseResponse = std::move (newResponse);
    length = impulseResponse != nullptr ? impulseResponse->getNumSamples() : 0;
    this->routing = std::move (routes);

    auto* list = this->routing.get();
    // Routes with a negative number are dropped without an error, before the numbers serve as
    // indices below. Inputs and outputs that are too large make the call fail instead.
    if (list != nullptr)
        list->erase (std::remove_if (list->begin(), list->end(),
                                     [] (const ConvolutionRoute& r)
                                     { return r.input < 0 || r.impulseResponse < 0 || r.output < 0; }),
                     list->end());

    usedInputs.clear();
    usedOutputs.clear();
    idleOutputs.clear();
    inputs = numInputs;
    outputs = numOutputs;
    engineInputs = engineOutputs = 0;
    // A block size of 512 gives 4096 and one of 100000 gives 65536.
    chunk = std::clamp (maxBlockSize, minimumChunk, maximumChunk);

    // Each call starts from a new handle, whose table holds only -1, so no earlier route survives.
    engine = std::make_unique<Terlon4>();
    auto& table = engine->getRouting();
    const int numResponses = impulseResponse != nullptr ? impulseResponse->getNumChannels() : 0;
    int32_t requestedInputs = 0, requestedOutputs = 0;

    if (list != nullptr)
    {
        std::vector<int> inputUse (static_cast<std::size_t> (std::max (numInputs, 0)), 0);
        std::vector<int> outputUse (static_cast<std::size_t> (std::max (numOutputs, 0)), 0);
        for (const auto& route : *list)
        {
            if (route.input >= numInputs)
            {
                lastResult = routeInputOutOfRange;
                return false;
            }
            ++inputUse[static_cast<std::size_t> (route.input)];

            if (route.output >= numOutputs)
            {
                lastResult = routeOutputOutOfRange;
                return false;
            }
            ++outputUse[static_cast<std::size_t> (route.output)];
        }

        // Renumber inputs and outputs densely over the used ones.
        int removed = 0;
        // With 4 inputs of which 1 and 3 are used, input 0 is removed first and the routes become
        // 0 and 2; at input 2 the test is against 2 - 1, so 2 becomes 1. The routes end as 0 and
        // 1, and usedInputs holds 1 and 3.
        for (int i = 0; i < numInputs; ++i)
        {
            if (inputUse[static_cast<std::size_t> (i)] > 0)
            {
                usedInputs.push_back (i);
                continue;
            }
            for (auto& route : *list)
                if (route.input > i - removed)
                    --route.input;
            ++removed;
        }
        for (int o = 0; o < numOutputs; ++o)
        {
            if (outputUse[static_cast<std::size_t> (o)] > 0)
            {
                usedOutputs.push_back (o);
                continue;
            }
            // The size of idleOutputs is the number of outputs removed so far, so the push must
            // follow this loop.
            for (auto& route : *list)
                if (route.output > o - static_cast<int> (idleOutputs.size()))
                    --route.output;
            idleOutputs.push_back (o);
        }

        for (const auto& route : *list)
        {
            // Numbers from 64 up would index outside the table; such an input or output still
            // raises the requested count below, so configure refuses it. Routes with the same
            // input and response share one entry, and the last one wins.
            if (route.input < TERLON4::maxChannels && route.impulseResponse < TERLON4::maxChannels
                && route.output < TERLON4::maxChannels)
                table[static_cast<std::size_t> (route.input)][static_cast<std::size_t> (route.impulseResponse)] = route.output;

            // After the renumbering these end up as the sizes of usedInputs and usedOutputs. An
            // empty list leaves both at 0, which configure answers with tooFewInputs.
            requestedInputs = std::max (requestedInputs, route.input + 1);
            requestedOutputs = std::max (requestedOutputs, route.output + 1);
        }
    }
    else
    {
        // Input i with impulse response i (or the last one) into output i.
        const int diagonal = std::min ({ numInputs, numOutputs, TERLON4::maxChannels });
        for (int i = 0; i < diagonal; ++i)
        {
            // With 4 inputs, 4 outputs and 2 responses, inputs 2 and 3 reuse response 1. Without
            // any response j is -1 and no entry is made.
            const int j = std::min (i, numResponses - 1);
            if (j >= 0 && j < TERLON4::maxChannels)
                table[static_cast<std::size_t> (i)][static_cast<std::size_t> (j)] = i;
        }
        // With 2 inputs and 4 outputs the diagonal feeds only outputs 0 and 1, so configure
        // returns outputWithoutSource.
        requestedInputs = numInputs;
        requestedOutputs = numOutputs;
    }

    if constexpr (std::is_same_v<T, float>)
    {
        // The array is null only when the response count is 0, and configure returns before
        // reading it in that case.
        const float* const* channels = impulseResponse != nullptr ? impulseResponse->getArrayOfReadPointers() : nullptr;
        lastResult = engine->configure (requestedInputs, requestedOutputs, numResponses, length, channels);
    }
    else
    {
        // The engine computes in single precision; it keeps only the spectra, so the
        // converted copy is needed during configuration only.
        juce::AudioBuffer<float> converted;
        if (impulseResponse != nullptr)
            converted.makeCopyOf (*impulseResponse);
        lastResult = engine->configure (requestedInputs, requestedOutputs, numResponses, length,
                                        converted.getArrayOfReadPointers());
    }

    if (lastResult != 0)
        return false;

    engineInputs = engine->getEngine().getNumInputs();
    engineOutputs = engine->getEngine().getNumOutputs();
    // Sized here so that processing does not have to allocate. Old contents are not kept, and the
    // last argument lets JUCE reuse memory that is already large enough.
    inputCopy.setSize (engineInputs, chunk, false, false, true);
    if constexpr (! std::is_same_v<T, float>)
        outputScratch.setSize (engineOutputs, chunk, false, false, true);
    return true;
}

template <typename T>
void OptimizedConvolution<T>::clearOutputs (T* const* channels, int count, int numSamples) const
{
    for (int c = 0; c < count; ++c)
        if (channels[c] != nullptr)
            juce::FloatVectorOperations::clear (channels[c], numSamples);
}

template <typename T>
void OptimizedConvolution<T>::runEngine (int numSamples, const T* const* in, T* const* out, bool overwrite)
{
    // numSamples must not exceed chunk, the length of the scratch buffers. Float input is copied
    // too: in place, input and output are the same memory, and the engine reads the inputs again
    // after its first stage has written.
    float* const* copy = inputCopy.getArrayOfWritePointers();
    for (int k = 0; k < engineInputs; ++k)
    {
        if constexpr (std::is_same_v<T, float>)
            juce::FloatVectorOperations::copy (copy[k], in[k], numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                copy[k][i] = static_cast<float> (in[k][i]);
    }

    if constexpr (std::is_same_v<T, float>)
    {
        engine->process (overwrite, numSamples, copy, out);
    }
    else
    {
        float* const* result = outputScratch.getArrayOfWritePointers();
        // The scratch is replaced on each call, so nothing of an earlier piece remains in it; the
        // caller's choice between replacing and adding is applied in the loop below.
        engine->process (true, numSamples, copy, result);
        for (int k = 0; k < engineOutputs; ++k)
        {
            if (overwrite)
                for (int i = 0; i < numSamples; ++i)
                    out[k][i] = static_cast<double> (result[k][i]);
            else
                for (int i = 0; i < numSamples; ++i)
                    out[k][i] += static_cast<double> (result[k][i]);
        }
    }
}

template <typename T>
void OptimizedConvolution<T>::processInPlace (int numSamples, T* const* channels, int numChannels)
{
    if (numSamples < 1 || numChannels < 1)
        return;

    // One set of channels serves as both input and output, so the count has to match both;
    // otherwise the result is silence.
    if (! isReady() || numChannels != inputs || numChannels != outputs)
    {
        clearOutputs (channels, numChannels, numSamples);
        return;
    }

    const bool routed = this->routing != nullptr;
    // With a chunk of 4096, 10000 samples run as pieces of 4096, 4096 and 1808. The engine keeps
    // its signal history between calls, so the pieces join up.
    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        const int count = std::min (chunk, numSamples - offset);
        const T* in[TERLON4::maxChannels];
        T* out[TERLON4::maxChannels];
        for (int k = 0; k < engineInputs; ++k)
            in[k] = channels[routed ? usedInputs[static_cast<std::size_t> (k)] : k] + offset;
        for (int k = 0; k < engineOutputs; ++k)
            out[k] = channels[routed ? usedOutputs[static_cast<std::size_t> (k)] : k] + offset;

        runEngine (count, in, out, true);

        // Done after the engine has run and only for this piece: an idle output may also be a used
        // input, whose later samples the next pieces still have to read.
        for (const int idle : idleOutputs)
            juce::FloatVectorOperations::clear (channels[idle] + offset, count);
    }
}

template <typename T>
void OptimizedConvolution<T>::process (int numSamples, const T* const* in, T* const* out, bool overwrite)
{
    if (numSamples < 1)
        return;

    if (! isReady())
    {
        // When adding, a missing engine contributes nothing, so the outputs stay as they are.
        if (overwrite)
            clearOutputs (out, std::max (outputs, 0), numSamples);
        return;
    }

    const bool routed = this->routing != nullptr;
    // 64 slots are enough, since configure refuses larger channel counts.
    const T* gatheredIn[TERLON4::maxChannels];
    T* gatheredOut[TERLON4::maxChannels];

    if constexpr (std::is_same_v<T, float>)
    {
        for (int k = 0; k < engineInputs; ++k)
            gatheredIn[k] = in[routed ? usedInputs[static_cast<std::size_t> (k)] : k];
        for (int k = 0; k < engineOutputs; ++k)
            gatheredOut[k] = out[routed ? usedOutputs[static_cast<std::size_t> (k)] : k];
        // Float data goes to the engine without a copy, so no piece limit applies, but in and out
        // must not share memory here.
        engine->process (overwrite, numSamples, gatheredIn, gatheredOut);
    }
    else
    {
        // The double path goes through the scratch buffers, which hold only chunk samples.
        for (int offset = 0; offset < numSamples; offset += chunk)
        {
            const int count = std::min (chunk, numSamples - offset);
            for (int k = 0; k < engineInputs; ++k)
                gatheredIn[k] = in[routed ? usedInputs[static_cast<std::size_t> (k)] : k] + offset;
            for (int k = 0; k < engineOutputs; ++k)
                gatheredOut[k] = out[routed ? usedOutputs[static_cast<std::size_t> (k)] : k] + offset;
            runEngine (count, gatheredIn, gatheredOut, overwrite);
        }
    }

    if (overwrite)
        for (const int idle : idleOutputs)
            juce::FloatVectorOperations::clear (out[idle], numSamples);
}

template <typename T>
void OptimizedConvolution<T>::reset()
{
    if (engine != nullptr)
        engine->reset();
}

template <typename T>
void OptimizedConvolution<T>::mixRoutes (int numSamples, const T* const* in, T* const* out, bool clear)
{
    if (numSamples < 1)
        return;

    // Runs before the routing check, so the outputs are silenced even when there is no route list.
    if (clear)
        clearOutputs (out, std::max (outputs, 0), numSamples);

    if (this->routing == nullptr)
        return;

    for (const auto& route : *this->routing)
        if (route.input < inputs && route.output < outputs)
            juce::FloatVectorOperations::add (out[route.output], in[route.input], numSamples);
}

// The member definitions are in this source file, so other files can link only against the
// instantiations listed here.
template class OptimizedConvolution<float>;
template class OptimizedConvolution<double>;
} // namespace VxLib
