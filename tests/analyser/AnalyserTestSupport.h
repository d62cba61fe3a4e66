#pragma once

#include "analyser/SpectrumAnalyzerAbstract.h"
#include "analyser/SpectrumAnalyzerConfiguration.h"

#include "support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace plakoris::test
{
constexpr double twoPi = 6.283185307179586;

inline float toDb (float magnitude) { return 20.0f * std::log10 (magnitude); }

/** Fills every channel (or one) of a buffer with a sine, continuing at sample `start`. */
inline void fillSine (juce::AudioBuffer<float>& buffer, int channel, double frequency, double sampleRate, float amplitude, long long start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (channel, i, amplitude * (float) std::sin (twoPi * frequency * (double) (start + i) / sampleRate));
}

/** An analyser whose "analysis" copies a magnitude table set by the test: for exact checks
    of the shared part (combining, hold, mapping, geometry). Bins at the given ln
    frequencies; band-like bins (no tilt with pink-noise calibration). */
class FakeAnalyzer : public VxLib::SpectrumAnalyzerAbstract
{
public:
    FakeAnalyzer (VxLib::SpectrumAnalyzerConfiguration& c, const VxLib::DisplayTransformer& t, double rate, std::vector<float> lnFrequencies,
                  bool withRms = false)
        : SpectrumAnalyzerAbstract (c, t, rate)
    {
        const int bins = (int) lnFrequencies.size();
        prepareBinBuffers (bins, withRms);
        binLogFrequencies.setSize (1, bins);

        for (int k = 0; k < bins; ++k)
            binLogFrequencies.setSample (0, k, lnFrequencies[(size_t) k]);

        next.makeCopyOf (magnitudes);
    }

    int getBlockSize() const override { return 1; }
    bool hasLinearFrequencyBins() const override { return linear; }
    void reset() override {}

    /** The magnitudes the next analysed block reports, per channel and bin. */
    void setNext (int channel, std::vector<float> values)
    {
        for (int k = 0; k < (int) values.size(); ++k)
            next.setSample (channel, k, values[(size_t) k]);
    }

    const juce::AudioBuffer<float>& getColumnLevels() const { return columnLevels; }
    const juce::AudioBuffer<float>& getHoldColumnLevels() const { return holdColumnLevels; }

    bool linear = false;
    int analyseCalls = 0;

protected:
    bool analyse (juce::AudioBuffer<float>&) override
    {
        ++analyseCalls;
        magnitudes.makeCopyOf (next, true);
        return true;
    }

private:
    juce::AudioBuffer<float> next;
};

/** Another thread holds a lock (as the analyser thread holds an analyser for a block, or a
    drawing thread waits inside a picture) until released, or until a bound that only a
    caller waiting for that lock would reach. */
struct LockHeldElsewhere
{
    explicit LockHeldElsewhere (juce::CriticalSection& lock)
        : holder ([this, &lock] {
              const juce::ScopedLock sl (lock);
              held = true;
              heldToTheBound = ! waitUntil ([this] { return released.load(); });
          })
    {
    }

    ~LockHeldElsewhere() { release(); }

    void release()
    {
        released = true;

        if (holder.joinable())
            holder.join();
    }

    std::atomic<bool> held { false }, released { false }, heldToTheBound { false };
    std::thread holder;
};

/** A block of `length` samples of `channels` channels that is not silence (all 0.5). */
inline juce::AudioBuffer<float> constantBlock (int channels, int length, float value = 0.5f)
{
    juce::AudioBuffer<float> block (channels, length);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), value, length);

    return block;
}
} // namespace plakoris::test
