#include "foundation/StoredFileWriter.h"

#include "foundation/StoredFileReader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <cstdio>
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

juce::File fileAt (const std::string& path)
{
    return juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
}

/** The folder part of an absolute path, as text. */
std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos || slash == 0 ? std::string ("/") : path.substr (0, slash);
}

/** The same place with its folder as the system reaches it: links and ".." in the folder
    resolved, so that JUCE's lexical treatment of ".." cannot move it elsewhere. The last
    name stays as it is (it may be a link itself). Nothing, with errno set, when the
    folder cannot be reached. */
std::optional<std::string> withRealFolder (const std::string& path)
{
    const auto slash = path.rfind ('/');
    auto folder = folderOf (path);
    auto name = slash == std::string::npos ? path : path.substr (slash + 1);

    if (name.empty() || name == "." || name == "..")
    {
        // The path names a folder itself: all of it is resolved.
        folder = path;
        name.clear();
    }

    const std::unique_ptr<char, decltype (&std::free)> real (::realpath (folder.c_str(), nullptr), &std::free);

    if (real == nullptr)
        return std::nullopt;

    std::string result (real.get());

    if (! name.empty())
    {
        if (result.back() != '/')
            result += '/';

        result += name;
    }

    return result;
}

/** The text of a link; nothing, with errno set, when it cannot be read. */
std::optional<std::string> linkText (const std::string& link)
{
    char buffer[PATH_MAX];
    const auto length = ::readlink (link.c_str(), buffer, sizeof (buffer));

    if (length < 0)
        return std::nullopt;

    if (length == 0 || (size_t) length >= sizeof (buffer))
    {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }

    return std::string (buffer, (size_t) length);
}

/** Where a write of a target lands: the file, or (file empty) why there is none. */
struct Destination
{
    juce::File file;
    juce::String problem;
};

/** Follows a chain of links as the system does: a relative link's text is taken from the
    folder the link really is in, which is not the folder of the name it was reached by
    when that name passes through a linked folder ("dirlink/show.plakor" holding
    "../shared/show.plakor" means the "shared" beside the link's real folder). */
Destination destinationOf (const juce::File& target, Link link)
{
    if (link == Link::replaced)
        return { target, {} };

    auto path = target.getFullPathName().toStdString();

    for (int followed = 0;; ++followed)
    {
        struct stat info {};

        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return { fileAt (path), {} };

        if (followed == maxLinksFollowed)
            return { {}, "its symbolic links never reach a file." };

        const auto text = linkText (path);

        if (! text.has_value())
        {
            const auto error = errno;
            return { {}, "the symbolic link \"" + juce::String (path) + "\" cannot be read: " + juce::String (std::strerror (error)) + "." };
        }

        const auto joined = text->front() == '/' ? *text : folderOf (path) + "/" + *text;
        const auto real = withRealFolder (joined);

        if (! real.has_value())
        {
            const auto error = errno;
            return { {}, "its symbolic link leads to \"" + juce::String (joined) + "\", whose folder cannot be reached: "
                             + juce::String (std::strerror (error)) + "." };
        }

        path = *real;
    }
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

/** The start of the temporary names for a target: hidden, short enough whatever the
    target's name. The writer's host and process id follow, then a random number and
    ".tmp", so that the name ends in no format's extension:
    ".<name>-<host>-<process>-<random>.tmp". */
juce::String temporaryPrefixFor (const juce::File& file)
{
    return "." + file.getFileName().substring (0, 48) + "-";
}

/** This machine's name as temporary names carry it: only the characters host names are
    made of, so that it stays part of one plain file name. */
juce::String thisHost()
{
    char buffer[256] {};

    if (::gethostname (buffer, sizeof (buffer) - 1) != 0 || buffer[0] == 0)
        return "unnamed";

    juce::String host;

    for (const char* c = buffer; *c != 0 && host.length() < 64; ++c)
        host += (std::isalnum ((unsigned char) *c) || *c == '.' || *c == '-' || *c == '_') ? *c : '_';

    return host;
}

juce::File temporaryFor (const juce::File& file)
{
    return file.getSiblingFile (temporaryPrefixFor (file) + thisHost() + "-" + juce::String (::getpid()) + "-"
                                + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
}

/** The process id in a temporary name that this host's writers made for the target; 0
    for any other name. Names of other hosts (a folder shared over the network) and names
    without a host, which an older writer on any host may have made, give 0: their
    process ids mean nothing here, and the save may still be running. */
pid_t processOfOwnTemporary (const juce::String& name, const juce::String& prefix, const juce::String& host)
{
    if (! name.startsWith (prefix) || ! name.endsWith (".tmp"))
        return 0;

    // "<host>-<process>-<random>"; the host may hold hyphens itself.
    const auto rest = name.substring (prefix.length()).dropLastCharacters (4);
    const auto randomStart = rest.lastIndexOfChar ('-');

    if (randomStart <= 0)
        return 0;

    const auto processStart = rest.substring (0, randomStart).lastIndexOfChar ('-');

    if (processStart <= 0 || rest.substring (0, processStart) != host)
        return 0;

    const auto processText = rest.substring (processStart + 1, randomStart);

    if (processText.isEmpty() || processText.length() > 9 || ! processText.containsOnly ("0123456789"))
        return 0;

    return (pid_t) processText.getIntValue();
}

/** Deletes the temporary files that writes of the target by this host's processes that
    no longer run left behind (killed in the middle); a process that still runs may be
    writing. */
void removeLeftoversOfKilledWrites (const juce::File& file)
{
    const auto prefix = temporaryPrefixFor (file);
    const auto host = thisHost();

    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*.tmp", juce::File::findFiles))
    {
        const auto process = processOfOwnTemporary (entry.getFile().getFileName(), prefix, host);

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

juce::File moveAside (const juce::File& file, const juce::String& suffix)
{
    const auto from = file.getFullPathName();

    for (int number = 1; number <= maxCopiesAside; ++number)
    {
        const auto copy = file.getSiblingFile (file.getFileName() + suffix + (number > 1 ? "-" + juce::String (number) : juce::String()));
        const auto to = copy.getFullPathName();

        // The last name is replaced when all are taken; before, a taken name is skipped,
        // without a gap between looking and moving where another process could put a
        // copy there (where the file system can rename so).
        if (number == maxCopiesAside)
            return ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? copy : juce::File();

        if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return copy;

        if (errno == EEXIST)
            continue;

        if (errno != EINVAL && errno != ENOSYS)
            return {};

        struct stat taken {};

        if (::lstat (to.toRawUTF8(), &taken) == 0)
            continue;

        return errno == ENOENT && ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? copy : juce::File();
    }

    return {};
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
