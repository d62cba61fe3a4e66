// Loading and saving a project of 1000 items, 20 queues and 500 pool entries (the pool's
// files do not exist, so no audio is read) through the project container, against the
// same work done on the same XML with JUCE alone, timed side by side in each iteration:
//  - load: ProjectContainer::loadDocument (safe text decoding, checked parse, restore of
//    pool, mapping, queues and graph, the undo baseline, installation) against
//    juce::parseXML of the file plus juce::ValueTree::fromXml;
//  - save: ProjectContainer::saveDocument (state copy, text, temporary file, fsync,
//    rename) against JUCE writing the same tree's XML into a temporary file in the same
//    folder, syncing it to disk (FileOutputStream::flush does fsync) and renaming it over
//    the target: the same durable replacement on both sides;
//  - text: the project's XML text in memory against writing the parsed tree's XML.
// Counters: "ours_ms", "juce_ms" and "ratio" (ours over JUCE's, wall-clock) per operation,
// and "cpu_ratio", the same in CPU time of the benchmark's thread.
// With a project of 200 items on 200 real files: the time from opening it until every key
// is playable, and until the first part of a key pressed right after the load is in
// memory, each beside reading the same first parts plainly.
// Opening a project of ten queues of 9,999 entries, without a graph (the default graph's
// nodes arrive after the load), beside the same project with one such queue: the arrival
// of the nodes, and the whole open.

#include "engine/pool/CachedAudioPart.h"
#include "engine/voices/CachedAudioBufferPlugin.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/ProjectContainer.h"
#include "model/ProjectKeys.h"

#include "BenchMain.h"
#include "model/ProjectTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int numItems = 1000, numQueues = 20, numPoolEntries = 500;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The application's side of projects, without device or player. */
struct Setup
{
    Setup()
    {
        folder.createDirectory();
        ProjectContainer::newProject (services, container, nullptr);
        writeProjectFile (projectFile, numItems, numQueues, numPoolEntries, folder.getChildFile ("missing"));
    }

    ~Setup()
    {
        container.reset();
        folder.deleteRecursively();
    }

    /** A project built from a generated tree, saved by the container: pool entry n refers to
        "take n.wav" in `audioFolder`, item i plays entry i % entries + 1. */
    void writeProjectFile (const juce::File& target, int items, int queues, int entries, const juce::File& audioFolder)
    {
        juce::ValueTree root (VxLib::ProjectKeys::projectRoot);
        juce::ValueTree pool ("AudioPool");
        pool.setProperty ("uniqueIdCounter", entries, nullptr);
        juce::ValueTree poolItems ("AudioPoolItemList");

        for (int id = 1; id <= entries; ++id)
        {
            juce::ValueTree item ("AudioPoolItem");
            const auto name = "take " + juce::String (id) + ".wav";
            item.setProperty ("fileNameAbsolute", audioFolder.getChildFile (name).getFullPathName(), nullptr);
            item.setProperty ("fileNameRelative", audioFolder.getFileName() + "/" + name, nullptr);
            item.setProperty ("uniqueID", id, nullptr);
            poolItems.appendChild (item, nullptr);
        }

        pool.appendChild (poolItems, nullptr);
        root.appendChild (pool, nullptr);
        root.setProperty (VxLib::ProjectKeys::queueUniqueIdCounter, queues, nullptr);

        ProjectContainer::newProject (services, container, nullptr);
        auto& project = *container->getProject();
        project.restoreFromValueTree (root);

        for (int q = 0; q < queues; ++q)
            project.createQueue ("Queue " + juce::String (q));

        for (int i = 0; i < items; ++i)
        {
            VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
            action.codeNum = i % entries + 1;
            action.playMode = VxLib::PlayPlanAction::PlayOnce;
            action.volume = -(double) (i % 24);
            action.textDesc = "item " + juce::String (i);
            action.routing = VxLib::ChannelMixerArray<float> (2);
            project.getKeyMapping().setActionForTrigger (VxLib::Trigger::forQueueItem (i % queues, i / queues), action,
                                                         juce::Colours::orange);
        }

        if (const auto result = container->saveDocument (target); result.failed())
            throw std::runtime_error (result.getErrorMessage().toStdString());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    PoolMemoryStatus memoryStatus;
    VxLib::PluginHostEnvironment environment { nullptr, nullptr, nullptr };
    ProjectServices services { environment, ProjectAudioPoolAdapter::makeFactory (memoryStatus) };
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plakoris-project-bench", "") };
    juce::File projectFile { folder.getChildFile ("bench.plakor") };
    std::unique_ptr<ProjectContainer> container;
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

/** Times `ours` and `juceAlone` alternately and reports both and their ratio, in wall-clock
    time and in CPU time of the calling thread (which does not grow while other processes
    take the core; it leaves out waits for the disk, on both sides). */
template <typename Ours, typename JuceAlone>
void compare (benchmark::State& state, Ours&& ours, JuceAlone&& juceAlone)
{
    double oursMs = 0.0, juceMs = 0.0, oursCpu = 0.0, juceCpu = 0.0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        auto cpuStart = PlakorisBench::threadCpuSeconds();
        ours();
        PlakorisBench::forcedDelay();
        oursCpu += PlakorisBench::threadCpuSeconds() - cpuStart;
        oursMs += msSince (start);

        start = Clock::now();
        cpuStart = PlakorisBench::threadCpuSeconds();
        juceAlone();
        juceCpu += PlakorisBench::threadCpuSeconds() - cpuStart;
        juceMs += msSince (start);
    }

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = oursMs / n;
    state.counters["juce_ms"] = juceMs / n;
    state.counters["ratio"] = oursMs / juceMs;
    state.counters["cpu_ratio"] = oursCpu / juceCpu;
}

void countElements (const juce::XmlElement& element, std::map<juce::String, int>& counts)
{
    ++counts[element.getTagName()];
    for (auto* child : element.getChildIterator())
        countElements (*child, counts);
}

/** Empty when both files hold the same XML tree (`exact`), or trees with the same number of
    elements of each tag. */
std::string compareFiles (const juce::File& a, const juce::File& b, bool exact)
{
    const auto first = juce::parseXML (a), second = juce::parseXML (b);
    if (first == nullptr || second == nullptr)
        return "a written project does not parse";
    if (exact && ! first->isEquivalentTo (second.get(), false))
        return "the two sides wrote different trees";

    std::map<juce::String, int> firstCounts, secondCounts;
    countElements (*first, firstCounts);
    countElements (*second, secondCounts);
    if (firstCounts != secondCounts)
        return "the two trees hold different elements";
    return {};
}

void BM_LoadProject (benchmark::State& state)
{
    auto& s = setup();

    // Both sides must see the same project: what ours loaded, saved again, has the elements of
    // the tree the peer parses (attribute values may differ: the loaded pool fills in what
    // it learns of its files, and the document takes the new name).
    {
        const auto copy = s.folder.getChildFile ("loaded.plakor");
        std::string problem = s.container->loadDocument (s.projectFile).failed() ? "load failed" : "";
        if (problem.empty())
            problem = s.container->saveDocument (copy).failed() ? "save failed" : compareFiles (copy, s.projectFile, false);
        if (problem.empty() && s.container->getProject()->getKeyMapping().getNumEntries() < numItems)
            problem = "the loaded project holds " + std::to_string (s.container->getProject()->getKeyMapping().getNumEntries()) + " entries, fewer than its " + std::to_string (numItems) + " items";
        if (! problem.empty())
        {
            state.SkipWithError (problem.c_str());
            return;
        }
    }

    compare (state,
             [&]
             {
                 if (s.container->loadDocument (s.projectFile).failed())
                     state.SkipWithError ("load failed");
             },
             [&]
             {
                 const auto xml = juce::parseXML (s.projectFile);
                 benchmark::DoNotOptimize (juce::ValueTree::fromXml (*xml));
             });
}

void BM_SaveProject (benchmark::State& state)
{
    auto& s = setup();
    const auto juceTarget = s.folder.getChildFile ("juce.plakor");
    const auto ourTarget = s.folder.getChildFile ("ours.plakor");
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";

    const auto ours = [&]
    {
        if (s.container->saveDocument (ourTarget).failed())
            state.SkipWithError ("save failed");
    };
    std::unique_ptr<juce::XmlElement> xml;
    const auto peer = [&]
    {
        juce::TemporaryFile temporary (juceTarget);
        {
            juce::FileOutputStream out (temporary.getFile());
            xml->writeTo (out, format);
            out.flush();
            if (out.getStatus().failed())
                state.SkipWithError ("the peer could not write");
        }
        if (! temporary.overwriteTargetFileWithTemporary())
            state.SkipWithError ("the peer could not rename");
    };

    // The peer writes the very tree ours wrote, and the two files must hold it alike.
    if (s.container->loadDocument (s.projectFile).failed())
    {
        state.SkipWithError ("load failed");
        return;
    }
    ours();
    xml = juce::parseXML (ourTarget);
    if (xml == nullptr)
    {
        state.SkipWithError ("our file does not parse");
        return;
    }
    peer();
    if (const auto problem = compareFiles (ourTarget, juceTarget, true); ! problem.empty())
    {
        state.SkipWithError (problem.c_str());
        return;
    }

    compare (state, ours, peer);
    state.SetLabel ("both: text, temporary file, fsync, rename");
}

void BM_ProjectText (benchmark::State& state)
{
    auto& s = setup();
    if (s.container->loadDocument (s.projectFile).failed())
    {
        state.SkipWithError ("load failed");
        return;
    }
    auto& project = *s.container->getProject();
    const auto tree = juce::ValueTree::fromXml (*juce::parseXML (s.projectFile));

    compare (state,
             [&] { benchmark::DoNotOptimize (project.createXmlText (true)); },
             [&] { benchmark::DoNotOptimize (tree.toXmlString()); });
}
/** A project of 200 items on 200 audio files (links to one stereo 16-bit WAV file of two
    parts, so that the page cache holds the data once). */
struct PlayableSetup
{
    static constexpr int numFiles = 200;

    PlayableSetup()
    {
        formats.registerBasicFormats();
        auto& s = setup();
        audioFolder.createDirectory();
        const auto master = s.folder.getChildFile ("master.wav");
        {
            auto stream = std::make_unique<juce::FileOutputStream> (master);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
            stream.release();
            juce::Random random (3);
            juce::AudioBuffer<float> block (2, partSize);
            for (int part = 0; part < 2; ++part)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < partSize; ++i)
                        block.setSample (ch, i, random.nextFloat() - 0.5f);
                writer->writeFromAudioSampleBuffer (block, 0, partSize);
            }
        }

        for (int id = 1; id <= numFiles; ++id)
            ::link (master.getFullPathName().toRawUTF8(), audioFolder.getChildFile ("take " + juce::String (id) + ".wav").getFullPathName().toRawUTF8());

        s.writeProjectFile (projectFile, numFiles, 10, numFiles, audioFolder);
    }

    /** True when the first part of every file in the loaded project's pool is in memory.
        The parts found are kept in `firstParts` (numFiles entries, null until found), so
        that watching does not search the pool's item list, under its lock, for every file at every look. */
    static bool everyKeyPlayable (VxLib::AudioPool& pool, std::vector<VxLib::CachedAudioPart*>& firstParts)
    {
        for (int id = 1; id <= numFiles; ++id)
        {
            auto*& part = firstParts[(size_t) id - 1];
            if (part == nullptr)
                if (auto* item = pool.getItem (id))
                    part = item->getBuffer().getPart (0);
            if (part == nullptr || ! part->isLoaded())
                return false;
        }
        return true;
    }

    /** Opens every file with JUCE's reader and reads its first part into one buffer. */
    void readFirstPartsPlainly (juce::AudioBuffer<float>& block)
    {
        for (int id = 1; id <= numFiles; ++id)
            readFirstPartPlainly (id, block);
    }

    /** True when the pool's first part of the file with the id holds what a plain read of it
        gave (but for the last bit of the scaling from 16 bits). */
    static bool firstPartMatches (VxLib::AudioPool& pool, int id, const juce::AudioBuffer<float>& plainBlock)
    {
        auto* part = pool.getItem (id)->getBuffer().getPart (0);
        const VxLib::ScopedPartReadLock lock (part->getLock());
        const auto* data = part->getData();
        bool same = data != nullptr && data->getNumSamples() == partSize;
        for (int ch = 0; same && ch < 2; ++ch)
            for (int i = 0; same && i < partSize; ++i)
                same = std::abs (data->getSample (ch, i) - plainBlock.getSample (ch, i)) <= 1e-6f;
        return same;
    }

    /** Opens the file with JUCE's reader and reads its first part. */
    bool readFirstPartPlainly (int id, juce::AudioBuffer<float>& block)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (audioFolder.getChildFile ("take " + juce::String (id) + ".wav")));
        return reader != nullptr && reader->read (&block, 0, partSize, 0, true, true);
    }

    static constexpr int partSize = VxLib::CachedAudioBuffer::defaultPartSize;
    juce::File audioFolder { setup().folder.getChildFile ("audio") };
    juce::File projectFile { setup().folder.getChildFile ("playable.plakor") };
    juce::AudioFormatManager formats;
};

PlayableSetup& playableSetup()
{
    static PlayableSetup instance;
    return instance;
}

/** From opening a project of 200 items on 200 files to every key being playable (the pool
    thread has loaded the first part of every file), against opening the same files and
    reading their first parts plainly, one after the other ("ratio", wall-clock; goal at
    most 1.5, judged in an optimised build by PlakorisBench::judgeGoal). Checked first:
    every key's voice reads the file's first samples. */
void BM_TimeToPlayable (benchmark::State& state)
{
    auto& s = setup();
    auto& playable = playableSetup();
    juce::AudioBuffer<float> plainBlock (2, PlayableSetup::partSize);

    const auto openAndWait = [&]() -> VxLib::AudioPool*
    {
        if (s.container->loadDocument (playable.projectFile).failed())
            return nullptr;
        auto* pool = ProjectAudioPoolAdapter::getEnginePool (s.container->getProject()->getAudioPool());
        if (pool == nullptr)
            return nullptr;
        const auto deadline = Clock::now() + std::chrono::seconds (60);
        std::vector<VxLib::CachedAudioPart*> firstParts ((size_t) PlayableSetup::numFiles, nullptr);
        while (! PlayableSetup::everyKeyPlayable (*pool, firstParts))
        {
            if (Clock::now() > deadline)
                return nullptr;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return pool;
    };

    // Both sides must hold the same audio: the pool's first part of a file equals the plain
    // read (but for the last bit of the scaling from 16 bits).
    {
        auto* pool = openAndWait();
        if (pool == nullptr)
        {
            state.SkipWithError ("the project's keys did not become playable");
            return;
        }
        playable.readFirstPartsPlainly (plainBlock);
        bool same = PlayableSetup::firstPartMatches (*pool, PlayableSetup::numFiles, plainBlock);
        // What a voice of every key reads first, as playback reads it.
        juce::AudioBuffer<float> voiceBlock (1, 512);
        for (int id = 1; same && id <= PlayableSetup::numFiles; ++id)
            for (int ch = 0; same && ch < 2; ++ch)
            {
                pool->getItem (id)->getBuffer().readSamples (ch, 0, 512, voiceBlock, 0, 0, true, 0);
                for (int i = 0; same && i < 512; ++i)
                    same = std::abs (voiceBlock.getSample (0, i) - plainBlock.getSample (ch, i)) <= 1e-6f;
            }
        if (! same)
        {
            state.SkipWithError ("the pool's first part differs from the plain read");
            return;
        }
    }

    compare (state,
             [&]
             {
                 if (openAndWait() == nullptr)
                     state.SkipWithError ("the project's keys did not become playable");
             },
             [&] { playable.readFirstPartsPlainly (plainBlock); });
    state.SetLabel ("200 items on 200 WAV files: open to playable vs reading the first parts plainly, goal ratio <= 1.5");
    const double ratio = state.counters["ratio"].value;
    PlakorisBench::judgeGoal (state, ratio <= 1.5,
                              PlakorisBench::printed ("open to playable %.2f times reading the first parts plainly, <= 1.5", ratio));
}

/** A key pressed right after a load: from the end of the load of the 200-file project to the
    first part of the last file (the one the pool's own order reaches last) being in memory,
    asked for as a voice held at its start asks, every block; beside opening that file and
    reading its first part plainly. The voice waits for the part at most
    CachedAudioBufferPlugin::maxStartHoldSeconds of material, then starts where it would be
    had it not waited: "goal_met" is 1 when, in every run, the time to the part beyond the
    plain read of it in the same run (the machine's own reading time under its load then)
    stayed within that wait; judged in an optimised build (PlakorisBench::judgeGoal).
    Checked: the part holds what the plain read gives. */
void BM_FirstPartOfAKeyPressedRightAfterALoad (benchmark::State& state)
{
    auto& s = setup();
    auto& playable = playableSetup();
    constexpr int id = PlayableSetup::numFiles;
    constexpr auto blockTime = std::chrono::microseconds (1000000 * 512 / 44100);
    juce::AudioBuffer<float> plainBlock (2, PlayableSetup::partSize);
    double firstPartMs = 0.0, longestMs = 0.0, plainMs = 0.0, longestBeyondPlainMs = 0.0;
    VxLib::AudioPool* pool = nullptr;

    for (auto _ : state)
    {
        if (s.container->loadDocument (playable.projectFile).failed())
        {
            state.SkipWithError ("load failed");
            break;
        }
        const auto loaded = Clock::now();
        pool = ProjectAudioPoolAdapter::getEnginePool (s.container->getProject()->getAudioPool());
        auto* item = pool != nullptr ? pool->getItem (id) : nullptr;
        if (item == nullptr)
        {
            state.SkipWithError ("the pressed key's file is not in the loaded pool");
            break;
        }
        auto& buffer = item->getBuffer();
        const auto deadline = loaded + std::chrono::seconds (60);
        while (! buffer.getPart (0)->isLoaded() && Clock::now() < deadline)
        {
            buffer.noteWaitingRead (0);
            std::this_thread::sleep_for (blockTime);
        }
        if (! buffer.getPart (0)->isLoaded())
        {
            state.SkipWithError ("the pressed key's first part did not come");
            break;
        }
        PlakorisBench::forcedDelay();
        const double ms = msSince (loaded);
        firstPartMs += ms;
        longestMs = std::max (longestMs, ms);

        const auto start = Clock::now();
        if (! playable.readFirstPartPlainly (id, plainBlock))
        {
            state.SkipWithError ("the plain read failed");
            break;
        }
        const double plainRunMs = msSince (start);
        plainMs += plainRunMs;
        longestBeyondPlainMs = std::max (longestBeyondPlainMs, ms - plainRunMs);
    }

    if (pool != nullptr && ! PlayableSetup::firstPartMatches (*pool, id, plainBlock))
        state.SkipWithError ("the pool's first part differs from the plain read");

    const auto n = (double) std::max<juce::int64> (1, (juce::int64) state.iterations());
    const double holdMs = 1000.0 * VxLib::CachedAudioBufferPlugin::maxStartHoldSeconds;
    state.counters["first_part_ms"] = firstPartMs / n;
    state.counters["first_part_max_ms"] = longestMs;
    state.counters["plain_read_ms"] = plainMs / n;
    state.counters["ratio"] = plainMs > 0.0 ? firstPartMs / plainMs : 0.0;
    state.counters["hold_ms"] = holdMs;
    state.counters["first_part_beyond_plain_max_ms"] = longestBeyondPlainMs;
    state.SetLabel ("200 items on 200 WAV files: load, then the last file's first part asked at once, vs reading it plainly");

    if (! state.error_occurred())
        PlakorisBench::judgeGoal (state, longestBeyondPlainMs <= holdMs,
                                  "first part at most " + std::to_string (longestBeyondPlainMs) + " ms beyond its plain read, <= hold "
                                      + std::to_string (holdMs) + " ms");
}

/** Two projects of queues of 9,999 "Play sample" entries on one short file, one queue and
    ten, saved without their graph. */
struct QueuesSetup
{
    // A token run (the test suite's) opens smaller queues: it judges nothing.
    static int entriesPerQueue() { return PlakorisBench::tokenRun() ? 999 : 9999; }
    static constexpr int defaultGraphNodes = 4;

    QueuesSetup()
    {
        setup(); // JUCE's message thread
        folder.createDirectory();
        writeShortFile();
        written = writeOneQueue (oneQueue) && writeTenQueues (oneQueue, tenQueues);
    }

    ~QueuesSetup()
    {
        container.reset();
        folder.deleteRecursively();
    }

    void writeShortFile()
    {
        auto stream = std::make_unique<juce::FileOutputStream> (audioFile);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));

        if (writer == nullptr)
            return;

        stream.release();
        juce::AudioBuffer<float> buffer (1, 4800);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    /** The one-queue project, saved by the container and then without its graph. */
    bool writeOneQueue (const juce::File& file)
    {
        ProjectContainer::newProject (services, container, nullptr);
        auto& project = *container->getProject();
        auto* pool = ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());
        int status = 0;
        const int itemId = pool->registerFile (audioFile.getFullPathName(), status);

        if (itemId < 0)
            return false;

        const int queueId = project.createQueue ("Queue 1");

        for (int p = 0; p < entriesPerQueue(); ++p)
        {
            VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
            action.codeNum = itemId;
            action.textDesc = "cue " + juce::String (p + 1);
            project.getKeyMapping().setActionForTrigger (VxLib::Trigger::forQueueItem (queueId, p), action, juce::Colours::orange);
        }

        project.updateQueueSize (queueId);

        if (container->saveDocument (file).failed())
            return false;

        auto xml = juce::parseXML (file);

        if (xml == nullptr)
            return false;

        xml->removeChildElement (xml->getChildByName ("PluginHost"), true);
        return xml->writeTo (file);
    }

    /** The same project with nine more copies of its queue and their entries (made in the
        stored form: the mapping's own inserts, and appends to a long element list, would
        take quadratic time). */
    bool writeTenQueues (const juce::File& from, const juce::File& file)
    {
        auto xml = juce::parseXML (from);
        auto* queues = xml != nullptr ? xml->getChildByName (VxLib::ProjectKeys::QueueArray) : nullptr;
        auto* mapping = xml != nullptr ? xml->getChildByName (VxLib::ProjectKeys::KeyMapping) : nullptr;
        auto* entries = mapping != nullptr ? mapping->getChildByName ("KeyMappingList") : nullptr;

        if (queues == nullptr || queues->getNumChildElements() != 1 || entries == nullptr)
            return false;

        const auto* first = queues->getChildElement (0);
        const int firstId = first->getIntAttribute (VxLib::ProjectKeys::listID);
        std::vector<const juce::XmlElement*> firstEntries;

        for (auto* entry : entries->getChildIterator())
            firstEntries.push_back (entry);

        for (int q = 1; q < 10; ++q)
        {
            const int queueId = firstId + q;
            auto* queue = new juce::XmlElement (*first);
            queue->setAttribute (VxLib::ProjectKeys::listID, queueId);
            queue->setAttribute (VxLib::ProjectKeys::listName, "Queue " + juce::String (q + 1));
            queues->addChildElement (queue);

            for (const auto* entry : firstEntries)
            {
                auto* copy = new juce::XmlElement (*entry);

                if (auto* trigger = copy->getChildByName ("Trigger"))
                {
                    const auto position = VxLib::Trigger (trigger->getIntAttribute ("ttype"), trigger->getIntAttribute ("codeNum")).getQueuePosition();
                    trigger->setAttribute ("codeNum", VxLib::Trigger::forQueueItem (queueId, position).getCode());
                }

                entries->prependChildElement (copy); // the order of entries is of no account
            }
        }

        xml->setAttribute (VxLib::ProjectKeys::queueUniqueIdCounter, firstId + 10);
        return xml->writeTo (file);
    }

    /** What one open measured. */
    struct Open
    {
        double loadMs = 0.0;      ///< the load's wall time
        double nodesCpuMs = 0.0;  ///< the message thread's CPU time from the load's end until the nodes are in
        double wholeCpuMs = 0.0;  ///< the message thread's CPU time from the open's start until the nodes are in
    };

    /** Waits until the current project's graph has the default nodes; false after a minute. */
    bool waitForDefaultNodes()
    {
        auto& graph = container->getProject()->getPluginHostDocument().getPluginGraph().graph;
        const auto deadline = Clock::now() + std::chrono::seconds (60);

        while (graph.getNumNodes() < defaultGraphNodes)
        {
            if (Clock::now() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    /** Opens the file in place of a new project (the same one for either file: its going
        is no part of the time) and waits for the default graph's nodes; false when either
        fails, the title does not name the file as soon as it is loaded, or the project does
        not count as just opened. Times the whole open and the nodes' arrival after the load
        in the message thread's own CPU time (their work, without the loop's sleeps between
        the nodes or the machine's load: the open runs on the message thread); the forced
        delay, where asked for, goes into both. */
    bool open (const juce::File& file, bool forceDelay, Open& times)
    {
        ProjectContainer::newProject (services, container, nullptr);

        if (! waitForDefaultNodes())
            return false;

        const auto cpuStart = PlakorisBench::threadCpuSeconds();
        const auto start = Clock::now();

        if (container->loadDocument (file).failed())
            return false;

        times.loadMs = msSince (start);
        const auto nodesStart = PlakorisBench::threadCpuSeconds();

        if (container->getDocumentTitle() != file.getFileName() || services.currentProjectFile.toString() != file.getFullPathName())
            return false;

        if (! waitForDefaultNodes())
            return false;

        if (forceDelay)
            PlakorisBench::forcedDelay();

        const auto end = PlakorisBench::threadCpuSeconds();
        times.nodesCpuMs = 1000.0 * (end - nodesStart);
        times.wholeCpuMs = 1000.0 * (end - cpuStart);
        container->updateChangedFlag();
        return ! container->hasChangedSinceSaved();
    }

    /** Opens the one-queue project and the ten-queue one, alternately, `state`'s number of
        times; the medians of each side's figures. */
    struct Medians
    {
        Open one, ten;
    };

    Medians openBoth (benchmark::State& state)
    {
        std::vector<Open> ones, tens;

        for (auto _ : state)
        {
            Open times;

            if (! open (oneQueue, false, times))
                state.SkipWithError ("the one-queue project did not open unchanged, titled with its name");

            ones.push_back (times);

            if (! open (tenQueues, true, times))
                state.SkipWithError ("the ten-queue project did not open unchanged, titled with its name");

            tens.push_back (times);
        }

        // Medians over the runs: one run that the machine's load or a page fault slowed says
        // nothing about the work.
        const auto median = [] (const std::vector<Open>& runs, double Open::*figure)
        {
            std::vector<double> values;

            for (const auto& run : runs)
                values.push_back (run.*figure);

            std::sort (values.begin(), values.end());
            return values.empty() ? 0.0 : values[values.size() / 2];
        };

        Medians medians;

        for (auto figure : { &Open::loadMs, &Open::nodesCpuMs, &Open::wholeCpuMs })
        {
            medians.one.*figure = median (ones, figure);
            medians.ten.*figure = median (tens, figure);
        }

        return medians;
    }

    PoolMemoryStatus memoryStatus;
    // With the tests' stand-in for the player: a project without a graph gets the default one.
    std::unique_ptr<VxLib::PluginHostEnvironment> environment = plakoris::test::makeProjectTestEnvironment (true);
    ProjectServices services { *environment, ProjectAudioPoolAdapter::makeFactory (memoryStatus) };
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plakoris-queues-bench", "") };
    juce::File audioFile { folder.getChildFile ("cue.wav") };
    juce::File oneQueue { folder.getChildFile ("one queue.plakor") };
    juce::File tenQueues { folder.getChildFile ("ten queues.plakor") };
    std::unique_ptr<ProjectContainer> container;
    bool written = false;
};

QueuesSetup& queuesSetup()
{
    static QueuesSetup s;
    return s;
}

/** Opens both queue projects `state`'s number of times and judges one figure of the opens:
    "ratio" is the ten's median over the one's, at most `goal`. */
void judgeQueueOpens (benchmark::State& state, double QueuesSetup::Open::*figure, const std::string& counter, double goal,
                      const char* what, const char* label)
{
    auto& s = queuesSetup();

    if (! s.written)
    {
        state.SkipWithError ("the queue projects could not be written");
        return;
    }

    const auto medians = s.openBoth (state);
    const double one = medians.one.*figure, ten = medians.ten.*figure;
    const double ratio = one > 0.0 ? ten / one : 0.0;
    state.counters["one_load_ms"] = medians.one.loadMs;
    state.counters["ten_load_ms"] = medians.ten.loadMs;
    state.counters["one_" + counter] = one;
    state.counters["ten_" + counter] = ten;
    state.counters["ratio"] = ratio;
    state.SetLabel (label);
    PlakorisBench::judgeGoal (state, ratio <= goal,
                              PlakorisBench::printed ("%s %.2f times the message thread's CPU time for ten queues as for one "
                                                      "(medians %.2f ms against %.2f ms; loads %.0f ms against %.0f ms), <= %.1f",
                                                      what, ratio, ten, one, medians.ten.loadMs, medians.one.loadMs, goal));
}

/** The whole open of ten queues against one's. Every entry is read, parsed, restored,
    kept for undo and written once for the saved state's hash, and the fixed part of an
    open (the new project, its default graph) is small beside 9,999 entries: ten queues
    take about ten times one's. The larger project's memory is new to it at every open,
    and on a shared machine new pages cost from one run to the next up to half as much
    again (10 to 15 times one's measured), so this holds the open to growing about
    linearly with its entries: a lookup per entry that grows with the project goes far
    past it. */
constexpr double wholeOpenGoal = 20.0;

/** Opening the project of ten 9,999-entry queues beside opening the one-queue project,
    alternately, each in place of a new project: the load (which writes the project's text
    once, for its saved state) and the arrival of the default graph's nodes after it. A node
    arriving writes only the graph's element, so the arrivals take as long for ten queues as
    for one: "ratio" is the ten's arrival time over the one's (goal at most 1.5, judged in
    an optimised build); writing the whole text again for each node made it grow with the
    project. Each side is the median over the runs of the message thread's own CPU time.
    The whole open is judged by BM_OpenTenQueuesWholeAgainstOne. */
void BM_OpenTenQueuesAgainstOne (benchmark::State& state)
{
    judgeQueueOpens (state, &QueuesSetup::Open::nodesCpuMs, "nodes_cpu_ms", 1.5, "the default graph arrives in",
                     "ten queues of 9,999 entries against one, default graph arriving after the load, goal ratio <= 1.5");
}

/** The same opens, whole: from the start of the load until the default graph's nodes are
    in, the message thread's own CPU time (the open runs there), median over the runs; each
    opens in place of the same new project. "ratio" is the ten's over the one's. */
void BM_OpenTenQueuesWholeAgainstOne (benchmark::State& state)
{
    judgeQueueOpens (state, &QueuesSetup::Open::wholeCpuMs, "open_cpu_ms", wholeOpenGoal, "the whole open takes",
                     "ten queues of 9,999 entries against one, the whole open");
}
} // namespace

BENCHMARK (BM_FirstPartOfAKeyPressedRightAfterALoad)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TimeToPlayable)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadProject)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveProject)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectText)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenTenQueuesAgainstOne)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenTenQueuesWholeAgainstOne)->Iterations (5)->Unit (benchmark::kMillisecond);
