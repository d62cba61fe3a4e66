#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>

namespace VxLib
{
/** A multichannel FIR filter on a uniformly partitioned overlap-add FFT convolution with
    no latency beyond the kernel's own: y[t] = sum over m of h[m] x[t - m]. One kernel serves
    every channel; its partition spectra are shared.

    The hop B is the smallest power of two not below the maximum block size; the transform
    size N is 4B up to B = 128 (so the transforms stay efficient for short hops) and 2B above;
    each kernel partition covers N - B taps, and the input spectra of the last
    numInputSegments hops are kept in a ring. Every call transforms the part of the current
    hop received so far, so any block length works, including one sample; the older
    partitions' products are summed once per hop.

    Real transforms run on FFTW in the engine's own precision (single for float, double for
    double), on memory the engine owns and aligns.

    Threading: the constructor and the destructor plan and allocate (message thread or a
    worker, never the audio thread). process and reset are real-time safe: no allocation,
    no lock. One thread at a time.
*/
template <typename T>
class UniformPartitionedFIR
{
public:
    UniformPartitionedFIR (const T* kernel, uint64_t numTaps, int maxBlockSize, uint64_t numChannels);
    ~UniformPartitionedFIR();

    UniformPartitionedFIR (const UniformPartitionedFIR&) = delete;
    UniformPartitionedFIR& operator= (const UniformPartitionedFIR&) = delete;

    /** Filters the block in place. Channels beyond the block's run on silence, so every
        channel keeps in step; the block's channels beyond the engine's are left alone. */
    void process (const juce::dsp::AudioBlock<T>& block) noexcept;

    /** Forgets the signal history. */
    void reset() noexcept;

    uint64_t getNumChannels() const noexcept { return numChannels; }
    uint64_t getBlockSize() const noexcept { return blockSize; }
    uint64_t getFftSize() const noexcept { return fftSize; }
    uint64_t getNumSegments() const noexcept { return numSegments; }
    uint64_t getNumInputSegments() const noexcept { return numInputSegments; }

private:
    class RealTransform;
    struct FreeMemory
    {
        void operator() (T* p) const noexcept;
    };

    T* channelArray (uint64_t channel, uint64_t which) const noexcept;
    T* inputSegment (uint64_t segment, uint64_t channel) const noexcept;
    T* impulseSegment (uint64_t segment) const noexcept;
    void multiplyAccumulate (const T* a, const T* b, T* c) const noexcept;

    uint64_t numChannels = 0;
    uint64_t blockSize = 0;
    uint64_t fftSize = 0;
    std::unique_ptr<RealTransform> fft;
    uint64_t numSegments = 0;
    uint64_t numInputSegments = 0;
    uint64_t currentSegment = 0;
    uint64_t inputDataPos = 0;

    // One aligned block: per channel input, output, older-partition sum and overlap (N each),
    // then the ring of input spectra, then the kernel spectra.
    std::unique_ptr<T[], FreeMemory> memory;
};
} // namespace VxLib
