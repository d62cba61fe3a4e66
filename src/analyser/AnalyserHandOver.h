#pragma once

#include "analyser/SpectrumAnalyzerAbstract.h"
#include "processor/AudioRingBuffer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace VxLib
{
/** One built analysis: the analyser, the input block it starts with and the ring mapping of
    its channels, answering build request `generation` for the analysis run `session`. Once the analyser thread has installed it,
    it holds what it replaced, to be freed by its holder. */
struct AnalyserBuild
{
    std::unique_ptr<SpectrumAnalyzerAbstract> analyzer;
    std::unique_ptr<juce::AudioBuffer<float>> inputBuffer;
    AudioRingBuffer<float>::ChannelMapping ringMapping;
    int numChannels = 0, minBlockSize = 0, maxBlockSize = 0;
    int generation = 0, session = 0;
    AnalyserBuild* nextUnwanted = nullptr;  // the builder's list of builds to free
};

/** Builds analysers on the thread "Spectrometer builder", one at a time, so that neither the
    message thread nor the analyser thread waits for a build. A request not yet started is
    replaced by a newer one, and a build finished after a newer request is dropped; a finished
    build waits in a slot (a newer one replaces it) and `onFinished` is called on this thread
    for it. It also frees the builds the message thread no longer needs, which may take as
    long as building them.

    Threads: request, takeResult and dispose on the message thread (any one thread), the
    builds and the frees on this thread, below normal priority. The slots are atomic
    pointers exchanged whole, so the message thread never waits for this thread, even when
    it is preempted in the middle of a hand-over. The destructor waits for the build in
    progress (the thread is never killed); what a build function refers to must outlive
    this object. */
class AnalyserBuilder : private juce::Thread
{
public:
    using BuildFunction = std::function<std::unique_ptr<AnalyserBuild>()>;

    explicit AnalyserBuilder (std::function<void()> onFinished);
    ~AnalyserBuilder() override;

    /** Asks for a build; `generation` comes back with its result. */
    void request (BuildFunction build, int generation);
    /** Frees a build on this thread. Null is ignored. */
    void dispose (std::unique_ptr<AnalyserBuild> build);
    /** The newest finished build, or null; its generation tells which request it answers. */
    std::unique_ptr<AnalyserBuild> takeResult();

private:
    struct Request
    {
        BuildFunction build;
        int generation = 0;
    };

    void run() override;
    void wake();
    void freeUnwanted();

    const std::function<void()> onFinished;
    std::atomic<Request*> pending { nullptr };
    std::atomic<AnalyserBuild*> result { nullptr };
    std::atomic<AnalyserBuild*> unwanted { nullptr };  // a list through nextUnwanted

    JUCE_DECLARE_NON_COPYABLE (AnalyserBuilder)
};

/** The one-slot mailbox that takes a build from the message thread to the analyser thread: a
    newer build replaces one not yet taken, which goes back to the caller to be freed
    elsewhere. put on the message thread, take on the analyser thread, isWaiting on any. The
    slot is one atomic pointer exchanged whole: neither side ever waits for the other, which
    matters as the analyser thread runs below the message thread's priority and may be
    preempted anywhere. The destructor frees a build not taken. */
class AnalyserMailbox
{
public:
    AnalyserMailbox() = default;
    ~AnalyserMailbox() { delete slot.exchange (nullptr); }

    /** Leaves `build` for the analyser thread's next pass; returns the one it had not taken. */
    std::unique_ptr<AnalyserBuild> put (std::unique_ptr<AnalyserBuild> build)
    {
        return std::unique_ptr<AnalyserBuild> (slot.exchange (build.release()));
    }

    /** The waiting build, or null. */
    std::unique_ptr<AnalyserBuild> take() { return std::unique_ptr<AnalyserBuild> (slot.exchange (nullptr)); }
    bool isWaiting() const noexcept { return slot.load() != nullptr; }

private:
    std::atomic<AnalyserBuild*> slot { nullptr };

    JUCE_DECLARE_NON_COPYABLE (AnalyserMailbox)
};

/** Starts and stops the analysis without waiting for the analyser thread. Each start and
    each stop begins a new session; the analyser thread runs a block only for the current
    session and drops what a block of an older one produced, so a stop that returns at once
    still lets no Output of the block in progress through. After a stop the analyser thread
    finishes that block on its own, frees its block buffer and reports itself idle.

    Threads: start and stop on the message thread; stop under the lock that the delivery of
    Outputs holds while it compares sessions (start needs none: a delivery under way is of
    a stopped session either way); markIdle on the analyser thread; the readers on any
    thread (the audio thread included: no lock, no allocation). */
class AnalyserRunSwitch
{
public:
    void start() noexcept
    {
        session.fetch_add (1);
        running = true;
    }

    void stop() noexcept
    {
        running = false;
        session.fetch_add (1);
    }

    bool isRunning() const noexcept { return running.load(); }
    int getSession() const noexcept { return session.load(); }

    /** Analyser thread: it holds nothing of `stoppedSession` any more. */
    void markIdle (int stoppedSession) noexcept { idleSession = stoppedSession; }
    /** Stopped, and the analyser thread has left the stopped run's last block and freed it. */
    bool isIdle() const noexcept { return ! running.load() && idleSession.load() == session.load(); }

private:
    std::atomic<bool> running { false };
    std::atomic<int> session { 0 };
    std::atomic<int> idleSession { 0 };
};
} // namespace VxLib
