#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>

namespace VxLib
{
/** The callback the audio device manager calls for every block: it runs the wrapped
    callback (the graph player), meters the outputs for a level meter, counts the input
    and output channels the device delivers, and can replace the whole output by a 1 kHz
    test tone of amplitude 0.5.

    When the channel counts change, the wrapper sends a change message from its 50 ms
    timer (the host document then moves connections to and from its shadow list).

    The timer also locks what the audio thread reads besides the parts in RAM
    (AudioMemoryLock::lockAudioThreadMemory): its stack, where each block marks it, and
    the heap as it grows.

    The meter shows silence while no device runs: the levels start again from silence when
    the device stops or starts, and while no block has come for a while (a device gone
    without a word, or none yet for this wrapper) the timer feeds the meter silence and
    the next block that comes meters from silence.

    Threads:
    - audioDeviceIOCallbackWithContext runs on the audio thread; it allocates nothing and
      takes no lock of its own (the wrapped callback may take its own). The levels and
      counts it writes are atomics read by the timer without a lock; a reading may mix
      two blocks.
    - audioDeviceAboutToStart / Stopped / Error come from the device manager while no
      block runs; the first two clear the levels.
    - setMode, setMeter, the timer and the change messages belong to the message thread.
    The wrapped callback must outlive the wrapper unless the wrapper owns it.
*/
class AudioIODeviceCallbackDetectorWrapper : public juce::AudioIODeviceCallback,
                                             public juce::Timer,
                                             public juce::ChangeBroadcaster
{
public:
    static constexpr int maxMeteredChannels = 200;
    static constexpr int timerIntervalMs = 50;
    static constexpr double testToneFrequency = 1000.0;
    static constexpr float testToneAmplitude = 0.5f;

    /** Without a block for this long (or three blocks of the device, when longer) the
        device counts as stopped and the meter is fed silence. */
    static constexpr double deviceSilentAfterMs = 250.0;

    enum class Mode
    {
        passThrough = 0,
        testTone = 2
    };

    /** Hands the levels to the meter component: (meter, number of channels, peak
        levels, hold levels), linear, one entry per channel. */
    using MeterFeed = std::function<void (juce::Component&, int, const float*, const float*)>;

    explicit AudioIODeviceCallbackDetectorWrapper (juce::AudioIODeviceCallback* callbackToWrap,
                                                   bool ownsWrappedCallback = false);
    ~AudioIODeviceCallbackDetectorWrapper() override;

    /** The meter is watched, not owned: once deleted it is no longer fed. */
    void setMeter (juce::Component* meterComponent, MeterFeed feed);
    juce::Component* getMeter() const noexcept { return meter.getComponent(); }

    /** Any thread; takes effect at the next block. */
    void setMode (Mode newMode) noexcept { mode.store (newMode); }
    Mode getMode() const noexcept { return mode.load(); }

    int getActiveOutputChannels() const noexcept { return activeOutputChannels.load(); }
    int getActiveInputChannels() const noexcept { return activeInputChannels.load(); }
    float getPeakLevel (int channel) const noexcept;
    float getHoldLevel (int channel) const noexcept;
    float getPeakDecay() const noexcept { return peakDecay; }
    float getHoldDecay() const noexcept { return holdDecay; }
    int getHoldSamples() const noexcept { return holdSamples; }
    double getSampleRate() const noexcept { return sampleRate; }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

    void timerCallback() override;

private:
    void renderTestTone (float* const* outputs, int numOutputs, int numSamples) noexcept;
    void meterOutputs (const float* const* outputs, int numOutputs, int numSamples) noexcept;
    void clearLevels() noexcept;

    /** Message thread: whether blocks have come recently enough to show their levels. */
    bool isDeliveringBlocks() noexcept;

    std::atomic<int> activeOutputChannels { 0 };
    int reportedOutputChannels = 0;
    std::atomic<int> activeInputChannels { 0 };
    int reportedInputChannels = 0;

    juce::AudioIODeviceCallback* wrappedCallback;
    const bool ownsWrappedCallback;

    std::array<std::atomic<float>, maxMeteredChannels> peakLevels {};
    std::array<std::atomic<float>, maxMeteredChannels> holdLevels {};
    std::array<int, maxMeteredChannels> holdCounters {};
    float peakDecay = 0.1f;
    float holdDecay = 0.1f;
    int holdSamples = 1000;

    juce::Component::SafePointer<juce::Component> meter;
    MeterFeed meterFeed;

    std::atomic<Mode> mode { Mode::passThrough };
    double sampleRate = 1.0;

    // Blocks delivered, counted by the audio thread; the timer notes when the count last
    // moved. The device's block duration comes with its start.
    std::atomic<juce::uint32> blocksDelivered { 0 };
    std::atomic<const void*> audioStackAddress { nullptr };
    std::atomic<double> blockDurationMs { 0.0 };
    juce::uint32 blocksAtLastTick = 0;
    double lastBlockSeenMs = -1.0;

    // Set by the timer when blocks stopped coming: the next block meters from silence.
    std::atomic<bool> levelsRestartRequested { false };

    // The tone is computed in place, so switching it on allocates nothing on the audio thread.
    double tonePhase = 0.0;
    double tonePhaseDelta = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioIODeviceCallbackDetectorWrapper)
};
} // namespace VxLib
