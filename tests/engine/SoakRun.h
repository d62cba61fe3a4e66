#pragma once

#include "support/PlayerStack.h"
#include "engine/player/MainProcessor.h"
#include "engine/pool/AudioPool.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/ProjectContainer.h"
#include "model/ProjectServices.h"

#include <functional>
#include <memory>
#include <random>

namespace plakoris::soak
{
/** What one soak run plays: a length of audio rendered offline as fast as the machine
    goes, a set of files larger than the cache budget, and the seed of its events. */
struct SoakSettings
{
    double audioSeconds = 180.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::uint32 cacheBudgetBytes = 32u << 20;
    int numFiles = 6;
    double fileSeconds = 40.0;
    unsigned seed = 1;

    double saveEverySeconds = 30.0;

    /** Where the audio files and the saved projects go; must exist. */
    juce::File folder;

    /** With a device manager, the project's graph plays on its device and renderDeviceBlock
        runs one block of the device (MIDI goes in as a MIDI device's would); without, the
        player's processor renders directly. */
    juce::AudioDeviceManager* devices = nullptr;
    std::function<bool()> renderDeviceBlock;

    /** Adds plug-in formats to the host environment before the project exists. */
    std::function<void (VxLib::PluginHostEnvironment&)> addFormats;

    /** Runs once on the message thread halfway through the performance. */
    std::function<void (class SoakRun&)> halfway;

    /** The length of audio a run of the suite renders, or the PLAKORIS_SOAK_SECONDS
        environment variable (3600 for the full hour). */
    static double audioSecondsFromEnvironment (double fallback);

    /** The most audio rendered between two completed passes of the pool thread. Offline the
        render runs as fast as the machine goes and the pool thread's passes, timed by the
        clock, may fall far behind it; so after this much audio the render waits for the
        next pass. The cache is then held to its allowance with at most this much audio
        between passes, however fast or loaded the machine is: in real time a pass comes
        every AudioPool::passIntervalMs, several to this second, and a voice at the highest
        pitch reads less than a part in it. */
    double audioSecondsPerPoolPass = 1.0;

    /** The most audio the cache may hold at any block's end: the budget, passed by the parts
        loaded for playing voices within one pool-thread pass, before its cache steps evict
        others (one part per step): two stereo parts per file, the part a voice reads and
        the one loaded for it next. */
    juce::int64 allowedLoadedBytes() const;
};

/** What a soak run saw. */
struct SoakReport
{
    juce::int64 blocks = 0;
    juce::int64 fileBytes = 0;          ///< every file fully loaded, as float samples
    juce::int64 peakLoadedBytes = 0;    ///< the most audio the cache held at any block's end
    juce::int64 poolPasses = 0;         ///< the pool thread's passes during the run
    bool poolThreadStalled = false;     ///< a pass did not come within the hang bound
    double worstBlockCpuSeconds = 0.0;  ///< the player's thread CPU time of the slowest block
    double blockSeconds = 0.0;          ///< the real-time budget of one block

    int keyPresses = 0, keyReleases = 0, noteOns = 0, noteOffs = 0, queueSteps = 0;
    int liveEdits = 0, mappingEdits = 0, undos = 0, saves = 0, failedSaves = 0;
    int cacheMisses = 0;

    /** Voices still in the pool once every key was released and every loop stopped, and
        the pool given the time the longest item needs to end. */
    int voicesLeftAtEnd = -1;

    double worstBlockShare() const { return blockSeconds > 0.0 ? worstBlockCpuSeconds / blockSeconds : 0.0; }
};

/** The player as the application runs it (a project, its pool with a small cache budget,
    the player's processor rendering the project without a device), driven with random key
    presses and releases on the message thread, MIDI notes into the player, queue steps
    from keys and notes, edits of playing voices, key-mapping edits with undo, and project
    saves, between blocks rendered one after the other on the calling thread.

    Threads: construct, run and destroy on the message thread; the pool thread loads and
    evicts parts meanwhile.
*/
class SoakRun : private plakoris::test::PlayerStack
{
public:
    static constexpr int numKeys = 16;
    static constexpr int numNotes = 8;
    static constexpr int firstNote = 48;
    static constexpr int queueLength = 8;
    static constexpr double minPitch = 0.5, maxPitch = 2.0;
    /// The pool thread's pause between passes during a run: it only lets the pool thread
    /// keep up with an offline render; the render's pace sets what a pass must cope with.
    static constexpr int pacedPassIntervalMs = 2;

    explicit SoakRun (const SoakSettings& settings);

    /** Writes and registers the files and waits until their summaries are built. False
        when that does not happen within a minute. */
    bool prepare();

    /** Renders the settings' length of audio, then releases everything and renders on
        until the longest item has had time to end. */
    SoakReport run();

    /** Loads the last saved project into a second container, as after a restart, and
        counts its key-mapping entries; -1 when it does not load. */
    int numEntriesInLastSave();

    Project& project() { return *container->getProject(); }
    VxLib::PluginHostEnvironment& getEnvironment() { return *environment; }
    VxLib::AudioPool& pool();
    const PoolMemoryStatus& memoryStatus() const noexcept { return status; }

private:
    void mapEverything();
    void randomEvent (juce::MidiBuffer& midi);
    void renderBlock (juce::MidiBuffer& midi);
    void waitForThePoolThread();
    void releaseEverything();
    void save();
    double chance (double perSecond);

    SoakSettings settings;
    SoakReport report;
    juce::int64 blocksPerPoolPass = 1, blocksSincePass = 0, lastPoolPass = 0;
    std::mt19937 random;
    juce::AudioBuffer<float> block;
    std::vector<int> fileIds;
    std::vector<bool> noteHeld, keyHeld;
    int queueId = -1;
    int saveCounter = 0;
    juce::File lastSave;
};
} // namespace plakoris::soak
