// The preset list of a folder of 20,000 preset files (1,000 in a token run) arriving in
// the file preset browser: the folder is read on the browser's scan thread and handed over
// on the message thread, where the box takes the list and rebuilds its rows, as in the
// program. The folder is the kind users keep: realistic names, most at the top level and
// the rest in a few groups (nested ones among them), hash tags in every fifth name, factory
// presets with "Default" and snapshots, each file holding the processor's state.
// The box is shown in a window of its own, 300 x 600 pixels (off the desktop when there is
// no display). The message loop runs one message at a time, each timed in the message
// thread's CPU time; a run starts a scan and runs the loop until its list has arrived and
// 200 ms beyond, while the window repaints.
// Counters: "presets" (listed), "stall_ms" (the longest single message of the runs: the
// delivery with its rebuild, or a repaint), "stall_wall_ms" (the wall-clock time of that
// message), "delivery_ms" (the longest message that delivered the list) and "messages"
// (run per arrival).
// Goal: stall_ms at most 50.
// Before timing, the run checks that the box lists every preset of the folder in list
// order, under one header per group, with the tags the names carry, and that it made rows
// only for its view.

#include "chrome/ChromeTestSupport.h"
#include "chrome/PluginPresetBox.h"
#include "support/VirtualDisplay.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace
{
using plakoris::test::ChromeTestProcessor;
using VxLib::PluginPresetBox;
namespace PresetFiles = VxLib::PresetFiles;

/** The presets of the folder: a token run, in the test suite's sanitizer build, takes a
    twentieth of them, so that writing and scanning the folder there takes seconds. */
int presetCount() { return PlakorisBench::tokenRun() ? 1000 : 20000; }
constexpr double maxStallMilliseconds = 50.0;
constexpr juce::uint32 repaintMs = 200;
const juce::String ext = ChromeTestProcessor::extension;

/** The groups, in list order, with the share of the presets each holds (of every 20). */
struct GroupShare
{
    const char* group;
    int share;
};

constexpr std::array<GroupShare, 7> groups { {
    { "", 10 },
    { "Band", 2 },
    { "Band/Drums", 2 },
    { "Live 2026", 2 },
    { "Mixing/Vocals", 2 },
    { PresetFiles::factoryFolderName, 1 },
    { PresetFiles::snapshotFolderName, 1 },
} };

constexpr std::array<const char*, 10> adjectives { "Warm", "Bright", "Dark", "Wide", "Tight", "Soft", "Vintage", "Clean", "Crunchy", "Airy" };
constexpr std::array<const char*, 10> nouns { "Pad", "Lead", "Bass", "Kick", "Vocal", "Piano", "Guitar", "Strings", "Room", "Hall" };
constexpr std::array<const char*, 4> tags { "#live", "#studio", "#soft", "#loud" };

const char* groupOf (int index)
{
    int slot = index % 20;

    for (const auto& g : groups)
    {
        if (slot < g.share)
            return g.group;

        slot -= g.share;
    }

    return "";
}

juce::String nameOf (int index)
{
    auto name = juce::String (adjectives[(size_t) (index / 7 % 10)]) + " " + nouns[(size_t) (index / 3 % 10)] + " "
              + juce::String (index);

    if (index % 5 == 0)
        name << " " << tags[(size_t) (index / 5 % 4)];

    return name;
}

/** The longest message of one arrival of the list. */
struct Arrival
{
    double stallMs = 0.0, stallWallMs = 0.0, deliveryMs = 0.0;
    int messages = 0;
    bool arrived = false;
};

bool prepareDisplay()
{
    plakoris::test::prepareVirtualDisplay();
    return std::getenv ("DISPLAY") != nullptr;
}

struct Fixture
{
    const bool withWindow = prepareDisplay();
    const juce::ScopedJuceInitialiser_GUI juce;
    const int numPresets = presetCount();
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("plakoris-bench-presets-" + juce::Uuid().toDashedString());
    std::unique_ptr<ChromeTestProcessor> processor;
    std::unique_ptr<PluginPresetBox> box;

    Fixture()
    {
        folder.createDirectory();
        processor = std::make_unique<ChromeTestProcessor> (folder);

        juce::MemoryBlock state;
        processor->writeState (state);

        for (const auto& g : groups)
            folder.getChildFile (g.group).createDirectory();

        folder.getChildFile (PresetFiles::factoryFolderName).getChildFile (juce::String (PresetFiles::defaultPresetName) + "." + ext).replaceWithData (state.getData(), state.getSize());

        for (int i = 1; i < numPresets; ++i)
            folder.getChildFile (groupOf (i)).getChildFile (nameOf (i) + "." + ext).replaceWithData (state.getData(), state.getSize());

        box = std::make_unique<PluginPresetBox> (*processor);
        box->setSize (300, 600);

        if (withWindow && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        {
            box->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            box->setVisible (true);
        }
    }

    ~Fixture()
    {
        box.reset();
        processor.reset();
        folder.deleteRecursively();
    }

    /** Runs the message loop one message at a time until the requested list has arrived,
        and on for a while after it, so that the window's repaint of the new rows counts. */
    Arrival awaitList()
    {
        Arrival arrival;
        const auto end = juce::Time::getMillisecondCounter() + 120000u;
        auto repaintEnd = end;

        while (juce::Time::getMillisecondCounter() < juce::jmin (end, repaintEnd))
        {
            const auto cpuStart = PlakorisBench::threadCpuSeconds();
            const auto wallStart = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
            PlakorisBench::forcedDelay();
            const auto cpuMs = 1.0e3 * (PlakorisBench::threadCpuSeconds() - cpuStart);

            if (cpuMs > arrival.stallMs)
            {
                arrival.stallMs = cpuMs;
                arrival.stallWallMs = juce::Time::getMillisecondCounterHiRes() - wallStart;
            }

            ++arrival.messages;

            if (! arrival.arrived && ! box->isScanning())
            {
                arrival.arrived = true;
                arrival.deliveryMs = cpuMs;
                repaintEnd = juce::Time::getMillisecondCounter() + repaintMs;
            }
        }

        return arrival;
    }

    /** Why the box does not show the folder as its list, or empty when it does. */
    std::string checkList() const
    {
        if (box->getNumPresets() != numPresets)
            return "the box lists " + std::to_string (box->getNumPresets()) + " presets, not " + std::to_string (numPresets);

        std::set<juce::String> listedGroups;
        juce::String lastGroup;
        int headers = 0;

        for (int i = 0; i < numPresets; ++i)
        {
            const auto group = box->getPresetGroup (i);

            if (group != lastGroup)
            {
                if (! listedGroups.insert (group).second)
                    return "group \"" + group.toStdString() + "\" is listed in two places";

                lastGroup = group;
                ++headers;
            }
        }

        if ((int) listedGroups.size() != (int) groups.size() - 1)
            return std::to_string (listedGroups.size()) + " groups under headers, not " + std::to_string (groups.size() - 1);

        if (box->getNumListedRows() != numPresets + headers)
            return std::to_string (box->getNumListedRows()) + " rows for " + std::to_string (numPresets) + " presets and "
                 + std::to_string (headers) + " headers";

        std::set<juce::String> created;

        for (int i = 1; i < numPresets; ++i)
            created.insert (juce::String (groupOf (i)) + "|" + nameOf (i));

        for (int i = 0; i < numPresets; ++i)
            if (box->getPresetName (i) != PresetFiles::defaultPresetName && created.count (box->getPresetGroup (i) + "|" + box->getPresetName (i)) == 0)
                return "the box lists \"" + box->getPresetName (i).toStdString() + "\", which the folder does not hold";

        if (box->getPresetGroup (0).isNotEmpty() || box->getPresetGroup (numPresets - 1) != PresetFiles::snapshotFolderName)
            return "the list is not in list order: first in \"" + box->getPresetGroup (0).toStdString() + "\", last in \""
                 + box->getPresetGroup (numPresets - 1).toStdString() + "\"";

        juce::StringArray shownTags;

        for (const auto& entry : box->getHashTags())
            shownTags.add ("#" + entry.tag);

        if (shownTags != juce::StringArray ({ "#live", "#loud", "#soft", "#studio" }))
            return "the tags shown are " + shownTags.joinIntoString (" ").toStdString();

        const auto inView = box->getRowsInView();
        const auto made = box->getItems().size() + box->getGroupItems().size();

        if (inView.isEmpty() || made != inView.getLength() || made > 600 / 32 + 2)
            return std::to_string (made) + " rows made for " + std::to_string (inView.getLength()) + " rows in view";

        return {};
    }
};

void BM_LargePresetListArrives (benchmark::State& state)
{
    Fixture f;

    if (const auto first = f.awaitList(); ! first.arrived)
    {
        state.SkipWithError ("the preset list never arrived");
        return;
    }

    if (const auto why = f.checkList(); ! why.empty())
    {
        state.SkipWithError (why.c_str());
        return;
    }

    Arrival longest;
    double longestDeliveryMs = 0.0;
    int runs = 0, messages = 0;

    for (auto _ : state)
    {
        // A token run takes the list once, as it arrived above.
        if (PlakorisBench::tokenRun() && runs > 0)
            continue;

        f.box->scanPresetFolder();
        const auto arrival = f.awaitList();

        if (! arrival.arrived)
        {
            state.SkipWithError ("the preset list never arrived");
            return;
        }

        if (arrival.stallMs > longest.stallMs)
            longest = arrival;

        longestDeliveryMs = std::max (longestDeliveryMs, arrival.deliveryMs);

        messages += arrival.messages;
        ++runs;
    }

    if (const auto why = f.checkList(); ! why.empty())
    {
        state.SkipWithError (why.c_str());
        return;
    }

    state.counters["presets"] = f.box->getNumPresets();
    state.counters["stall_ms"] = longest.stallMs;
    state.counters["stall_wall_ms"] = longest.stallWallMs;
    state.counters["delivery_ms"] = longestDeliveryMs;
    state.counters["messages"] = runs > 0 ? (double) messages / runs : 0.0;

    PlakorisBench::judgeGoal (state, longest.stallMs <= maxStallMilliseconds,
                              PlakorisBench::printed ("longest message-thread stall %.1f ms (wall %.1f ms; the delivery %.1f ms) <= %.0f ms for %d presets",
                                                      longest.stallMs, longest.stallWallMs, longestDeliveryMs, maxStallMilliseconds,
                                                      f.box->getNumPresets()));
}
} // namespace

BENCHMARK (BM_LargePresetListArrives)->Iterations (5)->Unit (benchmark::kMillisecond);
