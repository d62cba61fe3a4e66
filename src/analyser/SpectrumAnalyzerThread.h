#pragma once

#include "analyser/AnalyserHandOver.h"
#include "analyser/AnalyserStructure.h"
#include "analyser/SpectrumAnalyzerAbstract.h"
#include "analyser/SpectrumAnalyzerConfiguration.h"
#include "analyser/SpectrumReciever.h"
#include "analyser/SpentOutputs.h"
#include "foundation/NestedTimer.h"
#include "processor/AudioRingBuffer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace VxLib
{
/** The thread "Spectrometer": takes blocks of the analysed channels from a sample ring that
    the audio thread fills, lets its analyser turn each block into an Output and hands one
    Output to every registered receiver. It also rebuilds the analyser when structural
    settings change, copies the current result into the configuration on freezing and
    paces itself (block length between the configured one and half the ring).

    The message thread never waits for the analyser thread: not for a rebuild, nor for a
    stop. A rebuild only reads the structural settings on the message thread (a few numbers
    and short lists) and hands them to the builder thread, which plans and builds from them
    (see AnalyserHandOver.h); the finished build comes back to the message thread, which
    brings its settings up to date and leaves it in a one-slot mailbox. The analyser thread
    takes it at the start of its next pass, drops what the ring holds from the old mapping,
    and frees what it replaces itself. A stop ends the session at once: the block in progress finishes
    (or the next check abandons it) without delivering its Output, and the analyser thread
    then frees its block buffer and what the ring holds, and waits, below normal priority
    like the builder, for the next start.

    Threads:
    - audio thread: writeFromAudioThread and isAnalysing only (lock-free apart from a
      try-lock; a block it cannot write is dropped and counted);
    - the analyser thread (run): reads the ring, takes the analysis and the settings the
      message thread left for it and frees the Outputs given back at the start of each
      pass, and takes the analyser's lock
      (inside process), receiversLock, the ring mapping's spin lock (for a few pointer
      swaps) and on freezing the configuration's lock then the analyser's; never `lock`;
    - the builder thread: builds from the configuration, taking only its lock;
    - message thread: everything else. It takes `lock` first, then the configuration's, and
      receiversLock for no longer than one delivery of Outputs; it never waits for the
      analyser's lock nor for the analyser thread. Only the destructor waits for it (and for
      the builder) to end; an owner that must not wait gives the thread up with retire,
      which hands the deletion to the retirement thread (RetiredAnalysers.h).
    The configuration outlives the thread; receivers are removed before they are destroyed.
*/
class SpectrumAnalyzerThread : private juce::Thread,
                               private juce::AsyncUpdater
{
public:
    /** What a rebuild makes of a configuration: the analysed channels with their ring
        mapping and the block length bounds, or nothing (valid false). */
    struct BuildPlan
    {
        bool valid = false;
        int numChannels = 0;
        DefaultedIntArray inputChannels { {}, -1 }, midSideModes { {}, 1 }, midSideChannels { {}, -1 };
        int minBlockSize = 0, maxBlockSize = 0;
    };

    /** The plan for a configuration, sample rate and ring. Takes the configuration's lock. */
    static BuildPlan planBuild (const SpectrumAnalyzerConfiguration& configuration, double sampleRate, int ringChannels, int ringCapacity);
    /** The same from structural settings already read. Any thread, no lock. */
    static BuildPlan planBuild (const AnalyserStructure& structure, double sampleRate, int ringChannels, int ringCapacity);
    /** A new analyser of the configuration's mode: the FFT analyser for "AnalzerMode" 1,
        the band analyser for any other value. */
    static std::unique_ptr<SpectrumAnalyzerAbstract> createAnalyzer (SpectrumAnalyzerConfiguration& configuration,
                                                                     const DisplayTransformer& transformer, double sampleRate);

    SpectrumAnalyzerThread (SpectrumAnalyzerConfiguration& configuration, int ringChannels, int ringCapacity);
    /** Stops the analysis and waits until the analyser thread and the builder have ended. */
    ~SpectrumAnalyzerThread() override;

    /** Message thread. Gives up a thread and the configuration it analyses with (the
        thread's own, or null when the caller keeps one that outlives the deletion) and
        returns at once: the analysis stops, the thread hears of no more settings and posts
        nothing more to the message thread, and the retirement thread deletes it, once its
        block and its builder's build have ended, and then the configuration. No receiver
        may be registered any more. */
    static void retire (std::unique_ptr<SpectrumAnalyzerThread> thread, std::unique_ptr<SpectrumAnalyzerConfiguration> configuration);

    /** Message thread. Stores a changed rate and rebuilds when the thread runs. */
    void setSampleRate (double newSampleRate);
    double getSampleRate() const;

    /** Message thread. Builds a new analyser from the configuration on the builder thread;
        the analyser thread takes it at the start of its next block after the build. A stopped
        analysis starts at once and analyses from the first block after the build. This call
        waits for neither. Without a sample rate, without channels, with more channels than
        the ring or a divisor below 1 it builds nothing and stops the analysis. */
    void rebuildAnalyzer();
    /** Message thread. Stops the analysis and returns at once: every queued Output is
        given back and the receivers are told; the block in progress delivers nothing, and
        the analyser thread frees its block buffer, the Outputs and the ring on its own. The
        analyser stays until the next rebuild. */
    void stopAnalysis();

    /** Whether the analysis runs: from rebuildAnalyzer until stopAnalysis. Any thread. */
    bool isAnalysing() const noexcept { return runSwitch.isRunning(); }
    /** Stopped, and the analyser thread has left the stopped run's last block and holds no
        block buffer and no samples of it any more. Any thread. */
    bool isIdle() const noexcept { return runSwitch.isIdle(); }
    /** Whether the analyser thread is inside the analysis of a block. Any thread. */
    bool isInsideBlock() const noexcept { return insideBlock.load(); }
    /** Whether the newest build has been taken by the analyser thread, so that blocks written
        from now on are analysed by it. Message thread. */
    bool isLatestBuildInUse() const;

    /** Message thread (the display). Passes the mapping to the analyser; a change makes a
        frozen display redraw at once. */
    void setDisplayTransformer (const DisplayTransformer& transformer);
    DisplayTransformer getDisplayTransformer() const;
    /** Message thread (the display's drag). Fractions of the width; a span narrower than
        20 pixels is no span. */
    void setPeakSpan (float from, float to);

    void addReceiver (SpectrumReciever* receiver);
    /** Also gives back the Outputs still queued for the receiver. */
    void removeReceiver (SpectrumReciever* receiver);

    /** Any thread, lock-free: an Output a receiver is done with. The analyser thread, which
        made it, frees it between blocks (see SpentOutputs.h); the destructor frees those
        left. */
    void giveBack (std::unique_ptr<SpectrumAnalyzerOutput> output) noexcept { spentOutputs.give (std::move (output)); }

    /** Audio thread: writes the block's analysed channels (as mapped at the last rebuild)
        into the ring when the thread runs. Returns false and counts the block as dropped
        when the ring is full. */
    bool writeFromAudioThread (const juce::dsp::AudioBlock<const float>& block);

    /** The configuration starts this on every change (any thread): one settings call on
        the message thread 1 ms after the last of a burst. */
    void startSettingsTimer();

    // Readers for the display (statistics, wake-up).
    bool isDataFlowing() const noexcept { return dataFlowing.load(); }
    float getCpuShare() const noexcept { return cpuShare.load(); }
    int getDroppedInputBlocks() const noexcept { return droppedInputBlocks.load(); }
    int getCurrentBlockSize() const noexcept { return currentBlockSize.load(); }
    int getMinBlockSize() const noexcept { return minBlockSize.load(); }
    int getMaxBlockSize() const noexcept { return maxBlockSize.load(); }
    int getNumInputChannels() const noexcept { return numInputChannels.load(); }
    /** The peak-detection span as fractions of the width; -1, -1 when there is none. */
    float getPeakSpanFrom() const noexcept { return peakSpanFrom.load(); }
    float getPeakSpanTo() const noexcept { return peakSpanTo.load(); }
    /** The configuration this thread analyses with (it outlives the thread). */
    SpectrumAnalyzerConfiguration& getConfiguration() const noexcept { return configuration; }

    /** The analyser built last (the one the next block uses), or null; while a build runs,
        the one before it. Message thread, under `lock`; the analyser thread frees only
        analysers older than this one. Its results may be read once the analysis isIdle. */
    SpectrumAnalyzerAbstract* getAnalyzer() const noexcept { return builtAnalyzer; }
    /** The channel lists of the analyser built last. Message thread. */
    const DefaultedIntArray& getInputChannels() const noexcept { return inputChannels; }
    const DefaultedIntArray& getMidSideModes() const noexcept { return midSideModes; }
    const DefaultedIntArray& getMidSideChannels() const noexcept { return midSideChannels; }

    /** Set before the thread starts: grow and shrink the block with the backlog, and tell
        receivers once when the input stops. Both on by default. */
    std::atomic<bool> adaptBlockSize { true };
    std::atomic<bool> notifyOnSilence { true };

    /** How often the settings handler ran (statistics). */
    int getNumSettingsCalls() const noexcept { return settingsCalls.load(); }

    /** The message thread's: guards the built analyser, the ring's creation and the members
        the message thread changes. The analyser thread never takes it. */
    juce::CriticalSection lock;
    /** Guards the receivers list. */
    juce::CriticalSection receiversLock;

private:
    void run() override;

    enum class Wait
    {
        block,
        newSettings,
        exit
    };

    using Analysis = AnalyserBuild;

    /** Builds from the configuration under no lock of this thread's. Any thread. */
    std::unique_ptr<Analysis> buildAnalysis (const BuildPlan& plan, const DisplayTransformer& transformer, double rate) const;
    /** Message thread: a finished build reaches the mailbox. */
    void handleAsyncUpdate() override;
    /** Analyser thread: puts the analysis in use and leaves the replaced parts in it. */
    void install (Analysis& analysis);
    /** Analyser thread, at the start of a pass: installs an analysis the message thread
        left and frees what it replaces. */
    void installHandedOver();
    /** Analyser thread: after a stop, or until a started run's first build arrives. */
    void releaseBlockResources (int session);
    void handleSettings();
    /** At the start of a pass: applies settings the message thread left and, when they
        freeze the analyser, stores its trace in the configuration. */
    void takeSettingsOnAnalyserThread();
    void stopThreadWithoutKilling();
    void notifyReceivers();
    /** Delivers an Output of `session`'s block, unless the analysis stopped or restarted. */
    void distribute (std::unique_ptr<SpectrumAnalyzerOutput> output, int session);
    /** Whether the analyser thread should leave the pass of `session`. */
    bool shouldLeave (int session) const noexcept { return threadShouldExit() || runSwitch.getSession() != session; }
    /** Fills inputBuffer from the ring; returns early for new settings, a stop or an exit. */
    Wait waitForBlock (int session);
    void resumeAfterPause();

    NestedTimer settingsTimer;
    const int ringChannels, ringCapacity;
    std::unique_ptr<AudioRingBuffer<float>> ring;
    AudioRingBuffer<float>::ChannelMapping ringMapping;
    juce::SpinLock ringMappingLock;  // the audio thread only try-locks it
    std::unique_ptr<SpectrumAnalyzerAbstract> analyzer;  // the analyser thread's
    std::unique_ptr<juce::AudioBuffer<float>> inputBuffer;  // the analyser thread's
    int installedSession = -1;  // the analyser thread's: the run its analyser was built for
    SpectrumAnalyzerAbstract* builtAnalyzer = nullptr;  // message thread, under `lock`
    int requestedBuild = 0;  // message thread: a build asked for earlier is dropped
    std::atomic<int> installedGeneration { 0 };  // of the build the analyser thread took last
    AnalyserRunSwitch runSwitch;
    AnalyserMailbox mailbox;
    std::unique_ptr<AnalyserBuilder> builder;
    std::atomic<bool> insideBlock { false };
    DisplayTransformer displayTransformer { 10, 10, 2.3025851f, 2.9957323f };
    std::atomic<int> numInputChannels { 0 };
    SpectrumAnalyzerConfiguration& configuration;
    AnalyserStructure requestedStructure;  // message thread: the settings of the newest build request
    std::atomic<int> droppedInputBlocks { 0 };
    std::atomic<float> cpuShare { 0.9f };
    std::atomic<int> minBlockSize { 16 }, maxBlockSize { 16 }, currentBlockSize { 16 };
    double sampleRate = -1.0;
    DefaultedIntArray inputChannels { {}, -1 }, midSideModes { {}, 1 }, midSideChannels { {}, -1 };
    std::atomic<float> peakSpanFrom { -1.0f }, peakSpanTo { -1.0f };
    float appliedSpanFrom = -1.0f, appliedSpanTo = -1.0f;
    std::atomic<bool> resetPeaksRequested { false };
    std::atomic<bool> dataFlowing { true };
    juce::Array<SpectrumReciever*> receivers;
    std::vector<std::unique_ptr<SpectrumAnalyzerOutput>> deliveries;  // the analyser thread's: a block's Outputs
    SpentOutputs spentOutputs;
    std::atomic<int> refreshRequested { 0 };
    std::atomic<int> settingsCalls { 0 };
    int silentMs = 0;  // analyser thread: time since the last block
    // The builder posts a finished build to the message thread only while the thread has
    // an owner: retire closes this under the same lock, so nothing arrives after it.
    std::mutex ownerLock;
    bool retired = false;

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyzerThread)
};
} // namespace VxLib
