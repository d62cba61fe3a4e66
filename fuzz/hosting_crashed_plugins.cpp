#include <cstddef>
#include <cstdint>

#include "FuzzScratchFolder.h"
#include "hosting/HostingKeys.h"
#include "hosting/InternalPluginFormat.h"
#include "hosting/PluginHostEnvironment.h"

#include <juce_events/juce_events.h>


// Takes arbitrary bytes as the "RecentlyCrashedPluginsList" a scanning child left beside
// the settings file, then scans the internal format in this process, which reads the
// record and blacklists what it names. The scan must complete and leave a known list that
// stores and reads back as itself.

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = fuzzScratchFolder ("crashed");

    const auto file = folder.getChildFile ("Plakoris.settings");
    file.deleteFile();

    MultiProcessPropertiesFileWrapper settings (file);
    VxLib::PluginHostEnvironment environment (nullptr, &settings, nullptr);
    require (environment.getDeadMansPedalFile().replaceWithData (data, size));

    InternalPluginFormat format;
    const auto outcome = environment.scanPluginsOfFormat (format, false);
    require (outcome.completed);

    const auto text = environment.knownPluginList.createXml()->toString();
    juce::KnownPluginList reread;
    reread.recreateFromXml (*juce::parseXML (text));
    require (reread.createXml()->toString() == text);
    return 0;
}
