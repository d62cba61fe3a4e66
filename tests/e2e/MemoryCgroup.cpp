#include "MemoryCgroup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plakoris::test
{
namespace
{
constexpr const char* groupPrefix = "plakoris-e2e-";

/** Lines of a system file; empty when it cannot be read. */
juce::StringArray linesOf (const juce::String& path)
{
    juce::StringArray lines;
    juce::FileInputStream in { juce::File (path) };

    if (in.openedOk())
        lines.addLines (in.readEntireStreamAsString());

    lines.removeEmptyStrings();
    return lines;
}

/** A mounted control group hierarchy: where it is mounted and the group the test runs in. */
struct Hierarchy
{
    juce::File mountPoint;
    juce::String ownGroup; ///< relative to the mount point
};

/** The hierarchy that counts memory, and whether it is cgroup v2's; false when none. */
bool findMemoryHierarchy (Hierarchy& hierarchy, bool& unified)
{
    juce::String v1Group, v2Group;
    bool hasV1 = false, hasV2 = false;

    // "<id>:<controllers>:<path>"; cgroup v2's line is "0::<path>".
    for (const auto& line : linesOf ("/proc/self/cgroup"))
    {
        const auto controllers = line.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (":", false, false);
        const auto path = line.fromFirstOccurrenceOf (":", false, false).fromFirstOccurrenceOf (":", false, false);

        if (juce::StringArray::fromTokens (controllers, ",", {}).contains ("memory"))
            hasV1 = true, v1Group = path;
        else if (controllers.isEmpty() && line.startsWith ("0:"))
            hasV2 = true, v2Group = path;
    }

    // "<id> <parent> <dev> <root> <mount point> <options> ... - <type> <source> <super options>"
    for (const auto& line : linesOf ("/proc/self/mountinfo"))
    {
        const auto fields = juce::StringArray::fromTokens (line.upToFirstOccurrenceOf (" - ", false, false), " ", {});
        const auto tail = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" - ", false, false), " ", {});

        if (fields.size() < 5 || tail.size() < 3)
            continue;

        const auto root = fields[3], mountPoint = fields[4], type = tail[0];
        const auto superOptions = juce::StringArray::fromTokens (tail[2], ",", {});
        const auto relativeTo = [&root] (const juce::String& group)
        {
            return root != "/" && group.startsWith (root) ? group.substring (root.length()) : group;
        };

        if (hasV1 && type == "cgroup" && superOptions.contains ("memory"))
        {
            hierarchy = { juce::File (mountPoint), relativeTo (v1Group) };
            unified = false;
            return true;
        }

        // A v2 hierarchy beside v1 controllers (a hybrid set-up) has no memory controller.
        if (hasV2 && ! hasV1 && type == "cgroup2"
            && juce::StringArray::fromTokens (juce::File (mountPoint).getChildFile ("cgroup.controllers").loadFileAsString(), " \n", {})
                   .contains ("memory"))
        {
            hierarchy = { juce::File (mountPoint), relativeTo (v2Group) };
            unified = true;
            return true;
        }
    }

    return false;
}

/** One write to the file itself: a control file takes no temporary file and rename. */
bool writeControl (const juce::File& file, const juce::String& text)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);

    if (fd < 0)
        return false;

    const auto bytes = text.toStdString();
    const bool written = ::write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
    ::close (fd);
    return written;
}

/** Removes the groups of tests whose process is gone and which hold no process. */
void removeLeftGroups (const juce::File& parent)
{
    for (const auto& group : parent.findChildFiles (juce::File::findDirectories, false, juce::String (groupPrefix) + "*"))
    {
        const auto owner = group.getFileName().fromFirstOccurrenceOf (groupPrefix, false, false).getIntValue();

        if (owner > 0 && ::kill (owner, 0) != 0 && errno == ESRCH && linesOf (group.getChildFile ("cgroup.procs").getFullPathName()).isEmpty())
            ::rmdir (group.getFullPathName().toRawUTF8());
    }
}
} // namespace

std::unique_ptr<MemoryCgroup> MemoryCgroup::make (juce::String& whyNot)
{
    Hierarchy hierarchy;
    bool unified = false;

    if (! findMemoryHierarchy (hierarchy, unified))
    {
        whyNot = "the system mounts no control group hierarchy with a memory controller";
        return nullptr;
    }

    static int made = 0;
    const auto name = juce::String (groupPrefix) + juce::String (::getpid()) + "-" + juce::String (++made);
    const auto own = hierarchy.mountPoint.getChildFile (hierarchy.ownGroup.trimCharactersAtStart ("/"));

    // Below the test's own group first: the group stays inside whatever limits the test has.
    for (const auto& parent : { own, hierarchy.mountPoint })
    {
        removeLeftGroups (parent);
        const auto folder = parent.getChildFile (name);

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0755) != 0)
        {
            whyNot = "a memory control group cannot be made in " + parent.getFullPathName() + " (" + juce::String (std::strerror (errno))
                   + "): only the administrator (or a user the system delegated a group to) may make one";
            continue;
        }

        if (unified && ! folder.getChildFile ("memory.max").exists())
        {
            // The parent hands its memory controller on only when told to.
            writeControl (parent.getChildFile ("cgroup.subtree_control"), "+memory");

            if (! folder.getChildFile ("memory.max").exists())
            {
                ::rmdir (folder.getFullPathName().toRawUTF8());
                whyNot = parent.getFullPathName() + " does not hand its memory controller on to a group below it";
                continue;
            }
        }

        std::unique_ptr<MemoryCgroup> group (new MemoryCgroup (folder, unified));

        // No swap: a limit of memory holds for memory, not for what fits into swap.
        if (unified)
            group->write ("memory.swap.max", "0");

        return group;
    }

    return nullptr;
}

MemoryCgroup::MemoryCgroup (const juce::File& groupFolder, bool isUnified) : folder (groupFolder), unified (isUnified)
{
}

MemoryCgroup::~MemoryCgroup()
{
    // Only the test's own programs joined it.
    const auto procs = getProcsFile().getFullPathName();

    for (const auto& pid : linesOf (procs))
        if (pid.getIntValue() > 0)
            ::kill (pid.getIntValue(), SIGKILL);

    // A killed process leaves its group a moment later; the bound only stops a hang.
    const auto start = juce::Time::getMillisecondCounter();

    while (::rmdir (folder.getFullPathName().toRawUTF8()) != 0 && errno == EBUSY
           && juce::Time::getMillisecondCounter() - start < 30000)
        juce::Thread::sleep (10);
}

bool MemoryCgroup::setLimit (juce::int64 bytes)
{
    if (unified)
        return write ("memory.max", juce::String (bytes));

    // Memory first, then memory and swap, which may not be below it.
    return write ("memory.limit_in_bytes", juce::String (bytes))
        && (! folder.getChildFile ("memory.memsw.limit_in_bytes").exists() || write ("memory.memsw.limit_in_bytes", juce::String (bytes)));
}

juce::int64 MemoryCgroup::getPeakBytes() const
{
    return readNumber (unified ? "memory.peak" : "memory.max_usage_in_bytes");
}

juce::int64 MemoryCgroup::getOomKills() const
{
    return readKeyed (unified ? "memory.events" : "memory.oom_control", "oom_kill");
}

juce::int64 MemoryCgroup::readKeyed (const char* fileName, const char* key) const
{
    for (const auto& line : linesOf (folder.getChildFile (fileName).getFullPathName()))
        if (line.upToFirstOccurrenceOf (" ", false, false) == key)
            return line.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();

    return 0;
}

juce::int64 MemoryCgroup::readNumber (const char* fileName) const
{
    const auto lines = linesOf (folder.getChildFile (fileName).getFullPathName());
    return lines.isEmpty() ? -1 : lines[0].trim().getLargeIntValue();
}

bool MemoryCgroup::write (const char* fileName, const juce::String& text) const
{
    return writeControl (folder.getChildFile (fileName), text);
}
} // namespace plakoris::test
