#pragma once

#include "dsp/oversampling/AudioBufferBackup.h"
#include "equalizer/BackgroundDeleteQueue.h"
#include "foundation/ThreadStop.h"
#include "processor/CircularFIFO.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

namespace VxLib
{
/** Samples startSample .. startSample + numSamples - 1 of numChannels channels, filtered in
    place by a kernel. */
struct KernelAudioBlock
{
    float* const* channels = nullptr;
    int numChannels = 0;
    int startSample = 0;
    int numSamples = 0;

    KernelAudioBlock subBlock (int offset, int length) const noexcept
    {
        return { channels, numChannels, startSample + offset, length };
    }

    float* getChannel (int channel) const noexcept { return channels[channel] + startSample; }
};

/** Hands processing kernels (one filter each) from the threads that build them to the audio
    thread, which lets a new kernel run on a copy of the signal until its state has settled
    (pre-roll) and then cross-fades linearly from the kernel in use to it.

    Threads and locks:
    - addKernel and addParameterChangeMarker: any thread that changes the settings
      (message thread, host automation, the processor's jobs). They take the ready FIFO's
      writer lock only and never the callback lock, so a writer may hold its band's lock.
      When the FIFO is full the newest kernel waits in a one-entry slot (a kernel it displaces
      there is retired) and a marker in an atomic, so no change is ever lost.
    - processBlock / processSubBlock: the audio thread, with callbackLock held by the caller
      (the plug-in wrapper holds it around every block). Real-time safe: no allocation (the
      scratch buffer is sized by prepare), no blocking lock, no deletion: a kernel the shared
      delete queue refuses (full, or another thread adding at that moment) waits in a
      backlog for a later block.
    - prepare, reset, switchToPending and the destructor take callbackLock themselves; their
      callers take callbackLock before any band lock (lock order: callback lock, prepare
      lock, band lock, FIFO and pool locks).

    Retired kernels go to the process-wide BackgroundDeleteQueue100, which deletes them on
    its own thread; the queue lives while any kernel processor does.

    The juce::Thread base ("ThreadStarter") would prepare kernels in the background; no kernel
    here needs it, so it is never started. */
template <typename KernelType>
class TransitionKernelProcessor : private juce::Thread
{
public:
    /** One filter on its way to and through the audio thread. */
    class Kernel
    {
    public:
        virtual ~Kernel() = default;

        /** process, then counts the block against the pre-roll; returns what remains. */
        virtual int processAndCount (const KernelAudioBlock& block)
        {
            process (block);
            preRollRemaining = std::max (0, preRollRemaining - block.numSamples);
            return preRollRemaining;
        }

        /** Filters the block in place. */
        virtual void process (const KernelAudioBlock& block) = 0;
        /** Clears the filter state. */
        virtual void reset() = 0;
        /** Applies the current settings again (they glide). Audio thread: returns false when
            the settings could not be read without waiting; the processor asks again at its
            next block. */
        virtual bool reapplyParameters() = 0;
        /** True when both filter alike: same design and parameters, or neither has one. */
        virtual bool isEquivalentTo (const Kernel& other) const = 0;
        /** True when the kernel has no filter (the signal passes). */
        virtual bool isEmpty() const = 0;

        /** Called by addKernel: stores the pre-roll; true would ask for background work. */
        virtual bool prepare (int, int preRoll)
        {
            preRollRemaining = preRoll;
            return false;
        }

        virtual void prepareInBackground() {}
        virtual int getPreRollRemaining() const { return preRollRemaining; }
        virtual void clearPreRoll() { preRollRemaining = 0; }

        /** The processor the kernel was handed to (set by addKernel). */
        TransitionKernelProcessor* owner = nullptr;
        int preRollRemaining = -1;

    private:
        friend class TransitionKernelProcessor;
        // Order of hand-over, from 1: which of two kernels is newer.
        std::uint64_t handOverNumber = 0;
    };

    using Fifo = CircularFIFOOwned<Kernel*, juce::CriticalSection, juce::DummyCriticalSection>;
    using IncomingFifo = CircularFIFOOwned<Kernel*, juce::CriticalSection, juce::CriticalSection>;
    using DeleteQueue = BackgroundDeleteQueue100<Kernel, juce::CriticalSection>;

    static constexpr int fifoCapacity = 100;
    static constexpr double transitionSeconds = 0.12;
    static constexpr double preRollSeconds = 0.08;

    explicit TransitionKernelProcessor (const juce::CriticalSection& callbackLockToUse)
        : juce::Thread ("ThreadStarter"), callbackLock (callbackLockToUse)
    {
        reset();
    }

    ~TransitionKernelProcessor() override
    {
        stopThreadPromptly (*this, 50000);
        const juce::ScopedLock sl (callbackLock);
        retireQueued();

        for (auto** kernel : { &pendingKernel, &previousKernel, &currentKernel })
        {
            delete *kernel;
            *kernel = nullptr;
        }

        deleteBacklog();
    }

    //==============================================================================
    // Writers.

    /** Hands a kernel over; the processor (or the delete queue) owns it from here. Null is
        ignored. */
    void addKernel (Kernel* kernel)
    {
        if (kernel == nullptr)
            return;

        kernel->owner = this;

        if (kernel->prepare (0, preRollLength.load()))
        {
            if (incomingFifo.getFreeSpace() <= 1)
                drainIncoming();

            if (! incomingFifo.push (kernel))
                retire (kernel);

            return;
        }

        Kernel* displaced = nullptr;

        {
            const juce::ScopedLock writer (readyFifo.getWriterLock());
            kernel->handOverNumber = ++handOverCount;

            // Once a kernel waits in the slot, later ones follow it there, so whatever the
            // FIFO holds is always older than the slot's kernel.
            if (parkedKernel.load() != nullptr || ! readyFifo.push (kernel))
                displaced = parkedKernel.exchange (kernel);
        }

        retire (displaced);
    }

    /** Tells the audio thread that the settings changed: the kernel it is about to take over,
        or else the current one, re-applies them and glides there. */
    void addParameterChangeMarker()
    {
        const juce::ScopedLock writer (readyFifo.getWriterLock());

        if (parkedKernel.load() != nullptr || ! readyFifo.push (nullptr))
            parkedMarker.store (handOverCount + 1);
    }

    //==============================================================================
    // Set-up (not the audio thread).

    /** Lengths for the design rate R = host rate x oversampling factor (a cross-fade of
        max (1, R x 0.12) samples, a pre-roll of R x 0.08) and a scratch buffer for blocks of
        up to numChannels x maxBlockSamples. */
    void prepare (double designRate, int numChannels, int maxBlockSamples)
    {
        const juce::ScopedLock sl (callbackLock);
        transitionLength = std::max (1, (int) (designRate * transitionSeconds));
        preRollLength.store ((int) (designRate * preRollSeconds));
        scratchBuffer.reserve (std::max (1, numChannels), std::max (1, maxBlockSamples));
    }

    /** Retires every handed-over kernel and deletes the pending, current and previous ones;
        no cross-fade remains. */
    void reset()
    {
        const juce::ScopedLock sl (callbackLock);
        retireQueued();
        transitionRemaining = 0;

        for (auto** kernel : { &pendingKernel, &previousKernel, &currentKernel })
        {
            delete *kernel;
            *kernel = nullptr;
        }

        deleteBacklog();
        reapplyOutstanding = false;
    }

    /** A pending kernel takes over at once (the current one is retired); the current kernel's
        state is cleared and no cross-fade remains. */
    void switchToPending()
    {
        const juce::ScopedLock sl (callbackLock);

        if (pendingKernel != nullptr)
        {
            retire (currentKernel);
            currentKernel = std::exchange (pendingKernel, nullptr);
        }

        if (currentKernel != nullptr)
            currentKernel->reset();

        transitionRemaining = 0;
    }

    //==============================================================================
    // Audio thread, callbackLock held by the caller.

    /** Takes over the newest handed-over kernel when none is pending, pre-rolls a pending one,
        and filters the block through the current kernel, cross-fading where one runs. */
    void processBlock (const KernelAudioBlock& block)
    {
        flushBacklog();
        bool parametersChanged = takeHandedOver();

        if (parametersChanged || reapplyOutstanding)
        {
            reapplyOutstanding = false;

            if (auto* target = pendingKernel != nullptr ? pendingKernel : currentKernel)
                reapplyOutstanding = ! target->reapplyParameters();
        }

        bool preRolled = false;

        if (pendingKernel != nullptr && (pendingKernel->getPreRollRemaining() > 0 || transitionRemaining > 0))
        {
            pendingKernel->processAndCount (copyToScratch (block, block.numSamples));
            preRolled = true;
        }

        for (int done = 0; done < block.numSamples;)
        {
            if (! preRolled)
                takeOverPendingIfSettled();

            done += processSubBlock (block.subBlock (done, block.numSamples - done));
        }
    }

    /** Filters the start of the block and returns how many samples it did: all of them
        without a cross-fade, else up to the end of the cross-fade. */
    int processSubBlock (const KernelAudioBlock& block)
    {
        const int m = block.numSamples;

        if (m <= 0)
            return std::max (0, m);

        if (transitionRemaining <= 0)
        {
            if (currentKernel != nullptr)
                currentKernel->processAndCount (block);

            return m;
        }

        const int k = std::min (m, transitionRemaining);
        const double length = (double) transitionLength;
        const double a = (double) transitionRemaining / length;
        const double b = (double) (transitionRemaining - k) / length;
        const double step = (a - b) / (double) k;

        const auto outgoing = copyToScratch (block, k);

        if (previousKernel != nullptr)
            previousKernel->processAndCount (outgoing);

        const auto incoming = block.subBlock (0, k);

        if (currentKernel != nullptr)
            currentKernel->processAndCount (incoming);

        for (int c = 0; c < block.numChannels; ++c)
        {
            auto* target = incoming.getChannel (c);
            const auto* old = outgoing.getChannel (c);

            for (int i = 0; i < k; ++i)
            {
                const double oldGain = a - step * (double) i;
                target[i] = (float) ((double) target[i] * (1.0 - oldGain) + (double) old[i] * oldGain);
            }
        }

        transitionRemaining -= k;
        return k;
    }

    //==============================================================================
    // Queries: the audio thread, or any thread holding callbackLock.

    Kernel* getCurrentKernel() const noexcept { return currentKernel; }
    Kernel* getPendingKernel() const noexcept { return pendingKernel; }
    Kernel* getPreviousKernel() const noexcept { return previousKernel; }
    int getTransitionRemaining() const noexcept { return transitionRemaining; }
    int getTransitionLength() const noexcept { return transitionLength; }
    int getPreRollLength() const noexcept { return preRollLength.load(); }
    bool isTransitionRunning() const noexcept { return transitionRemaining > 0; }

    /** True while anything handed over waits for the audio thread. */
    bool hasHandedOverWaiting() const noexcept
    {
        return ! readyFifo.isEmpty() || parkedKernel.load() != nullptr || parkedMarker.load() != 0;
    }

    /** The ready FIFO, for inspection; only its reader (the audio thread) pops. */
    Fifo& getReadyFifo() noexcept { return readyFifo; }
    /** The kernel waiting in the overflow slot, for inspection. */
    const Kernel* getParkedKernel() const noexcept { return parkedKernel.load(); }
    bool hasParkedMarker() const noexcept { return parkedMarker.load() != 0; }
    int getNumBackloggedKernels() const noexcept { return numBacklogged; }

    DeleteQueue& getDeleteQueue() noexcept { return *deleteQueue; }

private:
    void run() override {}

    /** Step 1 of processBlock: returns whether the settings changed since the last block. */
    bool takeHandedOver()
    {
        bool changed = false;

        if (const auto marker = parkedMarker.exchange (0); marker != 0)
        {
            changed = true;
            markersSeenAfter = std::max (markersSeenAfter, marker - 1);
        }

        if (pendingKernel != nullptr)
        {
            // Markers at the head are taken; a kernel there waits for the pending one.
            while (! readyFifo.isEmpty() && readyFifo.peek() == nullptr)
            {
                readyFifo.pop();
                changed = true;
            }

            return changed;
        }

        // Room for every kernel this block may still retire if the delete queue refuses.
        constexpr int reserve = 3;
        Kernel* newest = nullptr;

        const auto consider = [this, &newest] (Kernel* kernel)
        {
            if (kernel->handOverNumber <= newestTaken)
            {
                retireFromAudioThread (kernel);
                return;
            }

            if (newest != nullptr && newest->handOverNumber > kernel->handOverNumber)
                std::swap (newest, kernel);

            retireFromAudioThread (std::exchange (newest, kernel));
        };

        if (backlogRoom() >= reserve)
        {
            if (auto* parked = parkedKernel.exchange (nullptr))
                consider (parked);

            while (! readyFifo.isEmpty() && backlogRoom() >= reserve)
            {
                if (auto* kernel = readyFifo.pop())
                    consider (kernel);
                else
                    changed = true;
            }
        }

        if (newest == nullptr)
            return changed;

        newestTaken = newest->handOverNumber;

        // A marker that went to the overflow atomic after this kernel was handed over.
        if (markersSeenAfter >= newest->handOverNumber)
            changed = true;

        if (currentKernel == nullptr)
        {
            pendingKernel = newest;
            pendingKernel->clearPreRoll();
        }
        else if (newest->isEquivalentTo (*currentKernel))
        {
            retireFromAudioThread (newest);
        }
        else
        {
            pendingKernel = newest;
        }

        return changed;
    }

    void takeOverPendingIfSettled()
    {
        if (pendingKernel == nullptr || pendingKernel->getPreRollRemaining() > 0 || transitionRemaining > 0)
            return;

        if (currentKernel == nullptr)
        {
            transitionRemaining = 0;
        }
        else
        {
            transitionRemaining = transitionLength;
            retireFromAudioThread (std::exchange (previousKernel, currentKernel));
        }

        currentKernel = std::exchange (pendingKernel, nullptr);
    }

    /** The first numSamples of the block, copied into the scratch buffer. */
    KernelAudioBlock copyToScratch (const KernelAudioBlock& block, int numSamples)
    {
        auto& copy = scratchBuffer.getBuffer (block.numChannels, numSamples);

        for (int c = 0; c < block.numChannels; ++c)
            juce::FloatVectorOperations::copy (copy.getWritePointer (c), block.getChannel (c), numSamples);

        return { copy.getArrayOfWritePointers(), block.numChannels, 0, numSamples };
    }

    void drainIncoming()
    {
        while (! incomingFifo.isEmpty())
            if (auto* kernel = incomingFifo.pop())
                retire (kernel);
    }

    /** Every handed-over kernel and marker, retired; under callbackLock, not on the audio
        thread. */
    void retireQueued()
    {
        while (! readyFifo.isEmpty())
            retire (readyFifo.pop());

        drainIncoming();
        retire (parkedKernel.exchange (nullptr));
        parkedMarker.store (0);
    }

    /** Off the audio thread: to the delete queue, or deleted here when it is full. */
    void retire (Kernel* kernel)
    {
        if (kernel != nullptr && ! deleteQueue->add (kernel))
            delete kernel;
    }

    void retireFromAudioThread (Kernel* kernel)
    {
        if (kernel == nullptr)
            return;

        if (numBacklogged == 0 && deleteQueue->tryAdd (kernel))
            return;

        if (numBacklogged < backlogCapacity)
            backlog[(size_t) numBacklogged++] = kernel;
        else
            delete kernel; // unreachable: takeHandedOver keeps room for what a block retires
    }

    void flushBacklog()
    {
        while (numBacklogged > 0 && deleteQueue->tryAdd (backlog[(size_t) numBacklogged - 1]))
            backlog[(size_t) --numBacklogged] = nullptr;
    }

    void deleteBacklog()
    {
        while (numBacklogged > 0)
            delete std::exchange (backlog[(size_t) --numBacklogged], nullptr);
    }

    int backlogRoom() const noexcept { return backlogCapacity - numBacklogged; }

    //==============================================================================
    static constexpr int backlogCapacity = fifoCapacity + 28;

    const juce::CriticalSection& callbackLock;
    int transitionLength = 0;
    int transitionRemaining = 0;
    Kernel* currentKernel = nullptr;
    Kernel* previousKernel = nullptr;
    Kernel* pendingKernel = nullptr;
    std::atomic<int> preRollLength { 0 };
    juce::SharedResourcePointer<DeleteQueue> deleteQueue;
    Fifo readyFifo { fifoCapacity };
    IncomingFifo incomingFifo { fifoCapacity };
    AudioBufferBackup<float> scratchBuffer;

    // Overflow of a full ready FIFO: the newest kernel, and a marker holding 1 + the number
    // of the newest kernel handed over before it (0 for none).
    std::atomic<Kernel*> parkedKernel { nullptr };
    std::atomic<std::uint64_t> parkedMarker { 0 };
    std::uint64_t handOverCount = 0; // under the ready FIFO's writer lock

    // Audio side.
    std::uint64_t newestTaken = 0;
    std::uint64_t markersSeenAfter = 0;
    bool reapplyOutstanding = false;
    std::array<Kernel*, (size_t) backlogCapacity> backlog {};
    int numBacklogged = 0;

    JUCE_DECLARE_NON_COPYABLE (TransitionKernelProcessor)
};
} // namespace VxLib
