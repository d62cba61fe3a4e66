// Loading and saving a project of 1000 items, 20 queues and 500 pool entries (the pool's
// files do not exist, so no audio is read) through the project container, against the
// same work done on the same XML with JUCE alone, timed side by side in each iteration:
//  - load: ProjectContainer::loadDocument (safe text decoding, checked parse, restore of
//    pool, mapping, queues and graph, the undo baseline, installation) against
//    juce::parseXML of the file plus juce::ValueTree::fromXml;
//  - save: ProjectContainer::saveDocument (state copy, text, temporary file, fsync,
//    rename) against juce::XmlElement::writeTo of the same tree into the same folder;
//  - text: the project's XML text in memory against writing the parsed tree's XML.
// Counters: "ours_ms", "juce_ms" and "ratio" (ours over JUCE's) per operation.

#include "engine/project/ProjectAudioPoolAdapter.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/ProjectContainer.h"
#include "model/ProjectKeys.h"

#include <benchmark/benchmark.h>

#include <chrono>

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
        writeProjectFile();
    }

    ~Setup()
    {
        container.reset();
        folder.deleteRecursively();
    }

    /** A project built from a generated tree, saved by the container. */
    void writeProjectFile()
    {
        juce::ValueTree root (VxLib::ProjectKeys::projectRoot);
        juce::ValueTree pool ("AudioPool");
        pool.setProperty ("uniqueIdCounter", numPoolEntries, nullptr);
        juce::ValueTree poolItems ("AudioPoolItemList");

        for (int id = 1; id <= numPoolEntries; ++id)
        {
            juce::ValueTree item ("AudioPoolItem");
            const auto name = "take " + juce::String (id) + ".wav";
            item.setProperty ("fileNameAbsolute", folder.getChildFile ("missing").getChildFile (name).getFullPathName(), nullptr);
            item.setProperty ("fileNameRelative", "missing/" + name, nullptr);
            item.setProperty ("uniqueID", id, nullptr);
            poolItems.appendChild (item, nullptr);
        }

        pool.appendChild (poolItems, nullptr);
        root.appendChild (pool, nullptr);
        root.setProperty (VxLib::ProjectKeys::queueUniqueIdCounter, numQueues, nullptr);

        auto& project = *container->getProject();
        project.restoreFromValueTree (root);

        for (int q = 0; q < numQueues; ++q)
            project.createQueue ("Queue " + juce::String (q));

        for (int i = 0; i < numItems; ++i)
        {
            VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
            action.codeNum = i % numPoolEntries + 1;
            action.playMode = VxLib::PlayPlanAction::PlayOnce;
            action.volume = -(double) (i % 24);
            action.textDesc = "item " + juce::String (i);
            action.routing = VxLib::ChannelMixerArray<float> (2);
            project.getKeyMapping().setActionForTrigger (VxLib::Trigger::forQueueItem (i % numQueues, i / numQueues), action,
                                                         juce::Colours::orange);
        }

        if (const auto result = container->saveDocument (projectFile); result.failed())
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

/** Times `ours` and `juceAlone` alternately and reports both and their ratio. */
template <typename Ours, typename JuceAlone>
void compare (benchmark::State& state, Ours&& ours, JuceAlone&& juceAlone)
{
    double oursMs = 0.0, juceMs = 0.0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        ours();
        oursMs += msSince (start);

        start = Clock::now();
        juceAlone();
        juceMs += msSince (start);
    }

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = oursMs / n;
    state.counters["juce_ms"] = juceMs / n;
    state.counters["ratio"] = oursMs / juceMs;
}

void BM_LoadProject (benchmark::State& state)
{
    auto& s = setup();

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
    const auto xml = juce::parseXML (s.projectFile);
    const auto juceTarget = s.folder.getChildFile ("juce.plakor");
    const auto ourTarget = s.folder.getChildFile ("ours.plakor");
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";

    compare (state,
             [&]
             {
                 if (s.container->saveDocument (ourTarget).failed())
                     state.SkipWithError ("save failed");
             },
             [&] { xml->writeTo (juceTarget, format); });
}

void BM_ProjectText (benchmark::State& state)
{
    auto& s = setup();
    auto& project = *s.container->getProject();
    const auto tree = juce::ValueTree::fromXml (*juce::parseXML (s.projectFile));

    compare (state,
             [&] { benchmark::DoNotOptimize (project.createXmlText (true)); },
             [&] { benchmark::DoNotOptimize (tree.toXmlString()); });
}
} // namespace

BENCHMARK (BM_LoadProject)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveProject)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProjectText)->Unit (benchmark::kMillisecond);
