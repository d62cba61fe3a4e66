#include "analyser/SpectrumAnalyzerThread.h"

#include "analyser/AnalyzerLimits.h"
#include "analyser/SpectrumAnalyzerAnalog.h"
#include "analyser/SpectrumAnalyzerFFT.h"

#include <vector>

namespace VxLib
{
namespace
{
constexpr int smallestBlock = 16;
constexpr int waitStepMs = 10;
constexpr int silenceNoticeMs = 1991;
constexpr int frozenWaitMs = 5000;
constexpr int stopWaitMs = 10000;
constexpr int minSpanPixels = 20;
} // namespace

/** Builds analysers for a running SpectrumAnalyzerThread, one at a time. A request not yet
    started is replaced by a newer one, and a build finished after a newer request is
    dropped; a finished build waits in a slot (a newer one replaces it) and the owner hears
    of it on the message thread. It also frees the builds the message thread no longer
    needs, which may take as long as building them.

    Threads: request, takeResult and dispose on the message thread, run on this thread; the
    slots' spin lock is held for moves only. Stopping waits for the build in progress; the thread
    is never killed. The owner outlives it. */
class SpectrumAnalyzerThread::Builder : public juce::Thread
{
public:
    struct Request
    {
        BuildPlan plan;
        DisplayTransformer transformer { 10, 10, 2.3025851f, 2.9957323f };
        double sampleRate = 0.0;
        int generation = 0;
    };

    explicit Builder (SpectrumAnalyzerThread& o) : juce::Thread ("Spectrometer builder"), owner (o) {}

    ~Builder() override
    {
        signalThreadShouldExit();
        notify();

        while (! waitForThreadToExit (stopWaitMs))
            notify();
    }

    void request (Request next)
    {
        {
            const juce::SpinLock::ScopedLockType sl (slotLock);
            pending = std::move (next);
            requestWaiting = true;
        }

        if (! isThreadRunning())
            startThread();

        notify();
    }

    void dispose (std::unique_ptr<Analysis> analysis)
    {
        if (analysis == nullptr)
            return;

        {
            const juce::SpinLock::ScopedLockType sl (slotLock);
            unwanted.push_back (std::move (analysis));
        }

        if (! isThreadRunning())
            startThread();

        notify();
    }

    /** The newest finished build, or null; generation tells which request it answers. */
    std::unique_ptr<Analysis> takeResult (int& generation)
    {
        const juce::SpinLock::ScopedLockType sl (slotLock);
        generation = resultGeneration;
        return std::move (result);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            Request next;
            bool found = false;
            std::vector<std::unique_ptr<Analysis>> toFree;

            {
                const juce::SpinLock::ScopedLockType sl (slotLock);
                std::swap (found, requestWaiting);
                std::swap (toFree, unwanted);

                if (found)
                    next = std::move (pending);
            }

            toFree.clear();

            if (! found)
            {
                wait (-1);
                continue;
            }

            auto built = owner.buildAnalysis (next.plan, next.transformer, next.sampleRate);
            std::unique_ptr<Analysis> notTaken;
            bool superseded = false;

            {
                const juce::SpinLock::ScopedLockType sl (slotLock);
                superseded = requestWaiting;

                if (! superseded)
                {
                    notTaken = std::move (result);
                    result = std::move (built);
                    resultGeneration = next.generation;
                }
            }

            // A newer request already waits: this build is freed here rather than on the
            // message thread, and the newer one follows.
            if (! superseded)
                owner.triggerAsyncUpdate();
        }
    }

private:
    SpectrumAnalyzerThread& owner;
    juce::SpinLock slotLock;
    Request pending;
    bool requestWaiting = false;
    std::unique_ptr<Analysis> result;
    int resultGeneration = 0;
    std::vector<std::unique_ptr<Analysis>> unwanted;
};

SpectrumAnalyzerThread::SpectrumAnalyzerThread (SpectrumAnalyzerConfiguration& config, int channels, int capacity)
    : juce::Thread ("Spectrometer"),
      ringChannels (juce::jmax (0, channels)),
      ringCapacity (juce::jmax (2, capacity)),
      configuration (config)
{
    builder = std::make_unique<Builder> (*this);
    settingsTimer.callback = [this] { handleSettings(); };
    configuration.addAnalyzerThread (this);
}

SpectrumAnalyzerThread::~SpectrumAnalyzerThread()
{
    settingsTimer.stopTimer();
    builder.reset();
    cancelPendingUpdate();
    configuration.removeAnalyzerThread (this);
    stopAnalysis();
}

void SpectrumAnalyzerThread::startSettingsTimer()
{
    settingsTimer.startTimer (1);
}

void SpectrumAnalyzerThread::setSampleRate (double newSampleRate)
{
    const juce::ScopedLock sl (lock);

    if (newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;

    if (isThreadRunning())
        rebuildAnalyzer();
}

double SpectrumAnalyzerThread::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

void SpectrumAnalyzerThread::stopThreadWithoutKilling()
{
    signalThreadShouldExit();
    notify();

    // The loop checks between blocks and waits in short steps; wait for it however long
    // a block takes rather than kill it with a lock held.
    while (! waitForThreadToExit (stopWaitMs))
        notify();
}

void SpectrumAnalyzerThread::notifyReceivers()
{
    const juce::ScopedLock rl (receiversLock);

    for (auto* receiver : receivers)
        receiver->dataArrived();
}

void SpectrumAnalyzerThread::stopAnalysis()
{
    const juce::ScopedLock sl (lock);
    ++requestedBuild;  // a build on its way is no longer wanted

    if (! isThreadRunning())
        return;

    stopThreadWithoutKilling();

    // A build the thread did not take is the newest: it is the one kept.
    installHandedOver();

    if (ring != nullptr)
        ring->skip (ring->getNumReady());

    {
        const juce::ScopedLock rl (receiversLock);

        for (auto* receiver : receivers)
            while (! receiver->results.isEmpty())
                delete receiver->results.pop();
    }

    inputBuffer.reset();
    notifyReceivers();
}

SpectrumAnalyzerThread::BuildPlan SpectrumAnalyzerThread::planBuild (const SpectrumAnalyzerConfiguration& config, double rate,
                                                                      int channelsInRing, int capacity)
{
    const juce::ScopedLock cl (config.lock);
    BuildPlan plan;
    plan.numChannels = config.getNumInputChannels();
    plan.inputChannels = config.getWhichInputChannelsToUse().cutTo (plan.numChannels);
    plan.midSideModes = config.getIsMidOrSideProcessing().cutTo (plan.numChannels);
    plan.midSideChannels = config.getCorrespondingMidOrSideChannelID().cutTo (plan.numChannels);

    const int divisor = config.getTimeBufferDivisor();

    if (! (rate > 0.0) || divisor <= 0 || plan.numChannels <= 0 || plan.numChannels > channelsInRing
        || plan.numChannels > AnalyzerLimits::maxChannels)
        return plan;

    plan.maxBlockSize = (juce::jmax (2, capacity) - 1) / 2;
    const int blockLength = config.getIsTimeBufferDefinedInMS()
                                ? AnalyzerLimits::samples (rate * config.getTimeBufferInMS() / 1000.0, plan.maxBlockSize)
                                : (1 << AnalyzerLimits::fftOrder (config.getFFTSizePowerOfTwo())) / AnalyzerLimits::divisor (divisor);
    plan.minBlockSize = blockLength < smallestBlock ? smallestBlock : juce::jmin (blockLength, plan.maxBlockSize);
    plan.valid = true;
    return plan;
}

std::unique_ptr<SpectrumAnalyzerAbstract> SpectrumAnalyzerThread::createAnalyzer (SpectrumAnalyzerConfiguration& config,
                                                                                  const DisplayTransformer& transformer, double rate)
{
    if (config.getAnalzerMode() == 1)
        return std::make_unique<SpectrumAnalyzerFFT> (config, transformer, rate);

    return std::make_unique<SpectrumAnalyzerAnalog> (config, transformer, rate);
}

std::unique_ptr<SpectrumAnalyzerThread::Analysis> SpectrumAnalyzerThread::buildAnalysis (const BuildPlan& plan,
                                                                                        const DisplayTransformer& transformer,
                                                                                        double rate) const
{
    auto analysis = std::make_unique<Analysis>();
    analysis->analyzer = createAnalyzer (configuration, transformer, rate);
    analysis->inputBuffer = std::make_unique<juce::AudioBuffer<float>> (plan.numChannels, juce::jmax (1, plan.minBlockSize));
    analysis->inputBuffer->clear();

    auto& mapping = analysis->ringMapping;
    mapping.sourceChannels = plan.inputChannels.elements;
    mapping.kinds = plan.midSideModes.elements;
    mapping.partnerChannels = plan.midSideChannels.elements;
    mapping.defaultSourceChannel = plan.inputChannels.missing;
    mapping.defaultKind = plan.midSideModes.missing;
    mapping.defaultPartnerChannel = plan.midSideChannels.missing;

    analysis->numChannels = plan.numChannels;
    analysis->minBlockSize = plan.minBlockSize;
    analysis->maxBlockSize = plan.maxBlockSize;
    return analysis;
}

void SpectrumAnalyzerThread::install (Analysis& analysis)
{
    {
        // Swaps only: the audio thread's try-lock fails for no longer than that. What the
        // ring holds was written through the replaced mapping.
        const juce::SpinLock::ScopedLockType ml (ringMappingLock);
        std::swap (ringMapping, analysis.ringMapping);

        if (ring != nullptr)
            ring->skip (ring->getNumReady());

        numInputChannels = analysis.numChannels;
    }

    std::swap (analyzer, analysis.analyzer);
    std::swap (inputBuffer, analysis.inputBuffer);
    maxBlockSize = analysis.maxBlockSize;
    minBlockSize = analysis.minBlockSize;
    currentBlockSize = analysis.minBlockSize;
    cpuShare = 0.9f;
}

void SpectrumAnalyzerThread::handOver (std::unique_ptr<Analysis> analysis)
{
    std::unique_ptr<Analysis> notTaken;

    {
        const juce::SpinLock::ScopedLockType hl (handOverLock);
        notTaken = std::move (handedOver);
        handedOver = std::move (analysis);
        analysisWaiting = true;
    }

    notify();
    builder->dispose (std::move (notTaken));
}

void SpectrumAnalyzerThread::handleAsyncUpdate()
{
    const juce::ScopedLock sl (lock);
    int generation = 0;
    auto analysis = builder->takeResult (generation);

    // A build for a request made before the last rebuild or stop is dropped.
    if (analysis == nullptr || generation != requestedBuild || ! isThreadRunning())
    {
        builder->dispose (std::move (analysis));
        return;
    }

    builtAnalyzer = analysis->analyzer.get();

    // Settings and display changes made while it was built went to its predecessor.
    builtAnalyzer->loadSettings (configuration);
    builtAnalyzer->setDisplayTransformer (displayTransformer);
    handOver (std::move (analysis));
}

void SpectrumAnalyzerThread::installHandedOver()
{
    if (! analysisWaiting.load())
        return;

    std::unique_ptr<Analysis> next;

    {
        const juce::SpinLock::ScopedLockType hl (handOverLock);
        next = std::move (handedOver);
        analysisWaiting = false;
    }

    if (next != nullptr)
        install (*next);

    // next now holds the replaced analyser and buffers, freed here.
}

void SpectrumAnalyzerThread::rebuildAnalyzer()
{
    const juce::ScopedLock sl (lock);
    const bool running = isThreadRunning();

    if (! (sampleRate > 0.0))
    {
        stopAnalysis();
        return;
    }

    const auto plan = planBuild (configuration, sampleRate, ringChannels, ringCapacity);
    inputChannels = plan.inputChannels;
    midSideModes = plan.midSideModes;
    midSideChannels = plan.midSideChannels;

    if (! plan.valid)
    {
        stopAnalysis();
        return;
    }

    configurationAtBuild.restoreFromValueTree (configuration.copyState(), false);
    const int generation = ++requestedBuild;

    if (running)
    {
        builder->request ({ plan, displayTransformer, sampleRate, generation });
        return;
    }

    auto analysis = buildAnalysis (plan, displayTransformer, sampleRate);
    builtAnalyzer = analysis->analyzer.get();

    if (ring == nullptr)
    {
        const juce::SpinLock::ScopedLockType ml (ringMappingLock);
        ring = std::make_unique<AudioRingBuffer<float>> (ringChannels, ringCapacity);
    }

    install (*analysis);
    startThread();
}

void SpectrumAnalyzerThread::setDisplayTransformer (const DisplayTransformer& transformer)
{
    const juce::ScopedLock sl (lock);
    displayTransformer = transformer;

    if (builtAnalyzer != nullptr && builtAnalyzer->setDisplayTransformer (transformer))
    {
        refreshRequested = 1;
        notify();
    }
}

DisplayTransformer SpectrumAnalyzerThread::getDisplayTransformer() const
{
    const juce::ScopedLock sl (lock);
    return displayTransformer;
}

void SpectrumAnalyzerThread::setPeakSpan (float a, float b)
{
    const juce::ScopedLock sl (lock);
    float from = juce::jmin (a, b), to = juce::jmax (a, b);

    if ((float) displayTransformer.width * (to - from) < (float) minSpanPixels)
        from = to = -1.0f;

    peakSpanFrom = from;
    peakSpanTo = to;

    if (from != appliedSpanFrom || to != appliedSpanTo)
    {
        resetPeaksRequested = true;
        refreshRequested = 1;
        notify();
        appliedSpanFrom = from;
        appliedSpanTo = to;
    }
}

void SpectrumAnalyzerThread::addReceiver (SpectrumReciever* receiver)
{
    const juce::ScopedLock rl (receiversLock);
    receivers.addIfNotAlreadyThere (receiver);
}

void SpectrumAnalyzerThread::removeReceiver (SpectrumReciever* receiver)
{
    const juce::ScopedLock rl (receiversLock);
    receivers.removeAllInstancesOf (receiver);
}

bool SpectrumAnalyzerThread::writeFromAudioThread (const juce::dsp::AudioBlock<const float>& block)
{
    if (! isThreadRunning())
        return false;

    const juce::SpinLock::ScopedTryLockType ml (ringMappingLock);

    if (! ml.isLocked() || ring == nullptr)
        return false;

    if (ring->write (block, &ringMapping, numInputChannels.load()))
        return true;

    droppedInputBlocks.fetch_add (1);
    return false;
}

void SpectrumAnalyzerThread::handleSettings()
{
    // Stopped before anything is read: a change made meanwhile starts it again.
    settingsTimer.stopTimer();
    ++settingsCalls;

    const juce::ScopedLock sl (lock);

    if (! isThreadRunning())
        return;

    // Either way handed over for the next block; the thread also stores a frozen trace
    // when it takes a freeze. Nothing here waits for the block in progress.
    if (builtAnalyzer == nullptr || SpectrumAnalyzerAbstract::requiresRebuild (configuration, configurationAtBuild))
    {
        rebuildAnalyzer();
        return;
    }

    builtAnalyzer->loadSettings (configuration);
    notify();
}

void SpectrumAnalyzerThread::takeSettingsOnAnalyserThread()
{
    const bool wasFrozen = analyzer->isFrozen();

    if (! analyzer->takePendingSettings() || wasFrozen || ! analyzer->isFrozen())
        return;

    // The configuration's lock first, as everywhere both are held.
    const juce::ScopedLock cl (configuration.lock);

    if (! configuration.isFrozen())
        return;

    const juce::ScopedLock al (analyzer->lock);

    if (analyzer->hasData())
        configuration.storeFrozenTrace (analyzer->getMagnitudes(), analyzer->getHoldMagnitudes(), analyzer->getRmsPowers());
}

void SpectrumAnalyzerThread::resumeAfterPause()
{
    const int channels = numInputChannels.load();
    currentBlockSize = minBlockSize.load();
    inputBuffer->setSize (channels, juce::jmax (1, minBlockSize.load()), false, false, true);
    ring->skip (ring->getNumReady());

    const juce::ScopedLock al (analyzer->lock);
    analyzer->restartFadeIn();
    analyzer->reset();
}

SpectrumAnalyzerThread::Wait SpectrumAnalyzerThread::waitForBlock()
{
    while (! threadShouldExit())
    {
        if (analysisWaiting.load() || analyzer->hasPendingSettings())
            return Wait::newSettings;

        if (adaptBlockSize)
        {
            const int available = ring->getNumReady();
            int length = inputBuffer->getNumSamples();

            if (available - 2 * length > 0)
                length = juce::jmin ((int) (length * 1.1), maxBlockSize.load());
            else if (length > minBlockSize.load() && cpuShare.load() < 0.5f)
                length = juce::jmax ((int) (length * 0.9), minBlockSize.load());

            if (length != inputBuffer->getNumSamples())
                inputBuffer->setSize (inputBuffer->getNumChannels(), length, true, false, true);
        }

        currentBlockSize = inputBuffer->getNumSamples();

        if (ring->getNumReady() >= currentBlockSize.load())
        {
            dataFlowing = true;
            silentMs = 0;
            inputBuffer->setNotClear();
            ring->read (juce::dsp::AudioBlock<float> (*inputBuffer));
            return Wait::block;
        }

        wait (waitStepMs);

        if (silentMs >= silenceNoticeMs && notifyOnSilence && dataFlowing)
        {
            dataFlowing = false;
            notifyReceivers();
        }

        silentMs += waitStepMs;
    }

    return Wait::exit;
}

void SpectrumAnalyzerThread::distribute (std::unique_ptr<SpectrumAnalyzerOutput> output)
{
    const juce::ScopedLock rl (receiversLock);

    for (int i = receivers.size(); --i >= 0;)
    {
        auto& fifo = receivers.getUnchecked (i)->results;

        if (fifo.getFreeSpace() < 2)
            continue;

        if (i == 0)
            fifo.push (output.release());
        else
            fifo.push (new SpectrumAnalyzerOutput (*output));
    }

    for (auto* receiver : receivers)
        receiver->dataArrived();
}

void SpectrumAnalyzerThread::run()
{
    const juce::ScopedNoDenormals noDenormals;
    droppedInputBlocks = 0;
    silentMs = 0;

    if (inputBuffer == nullptr)
        inputBuffer = std::make_unique<juce::AudioBuffer<float>> (numInputChannels.load(), juce::jmax (1, minBlockSize.load()));

    while (! threadShouldExit())
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        installHandedOver();
        takeSettingsOnAnalyserThread();
        const bool frozen = analyzer->isFrozen();

        if (frozen)
        {
            inputBuffer->setSize (numInputChannels.load(), 0, false, false, true);
        }
        else
        {
            if (inputBuffer->getNumSamples() == 0)
                resumeAfterPause();

            const auto waited = waitForBlock();

            if (waited == Wait::exit)
                break;

            if (waited == Wait::newSettings)
                continue;
        }

        const auto t1 = juce::Time::getHighResolutionTicks();

        if (! threadShouldExit())
        {
            auto output = analyzer->process (*inputBuffer, resetPeaksRequested.load(), peakSpanFrom.load(), peakSpanTo.load());
            resetPeaksRequested = false;

            if (output != nullptr)
                distribute (std::move (output));
        }

        const auto t2 = juce::Time::getHighResolutionTicks();

        if (t2 > t1)
        {
            if (! frozen)
            {
                const float share = (float) (t2 - t1) / (float) (t2 - t0);
                cpuShare = cpuShare.load() + (share - cpuShare.load()) * 0.01f;
                continue;
            }

            cpuShare = 0.9f;
        }
        else if (! frozen)
        {
            continue;
        }

        int expected = 1;

        if (! refreshRequested.compare_exchange_strong (expected, 0))
            wait (frozenWaitMs);
    }
}
} // namespace VxLib
