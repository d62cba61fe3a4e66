/*
 * Resolves paths by asking the system about links and ".." instead of folding them as text.
 * followLinks walks a chain one link at a time and passes each joined target through
 * withRealFolder, so the next step starts from a folder free of links; fileNamedBy uses the same
 * function for typed paths with "..". The helpers that ask the system report failure as an empty
 * optional with the reason in errno, which a caller must copy before it does anything else.
 */
#include "foundation/LinkResolution.h"

#include "foundation/FileNameText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace VxLib::LinkResolution
{
namespace
{
// As the system's own path lookup gives up.
constexpr int maxLinksFollowed = 40;

juce::File fileAt (const std::string& path)
{
    return juce::File (FileNameText::fromRawBytes (path.data(), path.size()));
}

std::string bytesOf (const juce::String& path)
{
    return path.toRawUTF8();
}

/** The folder part of an absolute path, as text. */
std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    // For "/f" the slash is at 0 and substr would give an empty text, so the root is named
    // outright.
    return slash == std::string::npos || slash == 0 ? std::string ("/") : path.substr (0, slash);
}

/** The text of a link; nothing, with errno set, when it cannot be read. */
std::optional<std::string> linkText (const std::string& link)
{
    char buffer[PATH_MAX];
    const auto length = ::readlink (link.c_str(), buffer, sizeof (buffer));

    if (length < 0)
        return std::nullopt;

    // readlink cuts a long text short without reporting it, so a full buffer counts as too long.
    // Refusing an empty text also lets followLinks call front() on the result. readlink itself
    // succeeded here, so errno has to be set by hand.
    if (length == 0 || (size_t) length >= sizeof (buffer))
    {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }

    return std::string (buffer, (size_t) length);
}

/** realpath: the path with every link and ".." resolved; nothing, with errno set, when it
    leads nowhere. */
std::optional<std::string> systemRealPath (const std::string& path)
{
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype (&std::free)> real (::realpath (path.c_str(), nullptr), &std::free);

    if (real == nullptr)
        return std::nullopt;

    return std::string (real.get());
}

bool hasParentStep (const std::string& path)
{
    for (size_t start = 0; start <= path.size();)
    {
        auto end = path.find ('/', start);

        if (end == std::string::npos)
            end = path.size();

        // Only a whole component counts: "a/../b" has a parent step, "a/..b" has none.
        if (path.compare (start, end - start, "..") == 0 && end - start == 2)
            return true;

        // After the last component this is one past path.size(), which ends the loop.
        start = end + 1;
    }

    return false;
}
} // namespace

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

    const auto real = systemRealPath (folder);

    if (! real.has_value())
        return std::nullopt;

    auto result = *real;

    if (! name.empty())
    {
        // The root comes back as "/" and already ends with the separator.
        if (result.back() != '/')
            result += '/';

        result += name;
    }

    return result;
}

juce::String realPathOf (const juce::File& place)
{
    const auto real = systemRealPath (bytesOf (place.getFullPathName()));
    return real.has_value() ? FileNameText::fromRawBytes (real->data(), real->size()) : juce::String();
}

bool liesWithin (const juce::String& realFolder, const juce::String& realPath)
{
    // The separator keeps "/a/bc" out of "/a/b". An empty folder would turn into "/" and match
    // every absolute path, so callers must rule out an empty result of realPathOf first.
    return realPath == realFolder || realPath.startsWith (realFolder.endsWithChar ('/') ? realFolder : realFolder + "/");
}

ChainEnd followLinks (const juce::File& place)
{
    auto path = bytesOf (place.getFullPathName());

    for (int followed = 0;; ++followed)
    {
        struct stat info {};

        // lstat looks at the link itself, not at its target. A failure also ends the chain: a
        // dangling link whose target folder exists yields the missing target as the file.
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return { fileAt (path), {} };

        // Checked once the place is known to be a link, so a chain of 40 links still reaches its
        // end and a 41st link is refused.
        if (followed == maxLinksFollowed)
            return { {}, "its symbolic links never reach a file." };

        const auto text = linkText (path);

        if (! text.has_value())
        {
            // Copied first, since building the message may change errno.
            const auto error = errno;
            return { {}, "the symbolic link \"" + juce::String (path) + "\" cannot be read: " + juce::String (std::strerror (error)) + "." };
        }

        // With "/p/link" holding "../q/f" this gives "/p/../q/f". The ".." stays in the text so
        // that realpath can go up from the target of "/p" should that be a link as well.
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

juce::File fileNamedBy (const juce::String& path, const juce::File& workingFolder)
{
    const auto text = bytesOf (path);

    // The last condition covers paths such as "~/x/../y", which JUCE takes as absolute although
    // they don't start with a slash; prefixing the working folder would change their meaning.
    if (text.empty() || ! hasParentStep (text) || (text.front() != '/' && juce::File::isAbsolutePath (path)))
        return workingFolder.getChildFile (path);

    const auto absolute = text.front() == '/' ? text : bytesOf (workingFolder.getFullPathName()) + "/" + text;

    if (const auto real = withRealFolder (absolute))
        return fileAt (*real);

    return workingFolder.getChildFile (path);
}
} // namespace VxLib::LinkResolution
