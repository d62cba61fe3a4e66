/*
 * Keeps audio files open by descriptor and hands out streams on them, with reopening by name as
 * the fallback once the process has used up its share of descriptors. open records the file's
 * identity and tries to reserve a place in a process-wide count; a file that gets one keeps its
 * descriptor and gives the place back in its destructor. openStream later duplicates that
 * descriptor, or opens the path again and compares identities. The share is worked out from the
 * soft limit in force at each open, so files opened before raiseOpenFileLimit are judged by the
 * lower limit.
 */
#include "engine/pool/HeldAudioFile.h"

#include "foundation/StoredFileReader.h"

#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VxLib
{
std::atomic<int> HeldAudioFile::numHeldOpen { 0 };
std::atomic<int> HeldAudioFile::heldOpenLimitOverride { -1 };
std::atomic<bool> HeldAudioFile::limitReported { false };

namespace
{
// Descriptors the rest of the program may need at once beside the held audio files.
constexpr juce::int64 descriptorsForTheRest = 256;
} // namespace

HeldAudioFile::Identity HeldAudioFile::Identity::of (int fd) noexcept
{
    Identity identity;
    struct stat info {};

    // On failure the default size of -1 stays, which no real file has; open relies on it to reject
    // the file.
    if (fd < 0 || ::fstat (fd, &info) != 0)
        return identity;

    identity.device = (juce::uint64) info.st_dev;
    identity.inode = (juce::uint64) info.st_ino;
    identity.size = (juce::int64) info.st_size;
    // One 64-bit number: 2 s and 5 ns give 2000000005. The cast comes first so that the product is
    // 64 bits wide.
    identity.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
    return identity;
}

juce::int64 HeldAudioFile::raiseOpenFileLimit()
{
    struct rlimit limit {};

    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0)
        return -1;

    if (limit.rlim_cur != limit.rlim_max)
    {
        auto raised = limit;
        raised.rlim_cur = limit.rlim_max;

        // When the system refuses, limit keeps its old value, so the value returned is the one in
        // force.
        if (::setrlimit (RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }

    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<juce::int64>::max() : (juce::int64) limit.rlim_cur;
}

int HeldAudioFile::heldOpenLimit()
{
    // Zero is a valid override and keeps no file open; only a negative value falls through.
    if (const auto forced = heldOpenLimitOverride.load(); forced >= 0)
        return forced;

    struct rlimit limit {};

    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0)
        return 0;

    const auto cap = limit.rlim_cur == RLIM_INFINITY ? (juce::int64) 1 << 20 : (juce::int64) limit.rlim_cur;
    // A soft limit of 1024 leaves room for 768 files; one of 200 gives 0, and each file is then
    // reopened by name.
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) 1 << 20, cap - descriptorsForTheRest);
}

std::shared_ptr<const HeldAudioFile> HeldAudioFile::open (const juce::String& path)
{
    auto opened = StoredFileReader::open (juce::File (path));

    if (! opened.isOpen())
        return {};

    const auto identity = Identity::of (opened.getDescriptor());

    if (identity.size < 0)
        return {};

    int kept = -1;

    // Reserves first and compares afterwards, so two threads cannot both take the last place: with
    // a limit of 768, the one that finds 767 gets it, and one that finds 768 undoes its addition.
    if (numHeldOpen.fetch_add (1) < heldOpenLimit())
    {
        kept = opened.release();
    }
    else
    {
        numHeldOpen.fetch_sub (1);

        // The exchange lets one thread through, once per process.
        if (! limitReported.exchange (true))
            juce::Logger::writeToLog ("The show has more audio files than the program may keep open ("
                                      + juce::String (heldOpenLimit()) + "). The others are opened again by name "
                                      "for each read and are read only while they are still the file that was opened.");
    }

    return std::shared_ptr<const HeldAudioFile> (new HeldAudioFile (path, kept, identity));
}

HeldAudioFile::HeldAudioFile (juce::String filePath, int fd, Identity fileIdentity)
    : path (std::move (filePath)), descriptor (fd), identity (fileIdentity)
{
}

HeldAudioFile::~HeldAudioFile()
{
    // Closed before the count drops, so the count does not fall below the number really open.
    if (descriptor >= 0)
    {
        ::close (descriptor);
        numHeldOpen.fetch_sub (1);
    }
}

std::unique_ptr<RegularFileInputStream> HeldAudioFile::openStream() const
{
    // The stream gets a duplicate, so closing it leaves the held descriptor open. The duplicate is
    // not counted in numHeldOpen.
    if (descriptor >= 0)
        return RegularFileInputStream::adopt (::fcntl (descriptor, F_DUPFD_CLOEXEC, 0));

    auto reopened = StoredFileReader::open (juce::File (path));

    if (! reopened.isOpen())
        return {};

    // Another file under the same name (or this one changed in place) is not read: its
    // parts would not fit those already in memory.
    if (Identity::of (reopened.getDescriptor()) != identity)
        return {};

    return RegularFileInputStream::adopt (reopened.release());
}
} // namespace VxLib
