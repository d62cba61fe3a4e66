// One tick of the main editor's refresh timer against taking its two pool snapshots alone,
// in the same run: 78 keyboard keys and 20 queues of 50 entries each, every key and entry
// holding an item of one loaded file, and 256 voices playing (started on keys and entries;
// nothing renders, so they stay). The tick takes the voice and loading snapshots and gives
// every key and entry its play state; the peer only takes the snapshots.
// Counters: "tick_us" and "snapshots_us" (thread CPU time per tick), "ratio" (tick /
// snapshots) and "period_percent" (the tick's share of the 100 ms timer period).
// Before timing, the run checks that the tick shows exactly the triggers with voices as
// playing, and that both see the same number of voices.

#include "support/PlayerStack.h"
#include "engine/player/MainProcessor.h"
#include "engine/pool/AudioPool.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/Project.h"
#include "model/ProjectContainer.h"
#include "model/ProjectServices.h"
#include "views/editor/MainEditor.h"

#include "BenchMain.h"
#include "ViewsBenchServices.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <set>

namespace
{
constexpr int numQueues = 20, entriesPerQueue = 50, numVoices = 256;

/** A queue panel with its entries, as the queue panels list them. */
class BenchQueuePanel : public QueuePanelSlot
{
public:
    BenchQueuePanel (int queueId, MainEditor& editor, ViewsBenchServices& services) : QueuePanelSlot (queueId)
    {
        for (int i = 0; i < entriesPerQueue; ++i)
        {
            auto* entry = owned.add (new Pk_keyb (services, &editor));
            entry->setTrigger (VxLib::Trigger (3, queueId * VxLib::Trigger::queueIdFactor + i));
            entry->setDisplayMode (Pk_keyb::queueEntry);
            entries.add (entry);
        }
    }

    const juce::Array<Pk_keyb*>& getEntries() const override { return entries; }

private:
    juce::OwnedArray<Pk_keyb> owned;
    juce::Array<Pk_keyb*> entries;
};

struct Fixture : plakoris::test::PlayerStack
{
    Fixture()
        : PlayerStack (2),
          folder (juce::File::createTempFile ("plakoris-bench-editor"))
    {
        folder.createDirectory();
        ProjectContainer::newProject (*projectServices, container, nullptr);
        services.project = container->getProject();

        editor = std::make_unique<MainEditor> (services, *processor, environment.get(), 2, 2, false);
        editor->stopTimer();
        editor->queuePanelFactory = [this] (int id, MainEditor& e) { return std::make_unique<BenchQueuePanel> (id, e, services); };

        for (int q = 0; q < numQueues; ++q)
            project().createQueue ("Queue " + juce::String (q));

        editor->rebuildQueueArea();
        editor->setSize (1600, 1000);

        const int fileId = addFile();
        VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
        action.codeNum = fileId;
        action.playMode = VxLib::PlayPlanAction::PlayOnce;

        for (auto* key : editor->topComponent->keyboard->keys)
            triggers.push_back (key->getTrigger());

        for (auto* entry : editor->getAllQueueEntries())
            triggers.push_back (entry->getTrigger());

        for (const auto& trigger : triggers)
            project().getKeyMapping().setActionForTrigger (trigger, action, juce::Colours::orange);

        // Voices on every fourth trigger, several on some.
        for (int v = 0; v < numVoices; ++v)
        {
            const auto& trigger = triggers[(size_t) ((v * 4) % (int) triggers.size())];
            project().getAudioPool().executePlayPlanAction (action, trigger, 44100.0);
            playingTriggers.insert (trigger.getTriggerId());
        }
    }

    ~Fixture()
    {
        editor.reset();
        container.reset();
        processor.reset();
        folder.deleteRecursively();
    }

    Project& project() { return *container->getProject(); }
    VxLib::AudioPool& pool() { return *ProjectAudioPoolAdapter::getEnginePool (project().getAudioPool()); }

    int addFile()
    {
        const auto file = folder.getChildFile ("tone.wav");
        juce::AudioBuffer<float> buffer (2, 44100 * 20);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * i));

        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }

        int openStatus = 0;
        const int id = pool().registerFile (file.getFullPathName(), openStatus);

        for (int i = 0; i < 500 && ! pool().getLoadingProgress().empty(); ++i)
            juce::Thread::sleep (10);

        return id;
    }

    juce::File folder;
    ViewsBenchServices services;
    std::unique_ptr<MainEditor> editor;
    std::vector<VxLib::Trigger> triggers;
    std::set<juce::int64> playingTriggers;
};

void BM_RefreshTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Fixture fixture;
    auto& pool = fixture.pool();

    size_t tickVoices = 0, peerVoices = 0;

    auto tick = [&]
    {
        auto voices = pool.getPlayingVoicesInfo();
        const auto loading = pool.getLoadingProgress();
        tickVoices = voices.size();
        fixture.editor->refreshKeyPlayStates (voices, loading);
    };

    auto snapshots = [&]
    {
        auto voices = pool.getPlayingVoicesInfo();
        const auto loading = pool.getLoadingProgress();
        peerVoices = voices.size();
        benchmark::DoNotOptimize (loading.data());
    };

    tick();
    snapshots();

    size_t shownPlaying = 0;
    bool agree = tickVoices == (size_t) numVoices && peerVoices == tickVoices;

    for (auto* key : fixture.editor->topComponent->keyboard->keys)
        agree = agree && key->getPlayState().showPlaySymbol == (fixture.playingTriggers.count (key->getTrigger().getTriggerId()) > 0);

    for (auto* entry : fixture.editor->getAllQueueEntries())
    {
        const bool playing = entry->getPlayState().showPlaySymbol;
        shownPlaying += playing ? 1 : 0;
        agree = agree && playing == (fixture.playingTriggers.count (entry->getTrigger().getTriggerId()) > 0);
    }

    if (! agree || shownPlaying == 0)
    {
        state.SkipWithError ("the tick does not show the voices the snapshot holds");
        return;
    }

    const auto times = PlakorisBench::timeWorkAndPeer (state, tick, snapshots);
    state.counters["tick_us"] = times.workMicroseconds();
    state.counters["snapshots_us"] = times.peerMicroseconds();
    state.counters["ratio"] = times.ratio();
    state.counters["period_percent"] = times.workMicroseconds() / (MainEditor::refreshPeriodMs * 1000.0) * 100.0;
}
} // namespace

BENCHMARK (BM_RefreshTick)->Unit (benchmark::kMicrosecond);
