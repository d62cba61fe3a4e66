#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** Replacing a stored file (a project, a graph, a preset, the settings) as one step.

    The bytes go to a temporary file in the target's folder, are flushed to the disk and
    the temporary file is renamed over the target, then the folder is flushed too: at any
    moment, also after a crash or a kill, the target is the whole old file or the whole new
    one.

    - A symbolic link at the target is followed: the file it points to is replaced and the
      link stays (a project kept in a synced folder and linked from elsewhere gets the new
      content). Links are followed as the system follows them (LinkResolution::followLinks).
      Where a link must not be written through, say so with Link::replaced.
    - Only a regular file is replaced, or a name where nothing is yet (or, with
      Link::replaced, a link). A folder, a FIFO, a device or a socket at the target, or
      where its links lead, is refused before anything is written and left as it is; the
      message names it.
    - A file that is replaced keeps its permission bits (and, where allowed, its owner); a
      new file is created with the given mode, less the process's umask.
    - The temporary file is hidden and ends in ".tmp" (see StoredFileTemporaries). The next
      successful write of the same target deletes what writes of this host's processes no
      longer running left there.

    On any failure the target is left as it was, no temporary file stays, and the result
    says what failed, naming the file. The target's folder is not created.

    Stateless; any thread but the audio thread.
*/
namespace VxLib::StoredFileWriter
{
/** What a symbolic link at the target's place means. */
enum class Link
{
    followed, ///< the file the link points to is replaced; the link stays
    replaced  ///< the link itself is replaced by the file; what it pointed to stays
};

/** Mode of a file that did not exist yet, before the umask. */
constexpr mode_t defaultNewFileMode = 0644;

/** The file that replacing `target` writes: the end of its chain of links, or target. */
juce::File resolveTarget (const juce::File& target, Link link = Link::followed);

/** Replaces the target's content with the bytes, as described above. */
juce::Result replace (const juce::File& target, const void* data, size_t numBytes,
                      Link link = Link::followed, mode_t newFileMode = defaultNewFileMode);

juce::Result replace (const juce::File& target, const juce::MemoryBlock& data,
                      Link link = Link::followed, mode_t newFileMode = defaultNewFileMode);

/** Replaces the target with text in UTF-8, without byte order mark. */
juce::Result replaceWithText (const juce::File& target, const juce::String& text,
                              Link link = Link::followed, mode_t newFileMode = defaultNewFileMode);
} // namespace VxLib::StoredFileWriter
