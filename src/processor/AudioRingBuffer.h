#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace VxLib
{
/** A multichannel sample ring of fixed capacity for one writing and one reading thread.

    write() is all or nothing; read() and skip() take what is ready. The ring holds at
    most capacity - 1 samples. Each operation reads both positions, moves the data and
    only then publishes its own position, so no lock is needed between the two sides.

    Real-time safety: write, read, skip and the queries take no lock and allocate
    nothing. Construction allocates; build a new ring off the audio thread to change
    the channel count or capacity.
*/
template <typename T>
class AudioRingBuffer
{
public:
    /** How each ring channel is made from the source block: a copy of one source
        channel, the mid or side of two, or silence. Each list has a value that stands
        for every index beyond its end. */
    struct ChannelMapping
    {
        enum Kind
        {
            copy = 1,
            mid = 2,
            side = 3
        };

        juce::Array<int> sourceChannels;
        juce::Array<int> kinds;
        juce::Array<int> partnerChannels;
        int defaultSourceChannel = -1;
        int defaultKind = copy;
        int defaultPartnerChannel = -1;

        int getSourceChannel (int ringChannel) const noexcept { return valueAt (sourceChannels, ringChannel, defaultSourceChannel); }
        int getKind (int ringChannel) const noexcept { return valueAt (kinds, ringChannel, defaultKind); }
        int getPartnerChannel (int ringChannel) const noexcept { return valueAt (partnerChannels, ringChannel, defaultPartnerChannel); }

    private:
        static int valueAt (const juce::Array<int>& list, int index, int fallback) noexcept
        {
            return juce::isPositiveAndBelow (index, list.size()) ? list.getUnchecked (index) : fallback;
        }
    };

    AudioRingBuffer (int numChannels, int capacityInSamples)
        : fifo (juce::jmax (1, capacityInSamples)),
          storage (juce::jmax (0, numChannels), juce::jmax (1, capacityInSamples))
    {
    }

    int getNumChannels() const noexcept { return storage.getNumChannels(); }
    int getCapacity() const noexcept { return fifo.getTotalSize(); }
    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

    /** Writes all samples of the source block, or nothing when they do not fit.
        maxChannels limits the ring channels written; -1 for no limit. */
    bool write (const juce::dsp::AudioBlock<const T>& source, const ChannelMapping* mapping = nullptr, int maxChannels = -1)
    {
        const auto numSamples = (int) source.getNumSamples();

        if (getFreeSpace() < numSamples)
            return false;

        if (numSamples == 0)
            return true;

        int start1, size1, start2, size2;
        fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

        const auto sourceChannels = (int) source.getNumChannels();
        auto numChannels = mapping == nullptr ? juce::jmin (getNumChannels(), sourceChannels) : getNumChannels();

        if (maxChannels != -1)
            numChannels = juce::jmin (numChannels, juce::jmax (0, maxChannels));

        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (mapping == nullptr)
            {
                copyRuns (channel, source.getChannelPointer ((size_t) channel), start1, size1, start2, size2);
                continue;
            }

            const auto sourceChannel = mapping->getSourceChannel (channel);
            const auto kind = mapping->getKind (channel);
            const auto partner = mapping->getPartnerChannel (channel);
            const auto isValid = [sourceChannels] (int c) { return c >= 0 && c < sourceChannels; };

            if (! isValid (sourceChannel))
            {
                clearRuns (channel, start1, size1, start2, size2);
            }
            else if (kind == ChannelMapping::copy)
            {
                copyRuns (channel, source.getChannelPointer ((size_t) sourceChannel), start1, size1, start2, size2);
            }
            else if ((kind == ChannelMapping::mid || kind == ChannelMapping::side) && isValid (partner))
            {
                const auto* a = source.getChannelPointer ((size_t) sourceChannel);
                const auto* b = source.getChannelPointer ((size_t) partner);
                const auto sign = kind == ChannelMapping::mid ? T (1) : T (-1);
                combineRuns (channel, a, b, sign, start1, size1);
                combineRuns (channel, a + size1, b + size1, sign, start2, size2);
            }
            else
            {
                clearRuns (channel, start1, size1, start2, size2);
            }
        }

        fifo.finishedWrite (size1 + size2);
        return true;
    }

    /** Copies up to the destination's length of ready samples to its start and consumes
        them; destination samples and channels beyond what the ring holds keep their content. */
    void read (juce::dsp::AudioBlock<T> destination)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead ((int) destination.getNumSamples(), start1, size1, start2, size2);

        if (size1 + size2 == 0)
            return;

        const auto numChannels = juce::jmin (getNumChannels(), (int) destination.getNumChannels());

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* dest = destination.getChannelPointer ((size_t) channel);

            if (size1 > 0)
                juce::FloatVectorOperations::copy (dest, storage.getReadPointer (channel, start1), size1);

            if (size2 > 0)
                juce::FloatVectorOperations::copy (dest + size1, storage.getReadPointer (channel, start2), size2);
        }

        fifo.finishedRead (size1 + size2);
    }

    /** Consumes up to numSamples ready samples without copying them. */
    void skip (int numSamples)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (juce::jmax (0, numSamples), start1, size1, start2, size2);
        fifo.finishedRead (size1 + size2);
    }

private:
    void copyRuns (int channel, const T* source, int start1, int size1, int start2, int size2)
    {
        if (size1 > 0)
            juce::FloatVectorOperations::copy (storage.getWritePointer (channel, start1), source, size1);

        if (size2 > 0)
            juce::FloatVectorOperations::copy (storage.getWritePointer (channel, start2), source + size1, size2);
    }

    void clearRuns (int channel, int start1, int size1, int start2, int size2)
    {
        if (size1 > 0)
            juce::FloatVectorOperations::clear (storage.getWritePointer (channel, start1), size1);

        if (size2 > 0)
            juce::FloatVectorOperations::clear (storage.getWritePointer (channel, start2), size2);
    }

    // dest = (a + sign * b) / 2
    void combineRuns (int channel, const T* a, const T* b, T sign, int start, int size)
    {
        if (size <= 0)
            return;

        auto* dest = storage.getWritePointer (channel, start);
        juce::FloatVectorOperations::copy (dest, a, size);
        juce::FloatVectorOperations::addWithMultiply (dest, b, sign, size);
        juce::FloatVectorOperations::multiply (dest, T (0.5), size);
    }

    juce::AbstractFifo fifo;
    juce::AudioBuffer<T> storage;

    JUCE_DECLARE_NON_COPYABLE (AudioRingBuffer)
};
} // namespace VxLib
