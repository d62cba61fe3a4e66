#pragma once

#include <juce_core/juce_core.h>

/** File names as the system gives them, checked against what a text file can store.

    A Linux file name is any bytes. juce::String keeps the bytes of a name that is not
    UTF-8 as they came (from a directory listing, a drop or the command line), so such a
    file opens, but every text the program writes (the project file, the clipboard) holds
    UTF-8 only: the name would come back changed and name no file. Code that keeps a name
    for later checks it here first.

    Stateless; any thread.
*/
namespace VxLib::FileNameText
{
/** Length of the well-formed UTF-8 sequence at bytes[0] (1 to 4), or 0 when it is
    malformed or cut short by `available`. */
size_t validSequenceLength (const uint8_t* bytes, size_t available) noexcept;

/** A string holding exactly these bytes, well-formed or not, as juce::String keeps a name
    the system gave. */
juce::String fromRawBytes (const char* bytes, size_t numBytes);

/** True when the name's bytes are well-formed UTF-8. */
bool isValidUtf8 (const juce::String& name) noexcept;

/** The name for a message: its well-formed characters as they are, each byte of a
    malformed sequence as "\xff". */
juce::String forMessage (const juce::String& name);
} // namespace VxLib::FileNameText
