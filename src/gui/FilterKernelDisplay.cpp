/*
 * Turns a filter kernel into paths in unit coordinates on a worker thread and strokes them over a
 * decibel grid. A request first becomes pendingThread; the timer moves it to currentThread and
 * starts it once the previous worker has ended. The worker fills its own paths, raises finished
 * and sends a change message, on which the display copies the paths and sets matching axes. Curves
 * and axes are computed separately, so the x formulas of the two compute methods must stay in step
 * with updateFrequencyAxis and setTimeAxis.
 */
#include "gui/FilterKernelDisplay.h"

#include "dsp/IppFft.h"
#include "dsp/analysis/Recycler.h"
#include "foundation/ThreadStop.h"

#include <cmath>

namespace VxLib
{
namespace
{
const juce::Colour gridGrey { 0xff808080 };
const juce::Colour markerRed { 0xffff0000 };

// How many points the worker draws between two looks at its exit flag.
constexpr int pointsBetweenExitChecks = 4096;
// Far beyond the longest step; passing it is logged, the worker is waited for still.
constexpr int stopBoundMs = 10000;
} // namespace

float FilterKernelDisplay::levelToY (float magnitude) noexcept
{
    if (! (magnitude > 0.0f))
        return zeroLevelY;

    // Magnitude 1 is 0 dB, so y is 1 - 72/78, about 0.077; magnitude 0.001 is -60 dB and gives
    // about 0.846. Levels under -72 dB give y above 1, below the bottom edge.
    return 1.0f - (20.0f * log10f (magnitude) - bottomLevelDb) / (topLevelDb - bottomLevelDb);
}

//==============================================================================
FilterKernelDisplay::CalcFreqResponseThread::CalcFreqResponseThread (std::unique_ptr<Kernel> k, KernelProvider provider,
                                                                     FilterKernelDisplay* d, bool frequency)
    : juce::Thread ("CalcFreqResponseThread"),
      display (d),
      kernel (std::move (k)),
      kernelProvider (std::move (provider)),
      frequencyResponse (frequency)
{
    if (d != nullptr)
        addChangeListener (d);
}

FilterKernelDisplay::CalcFreqResponseThread::~CalcFreqResponseThread()
{
    removeAllChangeListeners();
    // The worker must have ended before this destructor returns, as run() uses members that are
    // destroyed right after it, ahead of the juce::Thread base.
    stopAndWait();
}

void FilterKernelDisplay::CalcFreqResponseThread::stopAndWait()
{
    stopThreadPromptly (*this, stopBoundMs, IfStillRunning::waitOn);
}

bool FilterKernelDisplay::CalcFreqResponseThread::computeFrequencyResponse (Kernel& k, juce::Path& path, int& fftSizeOut,
                                                                           const std::function<bool()>& shouldStop)
{
    const int numSamples = k.getNumSamples();
    if (numSamples < 2 || k.getNumChannels() < 1)
        return false;

    // 1000 samples give a log2 of about 9.97, so order 10 and n 1024; a length that is already a
    // power of two keeps its size.
    const int order = (int) std::ceil (std::log2 ((double) numSamples));
    const int n = 1 << order;
    fftSizeOut = n;
    k.setSize (k.getNumChannels(), n, true, true, false);   // zero-fills what it adds

    if (shouldStop())
        return false;

    auto* data = k.getWritePointer (0);
    const int half = n / 2;
    {
        RecycleStore<IPP::FFT_R_32> fft (order);
        if (ippsFFTFwd_RToPack_32f_I (data, fft->spec, fft->workBuffer) != IppStatus::noErr)
            return false;
    }

    if (shouldStop())
        return false;

    // Pack layout R0, R1, I1, ..., R(N/2): magnitudes of the pairs land on elements 1 .. N/2-1.
    const float nyquist = std::abs (data[n - 1]);
    // Bin i sits as a pair at elements 2i-1 and 2i. With n 8 the magnitudes of bins 1 to 3 land on
    // elements 1 to 3 and the last element, R4, moves to 4, after which data[i] is the magnitude
    // of bin i up to half.
    data[0] = std::abs (data[0]);
    if (half > 1)
        ippsMagnitude_32fc (reinterpret_cast<const Ipp32fc*> (data + 1), data + 1, half - 1);
    data[half] = nyquist;

    path.clear();
    // Bin 0 has no place on a logarithmic axis, so the curve starts with bin 1 at x 0. Bin i lies
    // at ln i / ln half: with half 512, bin 16 comes to 4/9, about 0.444. For n 2 lnHalf is 0, but
    // the loop doesn't run and nothing is divided by it.
    path.startNewSubPath (0.0f, levelToY (data[1]));
    const float lnHalf = logf ((float) half);

    for (int i = 2; i <= half; ++i)
    {
        if (i % pointsBetweenExitChecks == 0 && shouldStop())
            return false;

        path.lineTo (logf ((float) i) / lnHalf, levelToY (data[i]));
    }

    return true;
}

bool FilterKernelDisplay::CalcFreqResponseThread::computeTimeCurves (const Kernel& k, juce::Path& positive,
                                                                    juce::Path& negative,
                                                                    const std::function<bool()>& shouldStop)
{
    const int n = k.getNumSamples();
    if (n < 2 || k.getNumChannels() < 1)
        return false;

    const auto* s = k.getReadPointer (0);
    positive.clear();
    negative.clear();
    bool positiveOpen = false, negativeOpen = false;

    if (s[0] > 0.0f)
    {
        positive.startNewSubPath (0.0f, levelToY (s[0]));
        positiveOpen = true;
    }
    else if (s[0] < 0.0f)
    {
        negative.startNewSubPath (0.0f, levelToY (-s[0]));
        negativeOpen = true;
    }

    // A curve leaves and rejoins the bottom edge half a sample before the sample it changes at.
    const auto step = [] (juce::Path& on, bool& onOpen, juce::Path& off, bool& offOpen, float v, float w, float y) {
        // With n 4 and samples 0.5, -0.5 the positive curve starts at x 0. At i 1 the negative one
        // opens at (0.125, 1) and runs to x 0.25, while the positive one drops to the same point
        // (0.125, 1) and closes.
        if (! onOpen)
        {
            on.startNewSubPath (w, 1.0f);
            onOpen = true;
        }
        on.lineTo (v, y);
        if (offOpen)
        {
            off.lineTo (w, 1.0f);
            offOpen = false;
        }
    };

    for (int i = 1; i < n; ++i)
    {
        if (i % pointsBetweenExitChecks == 0 && shouldStop())
            return false;

        // Dividing by n rather than n - 1 puts sample i at value i on the 0 to n axis of
        // setTimeAxis, so the last sample stops short of the right edge.
        const float v = (float) i / (float) n;
        const float w = ((float) i - 0.5f) / (float) n;

        if (s[i] > 0.0f)
        {
            step (positive, positiveOpen, negative, negativeOpen, v, w, levelToY (s[i]));
        }
        else if (s[i] < 0.0f)
        {
            step (negative, negativeOpen, positive, positiveOpen, v, w, levelToY (-s[i]));
        }
        else
        {
            for (auto [path, open] : { std::pair<juce::Path*, bool*> { &positive, &positiveOpen },
                                       std::pair<juce::Path*, bool*> { &negative, &negativeOpen } })
            {
                if (*open)
                {
                    path->lineTo (w, 1.0f);
                    *open = false;
                }
            }
        }
    }

    return true;
}

void FilterKernelDisplay::CalcFreqResponseThread::run()
{
    // timerCallback wakes this wait with notify() when a newer request is there, so a worker
    // replaced this early ends before the provider is called.
    wait (100);
    if (threadShouldExit())
        return;

    const juce::ScopedNoDenormals noDenormals;

    // The provider's kernel wins; when it returns null or no samples, the kernel handed to the
    // constructor stays in use.
    if (kernelProvider)
        if (auto provided = kernelProvider(); provided != nullptr && provided->getNumSamples() > 0)
            kernel = std::move (provided);

    if (kernel == nullptr || threadShouldExit())
        return;

    // Taken before the computation, because computeFrequencyResponse enlarges the buffer: 1000
    // samples would read as 1024 afterwards.
    kernelLength = kernel->getNumSamples();
    const auto shouldStop = [this] { return threadShouldExit(); };
    const bool done = frequencyResponse ? computeFrequencyResponse (*kernel, responsePath, fftSize, shouldStop)
                                        : computeTimeCurves (*kernel, responsePath, negativePath, shouldStop);
    if (! done)
        return;

    // The flag goes up after the paths and sizes are written and before the message goes out,
    // since changeListenerCallback ignores a worker that isn't finished. A computation that
    // stopped early doesn't get here, so the display doesn't take its half-drawn path.
    finished.exchange (true);
    sendChangeMessage();
}

//==============================================================================
FilterKernelDisplay::FilterKernelDisplay()
{
    clear();
}

FilterKernelDisplay::~FilterKernelDisplay()
{
    stopTimer();
    currentThread.reset();
    pendingThread.reset();
}

void FilterKernelDisplay::clear()
{
    // A request still waiting would otherwise bring back a curve after the clear.
    stopTimer();
    pendingThread.reset();

    if (currentThread != nullptr)
        currentThread->stopAndWait();

    responsePath.clear();
    negativePath.clear();
    xAxis.visibleStart = xAxis.fullStart = 0.0;
    xAxis.visibleEnd = xAxis.fullEnd = 1.0;
    xAxis.updateFractions();
    yAxis.visibleStart = yAxis.fullStart = topLevelDb;
    yAxis.visibleEnd = yAxis.fullEnd = bottomLevelDb;
    yAxis.updateFractions();
    repaint();
    updateFrequencyAxis (1);
}

void FilterKernelDisplay::startComputation (double kernelSampleRate, double nyquistMarker, bool frequencyResponse,
                                            KernelProvider provider, std::unique_ptr<Kernel> kernel)
{
    sampleRate = kernelSampleRate;
    nyquistMarkerFrequency = nyquistMarker;
    showsFrequencyResponse = frequencyResponse;
    pendingThread = std::make_unique<CalcFreqResponseThread> (std::move (kernel), std::move (provider), this,
                                                              frequencyResponse);
    startTimer (10);
}

void FilterKernelDisplay::setDiagramColours (const SkinColourReference& background, const SkinColourReference& labels,
                                             const SkinColourReference& lines, const SkinColourReference& negativeLines,
                                             const SkinColourReference& outline)
{
    backgroundColour = background;
    labelsColour = labels;
    linesColour = lines;
    negativeLinesColour = negativeLines;
    outlineColour = outline;
    repaint();
}

juce::String FilterKernelDisplay::nyquistLabel (double h)
{
    return h < 1000.0 ? "Nyquist " + juce::String (h, 2) + "Hz"
                      : "Nyquist " + juce::String (h / 1000.0, 2) + "kHz";
}

void FilterKernelDisplay::updateFrequencyAxis (int fftSize)
{
    setAxisRanges (gridGrey, gridGrey, sampleRate / fftSize, sampleRate * 0.5, bottomLevelDb, topLevelDb);

    const double h = nyquistMarkerFrequency;
    if (h > 0.0)
    {
        // The fraction equals ln(bin) / ln(fftSize / 2) for the bin h * fftSize / sampleRate, the
        // same scale as the curve's x. For 12000 Hz at a rate of 48000 and size 1024 this is bin
        // 256, or 8/9 of the width.
        const double lnBin = std::log (1.0 / fftSize);
        auto& line = addCoordinateLine (0, (std::log (h / sampleRate) - lnBin) / (std::log (0.5) - lnBin),
                                        nyquistLabel (h), true, markerRed, false, true);
        line.positionIsFraction = true;
    }
}

void FilterKernelDisplay::setTimeAxis (int numSamples)
{
    // An empty frequency range removes the grid and adds no lines of its own.
    setAxisRanges (gridGrey, gridGrey, 0.0, 0.0, topLevelDb, topLevelDb);
    xAxis.visibleStart = xAxis.fullStart = 0.0;
    xAxis.visibleEnd = xAxis.fullEnd = (double) numSamples;
    xAxis.updateFractions();

    const int k = getWidth() / 30;
    if (k > 0)
    {
        // p is the largest power of two not above k, so the divisions are at least 30 pixels wide:
        // a width of 320 gives k 10 and p 8, hence a line at every eighth of the kernel.
        const int p = juce::nextPowerOfTwo (k + 1) / 2;
        for (int j = 0; j <= p; ++j)
        {
            const double x = (double) j / p * numSamples;
            addCoordinateLine (0, x, juce::String (juce::roundToInt (x)), true, gridGrey, false, true);
        }
    }

    addLevelGridLines (gridGrey, bottomLevelDb, topLevelDb);
}

void FilterKernelDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (mouseDownCallback)
        mouseDownCallback (e);
}

void FilterKernelDisplay::paintContent (juce::Graphics& g)
{
    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    // The scaling is applied to the path's points before stroking, so the line stays 1 pixel thick
    // at any component size.
    const auto toPixels = juce::AffineTransform::scale ((float) getWidth(), (float) getHeight());
    g.setColour (negativeLinesColour);
    g.strokePath (negativePath, stroke, toPixels);
    g.setColour (linesColour);
    g.strokePath (responsePath, stroke, toPixels);
}

void FilterKernelDisplay::timerCallback()
{
    if (pendingThread != nullptr)
    {
        if (currentThread != nullptr)
        {
            // The message thread doesn't block here: returning leaves the timer on, so each tick
            // asks again until the old worker has ended. The two therefore don't run together.
            currentThread->signalThreadShouldExit();
            currentThread->notify();
            if (currentThread->isThreadRunning())
                return;
            currentThread.reset();
        }

        currentThread = std::move (pendingThread);
        currentThread->startThread();
    }

    stopTimer();
}

void FilterKernelDisplay::takeResult (const CalcFreqResponseThread& thread)
{
    responsePath = thread.responsePath;
    negativePath = thread.negativePath;

    // The worker's own mode counts, not showsFrequencyResponse, which a newer request may already
    // have changed.
    if (thread.isFrequencyResponse())
        updateFrequencyAxis (thread.getFftSize());
    else
        setTimeAxis (thread.getKernelLength());
}

void FilterKernelDisplay::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (currentThread == nullptr || source != currentThread.get() || ! currentThread->isFinished())
        return;

    takeResult (*currentThread);
    repaint();
    sendChangeMessage();
}
} // namespace VxLib
