// A device that returns at another rate while a project is open whose one queue holds
// 10,000 entries of one file (QueueProjects.h): the player plays at 48 kHz with the queue's
// first entry sounding, the device restarts at 44.1 kHz and plays on, then returns to
// 48 kHz and plays on. A thread stands in for the device: it renders the player's blocks at
// the pace of the rate and stops while the player is prepared anew, as a device does.
// The message thread runs its loop all along; a probe timer on it notes the thread's CPU
// time between two of its ticks, so the longest stretch the message thread spent on other
// work is measured without the waits a loaded machine adds. Each preparation of the player
// counts as a stretch of its own.
// Counters: "stall_ms" (the longest stretch from each restart on: the preparation and what
// the message loop ran in the time after it), "idle_stall_ms" (the same while the device
// only plays, before the restart: the floor), "memory_before_mb" and "memory_after_mb"
// (the program's resident memory while the project plays before the restart and after the
// return: memory that was freed but that the allocator kept counts, as it does for the
// machine) and "memory_change_percent".
// A token run writes a queue of 1,000 entries.
// Goals: stall_ms at most 50 beyond idle_stall_ms, the floor measured in the same run (both
// thread CPU time; judged in an optimised build by PlakorisBench::judgeGoal), and the memory
// after the return within 10 % of before (checked in every run, a token one too).

#include "support/PlayerStack.h"

#include "BenchMain.h"
#include "QueueProjects.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using PlakorisBench::residentMegabytes;
using PlakorisBench::threadCpuSeconds;

constexpr int numEntries = 10000, tokenRunEntries = 1000, numChannels = 2, blockSize = 512;
constexpr double maxStallBeyondIdleMilliseconds = 50.0, maxMemoryChangePercent = 10.0;

/** The message thread's longest stretch of other work between two ticks, in thread CPU time. */
struct StallProbe : juce::Timer
{
    void timerCallback() override
    {
        const double now = threadCpuSeconds();
        longest = juce::jmax (longest, now - last);
        last = now;
    }

    /** Runs the message loop for `milliseconds` and returns the longest stretch in it. */
    double runLoop (int milliseconds)
    {
        last = threadCpuSeconds();
        longest = 0.0;
        startTimer (1);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        stopTimer();
        return longest;
    }

    double last = 0.0, longest = 0.0;
};

/** Renders the player's blocks at the pace of the current rate until stopped. */
struct Device
{
    explicit Device (MainProcessor& p) : processor (p) {}

    ~Device() { stop(); }

    void start (double rate)
    {
        currentRate.store (rate);
        running.store (true);
        thread = std::thread ([this] { run(); });
    }

    void stop()
    {
        running.store (false);

        if (thread.joinable())
            thread.join();
    }

    /** Stops the device, prepares the player at the new rate as a device restart does and
        starts the device again; returns the preparation's thread CPU time. */
    double restartAt (double rate)
    {
        stop();
        const double start = threadCpuSeconds();
        processor.setPlayConfigDetails (numChannels, numChannels, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        PlakorisBench::forcedDelay();
        const double seconds = threadCpuSeconds() - start;
        this->start (rate);
        return seconds;
    }

    void run()
    {
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        const auto begin = std::chrono::steady_clock::now();
        juce::int64 rendered = 0;

        while (running.load())
        {
            block.clear();
            processor.processBlock (block, midi);
            rendered += blockSize;
            std::this_thread::sleep_until (begin + std::chrono::microseconds ((juce::int64) (1.0e6 * (double) rendered / currentRate.load())));
        }
    }

    MainProcessor& processor;
    std::atomic<double> currentRate { 48000.0 };
    std::atomic<bool> running { false };
    std::thread thread;
};

void BM_DeviceReturnsAtAnotherRateWithAQueueOfTenThousandFileEntries (benchmark::State& state)
{
    juce::MessageManager::getInstance();
    double stall = 0.0, idleStall = 0.0, memoryBefore = 0.0, memoryAfter = 0.0;
    bool ok = true;

    {
        plakoris::test::PlayerStack stack (numChannels);
        const auto folder = juce::File::createTempFile ("plakoris-bench-rate");
        folder.createDirectory();
        PlakorisBench::QueueProjectWriter writer (folder);
        const auto file = folder.getChildFile ("queue.plakor");

        // A token run, in the instrumented build, writes a tenth of the queue and plays each
        // rate briefly.
        const int entries = PlakorisBench::tokenRun() ? tokenRunEntries : numEntries;
        ok = writer.writeAudioFiles()
             && writer.writeProject (*stack.projectServices, stack.container, file, entries, PlakorisBench::QueueEntryKind::oneFile,
                                     [] (int p) { return "entry " + juce::String (p); });

        const int playMs = PlakorisBench::tokenRun() ? 300 : 1500;
        StallProbe probe;
        Device device (*stack.processor);

        if (ok)
        {
            ProjectContainer::newProject (*stack.projectServices, stack.container, nullptr);
            ok = stack.container->loadDocument (file).wasOk();
        }

        for (auto _ : state)
        {
            if (! ok || stall > 0.0)
                continue;

            device.restartAt (48000.0);
            auto& project = *stack.container->getProject();
            project.triggerQueue (project.getQueues()[0]->getListId(), 48000.0);
            probe.runLoop (playMs);
            idleStall = probe.runLoop (playMs);
            memoryBefore = residentMegabytes();

            stall = device.restartAt (44100.0);
            stall = juce::jmax (stall, probe.runLoop (playMs));
            stall = juce::jmax (stall, device.restartAt (48000.0));
            stall = juce::jmax (stall, probe.runLoop (playMs));
            memoryAfter = residentMegabytes();
        }

        device.stop();
        stack.container.reset();
        folder.deleteRecursively();
    }

    juce::MessageManager::deleteInstance();

    if (! ok)
    {
        state.SkipWithError ("the project with the queue could not be written or opened");
        return;
    }

    const double changePercent = memoryBefore > 0.0 ? (memoryAfter - memoryBefore) / memoryBefore * 100.0 : 0.0;
    state.counters["stall_ms"] = stall * 1000.0;
    state.counters["idle_stall_ms"] = idleStall * 1000.0;
    state.counters["memory_before_mb"] = memoryBefore;
    state.counters["memory_after_mb"] = memoryAfter;
    state.counters["memory_change_percent"] = changePercent;
    state.SetLabel ("goal stall_ms <= idle_stall_ms + 50, memory_change_percent within 10");

    // Also when a goal is missed, which leaves the counters out of the table.
    std::printf ("rate change with a queue of 10,000 file entries: longest message-thread stall %.1f ms (%.1f ms while only playing), "
                 "resident memory %.1f MB before, %.1f MB after the return (%+.1f %%)\n",
                 stall * 1000.0, idleStall * 1000.0, memoryBefore, memoryAfter, changePercent);

    if (std::abs (changePercent) > maxMemoryChangePercent)
    {
        state.SkipWithError (("the memory after the device's return differs by " + std::to_string (changePercent) + " % from before").c_str());
        return;
    }

    PlakorisBench::judgeGoal (state, (stall - idleStall) * 1000.0 <= maxStallBeyondIdleMilliseconds,
                              PlakorisBench::printed ("a rate change stalls the message thread %.1f ms, <= %.1f ms while only playing + %.0f ms",
                                                      stall * 1000.0, idleStall * 1000.0, maxStallBeyondIdleMilliseconds));
}
} // namespace

BENCHMARK (BM_DeviceReturnsAtAnotherRateWithAQueueOfTenThousandFileEntries)->Iterations (1)->Unit (benchmark::kMillisecond);
