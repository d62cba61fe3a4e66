// A storm of note-ons: 256 note-ons in one block of 256 samples at 48 kHz (128 notes on
// two MIDI channels, one "Play sample" item each), looked up in the key mapping and
// started on the pool's ready voices as the player does it, then the block rendered:
//  - "allocs_per_note_on": heap allocations and frees per note-on, lookups and rendering
//    included (goal: 0, judged in an optimised build by PlakorisBench::judgeGoal);
//  - "core_share": the time of the whole block over the block's duration (information).

#include "engine/pool/AudioPool.h"
#include "model/TriggerActionMapping.h"
#include "support/AllocationCounter.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <random>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int numNoteOns = 256;

/** A pool with one mono noise file, loaded, and a mapping of one item per note. */
struct Storm
{
    Storm()
    {
        folder.createDirectory();
        const auto file = folder.getChildFile ("storm.wav");
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        stream.release();

        std::mt19937 random (7);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (1, 48000);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, distribution (random));

        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        writer.reset();

        int status = 0;
        const int id = pool.registerFile (file.getFullPathName(), status);
        pool.getItem (id)->getBuffer().loadParts (nullptr, -1, 0);

        for (int i = 0; i < numNoteOns; ++i)
        {
            VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
            action.codeNum = id;
            action.playMode = VxLib::PlayPlanAction::PlayOnce;
            action.volume = -30.0;
            action.routing = VxLib::ChannelMixerArray<float> (0);
            action.routing.setGain (0, i % 2, 1.0f);
            action.midiNote.on = true;
            action.midiNote.noteNumber = i % 128;
            action.midiNote.channelNumber = 1 + i / 128;
            mapping.setActionForTrigger (VxLib::Trigger (VxLib::Trigger::KeyTrigger, i), action, juce::Colours::aquamarine);
        }

        pool.setReadyVoiceSampleRate (rate);
        pool.setKeyMapping (&mapping);
        pool.refillReadyVoices();
    }

    ~Storm()
    {
        pool.setKeyMapping (nullptr);
        folder.deleteRecursively();
    }

    /** The player's note-on: the note's entries, each started. */
    void noteOn (int note, int channel)
    {
        const VxLib::AudioPool::AudioThreadLock sl (pool);
        auto& list = pool.getNoteLookupList();
        list.clear();
        mapping.getActionsForMidiNote (list, note, channel);

        for (int i = 0; i < list.size(); ++i)
            pool.executeEntryFromAudioThread (list.getPointer (i), rate);

        list.clear();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    PoolMemoryStatus status;
    VxLib::AudioPool pool { status, false, 200, false, VxLib::AudioPool::projectCacheBudget, VxLib::AudioPool::projectKeepSize };
    VxLib::TriggerActionMapping mapping { &pool };
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plakoris-storm", "") };
};

void BM_NoteOnStorm (benchmark::State& state)
{
    Storm storm;
    juce::AudioBuffer<float> block (2, blockSize);
    long long heapCalls = 0, noteOns = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        storm.pool.deleteAllVoices();
        storm.pool.refillReadyVoices();
        block.clear();
        state.ResumeTiming();

        const auto start = Clock::now();

        {
            const plakoris::test::ScopedAllocationCounter counter;

            for (int i = 0; i < numNoteOns; ++i)
                storm.noteOn (i % 128, 1 + i / 128);

            storm.pool.renderVoices (block, rate);
            heapCalls += counter.getAllocationsAndFrees();
        }

        seconds += std::chrono::duration<double> (Clock::now() - start).count();
        noteOns += numNoteOns;
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const auto blocks = (double) juce::jmax ((juce::int64) 1, (juce::int64) state.iterations());
    const double allocationsPerNoteOn = noteOns > 0 ? (double) heapCalls / (double) noteOns : 0.0;
    state.counters["allocs_per_note_on"] = allocationsPerNoteOn;
    state.counters["core_share"] = seconds / blocks / (blockSize / rate);
    state.counters["voices_started"] = (double) storm.pool.getNumVoices();
    PlakorisBench::judgeGoal (state, heapCalls == 0,
                              PlakorisBench::printed ("%lld heap calls for %lld note-ons (%.3f each), none allowed", heapCalls, noteOns,
                                                      allocationsPerNoteOn));
}
} // namespace

BENCHMARK (BM_NoteOnStorm)->Unit (benchmark::kMillisecond);
