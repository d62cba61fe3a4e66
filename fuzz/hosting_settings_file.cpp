#include <cstddef>
#include <cstdint>

#include "FuzzScratchFolder.h"
#include "foundation/PluginProperties.h"
#include "hosting/MultiProcessPropertiesFileWrapper.h"

#include <juce_events/juce_events.h>


// Opens arbitrary bytes as a settings file, the way the application opens its own (set
// aside when JUCE must not parse it, then read through the multi-process wrapper) and the
// way a built-in product opens its settings. Whatever is read must survive a save: a value
// set afterwards and every value read before come back from the file in a fresh wrapper.

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

juce::File workFolder()
{
    return fuzzScratchFolder ("settings");
}

void checkApplicationSettings (const uint8_t* data, size_t size)
{
    const auto file = workFolder().getChildFile ("Plakoris.settings");
    workFolder().deleteRecursively();
    workFolder().createDirectory();
    require (file.replaceWithData (data, size));

    const auto options = MultiProcessPropertiesFileWrapper::makeOptions();
    require (MultiProcessPropertiesFileWrapper::setAsideIfDamaged (file));

    juce::StringPairArray before;
    {
        MultiProcessPropertiesFileWrapper settings (file, options);
        before = settings.getPropertiesFile().getAllProperties();

        for (auto& key : before.getAllKeys())
            require (settings.getValue (key) == before[key]);

        require (settings.setValue ("fuzzProbe", "written"));
        require (! settings.hasUnsavedChanges());
    }

    MultiProcessPropertiesFileWrapper again (file, options);
    require (again.getValue ("fuzzProbe") == "written");

    for (auto& key : before.getAllKeys())
        if (! key.equalsIgnoreCase ("fuzzProbe"))
            require (again.getValue (key) == before[key]);
}

void checkProductSettings (const uint8_t* data, size_t size)
{
    workFolder().deleteRecursively();
    const auto file = workFolder().getChildFile ("Library/Application Support/Maker/Product/Product.settings");
    require (file.getParentDirectory().createDirectory());
    require (file.replaceWithData (data, size));

    VxLib::PluginProperties properties ("Product", "Maker", workFolder().getFullPathName(), false);
    require (properties.propertiesFile != nullptr);

    auto& values = *properties.propertiesFile;
    const auto all = values.getAllProperties();

    for (auto& key : all.getAllKeys())
        require (values.getValue (key) == all[key]);

    values.setValue ("fuzzProbe", 1);
    require (values.saveIfNeeded());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkApplicationSettings (data, size);
    checkProductSettings (data, size);
    return 0;
}
