#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** The temporary files StoredFileWriter writes a new content into before it renames them
    over their target, and the sweep of those that killed writes left.

    A temporary file lies in its target's folder, is hidden (its name starts with a dot) and
    ends in ".tmp", so no file chooser or folder scan that looks for a format's extension
    lists it, not even when a killed save left it behind:
    ".<name>-<host>-<process>-<random>.tmp". The writer's host and process in the name tell
    the sweep which leftovers are this host's and whose writer no longer runs; another
    machine's (a folder shared over the network) may still be in progress and stays.

    Stateless; any thread but the audio thread.
*/
namespace VxLib::StoredFileTemporaries
{
/** Creates a new temporary file for the target with the mode (less the umask) and opens it
    for writing; -1 with errno set when none can be made. `temporary` names it. */
int create (const juce::File& target, mode_t mode, juce::File& temporary);

/** Deletes the temporary files that writes of the target by this host's processes that no
    longer run left behind (killed in the middle); a process that still runs may be
    writing. */
void removeLeftoversOfKilledWrites (const juce::File& target);
} // namespace VxLib::StoredFileTemporaries
