/*
 * Checks how a stored file's content is replaced: where the new text lands when links are
 * involved, which mode the file ends up with, what a refusal says and which old temporary files
 * are cleared away. The tests work in temporary folders, and several take a snapshot before the
 * write and compare it afterwards, so a stray temporary file or a lost link fails them. One
 * snapshot lists names alone, the other also records types, contents and link texts. The
 * parametrised cases bring a function that builds their layout, which has to run before the
 * snapshot.
 */
#include <gtest/gtest.h>

#include "foundation/StoredFileWriter.h"
#include "support/TestHelpers.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plakoris::test;
namespace StoredFileWriter = VxLib::StoredFileWriter;
using Link = StoredFileWriter::Link;

namespace
{
// Gives the twelve permission bits, with setuid, setgid and sticky among them, or 0 when stat
// fails. It follows links, so it describes the file at their end.
mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

/** Every entry of the folder, hidden ones too. */
juce::StringArray entriesOf (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));

    // Directory iteration has no fixed order; sorting makes two listings comparable.
    names.sort (false);
    return names;
}

// The destination is stored as given, so a relative one counts from the link's own folder. A
// failed ASSERT leaves just this helper, and the calling test goes on.
void makeLink (const char* destination, const juce::File& link)
{
    ASSERT_EQ (::symlink (destination, link.getFullPathName().toRawUTF8()), 0);
}

TEST (StoredFileWriter, WritesThroughALinkAndTheLinkStays)
{
    TemporaryFolder folder;
    const auto real = folder.getChildFile ("synced/real.plakor");
    ASSERT_TRUE (real.getParentDirectory().createDirectory());
    ASSERT_TRUE (real.replaceWithText ("old"));
    const auto link = folder.getChildFile ("show.plakor");
    makeLink ("synced/real.plakor", link);
    const auto chained = folder.getChildFile ("chained.plakor");
    makeLink ("show.plakor", chained);

    // The write has to pass two links: chained.plakor to show.plakor to synced/real.plakor.
    ASSERT_TRUE (StoredFileWriter::replaceWithText (chained, "new").wasOk());

    EXPECT_EQ (real.loadFileAsString(), "new");
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (chained.isSymbolicLink());
    // The full listing also shows that no temporary file stayed behind, in either folder.
    EXPECT_EQ (entriesOf (folder.get()), juce::StringArray ("chained.plakor", "show.plakor", "synced", "synced/real.plakor"));

    // A link to nothing yet: the file is made where it points.
    const auto dangling = folder.getChildFile ("later.plakor");
    makeLink ("synced/later.plakor", dangling);
    ASSERT_TRUE (StoredFileWriter::replaceWithText (dangling, "first").wasOk());
    EXPECT_EQ (folder.getChildFile ("synced/later.plakor").loadFileAsString(), "first");
    EXPECT_TRUE (dangling.isSymbolicLink());
}

TEST (StoredFileWriter, ReplacesALinkItselfWhenToldTo)
{
    TemporaryFolder folder;
    const auto outside = folder.getChildFile ("user.preset");
    ASSERT_TRUE (outside.replaceWithText ("the user's"));
    const auto link = folder.getChildFile ("factory.preset");
    makeLink ("user.preset", link);

    ASSERT_TRUE (StoredFileWriter::replaceWithText (link, "factory", Link::replaced).wasOk());

    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (link.loadFileAsString(), "factory");
    // Unchanged text here shows that nothing was written through the link before it was replaced.
    EXPECT_EQ (outside.loadFileAsString(), "the user's");
}

TEST (StoredFileWriter, KeepsTheModeOfTheReplacedFileAndMakesNewFilesAsAsked)
{
    TemporaryFolder folder;
    // The mask belongs to the whole process, so it is fixed for the modes expected below and put
    // back at the end.
    const auto previousMask = ::umask (022);

    // None of these is 0644, which a new file usually gets under this mask, so a mode that is not
    // carried over shows up in each round.
    for (const mode_t mode : { 0600, 0640, 0604, 0755 })
    {
        // The number in the name is decimal: mode 0600 gives "kept384.plakor".
        const auto file = folder.getChildFile ("kept" + juce::String (mode) + ".plakor");
        ASSERT_TRUE (file.replaceWithText ("old"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);

        ASSERT_TRUE (StoredFileWriter::replaceWithText (file, "new").wasOk());
        EXPECT_EQ (permissionsOf (file), mode) << std::oct << mode;
        EXPECT_EQ (file.loadFileAsString(), "new");
    }

    const auto fresh = folder.getChildFile ("fresh.plakor");
    ASSERT_TRUE (StoredFileWriter::replaceWithText (fresh, "x").wasOk());
    // 0666 without the bits of mask 022 leaves 0644.
    EXPECT_EQ (permissionsOf (fresh), (mode_t) 0644);

    const auto privateFresh = folder.getChildFile ("Plakoris.settings");
    ASSERT_TRUE (StoredFileWriter::replaceWithText (privateFresh, "x", Link::followed, 0600).wasOk());
    EXPECT_EQ (permissionsOf (privateFresh), (mode_t) 0600);

    ::umask (previousMask);
}

// A case whose write must fail: make puts the obstacle into the folder and returns the path to
// write to, and name becomes part of the test's name.
struct FailingTarget
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> make;
};

class StoredFileWriterFailureTest : public ::testing::TestWithParam<FailingTarget>
{
};

TEST_P (StoredFileWriterFailureTest, SaysWhyNamesTheFileAndLeavesEverythingAsItWas)
{
    TemporaryFolder folder;
    const auto target = GetParam().make (folder.get());
    // Taken after make, so that the obstacle itself counts as part of the state to be kept.
    const auto before = entriesOf (folder.get());

    const auto result = StoredFileWriter::replaceWithText (target, "new");

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (target.getFileName())) << result.getErrorMessage();
    EXPECT_EQ (entriesOf (folder.get()), before);
}

INSTANTIATE_TEST_SUITE_P (Targets, StoredFileWriterFailureTest, ::testing::Values (
    FailingTarget { "AFolderInThePlace", [] (const juce::File& folder)
    {
        // Creating "keep" also makes its parent, so the target's name is taken by a folder that is
        // not empty.
        const auto taken = folder.getChildFile ("taken.plakor");
        taken.getChildFile ("keep").create();
        return taken;
    } },
    FailingTarget { "AMissingFolder", [] (const juce::File& folder) { return folder.getChildFile ("missing/p.plakor"); } },
    FailingTarget { "LinksInACircle", [] (const juce::File& folder)
    {
        // Each link names the other, so following them from a.plakor never arrives at a file.
        const auto a = folder.getChildFile ("a.plakor");
        ::symlink ("b.plakor", a.getFullPathName().toRawUTF8());
        ::symlink ("a.plakor", folder.getChildFile ("b.plakor").getFullPathName().toRawUTF8());
        return a;
    } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Every entry below the folder by its relative path, links not followed, with what it
    is: a file with its content, a link with its text, a folder, a FIFO, a device with its
    number, a socket. */
std::map<std::string, std::string> layoutOf (const juce::File& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> layout;
    const fs::path root (folder.getFullPathName().toStdString());

    // By default this iterator does not enter linked folders, so a file reached through "dirlink"
    // is listed once, under its real path.
    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        const auto relative = entry.path().lexically_relative (root).string();
        // lstat describes the link itself; stat would describe its destination and hide a link
        // that had been replaced by a file.
        struct stat info {};
        ::lstat (entry.path().c_str(), &info);

        if (S_ISLNK (info.st_mode))
            layout[relative] = "link to " + fs::read_symlink (entry.path()).string();
        else if (S_ISREG (info.st_mode))
        {
            // Content is read for regular files alone, since opening a FIFO that has no writer
            // would wait.
            std::ostringstream content;
            content << std::ifstream (entry.path()).rdbuf();
            layout[relative] = "file holding " + content.str();
        }
        else if (S_ISDIR (info.st_mode))
            layout[relative] = "folder";
        else if (S_ISFIFO (info.st_mode))
            layout[relative] = "FIFO";
        else if (S_ISCHR (info.st_mode))
            layout[relative] = "device " + std::to_string (::major (info.st_rdev)) + "," + std::to_string (::minor (info.st_rdev));
        else
            layout[relative] = "socket or other";
    }

    return layout;
}

// Makes the link's parent folder first. The destination need not exist, which lets a case build a
// dangling link, and a false result ends the chain of && in the layout that called it.
bool linked (const juce::File& folder, const char* link, const char* destination)
{
    const auto place = folder.getChildFile (link);
    return place.getParentDirectory().createDirectory().wasOk()
        && ::symlink (destination, place.getFullPathName().toRawUTF8()) == 0;
}

bool written (const juce::File& folder, const char* name, const char* text)
{
    const auto file = folder.getChildFile (name);
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
}

/** "dirlink" leads to "real/sub", whose "show.plakor" links to "../shared/show.plakor":
    the system takes ".." from "real/sub", so the file is "real/shared/show.plakor", not
    "shared/show.plakor" beside "dirlink". */
bool relativeLinkInALinkedFolder (const juce::File& folder)
{
    // real/shared stays empty here, so show.plakor dangles until a case writes the file it leads
    // to.
    return folder.getChildFile ("real/sub").createDirectory().wasOk() && folder.getChildFile ("real/shared").createDirectory().wasOk()
        && linked (folder, "dirlink", "real/sub") && linked (folder, "real/sub/show.plakor", "../shared/show.plakor");
}

// One row of the link table. Exactly one of gets and refused is set: gets chooses the branch of
// the test that expects success, and when it is null the other branch reads refused, which must
// then not be null.
struct LinkLayout
{
    const char* name;

    /** Makes the layout in the folder; false when it cannot be made here (the case is then skipped). */
    std::function<bool (const juce::File& folder)> make;

    // The path handed to the writer, relative to the folder; links may lie anywhere along it.
    const char* target;

    /** The file that gets the new content; null when the write is refused. */
    const char* gets;

    /** What the message names as refused, relative to the folder (or absolute). */
    const char* refused;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the bytes of
// the struct.
void PrintTo (const LinkLayout& layout, std::ostream* out)
{
    *out << layout.name;
}

class StoredFileWriterLinkTest : public ::testing::TestWithParam<LinkLayout>
{
};

TEST_P (StoredFileWriterLinkTest, WritesWhereTheSystemGoesAndOnlyThere)
{
    const auto& layout = GetParam();
    TemporaryFolder folder;

    if (! layout.make (folder.get()))
        GTEST_SKIP() << "the layout cannot be made here: " << std::strerror (errno);

    // The expectation is the layout before the write with at most one entry altered, so any other
    // difference fails the comparison at the end.
    auto expected = layoutOf (folder.get());
    const auto result = StoredFileWriter::replaceWithText (folder.getChildFile (layout.target), "new");

    if (layout.gets != nullptr)
    {
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        // The key is the real path, not the link that was written to. For a dangling link this
        // adds an entry that was not there before.
        expected[layout.gets] = "file holding new";
    }
    else
    {
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (folder.getChildFile (layout.target).getFullPathName())) << result.getErrorMessage();
        // getChildFile returns an absolute path as it is, so "/dev/null" works as well as "pipe".
        // The quotes make sure that the whole path is matched and not just the start of a longer
        // one.
        EXPECT_TRUE (result.getErrorMessage().contains ("\"" + folder.getChildFile (layout.refused).getFullPathName() + "\""))
            << result.getErrorMessage();
    }

    // Nothing else changed, and no temporary file is left.
    EXPECT_EQ (layoutOf (folder.get()), expected);
}

INSTANTIATE_TEST_SUITE_P (Layouts, StoredFileWriterLinkTest, ::testing::Values (
    LinkLayout { "RelativeLinkInALinkedFolderWithAnUnrelatedFileWhereTheNameSays", [] (const juce::File& folder)
    {
        // Working out ".." from the text of dirlink/show.plakor would lead to shared/show.plakor;
        // the unrelated file there shows whether it was overwritten.
        return relativeLinkInALinkedFolder (folder) && written (folder, "real/shared/show.plakor", "old")
            && written (folder, "shared/show.plakor", "unrelated");
    }, "dirlink/show.plakor", "real/shared/show.plakor", nullptr },

    LinkLayout { "RelativeLinkInALinkedFolderWithNothingWhereTheNameSays", [] (const juce::File& folder)
    {
        // Here there is no folder "shared" beside "dirlink", so a path worked out from the text
        // leads nowhere.
        return relativeLinkInALinkedFolder (folder) && written (folder, "real/shared/show.plakor", "old");
    }, "dirlink/show.plakor", "real/shared/show.plakor", nullptr },

    LinkLayout { "LinkToALinkInALinkedFolder", [] (const juce::File& folder)
    {
        // The way is recent/top.plakor, dirlink/show.plakor, which is real/sub/show.plakor, and
        // then real/shared/show.plakor.
        return relativeLinkInALinkedFolder (folder) && written (folder, "real/shared/show.plakor", "old")
            && written (folder, "shared/show.plakor", "unrelated") && linked (folder, "recent/top.plakor", "../dirlink/show.plakor");
    }, "recent/top.plakor", "real/shared/show.plakor", nullptr },

    LinkLayout { "DanglingLinkInALinkedFolder", [] (const juce::File& folder)
    {
        // The folder "shared" exists but is empty, so a file made in the wrong place would succeed
        // and appear as an extra entry.
        return relativeLinkInALinkedFolder (folder) && folder.getChildFile ("shared").createDirectory().wasOk();
    }, "dirlink/show.plakor", "real/shared/show.plakor", nullptr },

    LinkLayout { "LinkToAFifo", [] (const juce::File& folder)
    {
        // The snapshot has to show the FIFO afterwards too; a rename over it would turn it into a
        // regular file.
        return ::mkfifo (folder.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0644) == 0
            && linked (folder, "audioDevice.xml", "pipe");
    }, "audioDevice.xml", nullptr, "pipe" },

    LinkLayout { "LinkToADeviceNode", [] (const juce::File& folder)
    {
        // The administrator could replace a device of the system: it is made here, a copy of
        // /dev/null's node, so that even a writer that failed would change nothing else.
        if (::geteuid() == 0)
            return ::mknod (folder.getChildFile ("null").getFullPathName().toRawUTF8(), S_IFCHR | 0666, ::makedev (1, 3)) == 0
                && linked (folder, "audioDevice.xml", "null");

        // Other users normally may not make device nodes, so the link goes to the system's own.
        // The refused name below is chosen by the same geteuid() test, and the two must agree.
        return linked (folder, "audioDevice.xml", "/dev/null");
    }, "audioDevice.xml", nullptr, ::geteuid() == 0 ? "null" : "/dev/null" },

    LinkLayout { "LinkToASocket", [] (const juce::File& folder)
    {
        const auto path = folder.getChildFile ("socket").getFullPathName();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;

        // The byte count leaves out the closing zero, so a path as long as sun_path would not fit.
        // With the 108 bytes of Linux, 107 pass and 108 skip the case.
        if ((size_t) path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
            return false;

        std::strcpy (address.sun_path, path.toRawUTF8());
        const int descriptor = ::socket (AF_UNIX, SOCK_STREAM, 0);
        // bind is what creates the socket's entry in the folder.
        const bool bound = descriptor >= 0 && ::bind (descriptor, (const sockaddr*) &address, sizeof (address)) == 0;

        // Closing the descriptor does not remove that entry, so the link still has a socket to
        // lead to.
        if (descriptor >= 0)
            ::close (descriptor);

        return bound && linked (folder, "Plakoris.settings", "socket");
    }, "Plakoris.settings", nullptr, "socket" },

    LinkLayout { "LinkToAFolder", [] (const juce::File& folder)
    {
        // The file inside lets the snapshot show that the folder's content was left alone.
        return written (folder, "presets/keep", "kept") && linked (folder, "show.plakor", "presets");
    }, "show.plakor", nullptr, "presets" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The name of this machine as temporary names carry it. */
juce::String thisHost()
{
    // The zeroed buffer and the byte held back keep the text terminated even if a long name is cut
    // off.
    char buffer[256] {};
    ::gethostname (buffer, sizeof (buffer) - 1);
    return buffer;
}

/** The id of a process that has ended. */
pid_t endedProcess()
{
    // The child leaves through _exit, which skips the exit handlers and the flushing of output
    // buffers copied from the test process.
    const auto child = ::fork();

    if (child == 0)
        ::_exit (0);

    ::waitpid (child, nullptr, 0);
    // Waiting comes first because an ended child keeps its id as a zombie until it is collected,
    // and would still look present to a check by id.
    return child;
}

TEST (StoredFileWriter, SweepsOnlyWhatThisHostsEndedWritersLeft)
{
    const auto host = thisHost();
    ASSERT_TRUE (host.isNotEmpty() && host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_"))
        << "the test names this host's temporary files as the writer does: " << host;

    TemporaryFolder folder;
    const auto file = folder.getChildFile ("show.plakor");
    ASSERT_TRUE (file.replaceWithText ("old"));
    const auto ended = juce::String (endedProcess());
    // The parent process stands in for a writer that is still alive.
    const auto running = juce::String (::getppid());

    struct Leftover
    {
        juce::String name;
        bool swept;
    };

    // With host "studio" and ended id 4242, the first name is ".show.plakor-studio-4242-5eed.tmp".
    // Each of the others departs from it in one part, the process id, the host or the file name,
    // so a failure points to the part that was not compared. The "x" before the host catches a
    // match on the end of the name alone.
    const Leftover leftovers[] = {
        { ".show.plakor-" + host + "-" + ended + "-5eed.tmp", true },
        // Still writing.
        { ".show.plakor-" + host + "-" + running + "-5eed.tmp", false },
        // Other machines writing into a shared folder: their process ids mean nothing here.
        { ".show.plakor-studio-2.local-" + ended + "-5eed.tmp", false },
        { ".show.plakor-x" + host + "-" + ended + "-5eed.tmp", false },
        // Without a host, as an older writer on any machine names them.
        { ".show.plakor-" + ended + "-5eed.tmp", false },
        // Another file's.
        { ".other.plakor-" + host + "-" + ended + "-5eed.tmp", false },
    };

    // All of them must be in place before the write, because the sweep is part of replacing the
    // file.
    for (const auto& leftover : leftovers)
        ASSERT_TRUE (folder.getChildFile (leftover.name).replaceWithText ("part"));

    ASSERT_TRUE (StoredFileWriter::replaceWithText (file, "new").wasOk());

    EXPECT_EQ (file.loadFileAsString(), "new");

    // A leftover that should stay is checked as strictly as the one that should go.
    for (const auto& leftover : leftovers)
        EXPECT_EQ (folder.getChildFile (leftover.name).exists(), ! leftover.swept) << leftover.name;
}
} // namespace
