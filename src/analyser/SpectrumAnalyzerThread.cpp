#include "analyser/SpectrumAnalyzerThread.h"

#include "analyser/AnalyzerLimits.h"
#include "analyser/RetiredAnalysers.h"
#include "analyser/SpectrumAnalyzerAnalog.h"
#include "analyser/SpectrumAnalyzerFFT.h"
#include "foundation/ThreadPriority.h"
#include "foundation/ThreadStop.h"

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

bool isBuildable (const AnalyserStructure& structure, double rate, int channelsInRing) noexcept
{
    const int channels = structure.numInputChannels;
    return rate > 0.0 && structure.timeBufferDivisor > 0 && channels > 0 && channels <= channelsInRing
        && channels <= AnalyzerLimits::maxChannels;
}
} // namespace

SpectrumAnalyzerThread::SpectrumAnalyzerThread (SpectrumAnalyzerConfiguration& config, int channels, int capacity)
    : juce::Thread ("Spectrometer"),
      ringChannels (juce::jmax (0, channels)),
      ringCapacity (juce::jmax (2, capacity)),
      configuration (config)
{
    builder = std::make_unique<AnalyserBuilder> ([this] {
        const std::lock_guard<std::mutex> ol (ownerLock);

        if (! retired)
            triggerAsyncUpdate();
    });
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
    stopThreadWithoutKilling();
}

void SpectrumAnalyzerThread::retire (std::unique_ptr<SpectrumAnalyzerThread> thread,
                                     std::unique_ptr<SpectrumAnalyzerConfiguration> ownConfiguration)
{
    if (thread != nullptr)
    {
        thread->settingsTimer.stopTimer();
        thread->configuration.removeAnalyzerThread (thread.get());
        thread->stopAnalysis();

        {
            const std::lock_guard<std::mutex> ol (thread->ownerLock);
            thread->retired = true;
        }

        // Nothing is posted after this, so the deletion elsewhere races no message.
        thread->cancelPendingUpdate();
    }

    if (ownConfiguration != nullptr)
    {
        // Its change message is not delivered once it is given up.
        ownConfiguration->removeAllChangeListeners();
        ownConfiguration->dispatchPendingMessages();
    }

    RetiredAnalysers::add ([thread = std::shared_ptr<SpectrumAnalyzerThread> (std::move (thread)),
                            configuration = std::shared_ptr<SpectrumAnalyzerConfiguration> (std::move (ownConfiguration))]() mutable {
        thread.reset();
        configuration.reset();
    });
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

    if (isAnalysing())
        rebuildAnalyzer();
}

double SpectrumAnalyzerThread::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

void SpectrumAnalyzerThread::stopThreadWithoutKilling()
{
    // Only on destruction: the loop checks between blocks and waits in short steps; wait
    // for it however long a block takes rather than kill it with a lock held.
    stopThreadPromptly (*this, stopWaitMs, IfStillRunning::waitOn);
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

    if (! isAnalysing())
        return;

    {
        // Under the lock the delivery holds: no Output of the block in progress arrives
        // after the queues are emptied.
        const juce::ScopedLock rl (receiversLock);
        runSwitch.stop();

        for (auto* receiver : receivers)
            while (! receiver->results.isEmpty())
                giveBack (std::unique_ptr<SpectrumAnalyzerOutput> (receiver->results.pop()));
    }

    // Leaves a wait at once; a block in progress ends on its own, and the analyser thread
    // then frees what it holds. A build it did not take stays in the mailbox, the newest.
    notify();
    notifyReceivers();
}

SpectrumAnalyzerThread::BuildPlan SpectrumAnalyzerThread::planBuild (const SpectrumAnalyzerConfiguration& config, double rate,
                                                                      int channelsInRing, int capacity)
{
    return planBuild (AnalyserStructure::read (config), rate, channelsInRing, capacity);
}

SpectrumAnalyzerThread::BuildPlan SpectrumAnalyzerThread::planBuild (const AnalyserStructure& structure, double rate, int channelsInRing,
                                                                      int capacity)
{
    BuildPlan plan;
    plan.numChannels = structure.numInputChannels;
    plan.inputChannels = structure.inputChannels.cutTo (plan.numChannels);
    plan.midSideModes = structure.midSideModes.cutTo (plan.numChannels);
    plan.midSideChannels = structure.midSideChannels.cutTo (plan.numChannels);

    if (! isBuildable (structure, rate, channelsInRing))
        return plan;

    plan.maxBlockSize = (juce::jmax (2, capacity) - 1) / 2;
    const int blockLength = structure.timeBufferDefinedInMs
                                ? AnalyzerLimits::samples (rate * structure.timeBufferInMs / 1000.0, plan.maxBlockSize)
                                : (1 << AnalyzerLimits::fftOrder (structure.fftSizePowerOfTwo))
                                      / AnalyzerLimits::divisor (structure.timeBufferDivisor);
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
    installedSession = analysis.session;
    maxBlockSize = analysis.maxBlockSize;
    minBlockSize = analysis.minBlockSize;
    currentBlockSize = analysis.minBlockSize;
    cpuShare = 0.9f;
    installedGeneration = analysis.generation;
}

void SpectrumAnalyzerThread::handleAsyncUpdate()
{
    const juce::ScopedLock sl (lock);
    auto analysis = builder->takeResult();

    // A build for a request made before the last rebuild or stop is dropped.
    if (analysis == nullptr || analysis->generation != requestedBuild || ! isAnalysing())
    {
        builder->dispose (std::move (analysis));
        return;
    }

    builtAnalyzer = analysis->analyzer.get();
    analysis->session = runSwitch.getSession();

    const auto& mapping = analysis->ringMapping;
    inputChannels = { mapping.sourceChannels, mapping.defaultSourceChannel };
    midSideModes = { mapping.kinds, mapping.defaultKind };
    midSideChannels = { mapping.partnerChannels, mapping.defaultPartnerChannel };

    // Settings and display changes made while it was built went to its predecessor.
    builtAnalyzer->loadSettings (configuration);
    builtAnalyzer->setDisplayTransformer (displayTransformer);
    builder->dispose (mailbox.put (std::move (analysis)));
    notify();
}

bool SpectrumAnalyzerThread::isLatestBuildInUse() const
{
    const juce::ScopedLock sl (lock);
    return installedGeneration.load() == requestedBuild;
}

void SpectrumAnalyzerThread::installHandedOver()
{
    if (auto next = mailbox.take())
        install (*next);

    // The mailbox's build now holds the replaced analyser and buffers, freed here.
}

void SpectrumAnalyzerThread::rebuildAnalyzer()
{
    const juce::ScopedLock sl (lock);

    // One short read under the configuration's lock; the plan and everything sized by it
    // are made from this snapshot on the builder thread.
    auto structure = AnalyserStructure::read (configuration);

    if (! isBuildable (structure, sampleRate, ringChannels))
    {
        stopAnalysis();
        return;
    }

    requestedStructure = structure;
    const int generation = ++requestedBuild;

    if (ring == nullptr)
    {
        const juce::SpinLock::ScopedLockType ml (ringMappingLock);
        ring = std::make_unique<AudioRingBuffer<float>> (ringChannels, ringCapacity);
    }

    if (! isAnalysing())
    {
        // Without receiversLock: a delivery still under way belongs to the stopped session
        // and drops its Output either way, so this never waits for the analyser thread.
        droppedInputBlocks = 0;
        runSwitch.start();
    }

    // Built away from here even for a stopped analysis: the heaviest analysers take longer
    // to build than a key may wait.
    builder->request (
        [this, structure = std::move (structure), transformer = displayTransformer, rate = sampleRate] {
            return buildAnalysis (planBuild (structure, rate, ringChannels, ringCapacity), transformer, rate);
        },
        generation);

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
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

    if (receivers.contains (receiver))
        while (! receiver->results.isEmpty())
            giveBack (std::unique_ptr<SpectrumAnalyzerOutput> (receiver->results.pop()));

    receivers.removeAllInstancesOf (receiver);
}

bool SpectrumAnalyzerThread::writeFromAudioThread (const juce::dsp::AudioBlock<const float>& block)
{
    if (! isAnalysing())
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

    if (! isAnalysing())
        return;

    // Either way handed over for the next block; the thread also stores a frozen trace
    // when it takes a freeze. Nothing here waits for the block in progress.
    if (builtAnalyzer == nullptr || AnalyserStructure::read (configuration) != requestedStructure)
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

SpectrumAnalyzerThread::Wait SpectrumAnalyzerThread::waitForBlock (int session)
{
    while (! shouldLeave (session))
    {
        if (mailbox.isWaiting() || analyzer->hasPendingSettings())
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

void SpectrumAnalyzerThread::distribute (std::unique_ptr<SpectrumAnalyzerOutput> output, int session)
{
    // The copies are made before the lock that the message thread takes to stop the
    // analysis or remove a receiver: this thread runs below normal priority and may wait
    // long to run again in the middle of an allocation. A queue only gains room meanwhile.
    size_t wanted = 0;

    {
        const juce::ScopedLock rl (receiversLock);

        for (auto* receiver : receivers)
            wanted += receiver->results.getFreeSpace() >= 2 ? 1 : 0;
    }

    deliveries.clear();

    if (wanted > 0)
        deliveries.push_back (std::move (output));

    while (deliveries.size() < wanted)
        deliveries.push_back (std::make_unique<SpectrumAnalyzerOutput> (*deliveries.front()));

    {
        const juce::ScopedLock rl (receiversLock);

        // Stopped or restarted while the block was analysed: the queues were emptied for good.
        if (runSwitch.getSession() == session)
        {
            for (auto* receiver : receivers)
            {
                if (! deliveries.empty() && receiver->results.push (deliveries.back().get()))
                {
                    (void) deliveries.back().release();
                    deliveries.pop_back();
                }
            }

            for (auto* receiver : receivers)
                receiver->dataArrived();
        }
    }

    // What no receiver took is freed here, with no lock held.
    deliveries.clear();
}

void SpectrumAnalyzerThread::releaseBlockResources (int session)
{
    inputBuffer.reset();
    spentOutputs.freeAll();

    if (ring != nullptr)
        ring->skip (ring->getNumReady());

    runSwitch.markIdle (session);
}

void SpectrumAnalyzerThread::run()
{
    lowerCallingThreadPriority();
    // A stop or a hand-over wakes it from the message thread, which goes on first.
    stopCallingThreadPreemptingItsWaker();
    const juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit())
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        installHandedOver();
        spentOutputs.freeAll();
        const int session = runSwitch.getSession();

        // Stopped, or started and its first build not here yet: nothing to analyse with.
        if (! runSwitch.isRunning() || installedSession != session || analyzer == nullptr)
        {
            releaseBlockResources (session);
            wait (-1);
            continue;
        }

        if (inputBuffer == nullptr)
        {
            silentMs = 0;
            inputBuffer = std::make_unique<juce::AudioBuffer<float>> (numInputChannels.load(), juce::jmax (1, minBlockSize.load()));
        }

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

            if (waitForBlock (session) != Wait::block)
                continue;
        }

        const auto t1 = juce::Time::getHighResolutionTicks();

        if (! shouldLeave (session))
        {
            insideBlock = true;
            auto output = analyzer->process (*inputBuffer, resetPeaksRequested.load(), peakSpanFrom.load(), peakSpanTo.load());
            resetPeaksRequested = false;

            if (output != nullptr)
                distribute (std::move (output), session);

            insideBlock = false;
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
