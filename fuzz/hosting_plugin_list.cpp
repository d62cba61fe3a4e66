#include <cstddef>
#include <cstdint>

#include "FuzzScratchFolder.h"
#include "hosting/HostingKeys.h"
#include "hosting/PluginHostEnvironment.h"

#include <juce_events/juce_events.h>


// Reads arbitrary bytes as the known-plug-in list that the settings file keeps as
// "pluginList" (a scanning child or another process may have written it). Whatever list
// is accepted must store itself again and read back as the same list.

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

// The list's content regardless of order: each plug-in's stored form, then the blacklist.
juce::StringArray listText (const juce::KnownPluginList& list)
{
    juce::StringArray lines;

    for (auto& type : list.getTypes())
        lines.add (type.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    lines.sort (false);
    lines.addArray (list.getBlacklistedFiles());
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The stored value reaches the list as text the settings file's XML reader decoded;
    // bytes that are no UTF-8 never get this far (and the toolkit's decoder reads past them).
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    const auto folder = fuzzScratchFolder ("pluginlist");

    const auto file = folder.getChildFile ("Plakoris.settings");
    file.deleteFile();

    juce::StringArray storedText;
    {
        MultiProcessPropertiesFileWrapper settings (file);
        require (settings.setValue (VxLib::HostingKeys::pluginList,
                                    juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size)));

        VxLib::PluginHostEnvironment environment (nullptr, &settings, nullptr);
        environment.repairKnownPluginList();
        // The list tells of a change asynchronously; deliver it as the message loop would.
        environment.knownPluginList.dispatchPendingMessages();
        storedText = listText (environment.knownPluginList);

        for (auto& type : environment.knownPluginList.getTypes())
            require (environment.knownPluginList.getTypeForFile (type.fileOrIdentifier) != nullptr
                     || type.fileOrIdentifier.isEmpty());
    }

    // Stored on change; a new process reads the same list.
    MultiProcessPropertiesFileWrapper settings (file);
    VxLib::PluginHostEnvironment environment (nullptr, &settings, nullptr);
    require (listText (environment.knownPluginList) == storedText);
    return 0;
}
