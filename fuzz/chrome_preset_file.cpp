#include <cstddef>
#include <cstdint>

#include "../tests/processor/TestProcessor.h"
#include "chrome/PresetFiles.h"
#include "foundation/ValueTreeStream.h"

#include <juce_events/juce_events.h>

// A preset saved under a name from outside and read back, then loaded as a preset file.
// The input is a name, a zero byte and the file's content. The name must never lead a
// write outside the preset folder, a saved file holds exactly the content, and loading any
// content either restores a state or is refused, leaving a processor that still writes a
// readable state.

namespace
{
juce::File& presetFolder()
{
    static juce::File folder = []
    {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("fuzzpresets", {}, false);
        made.createDirectory();
        return made;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* end = data + size;
    const auto* separator = std::find (data, end, (uint8_t) 0);
    // Names come from a text editor, always valid text; bytes that are not UTF-8 are no name.
    if (! juce::CharPointer_UTF8::isValidString ((const char*) data, (int) (separator - data)))
        return 0;

    const auto name = juce::String::fromUTF8 ((const char*) data, (int) (separator - data));
    const auto* content = separator == end ? end : separator + 1;
    const juce::MemoryBlock state (content, (size_t) (end - content));

    auto& folder = presetFolder();
    const juce::String extension = "FuzzPreset";
    const auto result = VxLib::PresetFiles::save (folder, extension, name, {}, state);

    if (result.saved)
    {
        if (result.file.getParentDirectory() != folder)
            __builtin_trap();

        juce::MemoryBlock read;
        if (! result.file.loadFileAsData (read) || read != state)
            __builtin_trap();

        // Read as the loader reads a preset file (without its fades, which only sleep).
        plakoris::test::TestProcessor processor;
        processor.readState (read.getData(), (int) read.getSize(), false, true);
        result.file.deleteFile();

        juce::MemoryBlock written;
        processor.writeState (written);

        if (! VxLib::ValueTreeStream::read (written.getData(), written.getSize()).isValid())
            __builtin_trap();
    }

    // Nothing but presets may ever appear: every child of the folder is removed again.
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        child.deleteRecursively();

    return 0;
}
