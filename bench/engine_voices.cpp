// Rendering voices in the audio pool at 48 kHz in blocks of 256 samples:
//  - "voices": file voices with every stage at work (pitch 1.07 so the resampler
//    interpolates, both filters, pan, routing to four outputs, a loop with a constant-power
//    cross-fade, an attack), rendered on one core: "core_share" is the time one block takes
//    over the block's duration (goal for 256 voices: at most 0.5), "vs_mix" the time over
//    that of a baseline that only mixes as many pre-decoded stereo buffers into the output
//    (goal: at most 3), "voices_at_half_core" how many such voices fit in half a core;
//  - "key_to_sound": output samples from executing an item to its first non-zero sample,
//    without pre-delay (goal: within one block).

#include "engine/pool/AudioPool.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <random>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int fileSamples = 5 * 48000;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** A pool with one stereo noise file, loaded completely. */
struct PoolWithFile
{
    PoolWithFile()
    {
        folder.createDirectory();
        const auto file = folder.getChildFile ("voices.wav");
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
        stream.release();

        std::mt19937 random (3);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (2, fileSamples);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < fileSamples; ++i)
                buffer.setSample (ch, i, distribution (random));

        writer->writeFromAudioSampleBuffer (buffer, 0, fileSamples);
        writer.reset();
        decoded = buffer;

        int status = 0;
        id = pool.registerFile (file.getFullPathName(), status);
        pool.getItem (id)->getBuffer().loadParts (nullptr, -1, 0);
    }

    ~PoolWithFile() { folder.deleteRecursively(); }

    VxLib::PlayPlanAction busyItem (int index) const
    {
        VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
        action.codeNum = id;
        action.playMode = VxLib::PlayPlanAction::LoopToggle;
        action.pitch = 1.07;
        action.highPassFrequency = 0.25;
        action.lowPassFrequency = 0.8;
        action.pan = 0.3;
        action.attackTime = 0.01;
        action.releaseTime = 0.2;
        action.startPosition = 0.05 + 0.001 * (index % 100);
        action.endPosition = 0.9;
        action.xFadeTime = 0.05;
        action.xFadeConstantPower = true;
        action.volume = -20.0;
        action.routing = VxLib::ChannelMixerArray<float> (0);
        action.routing.setGain (0, 0, 1.0f);
        action.routing.setGain (1, 1, 1.0f);
        action.routing.setGain (0, 2, 0.5f);
        action.routing.setGain (1, 3, 0.5f);
        return action;
    }

    PoolMemoryStatus status;
    VxLib::AudioPool pool { status, false, 200, false, VxLib::AudioPool::projectCacheBudget, VxLib::AudioPool::projectKeepSize };
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plakoris-voices", "") };
    juce::AudioBuffer<float> decoded;
    int id = -1;
};

/** The same number of stereo buffers only added into the output with a gain. */
double mixBaseline (const juce::AudioBuffer<float>& decoded, int numVoices, int numBlocks)
{
    juce::AudioBuffer<float> output (4, blockSize);
    const auto start = Clock::now();

    for (int b = 0; b < numBlocks; ++b)
    {
        output.clear();

        for (int v = 0; v < numVoices; ++v)
        {
            const int position = (b * blockSize + v * 97) % (fileSamples - blockSize);

            for (int ch = 0; ch < 2; ++ch)
                output.addFrom (ch, 0, decoded, ch, position, blockSize, 0.1f);
        }

        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    return secondsSince (start);
}

void BM_RenderVoices (benchmark::State& state)
{
    const int numVoices = (int) state.range (0);
    PoolWithFile setup;

    for (int v = 0; v < numVoices; ++v)
        setup.pool.executePlayPlanAction (setup.busyItem (v), VxLib::Trigger (VxLib::Trigger::KeyTrigger, 1000 + v), rate);

    juce::AudioBuffer<float> output (4, blockSize);
    constexpr int blocksPerIteration = 200;
    double rendered = 0.0, mixed = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();

        for (int b = 0; b < blocksPerIteration; ++b)
        {
            output.clear();
            setup.pool.renderVoices (output, rate);
        }

        const double seconds = secondsSince (start);
        state.SetIterationTime (seconds);
        rendered += seconds;
        mixed += mixBaseline (setup.decoded, numVoices, blocksPerIteration);
    }

    const double blocks = (double) blocksPerIteration * (double) state.iterations();
    const double perBlock = rendered / blocks;
    state.counters["voices"] = numVoices;
    state.counters["core_share"] = perBlock / (blockSize / rate);
    state.counters["vs_mix"] = rendered / mixed;
    state.counters["voices_at_half_core"] = 0.5 * (blockSize / rate) / (perBlock / numVoices);
}

BENCHMARK (BM_RenderVoices)->Arg (64)->Arg (256)->Arg (512)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

void BM_KeyToSound (benchmark::State& state)
{
    PoolWithFile setup;
    juce::AudioBuffer<float> output (2, blockSize);
    double worst = 0.0;

    for (auto _ : state)
    {
        setup.pool.deleteAllVoices();
        auto action = setup.busyItem (0);
        action.attackTime = 0.0;
        setup.pool.executePlayPlanAction (action, VxLib::Trigger::forKey (0), rate);
        int samples = 0;

        for (bool found = false; ! found && samples < 100 * blockSize;)
        {
            output.clear();
            setup.pool.renderVoices (output, rate);

            for (int i = 0; i < blockSize && ! found; ++i, ++samples)
                found = output.getSample (0, i) != 0.0f;
        }

        worst = juce::jmax (worst, (double) (samples - 1));
    }

    state.counters["key_to_sound"] = worst;
    state.counters["block"] = blockSize;
}

BENCHMARK (BM_KeyToSound)->Iterations (20);
} // namespace
