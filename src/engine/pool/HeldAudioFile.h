#pragma once

#include "engine/pool/RegularFileInputStream.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace VxLib
{
/** The audio file a pool item opened, held for as long as the item keeps it: every later
    read of the file's audio comes from this very file, whatever happens to its name. A
    file renamed away, removed, or replaced by another one under the same name (the way
    editors and exports write) goes on being read as it was opened.

    The file stays open (its descriptor is kept) as long as the process may hold that many
    open files; the open-file limit is raised to what the system allows at start-up
    (raiseOpenFileLimit). Beyond the limit the file is reopened by its name for each
    loading pass and accepted only when it is still the file that was opened (device,
    inode, size and modification time alike); anything else counts as unreadable, so the
    audio of two different files is never mixed.

    Threads: made on the message thread (the cache's open), then only read: openStream
    from the pool thread and the loader's file worker. Shared, so that a worker abandoned
    in a hanging read keeps the descriptor valid until it is done.
*/
class HeldAudioFile
{
public:
    /** Where a file is on its disk and how it looked when it was opened. */
    struct Identity
    {
        juce::uint64 device = 0;
        juce::uint64 inode = 0;
        juce::int64 size = -1;
        juce::int64 modifiedNs = 0;

        bool operator== (const Identity& other) const noexcept
        {
            return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
        }

        bool operator!= (const Identity& other) const noexcept { return ! operator== (other); }

        /** The identity of an open file; size -1 when it cannot be told. */
        static Identity of (int descriptor) noexcept;
    };

    /** Opens the regular file at `path`; null when it cannot be opened. */
    static std::shared_ptr<const HeldAudioFile> open (const juce::String& path);

    ~HeldAudioFile();

    /** A stream on the held file (on a descriptor of its own), or on the file reopened by
        its name when it is still the same one; null when it is not, or cannot be read. */
    std::unique_ptr<RegularFileInputStream> openStream() const;

    /** Whether the descriptor is kept (false beyond the open-file limit). */
    bool isKeptOpen() const noexcept { return descriptor >= 0; }

    const juce::String& getPath() const noexcept { return path; }
    const Identity& getIdentity() const noexcept { return identity; }

    /** Raises the soft open-file limit to the hard one; returns the limit now in force.
        Called once at start-up. */
    static juce::int64 raiseOpenFileLimit();

    /** Descriptors of audio files held open now, in the whole process. */
    static int getNumHeldOpen() noexcept { return numHeldOpen.load(); }

    /** Tests only: the most descriptors held open at once; -1 (the default) derives it
        from the open-file limit. */
    static void setHeldOpenLimitForTesting (int limit) noexcept { heldOpenLimitOverride.store (limit); }

private:
    HeldAudioFile (juce::String path, int descriptor, Identity identity);

    /** How many descriptors may be held open: the open-file limit less what the rest of the
        program needs (plug-ins, devices, sockets, projects, settings). */
    static int heldOpenLimit();

    const juce::String path;
    const int descriptor;
    const Identity identity;

    static std::atomic<int> numHeldOpen;
    static std::atomic<int> heldOpenLimitOverride;
    static std::atomic<bool> limitReported;

    JUCE_DECLARE_NON_COPYABLE (HeldAudioFile)
};
} // namespace VxLib
