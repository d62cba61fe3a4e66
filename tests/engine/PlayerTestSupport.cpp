/*
 * Sets up a complete player around a real project so that a test can register audio, map it to
 * triggers, press them and render blocks. A typical run calls prepare, gets a pool id from addFile
 * or addNoiseFile, wraps it with playAction, stores the item with map and starts it with press.
 * processBlock then sends a known input signal through the processor and returns the output.
 * LockHolder stands apart: it keeps a lock occupied from a second thread while a test observes
 * other code.
 */
#include "PlayerTestSupport.h"

#include "EngineTestFiles.h"
#include "engine/player/PlakorPluginFormat.h"
#include "engine/project/ProjectAudioPoolAdapter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>

namespace plakoris::test
{
PlayerTest::PlayerTest() : PlayerStack (numChannels)
{
    PlakorPluginFormat::installPlayer (*environment, *processor);
    newProject();
}

PlayerTest::~PlayerTest()
{
    // Graph nodes (the player's wrappers) go before the processor.
    container.reset();
    processor.reset();
}

void PlayerTest::newProject()
{
    ProjectContainer::newProject (*projectServices, container, nullptr);
}

// Looked up through the current project on each call, so after newProject a test should ask again
// instead of keeping the old reference.
VxLib::AudioPool& PlayerTest::pool()
{
    auto* enginePool = ProjectAudioPoolAdapter::getEnginePool (project().getAudioPool());
    jassert (enginePool != nullptr);
    return *enginePool;
}

void PlayerTest::prepare (double rate, int blockSize)
{
    // prepareToPlay does not record the channel counts, rate and block size in a JUCE processor,
    // so they are set first.
    processor->setPlayConfigDetails (numChannels, numChannels, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
}

int PlayerTest::addNoiseFile (int channels, int numSamples, double rate, juce::AudioBuffer<float>* fileSamples)
{
    // The seed follows fileCounter, which addFile advances later: with the counter at 0 the seed
    // is 4321, at 1 it is 4322. Files differ from each other, yet a repeated run gets the same
    // noise.
    std::mt19937 random (4321u + (unsigned) fileCounter);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    std::vector<std::vector<float>> noise ((size_t) channels);

    // The noise is drawn into a table first, so the value for a given channel and sample does not
    // depend on the order in which the file writer asks for them.
    for (auto& channel : noise)
        for (int i = 0; i < numSamples; ++i)
            channel.push_back (distribution (random));

    return addFile (channels, numSamples, rate, [&noise] (int ch, int i) { return noise[(size_t) ch][(size_t) i]; }, fileSamples);
}

int PlayerTest::addFile (int channels, int numSamples, double rate, const std::function<float (int, int)>& signal,
                         juce::AudioBuffer<float>* fileSamples)
{
    const auto file = folder.getChildFile ("player" + juce::String (fileCounter++) + ".wav");
    writeFloatTestFile (file, channels, numSamples, rate, signal);

    int openStatus = 0;
    // The checks are EXPECT because gtest's ASSERT macros need a function returning void; the id
    // is therefore returned even when one of them fails.
    const int id = pool().registerFile (file.getFullPathName(), openStatus);
    EXPECT_EQ (openStatus, VxLib::AudioPoolItem::fileOpened);
    EXPECT_TRUE (waitUntilLoaded());

    if (fileSamples != nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        // Without a reader for the file, fileSamples keeps whatever it held before.
        if (reader != nullptr)
        {
            fileSamples->setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (fileSamples, 0, (int) reader->lengthInSamples, 0, true, true);
        }
    }

    return id;
}

bool PlayerTest::waitUntilLoaded()
{
    // Runs the message loop while waiting, so messages posted to this thread are still delivered.
    // An empty progress list means that nothing is left to load.
    return runMessageLoopUntil ([this] { return pool().getLoadingProgress().empty(); });
}

void PlayerTest::map (const VxLib::Trigger& trigger, const VxLib::PlayPlanAction& action)
{
    project().getKeyMapping().setActionForTrigger (trigger, action, juce::Colours::aquamarine);
}

void PlayerTest::press (const VxLib::Trigger& trigger, double rate)
{
    const auto entry = project().getKeyMapping().getActionForTrigger (trigger);
    project().getAudioPool().executePlayPlanAction (entry.action, entry.trigger, rate);
}

float PlayerTest::inputSample (int channel, int index) noexcept
{
    // Values stay between -0.25 and 0.75. The channel shifts the phase by one radian, so at index
    // 0 channel 0 gives 0.25 and channel 1 about 0.67, which makes swapped channels visible.
    return 0.25f + 0.5f * (float) std::sin (0.01 * (double) index + (double) channel);
}

juce::AudioBuffer<float> PlayerTest::processBlock (int numSamples, juce::MidiBuffer& midi, int firstInputSample)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);

    // Passing 0, 512, 1024 as firstInputSample for successive blocks of 512 continues the signal
    // without a jump.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (ch, i, inputSample (ch, firstInputSample + i));

    processor->processBlock (block, midi);
    return block;
}

juce::AudioBuffer<float> PlayerTest::processBlock (int numSamples, int firstInputSample)
{
    juce::MidiBuffer none;
    return processBlock (numSamples, none, firstInputSample);
}

VxLib::PlayPlanAction PlayerTest::audioInAction (int playMode)
{
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::AudioInAction);
    action.playMode = playMode;
    action.routing = VxLib::ChannelMixerArray<float> (numChannels);
    return action;
}

VxLib::PlayPlanAction PlayerTest::playAction (int fileId, int playMode)
{
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
    action.codeNum = fileId;
    action.playMode = playMode;
    action.routing = VxLib::ChannelMixerArray<float> (numChannels);
    return action;
}

//==============================================================================
LockHolder::LockHolder (const juce::CriticalSection& lock)
{
    // The thread uses the lock by reference, so the lock must outlive this object.
    thread = std::make_unique<std::thread> ([this, &lock]
    {
        const juce::ScopedLock sl (lock);
        holding.store (true);
        locked.signal();
        // The wait ends after 30 seconds even without a release. The flag is cleared while the
        // lock is still held, so the lock is certain to be free only once release has joined the
        // thread.
        releaseRequested.wait (30000);
        holding.store (false);
    });

    // The constructor returns only when the other thread owns the lock.
    locked.wait();
}

LockHolder::~LockHolder()
{
    release();
}

void LockHolder::release()
{
    // Makes a second call harmless, such as the destructor's after an explicit release.
    if (thread == nullptr)
        return;

    releaseRequested.signal();
    thread->join();
    thread.reset();
}
} // namespace plakoris::test
