#include "foundation/StoredFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VxLib::StoredFileWriter
{
namespace
{
// As the system's own path lookup gives up.
constexpr int maxLinksFollowed = 40;

juce::String couldNotWrite (const juce::File& file, const juce::String& why)
{
    return "The file \"" + file.getFullPathName() + "\" could not be written: " + why;
}

juce::String couldNotWrite (const juce::File& file, int error)
{
    return couldNotWrite (file, juce::String (std::strerror (error)) + ".");
}

bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** Where one link points, relative links taken from the link's folder. */
juce::File linkDestination (const juce::File& link)
{
    char buffer[PATH_MAX];
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), buffer, sizeof (buffer));

    if (length <= 0 || (size_t) length >= sizeof (buffer))
        return {};

    return link.getParentDirectory().getChildFile (juce::String::fromUTF8 (buffer, (int) length));
}

bool writeAll (int descriptor, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, data, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}

/** The start of the temporary names for a target: hidden, short enough whatever the
    target's name. The writing process's id follows, then a random number and ".tmp", so
    that the name ends in no format's extension. */
juce::String temporaryPrefixFor (const juce::File& file)
{
    return "." + file.getFileName().substring (0, 48) + "-";
}

juce::File temporaryFor (const juce::File& file)
{
    return file.getSiblingFile (temporaryPrefixFor (file) + juce::String (::getpid()) + "-"
                                + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
}

/** Deletes the temporary files that writes of the target by processes that no longer run
    left behind (killed in the middle); a process that still runs may be writing. */
void removeLeftoversOfKilledWrites (const juce::File& file)
{
    const auto prefix = temporaryPrefixFor (file);

    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*.tmp", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();

        if (! name.startsWith (prefix))
            continue;

        const auto processText = name.substring (prefix.length()).upToFirstOccurrenceOf ("-", false, false);

        if (processText.isEmpty() || ! processText.containsOnly ("0123456789"))
            continue;

        const auto process = (pid_t) processText.getIntValue();

        if (process > 0 && process != ::getpid() && ::kill (process, 0) != 0 && errno == ESRCH)
            ::unlink (entry.getFile().getFullPathName().toRawUTF8());
    }
}

/** Creates a new temporary file for the target; -1 with errno set when none can be made.
    A name may be taken: by a killed save's leftover, or by a process forked from this one,
    whose random numbers ran the same way. */
int createTemporaryFor (const juce::File& file, mode_t mode, juce::File& temporary)
{
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        temporary = temporaryFor (file);
        const int descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);

        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }

    return -1;
}

void syncFolder (const juce::File& folder)
{
    // The rename reaches the disk with the folder's entry; a folder that cannot be
    // opened for this still has the new file in place.
    if (const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}
} // namespace

juce::File resolveTarget (const juce::File& target, Link link)
{
    if (link == Link::replaced)
        return target;

    auto file = target;

    for (int i = 0; i < maxLinksFollowed && isLink (file); ++i)
        file = linkDestination (file);

    return isLink (file) ? juce::File() : file;
}

juce::Result replace (const juce::File& target, const void* data, size_t numBytes, Link link, mode_t newFileMode)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail ("No file was given to write to.");

    const auto file = resolveTarget (target, link);

    if (file == juce::File())
        return juce::Result::fail (couldNotWrite (target, "its symbolic links never reach a file."));

    struct stat existing {};
    const bool replacingFile = ::lstat (file.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode);

    // A replaced file's mode is set exactly once the content is in; until then the
    // temporary file is readable by its owner only.
    juce::File temporary;
    const int descriptor = createTemporaryFor (file, replacingFile ? (mode_t) 0600 : newFileMode, temporary);

    if (descriptor < 0)
        return juce::Result::fail (couldNotWrite (file, errno));

    const auto temporaryPath = temporary.getFullPathName();

    bool ok = writeAll (descriptor, static_cast<const char*> (data), numBytes) && ::fsync (descriptor) == 0;
    int error = ok ? 0 : errno;

    if (ok && replacingFile)
    {
        // Only the owner or the administrator may hand the file back to its owner.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void) ::fchown (descriptor, existing.st_uid, existing.st_gid);

        ok = ::fchmod (descriptor, existing.st_mode & 07777) == 0;
        error = ok ? 0 : errno;
    }

    if (::close (descriptor) != 0 && ok)
    {
        ok = false;
        error = errno;
    }

    if (ok && ::rename (temporaryPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        ok = false;
        error = errno;
    }

    if (! ok)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return juce::Result::fail (couldNotWrite (file, error));
    }

    syncFolder (file.getParentDirectory());
    removeLeftoversOfKilledWrites (file);
    return juce::Result::ok();
}

juce::Result replace (const juce::File& target, const juce::MemoryBlock& data, Link link, mode_t newFileMode)
{
    return replace (target, data.getData(), data.getSize(), link, newFileMode);
}

juce::Result replaceWithText (const juce::File& target, const juce::String& text, Link link, mode_t newFileMode)
{
    return replace (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), link, newFileMode);
}
} // namespace VxLib::StoredFileWriter
