#pragma once

#include "gui/DiagramDisplay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace VxLib
{
/** A diagram showing a filter kernel (an impulse response) either as its magnitude response
    over a logarithmic frequency axis or as its samples, in dB of their absolute value, over
    the sample index. A short-lived worker turns the kernel into paths in unit coordinates
    (x 0..1 left to right, y 0 at +6 dB to 1 at -72 dB); the display copies them when the
    worker reports and strokes them scaled to its size.

    Threads: the display lives on the message thread. Each computation runs on its own
    CalcFreqResponseThread; at most one runs per display and the newest request wins. The
    worker is never killed: clear() and the destructor ask it to stop and wait, and it
    checks between its steps, so the FFT it borrowed from the process-wide pool always goes
    back. The kernel provider runs on the worker thread.
*/
class FilterKernelDisplay : public DiagramDisplay,
                            public juce::ChangeListener,
                            public juce::Timer,
                            public juce::ChangeBroadcaster
{
public:
    using Kernel = juce::AudioBuffer<float>;
    using KernelProvider = std::function<std::unique_ptr<Kernel>()>;

    static constexpr float topLevelDb = 6.0f;
    static constexpr float bottomLevelDb = -72.0f;
    /** Where a magnitude or sample of 0 is drawn: far below the component. */
    static constexpr float zeroLevelY = 10.0f;

    /** The vertical unit coordinate of a magnitude: 0 at +6 dB, 1 at -72 dB. */
    static float levelToY (float magnitude) noexcept;

    /** One computation: turns its kernel (or the provider's) into the display's paths. */
    class CalcFreqResponseThread : public juce::Thread,
                                   public juce::ChangeBroadcaster
    {
    public:
        CalcFreqResponseThread (std::unique_ptr<Kernel> kernel, KernelProvider kernelProvider,
                                FilterKernelDisplay* display, bool frequencyResponse);
        ~CalcFreqResponseThread() override;

        void run() override;

        /** Asks the worker to stop and waits for it, however long its current step takes. */
        void stopAndWait();

        bool isFinished() const noexcept { return finished.load(); }
        bool isFrequencyResponse() const noexcept { return frequencyResponse; }
        int getFftSize() const noexcept { return fftSize; }
        int getKernelLength() const noexcept { return kernelLength; }

        /** The results; read only once isFinished() is true. */
        juce::Path responsePath, negativePath;

        /** The magnitude response of channel 0 into `path`: the kernel is zero-padded to the
            next power of two (the FFT size returned in fftSizeOut) and transformed in place.
            False when the kernel has fewer than 2 samples or shouldStop said so. */
        static bool computeFrequencyResponse (Kernel& kernel, juce::Path& path, int& fftSizeOut,
                                              const std::function<bool()>& shouldStop);
        /** The curves of the positive and negative samples of channel 0. False when the kernel
            has fewer than 2 samples or shouldStop said so. */
        static bool computeTimeCurves (const Kernel& kernel, juce::Path& positive, juce::Path& negative,
                                       const std::function<bool()>& shouldStop);

    private:
        juce::Component::SafePointer<FilterKernelDisplay> display;
        std::unique_ptr<Kernel> kernel;
        KernelProvider kernelProvider;
        int fftSize = 0;
        int kernelLength = 0;
        const bool frequencyResponse;
        std::atomic<bool> finished { false };

        JUCE_DECLARE_NON_COPYABLE (CalcFreqResponseThread)
    };

    FilterKernelDisplay();
    ~FilterKernelDisplay() override;

    /** Stops the current computation (waiting for it), drops one still waiting to start,
        empties the paths and resets the axes. */
    void clear();

    /** Hands a computation over: it starts on the next timer tick once the running one has
        ended; an earlier request still waiting is dropped. */
    void startComputation (double kernelSampleRate, double nyquistMarker, bool frequencyResponse,
                           KernelProvider provider, std::unique_ptr<Kernel> kernel = nullptr);

    /** The frequency grid for an FFT size, with the Nyquist marker when one is set. */
    void updateFrequencyAxis (int fftSize);

    void mouseDown (const juce::MouseEvent& e) override;
    void paintContent (juce::Graphics& g) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    const juce::Path& getResponsePath() const noexcept { return responsePath; }
    const juce::Path& getNegativePath() const noexcept { return negativePath; }
    const CalcFreqResponseThread* getCurrentComputation() const noexcept { return currentThread.get(); }
    bool hasPendingComputation() const noexcept { return pendingThread != nullptr; }

    /** True when the display shows (or is computing) the magnitude response, false for the
        kernel's samples. */
    bool isShowingSpectrum() const noexcept { return showsFrequencyResponse; }

    /** Replaces the colours of background, labels, lines, negative lines and outline. */
    void setDiagramColours (const SkinColourReference& background, const SkinColourReference& labels,
                            const SkinColourReference& lines, const SkinColourReference& negativeLines,
                            const SkinColourReference& outline);

    /** The text of the Nyquist marker for a frequency in Hz. */
    static juce::String nyquistLabel (double frequency);

    std::function<void (const juce::MouseEvent&)> mouseDownCallback;

private:
    void takeResult (const CalcFreqResponseThread& thread);
    void setTimeAxis (int numSamples);

    juce::Path responsePath, negativePath;
    double sampleRate = 1.0;
    double nyquistMarkerFrequency = -1.0;
    bool showsFrequencyResponse = true;
    std::unique_ptr<CalcFreqResponseThread> pendingThread;
    std::unique_ptr<CalcFreqResponseThread> currentThread;

    JUCE_DECLARE_NON_COPYABLE (FilterKernelDisplay)
};
} // namespace VxLib
