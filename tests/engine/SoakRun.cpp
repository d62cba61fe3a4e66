/*
 * Plays a project for a long stretch under random keys, notes, queue steps, live changes, edits,
 * undos and saves, and gathers figures on memory, processor time and leftover voices. The
 * constructor builds the player and an empty project, prepare() writes and registers the files and
 * maps them, and run() needs both done before it. For each block run() draws events, renders and
 * now and then saves; then it lets go of everything and renders on until the voices have ended.
 * Rendering is held to the pace of the pool thread, since blocks are made far faster than they
 * would be played.
 */
#include "SoakRun.h"

#include "engine/player/PlakorPluginFormat.h"
#include "engine/pool/CachedAudioBuffer.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "hosting/PluginHostDocument.h"
#include "model/Queue.h"
#include "support/TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <ctime>

namespace plakoris::soak
{
namespace
{
// Processor time of the calling thread alone, so that time spent waiting or taken by other threads
// does not count. Seconds and nanoseconds are joined: 2 s and 500000000 ns give 2.5.
double threadCpuSeconds()
{
    timespec t {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

constexpr int keyModes[] = { VxLib::PlayPlanAction::PlayOnce, VxLib::PlayPlanAction::PlayOnceWhileHeld,
                             VxLib::PlayPlanAction::LoopWhileHeld, VxLib::PlayPlanAction::LoopToggle,
                             VxLib::PlayPlanAction::PlayOnceToggle };

/** Items start at one of these positions: the parts at each start stay in memory
    whatever the budget, so their number, not the budget, bounds that share. */
constexpr double startChoices[] = { 0.0, 0.5 };

// All triggers share one row of key numbers: first the keys, then the notes, then a single one for
// the queue step. The ranges must not overlap, or one mapping would replace another.
VxLib::Trigger keyTrigger (int index) { return VxLib::Trigger::forKey (index); }
VxLib::Trigger noteTrigger (int index) { return VxLib::Trigger::forKey (SoakRun::numKeys + index); }
VxLib::Trigger queueStepTrigger() { return VxLib::Trigger::forKey (SoakRun::numKeys + SoakRun::numNotes); }
// The first note above those of the mapped items, so that a queue step does not also start an
// item.
constexpr int queueStepNote = SoakRun::firstNote + SoakRun::numNotes;
} // namespace

// The fallback also stands in for a text that is no number, which JUCE reads as 0, and for zero or
// negative values.
double SoakSettings::audioSecondsFromEnvironment (double fallback)
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("PLAKORIS_SOAK_SECONDS", {});
    const auto seconds = text.getDoubleValue();
    return text.isNotEmpty() && seconds > 0.0 ? seconds : fallback;
}

// The budget plus what stays loaded regardless of it: for each file one part at each of the two
// start choices, in stereo floats. With parts of 262144 samples that is 4 MiB a file. The cast
// comes first so that the product is formed in 64 bits.
juce::int64 SoakSettings::allowedLoadedBytes() const
{
    return (juce::int64) cacheBudgetBytes + (juce::int64) numFiles * 2 * VxLib::CachedAudioBuffer::defaultPartSize * 2 * (juce::int64) sizeof (float);
}

// The function given to the base class uses the constructor's argument, because the base is built
// before the members and settings does not exist yet at that point.
SoakRun::SoakRun (const SoakSettings& settingsToUse)
    : PlayerStack (2, settingsToUse.cacheBudgetBytes,
                   [&settingsToUse] (VxLib::PluginHostEnvironment& environment, ProjectServices& services)
                   {
                       services.deviceManager = settingsToUse.devices;

                       if (settingsToUse.addFormats != nullptr)
                           settingsToUse.addFormats (environment);
                   }),
      settings (settingsToUse),
      random (settingsToUse.seed)
{
    PlakorPluginFormat::installPlayer (*environment, *processor);
    ProjectContainer::newProject (*projectServices, container, nullptr);

    // On a device the project's graph prepares the player.
    if (settings.devices == nullptr)
    {
        processor->setPlayConfigDetails (2, 2, settings.sampleRate, settings.blockSize);
        processor->prepareToPlay (settings.sampleRate, settings.blockSize);
    }

    block.setSize (2, settings.blockSize);
    // Every rate and duration in the run is turned into blocks with this value: 480 samples at
    // 48000 Hz make 0.01 s.
    report.blockSeconds = settings.blockSize / settings.sampleRate;
}

VxLib::AudioPool& SoakRun::pool()
{
    return *ProjectAudioPoolAdapter::getEnginePool (project().getAudioPool());
}

// Returns false if a file cannot be written or registered, or if the pool is still loading after a
// minute.
bool SoakRun::prepare()
{
    juce::WavAudioFormat wav;
    const int length = (int) (settings.fileSeconds * settings.sampleRate);
    constexpr int chunk = 65536;
    juce::AudioBuffer<float> samples (2, chunk);

    for (int f = 0; f < settings.numFiles; ++f)
    {
        const auto file = settings.folder.getChildFile ("soak" + juce::String (f) + ".wav");
        // A JUCE output stream appends to a file that is already there, so one left from an
        // earlier run has to go first.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), settings.sampleRate, 2, 16, {}, 0));

        if (writer == nullptr)
            return false;

        // From here on the writer owns the stream and deletes it; above, when there is no writer,
        // it still belongs to the unique_ptr.
        stream.release();

        // A different tone on each file and channel, so that any sample shows which it is.
        for (int done = 0; done < length; done += chunk)
        {
            const int count = juce::jmin (chunk, length - done);

            for (int ch = 0; ch < 2; ++ch)
            {
                // File 0 gets 110 and 165 Hz, file 1 gets 220 and 275 Hz. The phase is computed
                // from the position in the whole file, so the tone runs on across chunks without a
                // click.
                const double step = juce::MathConstants<double>::twoPi * (110.0 * (f + 1) + 55.0 * ch) / settings.sampleRate;

                for (int i = 0; i < count; ++i)
                    samples.setSample (ch, i, 0.25f * (float) std::sin (step * (done + i)));
            }

            writer->writeFromAudioSampleBuffer (samples, 0, count);
        }

        // Destroying the writer completes the header and closes the file, which must be done
        // before the pool opens it.
        writer.reset();

        int openStatus = 0;
        const int id = pool().registerFile (file.getFullPathName(), openStatus);

        if (id < 0)
            return false;

        fileIds.push_back (id);
        // Counted as stereo floats in memory, twice the size of the 16-bit samples on disk, so
        // that it compares with the pool's loaded bytes.
        report.fileBytes += (juce::int64) length * 2 * (juce::int64) sizeof (float);
    }

    // Only now are all file ids known, and the mapping needs at least one of them.
    mapEverything();

    const auto end = juce::Time::getMillisecondCounter() + 60000;

    while (! pool().getLoadingProgress().empty())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // Waits by running the message loop instead of sleeping, so that work posted to this
        // thread gets done meanwhile.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void SoakRun::mapEverything()
{
    auto& mapping = project().getKeyMapping();
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::uniform_int_distribution<int> pickIndex (0, 1000);

    // Builds one item with random range, fades and file. The file index wraps round, so there may
    // be more items than files: with 4 files, index 5 takes file 1.
    const auto itemOf = [&] (int fileIndex, int playMode)
    {
        VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
        action.codeNum = fileIds[(size_t) fileIndex % fileIds.size()];
        action.playMode = playMode;
        action.routing = VxLib::ChannelMixerArray<float> (2);
        action.startPosition = startChoices[(size_t) pickIndex (random) % std::size (startChoices)];
        // The length is 0.05 to 0.5, so even an item that starts at 0.5 ends by 1.0.
        action.endPosition = action.startPosition + 0.05 + 0.45 * unit (random);
        action.attackTime = 0.01 * unit (random);
        action.releaseTime = 0.2 * unit (random);
        action.volume = -12.0;
        return action;
    };

    // The modes go round in fives, so keys 0 and 5 share one and five keys are enough to have
    // each.
    for (int k = 0; k < numKeys; ++k)
        mapping.setActionForTrigger (keyTrigger (k), itemOf (k, keyModes[k % (int) std::size (keyModes)]), juce::Colours::orange);

    for (int n = 0; n < numNotes; ++n)
    {
        auto action = itemOf (n + 1, n % 2 == 0 ? VxLib::PlayPlanAction::PlayOnceWhileHeld : VxLib::PlayPlanAction::LoopWhileHeld);
        action.midiNote.on = true;
        action.midiNote.noteNumber = firstNote + n;
        mapping.setActionForTrigger (noteTrigger (n), action, juce::Colours::green);
    }

    queueId = project().createQueue ("soak");

    for (int i = 0; i < queueLength; ++i)
        mapping.setActionForTrigger (VxLib::Trigger::forQueueItem (queueId, i), itemOf (i + 2, VxLib::PlayPlanAction::PlayOnce),
                                     juce::Colours::blue);

    // Comes after the items are mapped, so that the queue's size is worked out with all of them in
    // place.
    project().updateQueueSize (queueId);
    // With repeat on, the queue does not run out however many steps the soak takes.
    project().editQueue (queueId, "soak repeat", [] (Queue& queue) { queue.setRepeatAll (true); });

    VxLib::PlayPlanAction step (VxLib::PlayPlanAction::TriggerQueueAction);
    step.triggerQueueID = queueId;
    step.midiNote.on = true;
    step.midiNote.noteNumber = queueStepNote;
    mapping.setActionForTrigger (queueStepTrigger(), step, juce::Colours::red);

    // Has to follow the mapping, since the start positions were only drawn there.
    project().updateCuePositionsOfUsedPoolItems();
    keyHeld.assign ((size_t) numKeys, false);
    noteHeld.assign ((size_t) numNotes, false);
}

// Turns a rate per second into a chance for one block: 4 a second at 0.01 s a block is 0.04. An
// event comes at most once a block.
double SoakRun::chance (double perSecond)
{
    return std::uniform_real_distribution<double> (0.0, 1.0) (random) < perSecond * report.blockSeconds;
}

// Each kind of event is drawn on its own, so one block may have several or none. Notes go into the
// MIDI buffer for the coming render; the rest acts on the project or pool at once.
void SoakRun::randomEvent (juce::MidiBuffer& midi)
{
    auto pick = [this] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };
    auto between = [this] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
    const auto rate = settings.sampleRate;

    if (chance (4.0))
    {
        const int k = pick (numKeys);
        const auto trigger = keyTrigger (k);

        if (keyHeld[(size_t) k])
        {
            pool().stopVoicesOfTrigger (trigger, false);
            keyHeld[(size_t) k] = false;
            ++report.keyReleases;
        }
        else
        {
            const auto entry = project().getKeyMapping().getActionForTrigger (trigger);
            project().getAudioPool().executePlayPlanAction (entry.action, entry.trigger, rate);
            // Only modes that end with the key are marked as held. For the others the next event
            // on this key is a press again, which is how a toggled item gets stopped.
            keyHeld[(size_t) k] = VxLib::PlayPlanAction::stopsOnKeyRelease (entry.action.playMode);
            ++report.keyPresses;
        }
    }

    if (chance (3.0))
    {
        const int n = pick (numNotes);
        // A random sample within the block, so that notes do not all fall on its first sample.
        const int offset = pick (settings.blockSize);

        if (noteHeld[(size_t) n])
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, firstNote + n), offset);
            ++report.noteOffs;
        }
        else
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + n, 0.8f), offset);
            ++report.noteOns;
        }

        noteHeld[(size_t) n] = ! noteHeld[(size_t) n];
    }

    if (chance (0.5))
    {
        // Steps come either by a direct call or as a note through the audio path, and both count
        // as the same event.
        if (pick (2) == 0)
            project().triggerQueue (queueId, rate);
        else
            midi.addEvent (juce::MidiMessage::noteOn (1, queueStepNote, 0.8f), pick (settings.blockSize));

        ++report.queueSteps;
    }

    if (chance (4.0))
    {
        const auto voices = pool().getPlayingVoicesInfo();

        // With nothing playing there is no change to make, and none is counted.
        if (! voices.empty())
        {
            const auto& voice = voices[(size_t) pick ((int) voices.size())];

            // The first five changes address the voice by its trigger, the jump in position by its
            // serial number, which means this one voice even if its trigger has others.
            switch (pick (6))
            {
                case 0: pool().setVoiceVolume (voice.trigger, (float) between (0.1, 1.0)); break;
                case 1: pool().setVoicePan (voice.trigger, between (-1.0, 1.0)); break;
                case 2: pool().setVoicePitch (voice.trigger, between (minPitch, maxPitch)); break;
                case 3: pool().setVoiceLowPass (voice.trigger, between (0.3, 1.0)); break;
                case 4: pool().setVoiceHighPass (voice.trigger, between (0.0, 0.5)); break;
                default: pool().setVoicePlayPosition (voice.serial, between (0.0, 0.9)); break;
            }

            ++report.liveEdits;
        }
    }

    // Edits and undos come about once a second, so that even the shortest soak meets each
    // of them often (a rarer event would miss the count in a short stretch now and then).
    if (chance (1.0))
    {
        const auto trigger = keyTrigger (pick (numKeys));
        auto entry = project().getKeyMapping().getActionForTrigger (trigger);
        entry.action.volume = between (-24.0, 0.0);
        entry.action.startPosition = startChoices[(size_t) pick ((int) std::size (startChoices))];
        entry.action.endPosition = entry.action.startPosition + between (0.05, 0.5);

        {
            // The block ends the undo step right after the mapping change, so that the update of
            // the cue positions below is not inside it.
            const Project::ScopedUndo undoStep (project(), "soak edit");
            project().getKeyMapping().setActionForTrigger (trigger, entry.action, juce::Colours::orange);
        }

        project().updateCuePositionsOfPoolItem (entry.action.codeNum);
        ++report.mappingEdits;
    }

    if (chance (1.0))
    {
        project().undo();
        ++report.undos;
    }
}

void SoakRun::save()
{
    // Saves take turns between two files, 0, 1, 0 and so on. The counter moves on after a failure
    // too, and lastSave keeps naming the last file that was written successfully.
    const auto file = settings.folder.getChildFile ("soak" + juce::String (saveCounter++ % 2) + ".plakor");

    if (container->saveDocument (file).wasOk())
    {
        ++report.saves;
        lastSave = file;
    }
    else
        ++report.failedSaves;
}

// Renders one block, takes the measurements and then gives the message thread its turn. The order
// counts: time and memory are taken before any waiting, which would let the pool free audio and
// hide the peak.
void SoakRun::renderBlock (juce::MidiBuffer& midi)
{
    const auto start = threadCpuSeconds();

    if (settings.devices != nullptr)
    {
        auto& collector = project().getPluginHostDocument().getGraphPlayer().getMidiMessageCollector();

        for (const auto event : midi)
        {
            auto message = event.getMessage();
            // The collector places messages by time in seconds on JUCE's millisecond clock, so the
            // offsets within the block are not used on this path.
            message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
            collector.addMessageToQueue (message);
        }

        settings.renderDeviceBlock();
    }
    else
    {
        block.clear();
        processor->processBlock (block, midi);
    }

    report.worstBlockCpuSeconds = juce::jmax (report.worstBlockCpuSeconds, threadCpuSeconds() - start);
    // Measured at every block's end, with no wait for the pool thread to bring it back.
    const auto loaded = status.loadedBytes.load();
    report.peakLoadedBytes = juce::jmax (report.peakLoadedBytes, loaded);
    ++report.blocks;

    // Waiting after a set number of blocks ties the pool's passes to the audio rendered, not to
    // how fast this machine renders it.
    if (++blocksSincePass >= blocksPerPoolPass)
        waitForThePoolThread();

    // The message thread's share: queue steps from notes, freed voices, timers.
    project().runPendingQueueSteps();

    if (report.blocks % 16 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// Returns once the pool has finished a pass since the last call, at once if that has already
// happened.
void SoakRun::waitForThePoolThread()
{
    blocksSincePass = 0;

    // After one stall there is no more waiting, so a stuck pool thread costs the run a single time
    // limit and not one at each pass.
    if (report.poolThreadStalled)
        return;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) plakoris::test::hangBoundMs;

    while (status.poolPasses.load() == lastPoolPass)
    {
        if (juce::Time::getMillisecondCounter() >= end)
        {
            // The run goes on unpaced: the report says why its figures mean nothing.
            report.poolThreadStalled = true;
            return;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Read again, as more than one pass may have gone by: from 7 to 9 the next wait is for a
    // change from 9, not from 8.
    lastPoolPass = status.poolPasses.load();
}

// Lets go of all notes and keys so that the remaining voices can end by themselves. Items that
// play once are left alone, since they stop at their end.
void SoakRun::releaseEverything()
{
    juce::MidiBuffer midi;

    for (int n = 0; n < numNotes; ++n)
        if (noteHeld[(size_t) n])
            midi.addEvent (juce::MidiMessage::noteOff (1, firstNote + n), 0);

    noteHeld.assign ((size_t) numNotes, false);

    for (int k = 0; k < numKeys; ++k)
    {
        const auto trigger = keyTrigger (k);
        const auto entry = project().getKeyMapping().getActionForTrigger (trigger);

        if (keyHeld[(size_t) k])
        {
            pool().stopVoicesOfTrigger (trigger, false);
            continue;
        }

        // A toggled item that still sounds stops at the next press of its key.
        if (VxLib::PlayPlanAction::isToggleMode (entry.action.playMode))
            for (const auto& voice : pool().getPlayingVoicesInfo())
                if (voice.trigger == trigger && voice.releaseProgress == 0.0f && ! voice.releasedByKey)
                {
                    project().getAudioPool().executePlayPlanAction (entry.action, entry.trigger, settings.sampleRate);
                    break;
                }
    }

    keyHeld.assign ((size_t) numKeys, false);
    // The note-offs only take effect when a block is rendered with them.
    renderBlock (midi);
}

// Loads the last good save into a second project, so the running one stays as it is. Gives -1 if
// nothing was saved or the file does not load.
int SoakRun::numEntriesInLastSave()
{
    std::unique_ptr<ProjectContainer> other;
    ProjectContainer::newProject (*projectServices, other, nullptr);

    if (! lastSave.existsAsFile() || ! other->loadDocument (lastSave).wasOk())
        return -1;

    return other->getProject()->getKeyMapping().getNumEntries();
}

SoakReport SoakRun::run()
{
    const auto numBlocks = (juce::int64) std::ceil (settings.audioSeconds / report.blockSeconds);
    const auto blocksPerSave = (juce::int64) std::ceil (settings.saveEverySeconds / report.blockSeconds);
    blocksPerPoolPass = juce::jmax ((juce::int64) 1, (juce::int64) (settings.audioSecondsPerPoolPass / report.blockSeconds));
    pool().setPassIntervalForTesting (pacedPassIntervalMs);
    lastPoolPass = status.poolPasses.load();
    // Passes made while the files were loading are left out of the report by subtracting this.
    const auto firstPass = lastPoolPass;

    for (juce::int64 b = 0; b < numBlocks; ++b)
    {
        // Called once, before the events of the middle block.
        if (b == numBlocks / 2 && settings.halfway != nullptr)
            settings.halfway (*this);

        juce::MidiBuffer midi;
        randomEvent (midi);
        renderBlock (midi);

        // Counted from 1, so the first save comes after a full interval and not at the first
        // block.
        if ((b + 1) % blocksPerSave == 0)
            save();
    }

    releaseEverything();

    // The longest an item may still sound: a whole file at the lowest pitch, plus its release.
    const auto tailBlocks = (juce::int64) std::ceil ((settings.fileSeconds / minPitch + 1.0) / report.blockSeconds);

    // Stops as soon as no voice is left; the limit is there so that a voice that never ends shows
    // up in the report and does not hang the run.
    for (juce::int64 b = 0; b < tailBlocks && pool().getNumVoices() > 0; ++b)
    {
        juce::MidiBuffer none;
        renderBlock (none);
    }

    // Voices that have finished are cleared away first, so that the number below holds only those
    // that are really left.
    pool().freeRetiredVoices();
    report.voicesLeftAtEnd = pool().getNumVoices();
    report.cacheMisses = status.cacheMissCount.load();
    report.poolPasses = status.poolPasses.load() - firstPass;
    // Puts back the normal interval, since the pool lives on after the run.
    pool().setPassIntervalForTesting (VxLib::AudioPool::passIntervalMs);
    return report;
}
} // namespace plakoris::soak
