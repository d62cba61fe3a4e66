#include "foundation/StoredFileWriter.h"

#include "foundation/LinkResolution.h"
#include "foundation/StoredFileReader.h"
#include "foundation/StoredFileTemporaries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VxLib::StoredFileWriter
{
namespace
{
juce::String couldNotWrite (const juce::File& file, const juce::String& why)
{
    return "The file \"" + file.getFullPathName() + "\" could not be written: " + why;
}

juce::String couldNotWrite (const juce::File& file, int error)
{
    return couldNotWrite (file, juce::String (std::strerror (error)) + ".");
}

/** Where a write of a target lands: the end of its links, or (file empty) why there is none. */
LinkResolution::ChainEnd destinationOf (const juce::File& target, Link link)
{
    if (link == Link::replaced)
        return { target, {} };

    return LinkResolution::followLinks (target);
}

/** Why a target that is there but no regular file is not written. */
juce::String refusal (const juce::File& target, const juce::File& file, mode_t mode)
{
    const auto what = file == target ? "it " + StoredFileReader::whatItIs (mode)
                                     : "\"" + file.getFullPathName() + "\", where its link leads, " + StoredFileReader::whatItIs (mode);
    return couldNotWrite (target, what + ", and was left as it was.");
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
    return destinationOf (target, link).file;
}

juce::Result replace (const juce::File& target, const void* data, size_t numBytes, Link link, mode_t newFileMode)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail ("No file was given to write to.");

    const auto destination = destinationOf (target, link);

    if (destination.file == juce::File())
        return juce::Result::fail (couldNotWrite (target, destination.problem));

    const auto& file = destination.file;

    // Only a regular file is replaced (or a link, when that is asked for): the rename
    // would put the new file in the place of a device, a FIFO or a socket, and would
    // fail on a folder after the whole content was written.
    struct stat existing {};
    bool replacingFile = false;

    if (::lstat (file.getFullPathName().toRawUTF8(), &existing) == 0)
    {
        replacingFile = S_ISREG (existing.st_mode);

        if (! replacingFile && ! (S_ISLNK (existing.st_mode) && link == Link::replaced))
            return juce::Result::fail (refusal (target, file, existing.st_mode));
    }
    else if (errno != ENOENT)
    {
        return juce::Result::fail (couldNotWrite (file, errno));
    }

    // A replaced file's mode is set exactly once the content is in; until then the
    // temporary file is readable by its owner only.
    juce::File temporary;
    const int descriptor = StoredFileTemporaries::create (file, replacingFile ? (mode_t) 0600 : newFileMode, temporary);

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
    StoredFileTemporaries::removeLeftoversOfKilledWrites (file);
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
