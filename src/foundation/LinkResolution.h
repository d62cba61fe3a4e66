#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** Paths as the system resolves them, for everything that turns a path into the file it
    means: the writer (the file a save replaces), the command line (the project a path
    names) and the preset scan (whether a link stays inside the preset folder).

    juce::File folds ".." as text ("viadir/../f" becomes "f"), which is not where the system
    goes when "viadir" is a link: the system follows the link first, and ".." then leads to
    the folder of the link's target. The same holds for a link's own text, which is taken
    from the folder the link really is in. These functions ask the system (realpath,
    lstat, readlink) before any juce::File is made of the path.

    Paths are bytes: a name that is not UTF-8 keeps its bytes. Stateless; any thread but
    the audio thread.
*/
namespace VxLib::LinkResolution
{
/** The same place as the absolute path, with its folder as the system reaches it: links
    and ".." in the folder resolved (realpath). The last name stays as it is (it may be a
    link itself); a last name "." or ".." is resolved with the rest. Nothing, with errno
    set, when the folder cannot be reached. */
std::optional<std::string> withRealFolder (const std::string& path);

/** Where the system takes the place after every link and "..": its real path, or empty
    when it leads nowhere (a part missing or unreadable, a link that dangles or loops). */
juce::String realPathOf (const juce::File& place);

/** Whether a real path (realPathOf) is the real folder itself or lies below it; a name that
    only begins like the folder's ("/a/bc" beside "/a/b") does not. */
bool liesWithin (const juce::String& realFolder, const juce::String& realPath);

/** Where a chain of links that starts at a place ends. */
struct ChainEnd
{
    juce::File file;     ///< the first place that is no link (it may not exist); none on a problem
    juce::String problem; ///< why there is no end: a loop, a link that cannot be read, an unreachable folder
};

/** Follows the links at the place as the system does, up to the system's own bound of
    links: a relative link's text is taken from the folder the link really is in, which is
    not the folder of the name it was reached by when that name passes through a linked
    folder ("dirlink/show.plakor" holding "../shared/show.plakor" means the "shared" beside
    the link's real folder). A place that is no link is its own end. */
ChainEnd followLinks (const juce::File& place);

/** The file a path typed by the user means, relative to workingFolder unless absolute:
    links first, then "..", as the system opens it. A path without ".." is joined as text
    (the system reaches the same file, and the user's names stay). When the folder cannot
    be reached the path is joined as juce::File does: it names no file the system opens
    either. */
juce::File fileNamedBy (const juce::String& path, const juce::File& workingFolder);
} // namespace VxLib::LinkResolution
