/*
 * Convolves audio directly in the time domain and selects between this method and the partitioned
 * one. Setting a response stores its taps in reverse and sizes one circular history per output;
 * processing then writes each sample into the history and sums two dot products around the write
 * position. That position is shared by all channels and carries over from block to block.
 */
#include "dsp/convolution/Convolution.h"

#include "dsp/convolution/OptimizedConvolution.h"

#include <algorithm>

namespace VxLib
{
namespace
{
/** Dot product with four partial sums, which the compiler turns into vector code. */
template <typename T>
T dot (const T* a, const T* b, int count) noexcept
{
    T s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    // The remaining zero to three products go to the first sum; a count of 0 returns 0, which the
    // split at the history's end relies on.
    for (; i < count; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}
} // namespace

template <typename T>
std::unique_ptr<Convolution<T>> Convolution<T>::create (int type)
{
    if (type == 1)
        return std::make_unique<TimeConvolution<T>>();
    return std::make_unique<OptimizedConvolution<T>>();
}

//==============================================================================
template <typename T>
TimeConvolution<T>::TimeConvolution() : impulseResponse (std::make_unique<AudioBuffer>())
{
    this->kind = 1;
}

template <typename T>
TimeConvolution<T>::~TimeConvolution()
{
    impulseResponse.reset();
    history.setSize (0, 0);
}

template <typename T>
bool TimeConvolution<T>::setImpulseResponse (int, int numOutputs, std::unique_ptr<AudioBuffer>& newResponse,
                                             std::unique_ptr<ConvolutionRouteList>& routes, int)
{
    this->routing = std::move (routes);
    impulseResponse = std::move (newResponse);
    // An empty buffer stands in for a null response, so the calls below always have an object and
    // see zero samples and channels.
    if (impulseResponse == nullptr)
        impulseResponse = std::make_unique<AudioBuffer>();

    length = impulseResponse->getNumSamples();
    history.setSize (std::max (numOutputs, 0), length, false, true, true);

    const int kernels = impulseResponse->getNumChannels();
    reversedKernels.setSize (kernels, length, false, false, true);
    for (int k = 0; k < kernels; ++k)
    {
        const T* source = impulseResponse->getReadPointer (k);
        T* destination = reversedKernels.getWritePointer (k);
        std::reverse_copy (source, source + length, destination);
    }

    // Needed after every resize: a position kept from a longer response could lie outside the new
    // history.
    reset();
    return true;
}

template <typename T>
void TimeConvolution<T>::reset()
{
    history.clear();
    position = 0;
}

template <typename T>
void TimeConvolution<T>::processInPlace (int numSamples, T* const* channels, int numChannels)
{
    if (numSamples < 1 || numChannels < 1)
        return;

    // Without taps (or kernels) there is nothing to convolve with: silence, and no
    // position arithmetic modulo a zero length.
    const int kernels = reversedKernels.getNumChannels();
    const int n = (length > 0 && kernels > 0) ? std::min (history.getNumChannels(), numChannels) : 0;

    for (int k = 0; k < n; ++k)
    {
        // Channels beyond the last kernel reuse it: with two kernels, channels 2 and 3 both take
        // kernel 1.
        const T* reversed = reversedKernels.getReadPointer (std::min (k, kernels - 1));
        T* past = history.getWritePointer (k);
        T* data = channels[k];

        // Each channel starts from the same stored position, which moves on only after the channel
        // loop, so the histories stay aligned.
        int p = position;
        for (int s = 0; s < numSamples; ++s)
        {
            p = p + 1 == length ? 0 : p + 1;
            // The input must be stored before data[s] is overwritten, and tap 0 reads it from
            // here. With length 4 and p = 1, taps 3 and 2 meet past[2] and past[3], then taps 1
            // and 0 meet past[0] and past[1].
            past[p] = data[s];
            // Taps L-1 .. p+1 meet the older samples after p, taps p .. 0 the newest ones.
            data[s] = dot (reversed, past + p + 1, length - 1 - p) + dot (reversed + length - 1 - p, past, p + 1);
        }
    }

    // Lands where the loop's p ended: length 4, position 3 and 6 samples give 9 % 4 = 1. The
    // 64-bit sum cannot overflow.
    if (n > 0)
        position = static_cast<int32_t> ((static_cast<int64_t> (position) + numSamples) % length);

    for (int k = n; k < numChannels; ++k)
        juce::FloatVectorOperations::clear (channels[k], numSamples);
}

// The member definitions are visible only here, so other source files can link against just these
// sample types.
template class Convolution<float>;
template class Convolution<double>;
template class TimeConvolution<float>;
template class TimeConvolution<double>;
} // namespace VxLib
