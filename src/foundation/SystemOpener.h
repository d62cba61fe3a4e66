#pragma once

#include <juce_core/juce_core.h>

namespace VxLib
{
/** Hands a folder, file or web address to the desktop's default handler ("xdg-open").

    The target travels as one argument of an argument list, never through a shell, so
    quotes, "$(...)" or backticks in a folder name stay plain text. The handler runs on
    its own; a later call reaps the handlers that have ended.

    Returns false when no process could be started, or for an empty target or one that
    begins with "-" (the handler would read it as an option). Threads: message thread.
*/
bool openWithSystemHandler (const juce::String& target);

/** The folder or file as a local path. */
bool openWithSystemHandler (const juce::File& fileOrFolder);

/** The name of the program started: "xdg-open", looked up on the PATH. */
inline constexpr const char* systemHandlerProgram = "xdg-open";
} // namespace VxLib
