#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/XmlText.h"
#include "model/TriggerActionMapping.h"
#include "views/editor/ItemClipboard.h"

// Paste reads the system clipboard, which any program may fill: arbitrary bytes, taken as
// the text the clipboard hands over. What reads as items must write and read back to the
// same items, and must sit in a key mapping that saves and loads them unchanged.
namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

juce::String entryText (VxLib::TriggerAction entry)
{
    return entry.createXmlText (false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto items = ItemClipboard::read (VxLib::XmlText::fromBytes (data, size));

    if (! items)
        return 0;

    const auto written = ItemClipboard::write (*items);
    const auto again = ItemClipboard::read (written);
    require (again && again->size() == items->size());

    for (size_t i = 0; i < items->size(); ++i)
    {
        require (entryText ((*again)[i].entry) == entryText ((*items)[i].entry));
        require ((*again)[i].audioFile == (*items)[i].audioFile);
    }

    require (ItemClipboard::write (*again) == written);

    // Pasted on consecutive keys, the items save with the mapping and load back the same.
    VxLib::TriggerActionMapping mapping (nullptr);
    int code = VxLib::Trigger::firstKeyCode;

    for (const auto& item : *items)
        mapping.setActionForTrigger ({ VxLib::Trigger::KeyTrigger, code++ }, item.entry.action, item.entry.colour);

    const auto saved = mapping.createXmlText (false);
    VxLib::TriggerActionMapping loaded (nullptr);
    loaded.restoreFromXmlText (saved);
    require (loaded.createXmlText (false) == saved);
    return 0;
}
