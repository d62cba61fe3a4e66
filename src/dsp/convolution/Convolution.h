#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace VxLib
{
/** One route of a multichannel convolution: the input channel convolved with one
    impulse response (a channel of the impulse-response buffer) into an output channel. */
struct ConvolutionRoute
{
    int32_t input = 0;
    int32_t impulseResponse = 0;
    int32_t output = 0;
};

using ConvolutionRouteList = std::vector<ConvolutionRoute>;

/** Convolution of audio with an impulse response, over the sample type T (float or double).

    create (1) gives the direct time-domain class, any other type the partitioned FFT class.

    Threading: the owner serialises setImpulseResponse, reset and processing; it calls
    setImpulseResponse while preparing (allocates) and the processing calls and reset from
    the audio thread (real-time safe once an impulse response is set).
*/
template <typename T>
class Convolution
{
public:
    using AudioBuffer = juce::AudioBuffer<T>;

    Convolution() = default;
    virtual ~Convolution() = default;

    Convolution (const Convolution&) = delete;
    Convolution& operator= (const Convolution&) = delete;

    /** 0 for the interface, 1 time-domain, 2 partitioned. */
    virtual int getType() const { return 0; }

    /** Convolves each channel's numSamples values in place. */
    virtual void processInPlace (int numSamples, T* const* channels, int numChannels) = 0;

    /** Convolves inputs into outputs; overwrite replaces the outputs, else the result is added. */
    virtual void process (int numSamples, const T* const* inputs, T* const* outputs, bool overwrite)
    {
        juce::ignoreUnused (numSamples, inputs, outputs, overwrite);
    }

    /** Forgets the signal history. */
    virtual void reset() = 0;

    /** Takes the impulse response (one channel per response, tap 0 first) and the routes,
        or none; what the object takes over leaves the caller's pointers null. Returns
        whether the object is now set up to convolve. */
    virtual bool setImpulseResponse (int numInputs, int numOutputs, std::unique_ptr<AudioBuffer>& impulseResponse,
                                     std::unique_ptr<ConvolutionRouteList>& routes, int maxBlockSize) = 0;

    /** The impulse response held, or null; the object keeps ownership. */
    virtual AudioBuffer* getImpulseResponse() = 0;

    static std::unique_ptr<Convolution> create (int type);

protected:
    std::unique_ptr<ConvolutionRouteList> routing;
    int32_t kind = -1;
};

/** Direct convolution over a circular history: L multiply-adds per sample and channel, no
    latency (tap 0 acts on the current sample). A mono impulse response serves every
    channel; channels beyond the history come out silent, and so does everything while the
    response is empty. processInPlace and reset are real-time safe. */
template <typename T>
class TimeConvolution : public Convolution<T>
{
public:
    using typename Convolution<T>::AudioBuffer;

    TimeConvolution();
    ~TimeConvolution() override;

    int getType() const override { return 1; }
    void processInPlace (int numSamples, T* const* channels, int numChannels) override;
    void reset() override;
    bool setImpulseResponse (int numInputs, int numOutputs, std::unique_ptr<AudioBuffer>& impulseResponse,
                             std::unique_ptr<ConvolutionRouteList>& routes, int maxBlockSize) override;
    AudioBuffer* getImpulseResponse() override { return impulseResponse.get(); }

private:
    AudioBuffer history;
    std::unique_ptr<AudioBuffer> impulseResponse;
    AudioBuffer reversedKernels; // tap L-1 first, so that both runs are forward dot products
    int32_t position = 0;
    int32_t length = 0;
};
} // namespace VxLib
