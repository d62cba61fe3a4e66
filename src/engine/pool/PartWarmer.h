#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace VxLib
{
class CachedAudioPart;

/** Keeps the memory of the parts that playback reads next warm, so that the audio thread's
    copies never meet a page the system has let go cold: reclaimed to another mapping,
    split from its huge page, dropped from a hypervisor's tables, or paged out. Such a page
    costs the first read milliseconds, which the audio thread cannot spend.

    Every passIntervalMs its thread reads one word of every page of each loaded part that
    playback stamped within recentUseMs (the parts voices read and the parts they look
    ahead to), and every cuePassEvery passes of each loaded part where a cue lies (where
    the next key press, a ready voice, starts to read). It reads through the part's
    published audio in slices of sliceBytes, so a writer that replaces the audio waits for
    one slice at most; it copies nothing and changes no stamp, so the cache sees no use.

    Locked memory (AudioMemoryLock) is never paged out, and reading it ten times a second
    only costs: the warmer passes over parts whose memory is locked, and where every part
    is locked as it is made (mapped part memory, locking on, no limit) it does not run at
    all. Beside a real-time server under full
    processor load, a show with the lock and the warmer had the server miss 4-15 periods
    per 24 s at 256 frames; with the lock alone, 0-1. So the warmer serves the parts a
    finite limit left unlocked.

    Threads: start and stop on the thread that owns the parts (the pool's message thread
    or pool thread code that also stops the pool thread); the warmer's own thread visits
    the parts through `visitParts`, which must only hand out parts that stay alive until
    stop returns (the pool's item list does not change while its threads run). The warmer
    runs at the loading threads' lowered priority and never touches the audio thread.
*/
class PartWarmer : private juce::Thread
{
public:
    /** Calls the visitor for every part of every open buffer, with the millisecond clock
        its buffer stamps parts with; on the warmer's thread. */
    using PartVisitor = std::function<void (CachedAudioPart&, juce::int64 now)>;
    using PartWalk = std::function<void (const PartVisitor&)>;

    static constexpr int passIntervalMs = 100;
    static constexpr int recentUseMs = 1500;
    static constexpr int cuePassEvery = 10;
    static constexpr size_t sliceBytes = 256 * 1024;
    /** How long stop waits before it logs that the thread is still in a slice (and waits on). */
    static constexpr int stopBoundMs = 2000;

    explicit PartWarmer (PartWalk walkParts);
    ~PartWarmer() override;

    /** Starts the thread (no-op when it runs, or when warmers do not run: see runsWhenStarted). */
    void start();

    /** Stops the thread and waits until it has left its pass: at most one slice. */
    void stop();

    /** Tests and benchmarks: warming on (the default) or off, for warmers started later. */
    static void setEnabled (bool shouldWarm) noexcept;
    static bool isEnabled() noexcept;

    /** Whether a warmer started now runs: warming is on and not every part is locked as it is made. */
    static bool runsWhenStarted() noexcept;

    /** Whether a pass warms the part: loaded, and stamped within recentUseMs of `now`, or
        a cue part in a pass `withCueParts`. Any thread. */
    static bool isDue (const CachedAudioPart& part, juce::int64 now, bool withCueParts) noexcept;

    /** Reads one word per page of the part's loaded audio; false when it is not loaded, when
        its memory is locked, or when `shouldStop` said so between slices. Any thread but the
        audio thread. */
    static bool warmPart (const CachedAudioPart& part, const std::function<bool()>& shouldStop = nullptr) noexcept;

    /** Whether the warmer's thread runs (it was started and warmers run). */
    bool isRunning() const noexcept { return isThreadRunning(); }

    /** Passes completed; parts warmed in all passes. */
    juce::int64 getPassCount() const noexcept { return passes.load(); }
    juce::int64 getPartsWarmed() const noexcept { return partsWarmed.load(); }

private:
    void run() override;
    void runPass (bool withCueParts);

    const PartWalk walk;
    std::atomic<juce::int64> passes { 0 }, partsWarmed { 0 };

    JUCE_DECLARE_NON_COPYABLE (PartWarmer)
};
} // namespace VxLib
