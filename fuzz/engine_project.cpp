#include <cstddef>
#include <cstdint>

#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/XmlText.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/ProjectContainer.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <string>

// Loads a project from arbitrary bytes taken as the text of a ".plakor" file: the checked
// parse, then, for text that is accepted, a fresh project restored from it (pool, key
// mapping, queues, graph) with the steps a load takes that do not touch the disk (pool
// clean-up, cue positions, the undo baseline, which keeps the parsed tree) and an undo. Whatever is accepted must keep
// its bounds, store again and read back as the same text.

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

struct Host
{
    PoolMemoryStatus memoryStatus;
    VxLib::PluginHostEnvironment environment { nullptr, nullptr, nullptr };
    ProjectServices services { environment, ProjectAudioPoolAdapter::makeFactory (memoryStatus) };
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Host host;

    juce::ValueTree tree;

    if (ProjectContainer::parseProjectText (VxLib::XmlText::fromBytes (data, size), tree).failed())
        return 0;

    // A file's bytes, parsed where they are read, make the tree of their decoded text.
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    require (VxLib::XmlText::parseDocumentTree (bytes).isEquivalentTo (tree));

    Project project (host.services, nullptr, false);
    project.getPluginHostDocument().getPluginGraph().onCreationError = [] (const juce::String&) {};
    project.restoreFromValueTree (tree);

    project.getKeyMapping().removeUnusedPoolItems();
    project.updateCuePositionsOfUsedPoolItems();
    project.fileBaselineUndoStep (tree);

    for (auto* queue : project.getQueues())
        require (queue->getSize() >= 0 && queue->getSize() <= Queue::maxSize);

    require (std::isfinite (project.getMasterGain()) && project.getMasterGain() >= 0.0f);

    const auto text = project.createXmlText (true);
    require (text.isNotEmpty());

    project.undo();
    require (project.getNumUndoSteps() == 0);
    require (project.createXmlText (true) == text);

    // What was written reads back as itself.
    juce::ValueTree again;
    require (ProjectContainer::parseProjectText (text, again).wasOk());
    Project reloaded (host.services, nullptr, false);
    reloaded.getPluginHostDocument().getPluginGraph().onCreationError = [] (const juce::String&) {};
    reloaded.restoreFromValueTree (again);
    require (reloaded.createXmlText (true) == text);
    return 0;
}
