#pragma once

#include "model/ModelKeys.h"
#include "model/TriggerAction.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The text in which items travel through the system clipboard (cut, copy, paste): an
    XML document whose root "Array" holds each item's own saved "TriggerAction" tree, in
    order. Each tree also names, as "audioFile", the absolute path of the pool file a
    "Play sample" item plays, so that a paste into any project can find that file again
    instead of trusting a pool item id that means another file there.

    Reading takes text from outside (any program may fill the clipboard): it goes through
    the checked XML reader and every item through the model's own restore, which keeps
    numbers in their ranges. Children of any name are read; missing parts keep their
    defaults, so a child without "Action" reads as an "Undefined" item.

    Pure functions: any thread.
*/
namespace ItemClipboard
{
inline const juce::Identifier& arrayType = VxLib::ModelKeys::Array;
inline const juce::Identifier audioFileKey { "audioFile" };

/** One item as it travels: the mapping entry and its file's absolute path (empty for
    items that play no file). */
struct Item
{
    VxLib::TriggerAction entry;
    juce::String audioFile;
};

/** The clipboard document: default header, lines wrapped at 60, "\r\n" line ends. */
juce::String write (const std::vector<Item>& items);

/** The items of a clipboard document, in document order; nothing when the text is no
    XML document or its root is not "Array". */
std::optional<std::vector<Item>> read (const juce::String& text);
} // namespace ItemClipboard
