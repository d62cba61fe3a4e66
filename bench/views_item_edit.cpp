// One volume-fader edit of the item property editor against a plain copy of the edited
// entry, in the same run: 1000 mapping entries, 64 voices of the edited item sounding.
// The edit is the editor's own path for one fader movement: the entry is copied, changed
// and swapped in through the key mapping, the deferred undo step notes it, the 64 voices
// get the new gain under the pool's locks and the shown controls are refreshed.
// Counters: "edit_us" and "copy_us" (thread CPU time per edit), "ratio" (edit / copy); both
// printed as information, with no goal.
// Before timing, the run checks that the edit wrote the fader's value into the entry and
// that the copy holds the same item.

#include "support/PlayerStack.h"
#include "engine/player/MainProcessor.h"
#include "engine/pool/AudioPool.h"
#include "engine/pool/PoolMemoryStatus.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/SkinColourIds.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/Project.h"
#include "model/ProjectContainer.h"
#include "model/ProjectServices.h"
#include "views/editor/MainEditorServices.h"
#include "views/item/QCellEditor.h"

#include "BenchMain.h"
#include "ViewsBenchServices.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int numEntries = 1000, numVoices = 64;

struct Fixture : plakoris::test::PlayerStack
{
    Fixture()
        : PlayerStack (2),
          folder (juce::File::createTempFile ("plakoris-bench-item-edit"))
    {
        folder.createDirectory();
        ProjectContainer::newProject (*projectServices, container, nullptr);
        services.project = container->getProject();

        const int fileId = addFile();
        VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
        action.codeNum = fileId;
        action.playMode = VxLib::PlayPlanAction::PlayOnce;
        action.routing = VxLib::ChannelMixerArray<float>();

        // Keys and queue entries, the edited item on the first key.
        for (int i = 0; i < numEntries; ++i)
        {
            const auto trigger = i < VxLib::Trigger::numKeys ? VxLib::Trigger::forKey (i)
                                                             : VxLib::Trigger::forQueueItem (1, i);
            project().getKeyMapping().setActionForTrigger (trigger, action, juce::Colours::orange);
        }

        edited = VxLib::Trigger::forKey (0);

        for (int v = 0; v < numVoices; ++v)
            pool().startVoice (0, edited, action, 44100.0);

        services.selection.add (edited.getTriggerId());
        editor = std::make_unique<QCellEditor> (services, processor.get(), 2,
                                                VxLib::SkinColourReference (VxLib::SkinColourIds::Button_Colour));
        editor->setSize (800, 800);
        editor->updateLayoutForAction (false);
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
        juce::AudioBuffer<float> buffer (1, 44100 * 2);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.3f * (float) std::sin (0.05 * i));

        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }

        int openStatus = 0;
        return pool().registerFile (file.getFullPathName(), openStatus);
    }

    juce::File folder;
    ViewsBenchServices services;
    std::unique_ptr<QCellEditor> editor;
    VxLib::Trigger edited;
};

void BM_VolumeFaderEdit (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Fixture fixture;
    auto& mapping = fixture.project().getKeyMapping();
    auto& fader = *fixture.editor->volumeFader;

    double level = -20.0;
    VxLib::TriggerAction copy;

    const auto edit = [&]
    {
        level = level < -10.0 ? -6.0 : -20.0;
        fader.setValue ({ level, false }, false);
        fixture.editor->changeListenerCallback (&fader);
    };

    const auto plainCopy = [&]
    {
        copy = *mapping.findActionForTrigger (fixture.edited);
        benchmark::DoNotOptimize (copy);
    };

    edit();
    plainCopy();

    const auto stored = mapping.findActionForTrigger (fixture.edited);

    if (fixture.pool().getNumVoices() != numVoices || std::abs (stored->action.volume - level) > 1.0e-6
        || std::abs (copy.action.volume - level) > 1.0e-6 || mapping.getNumEntries() < numEntries)
    {
        state.SkipWithError ("the edit did not write the fader's value, or the copy differs");
        return;
    }

    const auto times = PlakorisBench::timeWorkAndPeer (state, edit, plainCopy);
    state.counters["edit_us"] = times.workMicroseconds();
    state.counters["copy_us"] = times.peerMicroseconds();
    state.counters["ratio"] = times.ratio();
}
} // namespace

BENCHMARK (BM_VolumeFaderEdit)->Unit (benchmark::kMicrosecond);
