/*
 * Convolves several channels with one FIR kernel, adding no delay of its own. The constructor cuts
 * the kernel into partitions and keeps their scaled spectra behind the signal arrays in one memory
 * block. process gathers samples into a hop, transforms it, multiplies it and earlier hops'
 * spectra by the kernel partitions, transforms the sum back and adds the tail of earlier hops. The
 * channels share the ring slot and hop position, so they advance together. They also share the
 * transform's scratch spectrum, so calls on one engine must not overlap.
 */
#include "dsp/oversampling/UniformPartitionedFIR.h"

#include "dsp/IppFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace VxLib
{
namespace
{
// Selects FFTW's single or double precision functions by sample type, so the engine is written
// once. The primary template stays undefined, so another type fails to compile.
template <typename T>
struct Fftw;

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static Plan planForward (int n, float* in, float* out) { return fftwf_plan_dft_r2c_1d (n, in, reinterpret_cast<Complex*> (out), FFTW_ESTIMATE); }
    static Plan planInverse (int n, float* in, float* out) { return fftwf_plan_dft_c2r_1d (n, reinterpret_cast<Complex*> (in), out, FFTW_ESTIMATE); }
    // Runs the plan on arrays other than those it was made with, which FFTW permits only when
    // their alignment matches and they are likewise out of place.
    static void forward (Plan p, float* in, float* out) noexcept { fftwf_execute_dft_r2c (p, in, reinterpret_cast<Complex*> (out)); }
    static void inverse (Plan p, float* in, float* out) noexcept { fftwf_execute_dft_c2r (p, reinterpret_cast<Complex*> (in), out); }
    static void destroy (Plan p) { fftwf_destroy_plan (p); }
    static float* allocate (std::size_t count) { return fftwf_alloc_real (count); }
    static void free (float* p) { fftwf_free (p); }
};

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static Plan planForward (int n, double* in, double* out) { return fftw_plan_dft_r2c_1d (n, in, reinterpret_cast<Complex*> (out), FFTW_ESTIMATE); }
    static Plan planInverse (int n, double* in, double* out) { return fftw_plan_dft_c2r_1d (n, reinterpret_cast<Complex*> (in), out, FFTW_ESTIMATE); }
    static void forward (Plan p, double* in, double* out) noexcept { fftw_execute_dft_r2c (p, in, reinterpret_cast<Complex*> (out)); }
    static void inverse (Plan p, double* in, double* out) noexcept { fftw_execute_dft_c2r (p, reinterpret_cast<Complex*> (in), out); }
    static void destroy (Plan p) { fftw_destroy_plan (p); }
    static double* allocate (std::size_t count) { return fftw_alloc_real (count); }
    static void free (double* p) { fftw_free (p); }
};

constexpr std::size_t memoryAlignment = 64;

uint64_t nextPowerOfTwo (uint64_t value) noexcept
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

/** In-place real transforms of size N in FFTW's half-complex order (R0 .. R(N/2),
    I(N/2-1) .. I1), unnormalised. They run as FFTW's real-to-complex pair through a half
    spectrum of the transform's own (FFTW's half-complex real-to-real solvers take scratch
    memory from the heap on every transform at many sizes). Planned on the engine's aligned
    memory, so the plans run on any of its N-aligned arrays. */
template <typename T>
class UniformPartitionedFIR<T>::RealTransform
{
public:
    RealTransform (int size, T* alignedScratch) : n (size)
    {
        // FFTW's planner is not thread safe, unlike its execute calls, so creating and destroying
        // plans share this lock.
        const std::lock_guard<std::mutex> lock (getFftwPlannerLock());
        // N real samples give N / 2 + 1 complex bins of two values each: N = 8 needs 10.
        halfSpectrum = Fftw<T>::allocate (2 * ((std::size_t) n / 2 + 1));

        // FFTW_ESTIMATE plans without touching the arrays.
        if (halfSpectrum != nullptr)
        {
            forward = Fftw<T>::planForward (n, alignedScratch, halfSpectrum);
            inverse = Fftw<T>::planInverse (n, halfSpectrum, alignedScratch);
        }

        if (forward == nullptr || inverse == nullptr)
        {
            // A constructor that throws gets no destructor call, so whatever was made is released
            // here, under the lock already held.
            release();
            throw std::bad_alloc();
        }
    }

    ~RealTransform()
    {
        const std::lock_guard<std::mutex> lock (getFftwPlannerLock());
        release();
    }

    // I0 and I(N/2) are zero for real input and are dropped, which lets the spectrum fit in N
    // values: N = 8 is stored as R0 R1 R2 R3 R4 I3 I2 I1.
    void performForward (T* data) const noexcept
    {
        // The half spectrum interleaves Rk and Ik for k = 0 .. N/2.
        Fftw<T>::forward (forward, data, halfSpectrum);

        const int half = n / 2;
        data[0] = halfSpectrum[0];
        for (int k = 1; k < half; ++k)
        {
            data[k] = halfSpectrum[2 * k];
            data[n - k] = halfSpectrum[2 * k + 1];
        }
        if (n > 1)
            data[half] = halfSpectrum[2 * half];
    }

    void performInverse (T* data) const noexcept
    {
        const int half = n / 2;
        // The scratch still holds values from the last transform. The writes below skip the
        // imaginary parts of bins 0 and N/2, which must be zero.
        std::fill (halfSpectrum, halfSpectrum + 2 * (half + 1), T (0));
        halfSpectrum[0] = data[0];
        for (int k = 1; k < half; ++k)
        {
            halfSpectrum[2 * k] = data[k];
            halfSpectrum[2 * k + 1] = data[n - k];
        }
        if (n > 1)
            halfSpectrum[2 * half] = data[half];

        // Overwrites the half spectrum, which is scratch.
        Fftw<T>::inverse (inverse, halfSpectrum, data);
    }

private:
    // Takes no lock itself: both callers hold it, and locking the same std::mutex twice on one
    // thread would deadlock.
    void release()
    {
        if (forward != nullptr)
            Fftw<T>::destroy (forward);
        if (inverse != nullptr)
            Fftw<T>::destroy (inverse);
        Fftw<T>::free (halfSpectrum);
        forward = inverse = nullptr;
        halfSpectrum = nullptr;
    }

    const int n;
    T* halfSpectrum = nullptr;
    typename Fftw<T>::Plan forward = nullptr;
    typename Fftw<T>::Plan inverse = nullptr;
};

template <typename T>
void UniformPartitionedFIR<T>::FreeMemory::operator() (T* p) const noexcept
{
    // Memory from std::aligned_alloc has to go back through std::free, not delete[].
    std::free (p);
}

template <typename T>
UniformPartitionedFIR<T>::UniformPartitionedFIR (const T* kernel, uint64_t numTaps, int maxBlockSize, uint64_t channels)
    : numChannels (channels)
{
    blockSize = nextPowerOfTwo ((uint64_t) std::max (maxBlockSize, 1));
    fftSize = blockSize <= 128 ? 4 * blockSize : 2 * blockSize;
    // B samples convolved with N - B taps give N - 1 samples, so the circular product does not
    // wrap round. A maximum block of 100 gives B = 128, N = 512 and 384 taps per partition.
    const uint64_t partitionLength = fftSize - blockSize;
    // With 384 taps per partition, 1000 taps make 1000 / 384 + 1 = 3 partitions. An exact multiple
    // gets one extra partition of zeros, and an empty kernel still gets one.
    numSegments = numTaps / partitionLength + 1;
    // At N = 4B a partition spans three hops, so the ring keeps three input spectra for each
    // partition.
    numInputSegments = blockSize <= 128 ? 3 * numSegments : numSegments;

    const uint64_t n = fftSize;
    const uint64_t total = (4 * numChannels + numInputSegments * numChannels + numSegments) * n;
    // std::aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up.
    const std::size_t bytes = (total * sizeof (T) + memoryAlignment - 1) / memoryAlignment * memoryAlignment;
    memory.reset (static_cast<T*> (std::aligned_alloc (memoryAlignment, bytes)));
    if (memory == nullptr)
        throw std::bad_alloc();
    std::fill (memory.get(), memory.get() + total, T (0));

    fft = std::make_unique<RealTransform> ((int) n, memory.get());

    // The inverse transform is unnormalised: the kernel spectra carry the 1 / N.
    const T scale = T (1) / (T) n;

    for (uint64_t k = 0; k < numSegments; ++k)
    {
        T* segment = impulseSegment (k);
        const uint64_t start = k * partitionLength;

        // A kernel without taps acts as a unit impulse.
        if (k == 0)
            segment[0] = T (1);

        if (start < numTaps)
            std::copy (kernel + start, kernel + start + std::min (partitionLength, numTaps - start), segment);

        fft->performForward (segment);

        for (uint64_t i = 0; i < n; ++i)
            segment[i] *= scale;
    }

    reset();
}

template <typename T>
UniformPartitionedFIR<T>::~UniformPartitionedFIR() = default;

template <typename T>
T* UniformPartitionedFIR<T>::channelArray (uint64_t channel, uint64_t which) const noexcept
{
    return memory.get() + (channel * 4 + which) * fftSize;
}

template <typename T>
T* UniformPartitionedFIR<T>::inputSegment (uint64_t segment, uint64_t channel) const noexcept
{
    return memory.get() + (4 * numChannels + segment * numChannels + channel) * fftSize;
}

template <typename T>
T* UniformPartitionedFIR<T>::impulseSegment (uint64_t segment) const noexcept
{
    return memory.get() + (4 * numChannels + numInputSegments * numChannels + segment) * fftSize;
}

template <typename T>
void UniformPartitionedFIR<T>::reset() noexcept
{
    // Clears up to the kernel spectra, which lie last in the block and must survive a reset.
    std::fill (memory.get(), impulseSegment (0), T (0));
    currentSegment = 0;
    inputDataPos = 0;
}

// Adds the product of spectra a and b to c. Bins 0 and N/2 are purely real and are handled apart.
// For example, a bin of 1 + 2i times 3 + 4i adds 3 - 8 = -5 to the real part and 4 + 6 = 10 to the
// imaginary part.
template <typename T>
void UniformPartitionedFIR<T>::multiplyAccumulate (const T* a, const T* b, T* c) const noexcept
{
    // Half-complex spectra: real parts at k, imaginary parts at N - k.
    const uint64_t n = fftSize;
    const uint64_t half = n / 2;

    c[0] += a[0] * b[0];
    c[half] += a[half] * b[half];

    for (uint64_t k = 1; k < half; ++k)
    {
        const T ar = a[k], ai = a[n - k], br = b[k], bi = b[n - k];
        c[k] += ar * br - ai * bi;
        c[n - k] += ar * bi + ai * br;
    }
}

template <typename T>
void UniformPartitionedFIR<T>::process (const juce::dsp::AudioBlock<T>& block) noexcept
{
    const uint64_t numSamples = block.getNumSamples();
    const uint64_t n = fftSize;
    const uint64_t b = blockSize;
    // Distance in ring slots between the inputs of neighbouring partitions: 3 at N = 4B, otherwise
    // 1. Step times B equals the partition length.
    const uint64_t step = numInputSegments / numSegments;
    const uint64_t startSegment = currentSegment;
    const uint64_t startPos = inputDataPos;

    for (uint64_t ch = 0; ch < numChannels; ++ch)
    {
        T* data = ch < block.getNumChannels() ? block.getChannelPointer ((size_t) ch) : nullptr;
        T* input = channelArray (ch, 0);
        T* output = channelArray (ch, 1);
        T* older = channelArray (ch, 2);
        T* overlap = channelArray (ch, 3);
        uint64_t segment = startSegment;
        uint64_t pos = startPos;

        for (uint64_t done = 0; done < numSamples;)
        {
            const bool startsHop = pos == 0;
            // Stops at the hop's end: with B = 4 and pos = 3, three samples are taken as 1 and
            // then 2.
            const uint64_t m = std::min (numSamples - done, b - pos);

            if (data != nullptr)
                std::copy (data + done, data + done + m, input + pos);

            // The same slot is rewritten until the hop is full. Samples not yet received are zero
            // in input, and as the filter is causal they cannot affect the outputs read below.
            T* spectrum = inputSegment (segment, ch);
            std::copy (input, input + n, spectrum);
            fft->performForward (spectrum);

            // The earlier hops are complete and their slots stay unchanged during this hop, so
            // their sum is made once and reused by later calls.
            if (startsHop)
            {
                std::fill (older, older + n, T (0));
                uint64_t index = segment;

                for (uint64_t i = 1; i < numSegments; ++i)
                {
                    // The ring is filled downwards, so a higher index is an older hop. With 6
                    // slots and step 3, slot 4 leads to 7 - 6 = 1, written three hops before.
                    index += step;
                    if (index >= numInputSegments)
                        index -= numInputSegments;
                    multiplyAccumulate (inputSegment (index, ch), impulseSegment (i), older);
                }
            }

            std::copy (older, older + n, output);
            multiplyAccumulate (spectrum, impulseSegment (0), output);
            fft->performInverse (output);

            if (data != nullptr)
                for (uint64_t t = 0; t < m; ++t)
                    data[done + t] = output[pos + t] + overlap[pos + t];

            pos += m;

            if (pos == b)
            {
                std::fill (input, input + n, T (0));
                pos = 0;

                // At N = 4B a tail reaches over three hops, so what remains of the old overlap is
                // carried into the new one. At N = 2B the loop does nothing.
                for (uint64_t i = 0; i < n - 2 * b; ++i)
                    output[b + i] += overlap[b + i];

                std::copy (output + b, output + n, overlap);
                // Moves to the slot holding the oldest spectrum, which the next hop overwrites.
                segment = segment == 0 ? numInputSegments - 1 : segment - 1;
            }

            done += m;
        }

        // Every channel started from the same saved position and ends at the same one, so storing
        // it repeatedly is harmless.
        currentSegment = segment;
        inputDataPos = pos;
    }
}

template class UniformPartitionedFIR<float>;
template class UniformPartitionedFIR<double>;
} // namespace VxLib
