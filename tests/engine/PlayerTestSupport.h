#pragma once

#include <gtest/gtest.h>

#include "engine/player/MainProcessor.h"
#include "engine/pool/AudioPool.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/Project.h"
#include "model/ProjectContainer.h"
#include "support/PlayerStack.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace plakoris::test
{
/** The player as the application sets it up: a host environment without device or
    settings, project services with the engine's pools, the current project container
    and the player's processor rendering it; the player's format is installed. */
struct PlayerTest : public ::testing::Test, public PlayerStack
{
    static constexpr int numChannels = 2;

    PlayerTest();
    ~PlayerTest() override;

    /** Replaces the current project by a new one, as "New" does. */
    void newProject();

    Project& project() { return *container->getProject(); }
    VxLib::AudioPool& pool();

    /** Configures and prepares the processor directly (no graph). */
    void prepare (double rate, int blockSize);

    /** Writes a WAV file of the signal (channel, sample), registers it with the current
        project's pool and waits until the pool thread has loaded it; `fileSamples`
        receives the samples as a reader gives them back. */
    int addFile (int channels, int numSamples, double rate, const std::function<float (int, int)>& signal,
                 juce::AudioBuffer<float>* fileSamples = nullptr);

    /** addFile with independent noise on every channel. */
    int addNoiseFile (int channels, int numSamples, double rate, juce::AudioBuffer<float>* fileSamples = nullptr);

    /** Waits until the pool thread has loaded every item. */
    bool waitUntilLoaded();

    /** Puts the item on the trigger in the current project's key mapping. */
    void map (const VxLib::Trigger& trigger, const VxLib::PlayPlanAction& action);

    /** Executes the trigger's entry as a key press does. */
    void press (const VxLib::Trigger& trigger, double rate);

    /** One block through the processor: input channel c holds inputSample (c, first + i). */
    juce::AudioBuffer<float> processBlock (int numSamples, juce::MidiBuffer& midi, int firstInputSample = 0);
    juce::AudioBuffer<float> processBlock (int numSamples, int firstInputSample = 0);

    /** A known, never silent input signal. */
    static float inputSample (int channel, int index) noexcept;

    /** An "Audio In Trough" item routing every input to the output of the same index. */
    static VxLib::PlayPlanAction audioInAction (int playMode = VxLib::PlayPlanAction::PlayOnce);

    /** A "Play sample" item of the file, every setting neutral. */
    static VxLib::PlayPlanAction playAction (int fileId, int playMode = VxLib::PlayPlanAction::PlayOnce);

    TemporaryFolder folder;
    int fileCounter = 0;
};

/** Holds a lock on another thread until released (or destroyed). */
class LockHolder
{
public:
    explicit LockHolder (const juce::CriticalSection& lock);
    ~LockHolder();

    void release();

    /** Whether the other thread still holds the lock. */
    bool isHolding() const noexcept { return holding.load(); }

private:
    juce::WaitableEvent locked, releaseRequested;
    std::atomic<bool> holding { false };
    std::unique_ptr<std::thread> thread;
};
} // namespace plakoris::test
