// Rendering voices in the audio pool at 48 kHz in blocks of 256 samples:
//  - "voices": file voices with every stage at work (pitch 1.07 so the resampler
//    interpolates, both filters, pan, routing to four outputs, a loop with a constant-power
//    cross-fade, an attack), rendered on one core: "core_share" is the time one block takes
//    over the block's duration, "voices_at_half_core" how many such voices fit in half a
//    core (both times against the clock alone) and "vs_mix" the time over that of a baseline
//    that only mixes as many pre-decoded stereo buffers into the output (a floor that does
//    none of the chain's work), all three information; "vs_juce_chain" the time over that of
//    the same chain per voice built from JUCE's own blocks (goal: at most 1);
//  - "key_to_sound": output samples from executing an item to its first non-zero sample,
//    without pre-delay (goal: within one block).
// The goals are judged in an optimised build (PlakorisBench::judgeGoal).

#include "engine/pool/AudioPool.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int fileSamples = 5 * 48000;

// Rendering runs on this thread alone: its CPU clock is not inflated by other processes
// loading the machine.
double now()
{
    return PlakorisBench::threadCpuSeconds();
}

double secondsSince (double start)
{
    return now() - start;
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
    const auto start = now();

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

/** The voice chain built from JUCE's own blocks: the pre-decoded stereo material looped by
    a MemoryAudioSource, played at the same pitch by juce::ResamplingAudioSource (the class
    our resampler replaces), a high-pass and a low-pass juce::dsp::IIR::Filter per channel,
    the attack as a gain ramp, volume and pan as gains, routed to four outputs. The loop has
    no cross-fade here: at these loop lengths it touches a few blocks in a thousand. */
class JuceVoices
{
public:
    JuceVoices (juce::AudioBuffer<float>& material, int numVoices)
    {
        const auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 200.0);
        const auto lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 8000.0);

        for (int v = 0; v < numVoices; ++v)
        {
            auto voice = std::make_unique<Voice>();
            voice->source = std::make_unique<juce::MemoryAudioSource> (material, false, true);
            voice->resampler = std::make_unique<juce::ResamplingAudioSource> (voice->source.get(), false, 2);
            voice->resampler->setResamplingRatio (1.07);
            voice->resampler->prepareToPlay (blockSize, rate); // rewinds the source
            voice->source->setNextReadPosition ((juce::int64) ((0.05 + 0.001 * (v % 100)) * fileSamples));
            for (int ch = 0; ch < 2; ++ch)
            {
                voice->highPass[ch].coefficients = highPass;
                voice->lowPass[ch].coefficients = lowPass;
            }
            voices.push_back (std::move (voice));
        }
    }

    void render (juce::AudioBuffer<float>& output)
    {
        constexpr float volume = 0.1f; // -20 dB
        const float panGains[2] = { volume * 0.7f, volume * 1.0f };
        const float routing[4][2] = { { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.5f, 0.0f }, { 0.0f, 0.5f } };

        for (auto& voice : voices)
        {
            juce::AudioSourceChannelInfo info (&work, 0, blockSize);
            voice->resampler->getNextAudioBlock (info);

            for (int ch = 0; ch < 2; ++ch)
            {
                auto* samples = work.getWritePointer (ch);
                float* channels[] = { samples };
                juce::dsp::AudioBlock<float> block (channels, 1, (size_t) blockSize);
                juce::dsp::ProcessContextReplacing<float> context (block);
                voice->highPass[ch].process (context);
                voice->lowPass[ch].process (context);
            }

            const float attackEnd = juce::jmin (1.0f, voice->attack + (float) blockSize / (0.01f * (float) rate));
            for (int ch = 0; ch < 2; ++ch)
                work.applyGainRamp (ch, 0, blockSize, voice->attack * panGains[ch], attackEnd * panGains[ch]);
            voice->attack = attackEnd;

            for (int out = 0; out < 4; ++out)
                for (int ch = 0; ch < 2; ++ch)
                    if (routing[out][ch] != 0.0f)
                        output.addFrom (out, 0, work, ch, 0, blockSize, routing[out][ch]);
        }
    }

private:
    struct Voice
    {
        std::unique_ptr<juce::MemoryAudioSource> source;
        std::unique_ptr<juce::ResamplingAudioSource> resampler;
        juce::dsp::IIR::Filter<float> highPass[2], lowPass[2];
        float attack = 0.0f;
    };

    std::vector<std::unique_ptr<Voice>> voices;
    juce::AudioBuffer<float> work { 2, blockSize };
};

double rms (const juce::AudioBuffer<float>& buffer, int channel)
{
    return (double) buffer.getRMSLevel (channel, 0, buffer.getNumSamples());
}

void BM_RenderVoices (benchmark::State& state)
{
    const int numVoices = (int) state.range (0);
    PoolWithFile setup;

    for (int v = 0; v < numVoices; ++v)
        setup.pool.executePlayPlanAction (setup.busyItem (v), VxLib::Trigger (VxLib::Trigger::KeyTrigger, 1000 + v), rate);

    JuceVoices juceVoices (setup.decoded, numVoices);
    juce::AudioBuffer<float> output (4, blockSize);

    // Both chains must make sound of the same order from the same material: after the
    // attacks, their output levels lie within a factor of two of each other.
    {
        juce::AudioBuffer<float> juceOutput (4, blockSize);
        double ours = 0.0, theirs = 0.0;
        for (int b = 0; b < 20; ++b)
        {
            output.clear();
            juceOutput.clear();
            setup.pool.renderVoices (output, rate);
            juceVoices.render (juceOutput);
            if (b >= 10)
            {
                ours += rms (output, 0) + rms (output, 3);
                theirs += rms (juceOutput, 0) + rms (juceOutput, 3);
            }
        }
        if (! (ours > 0.0 && theirs > 0.0 && ours < 2.0 * theirs && theirs < 2.0 * ours))
        {
            state.SkipWithError (("output levels differ: ours " + std::to_string (ours) + ", JUCE's " + std::to_string (theirs)).c_str());
            return;
        }
    }

    const int blocksPerIteration = PlakorisBench::tokenRun() ? 4 : 100;
    double rendered = 0.0, mixed = 0.0, juceChain = 0.0;

    for (auto _ : state)
    {
        const auto start = now();

        for (int b = 0; b < blocksPerIteration; ++b)
        {
            output.clear();
            setup.pool.renderVoices (output, rate);
        }

        PlakorisBench::forcedDelay();
        const double seconds = secondsSince (start);
        state.SetIterationTime (seconds);
        rendered += seconds;
        mixed += mixBaseline (setup.decoded, numVoices, blocksPerIteration);

        const auto juceStart = now();
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            output.clear();
            juceVoices.render (output);
        }
        juceChain += secondsSince (juceStart);
    }

    const double blocks = (double) blocksPerIteration * (double) state.iterations();
    const double perBlock = rendered / blocks;
    state.counters["voices"] = numVoices;
    state.counters["core_share"] = perBlock / (blockSize / rate);
    state.counters["vs_mix"] = rendered / mixed;
    state.counters["vs_juce_chain"] = rendered / juceChain;
    state.counters["voices_at_half_core"] = 0.5 * (blockSize / rate) / (perBlock / numVoices);
    state.SetLabel ("full chain; baselines: plain mix, same chain of JUCE blocks");
    PlakorisBench::judgeGoal (state, rendered <= juceChain,
                              PlakorisBench::printed ("%d voices: %.2f times the JUCE chain's time, <= 1 (%.2f times the plain mix's)",
                                                      numVoices, rendered / juceChain, rendered / mixed));
}

BENCHMARK (BM_RenderVoices)->Arg (64)->Arg (256)->Arg (1000)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);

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
    PlakorisBench::judgeGoal (state, worst < blockSize,
                              PlakorisBench::printed ("first sound %.0f samples after the key, within a block of %d", worst, blockSize));
}

BENCHMARK (BM_KeyToSound)->Iterations (20);
} // namespace
