#pragma once

#include "equalizer/BandLock.h"
#include "equalizer/BandRouting.h"
#include "equalizer/EqualizerPlugin.h"
#include "equalizer/TransitionKernelProcessor.h"
#include "foundation/InheritablePool.h"

#include <array>
#include <atomic>
#include <memory>

namespace VxLib
{
/** One band of the equalizer: the plain values of its parameters, the designs they were
    last applied to, and the kernel processor that carries its filter to the audio thread.

    Threads: every field but the atomics and the kernel processor's own state is guarded by
    the band lock (recursive, priority inheritance); the setters and update take it. The
    audio thread only tries it (tryGetParametersFromAudioThread). M/S mode and M/S channel
    flags are atomics the audio thread reads directly. The change message (M/S flags) is
    delivered on the message thread. */
class EqualizerPlugin::Filter : public juce::ChangeBroadcaster
{
public:
    /** A band's plain values. */
    class Parameter
    {
    public:
        virtual ~Parameter() = default;

        bool operator== (const Parameter& other) const noexcept;
        bool operator!= (const Parameter& other) const noexcept { return ! operator== (other); }

        int type = 0;
        bool bypass = false;
        double gain = 0.0;
        double frequency = 0.0;
        double q = 0.0;
        double bandwidth = 0.0;
        double slope = 0.0;
        int order = 0;
        double rippleDb = 0.0;
        double stopDb = 0.0;
        double transitionWidth = 0.0;
        /** Clamp every value to the design's descriptor range; always true. */
        bool limitToDesignRanges = true;
        /** Host rate, for the frequency ceiling. */
        double limitSampleRate = initialSampleRate;
        /** Design rate: host rate x oversampling factor. */
        double sampleRate = initialSampleRate;

        static constexpr double initialSampleRate = 128000.0;
    };

    class FilterKernel;
    using KernelProcessor = TransitionKernelProcessor<FilterKernel>;
    using Lock = BandLock;

    static constexpr int numMsChannelFlags = 8;
    /** Highest order any design receives. */
    static constexpr int maxDesignOrder = 18;
    static constexpr double glideSeconds = 0.04;

    explicit Filter (const juce::CriticalSection& callbackLock);
    ~Filter() override;

    //==============================================================================
    // Settings: any thread but the audio thread's block processing; each takes the band lock.

    Parameter getParameters() const;
    Parameter getAppliedParameters() const;

    /** The plain value of a slot (type as a number, bypass 1 or 0, the M/S mode). */
    double getPlainValue (int slot) const;

    /** The plain value of a slot in a record (the M/S mode is not part of it: 0). */
    static double plainValueOf (const Parameter& record, int slot) noexcept;

    /** Stores a slot's plain value and runs the band update (the type also replaces the
        display design; the M/S mode is stored without lock and update). Returns true when
        the active-band count may have changed (type or bypass). */
    bool setPlainValue (int slot, double plainValue);

    /** Sets the type; a new type replaces the display design. Then the band update. */
    void setType (int type);

    /** Turns a change of `parameters` into a new kernel or a glide marker, or nothing. */
    void update();

    /** Clears the band to no filter with the default values, handing over an empty kernel
        when it had a filter, so the audio thread fades it out. */
    void resetToDefaults();

    /** The rates, channel count and lengths for a host rate and oversampling factor; the
        designs are rebuilt and the kernel processor starts afresh. Takes the callback lock
        before the band lock. */
    void prepare (double hostSampleRate, int oversamplingFactor, int numChannelsToUse, int maxBlockSize);

    /** Configures a design from a record (see the band update). Allocates nothing. */
    static void applyParameters (Dsp::Filter& design, const Parameter& record);

    //==============================================================================
    int getMsMode() const noexcept { return msMode.load(); }
    void setMsMode (int mode) noexcept { msMode.store (mode); }

    /** Sets M/S channel flag `pair` (0 .. 7; others are ignored) and sends the change
        message when it changed. */
    void setMsChannelActive (int pair, bool active);
    bool isMsChannelActive (int pair) const noexcept;
    /** The flags of the pairs the band's filter reaches, as the routing takes them. */
    BandRouting::PairFlags getMsPairFlags() const noexcept;

    /** Whether the display design has a bandwidth (octaves, else Hz). */
    bool hasBandwidthParameter() const;
    /** Whether the display design has a parameter with this identifier. */
    bool displayDesignHas (Dsp::ParamID id) const;

    /** The designs; the caller holds getLock(). Null when there is none. */
    const Dsp::Filter* getAppliedDesign() const noexcept { return appliedDesign.get(); }
    const Dsp::Filter* getDisplayDesign() const noexcept { return displayDesign.get(); }

    const Lock& getLock() const noexcept { return lock; }
    KernelProcessor& getKernelProcessor() noexcept { return kernelProcessor; }
    int getNumChannels() const;
    int getOverSamplingFactor() const;

    /** Audio thread: the current values if the band lock is free now. */
    bool tryGetParametersFromAudioThread (Parameter& destination) const;

    /** Audio thread: what the band update last published (under the band lock). */
    bool hasAppliedDesignForAudio() const noexcept { return designAppliedForAudio.load(); }
    bool isBypassedForAudio() const noexcept { return bypassedForAudio.load(); }
    int getTypeForAudio() const noexcept { return typeForAudio.load(); }

    /** Set by processing when the band's output held a NaN or an infinity in the last block. */
    std::atomic<bool> outputInvalid { false };

private:
    void handOverEmptyKernel();
    void updateLocked();
    void publishForAudioThread() noexcept;

    std::atomic<bool> designAppliedForAudio { false }, bypassedForAudio { false };
    std::atomic<int> typeForAudio { 0 };

    const juce::CriticalSection& callbackLock;
    Parameter parameters;
    std::atomic<int> msMode { 0 };
    int numChannels = 0;
    int overSamplingFactor = 1;
    Lock lock;
    Parameter appliedParameters;
    std::unique_ptr<Dsp::Filter> appliedDesign;
    std::unique_ptr<Dsp::Filter> displayDesign;
    // Whether the kernel last handed over is an empty one: another would change nothing.
    bool emptyKernelHandedOver = false;
    KernelProcessor kernelProcessor;
    std::array<std::atomic<bool>, numMsChannelFlags> msChannels {};

    JUCE_DECLARE_NON_COPYABLE (Filter)
};

/** The unit in which a band's eight-channel gliding design reaches the audio thread; a kernel
    without a design lets the signal pass. Pooled (30 kept for reuse); its design returns to
    its own pool when the kernel is deleted. */
class EqualizerPlugin::Filter::FilterKernel final : public EqualizerPlugin::Filter::KernelProcessor::Kernel,
                                                    public InheritablePool<EqualizerPlugin::Filter::FilterKernel, 30, BasicPool>
{
public:
    /** Takes ownership of the design (may be null). */
    FilterKernel (Dsp::Filter* smoothedDesign, Filter& bandToRead) noexcept;
    ~FilterKernel() override;

    void process (const KernelAudioBlock& block) override;
    void reset() override;
    bool reapplyParameters() override;
    bool isEquivalentTo (const Kernel& other) const override;
    bool isEmpty() const override { return design == nullptr; }

    const Dsp::Filter* getDesign() const noexcept { return design; }
    Filter& getBand() const noexcept { return *band; }

    static constexpr int poolCapacity = 30;

private:
    Dsp::Filter* design;
    Filter* band;

    JUCE_DECLARE_NON_COPYABLE (FilterKernel)
};
} // namespace VxLib
