#pragma once

#include "model/Trigger.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The texts that travel with drags and drops of keys:

    - the "Pk_keyb" drag description: a one-line "Pk_keyb" message whose para1 is
      "mouseDrag" and whose para2 is the XML text of an "Array" tree holding one "Trigger"
      child per dragged trigger;
    - the file list of a desktop drop ("OSFileDropped"): every path survives whole,
      newlines and any other character a Linux file name may hold included.

    Reading accepts any text: what does not decode gives nothing.

    Pure functions: any thread.
*/
namespace KeyDragDescription
{
/** The drag description of the triggers, in the given order. */
juce::String make (const std::vector<VxLib::Trigger>& triggers);

/** The triggers of a "Pk_keyb"/"mouseDrag" description; nothing when the text is another
    kind of description or its list does not parse or has another root. A child that is no
    trigger reads as the default trigger, so the places of the others stay. */
std::optional<std::vector<VxLib::Trigger>> readTriggers (const juce::String& description);

/** The file list as one text: every path followed by a new line; inside a path a
    backslash is written as two, a new line as backslash and "n", and the other control
    characters as backslash, "x" and two hexadecimal digits. So is each byte of a name
    that is not UTF-8, which the list carries unchanged. */
juce::String encodeFileList (const juce::StringArray& paths);

/** The file list of encodeFileList's text; nothing when the text is no such list (a path
    without its closing new line, an unknown escape). */
std::optional<juce::StringArray> decodeFileList (const juce::String& text);
} // namespace KeyDragDescription
