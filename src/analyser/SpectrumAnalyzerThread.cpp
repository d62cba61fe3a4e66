#include "analyser/SpectrumAnalyzerThread.h"

#include "analyser/AnalyzerLimits.h"
#include "analyser/SpectrumAnalyzerAnalog.h"
#include "analyser/SpectrumAnalyzerFFT.h"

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

SpectrumAnalyzerThread::SpectrumAnalyzerThread (SpectrumAnalyzerConfiguration& config, int channels, int capacity)
    : juce::Thread ("Spectrometer"),
      ringChannels (juce::jmax (0, channels)),
      ringCapacity (juce::jmax (2, capacity)),
      configuration (config)
{
    settingsTimer.callback = [this] { handleSettings(); };
    configuration.addAnalyzerThread (this);
}

SpectrumAnalyzerThread::~SpectrumAnalyzerThread()
{
    settingsTimer.stopTimer();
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

    if (! isThreadRunning())
        return;

    stopThreadWithoutKilling();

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

void SpectrumAnalyzerThread::rebuildAnalyzer()
{
    const juce::ScopedLock sl (lock);
    stopAnalysis();

    if (! (sampleRate > 0.0))
        return;

    const auto plan = planBuild (configuration, sampleRate, ringChannels, ringCapacity);
    inputChannels = plan.inputChannels;
    midSideModes = plan.midSideModes;
    midSideChannels = plan.midSideChannels;

    {
        const juce::SpinLock::ScopedLockType ml (ringMappingLock);

        if (ring == nullptr)
            ring = std::make_unique<AudioRingBuffer<float>> (ringChannels, ringCapacity);

        ringMapping.sourceChannels = inputChannels.elements;
        ringMapping.kinds = midSideModes.elements;
        ringMapping.partnerChannels = midSideChannels.elements;
        ringMapping.defaultSourceChannel = inputChannels.missing;
        ringMapping.defaultKind = midSideModes.missing;
        ringMapping.defaultPartnerChannel = midSideChannels.missing;
    }

    if (! plan.valid)
        return;

    configurationAtBuild.restoreFromValueTree (configuration.copyState(), false);

    maxBlockSize = plan.maxBlockSize;
    minBlockSize = plan.minBlockSize;
    currentBlockSize = plan.minBlockSize;

    analyzer = createAnalyzer (configuration, displayTransformer, sampleRate);

    numInputChannels = plan.numChannels;
    inputBuffer = std::make_unique<juce::AudioBuffer<float>> (plan.numChannels, juce::jmax (1, plan.minBlockSize));
    inputBuffer->clear();
    cpuShare = 0.9f;
    startThread();
}

void SpectrumAnalyzerThread::setDisplayTransformer (const DisplayTransformer& transformer)
{
    const juce::ScopedLock sl (lock);
    displayTransformer = transformer;

    if (analyzer != nullptr && analyzer->setDisplayTransformer (transformer))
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

    if (analyzer == nullptr || SpectrumAnalyzerAbstract::requiresRebuild (configuration, configurationAtBuild))
    {
        rebuildAnalyzer();
        return;
    }

    // Handed over for the next block; the thread also stores a frozen trace when it takes
    // a freeze. Nothing here waits for the block in progress.
    analyzer->loadSettings (configuration);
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
        if (analyzer->hasPendingSettings())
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
