// Preset files on disk: names made into file names and back, the list order, saving with
// numbered names, hostile names and failed writes.

#include "chrome/PresetFiles.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using plakoris::test::TemporaryFolder;
namespace PresetFiles = VxLib::PresetFiles;

namespace
{
// Each test builds a real folder tree under its own temporary folder, runs the escaping, saving,
// scanning or writing functions on it, and compares the returned result with what is then on disk.
// The helpers below make files and symbolic links and read the tree back in two ways: through the
// scan itself, to see what a user would be shown, and through a plain directory walk, to catch
// files the scan would not report. Saves within one test share a folder, so an earlier save can
// take a name from a later one. The extension is held without its dot, which is added wherever a
// file name is built.
const juce::String ext = "TestPreset";

// Takes the UTF-8 bytes without the terminating zero, so a file saved from this block reads back
// as exactly the same text.
juce::MemoryBlock stateBytes (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Creates missing parent folders first, so a test can name a deep path in one call. The default
// content "x" differs from the "s" that several tests save, which lets them tell an untouched file
// from an overwritten one.
juce::File write (const juce::File& file, const juce::String& text = "x")
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

// Keeps the order in which the scan returned its entries; the test of the list order depends on
// nothing being sorted here.
juce::StringArray listedPaths (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : PresetFiles::scan (folder, ext).entries)
        paths.add (entry.path);
    return paths;
}

// Every file below the folder, so a test can see that nothing else was written.
juce::StringArray allFilesBelow (const juce::File& folder)
{
    // Folders are collected as well as files, so a group folder left behind by a refused save
    // shows up too. Links are named but not entered: a link to a parent folder would otherwise
    // make this walk run in circles.
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
        names.add (entry.getFile().getRelativePathFrom (folder));
    // The order of a directory walk is not defined, so two walks can be compared only once sorted.
    names.sort (false);
    return names;
}

// A symbolic link at name pointing to target (as written: relative targets stay relative).
void makeLink (const juce::String& target, const juce::File& name)
{
    // The target is not checked, which is how the tests make dangling links. A failed assertion
    // returns from this helper alone; the calling test goes on.
    name.getParentDirectory().createDirectory();
    ASSERT_EQ (symlink (target.toRawUTF8(), name.getFullPathName().toRawUTF8()), 0) << name.getFullPathName();
}
} // namespace

TEST (PresetFiles, NamesRoundTripThroughTheirFileNames)
{
    struct Case
    {
        juce::String typed, stored;
    };

    // A slash or backslash is replaced wherever it stands, a tilde only at the start: "~root"
    // changes while "a~b" stays. Dots are kept, since ".." is harmless once no separator follows
    // it. In "Back__backslash__slash" the last word is the typed one, not part of the marker.
    // "~/evil" puts two markers side by side, so reading it back must split the four underscores
    // between them correctly.
    const Case cases[] = {
        { "A/B", "A__slash__B" },
        { "Back\\slash", "Back__backslash__slash" },
        { "../../etc/passwd", "..__slash__..__slash__etc__slash__passwd" },
        { "~/evil", "__tilde__" "__slash__evil" },
        { "~root", "__tilde__root" },
        { "a~b", "a~b" },
        { "Vocal #Warm #pad", "Vocal #Warm #pad" },
        { "plain", "plain" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PresetFiles::escapeName (c.typed), c.stored) << c.typed;
        EXPECT_EQ (PresetFiles::unescapeName (c.stored), c.typed) << c.typed;
        // The stored name has to be a single path component; a slash left in it would turn the
        // save into one in a subfolder.
        EXPECT_FALSE (c.stored.containsChar ('/')) << c.typed;
    }
}

TEST (PresetFiles, SavedPresetsAreTheStateBytesAndListUnderTheirNames)
{
    TemporaryFolder temp;
    const auto folder = temp.getChildFile ("Presets");
    folder.createDirectory();
    const auto state = stateBytes ("state bytes");

    // An empty group means the preset folder itself.
    const auto first = PresetFiles::save (folder, ext, "A/B", {}, state);
    ASSERT_TRUE (first.saved) << first.errorMessage;
    EXPECT_EQ (first.file, folder.getChildFile ("A__slash__B." + ext));
    // The key is the path relative to the preset folder, extension included; the grouped save
    // further down shows it with its folders in front.
    EXPECT_EQ (first.key, "A__slash__B." + ext);

    juce::MemoryBlock read;
    ASSERT_TRUE (first.file.loadFileAsData (read));
    // The file holds the state and nothing else: no header, no trailing zero.
    EXPECT_EQ (read, state);

    // Taken names are numbered, a folder of that name counting as taken.
    write (folder.getChildFile ("Taken." + ext));
    folder.getChildFile ("Taken (1)." + ext).createDirectory();
    const auto numbered = PresetFiles::save (folder, ext, "Taken", {}, state);
    ASSERT_TRUE (numbered.saved);
    // "Taken" is a file and "Taken (1)" a folder, so the first free name is number 2. The caller
    // learns the name really used from storedName, which has no extension.
    EXPECT_EQ (numbered.file.getFileName(), "Taken (2)." + ext);
    EXPECT_EQ (numbered.storedName, "Taken (2)");

    // In a group: the folder is created.
    const auto grouped = PresetFiles::save (folder, ext, "Lead", "Synths/Mono", state);
    ASSERT_TRUE (grouped.saved);
    EXPECT_EQ (grouped.key, "Synths/Mono/Lead." + ext);
    // The group is worked out from the file's location alone, so it must give back the text the
    // save was given.
    EXPECT_EQ (PresetFiles::groupOf (folder, grouped.file), "Synths/Mono");
}

TEST (PresetFiles, RefusedSavesWriteNothingAndSaySo)
{
    TemporaryFolder temp;
    const auto folder = temp.getChildFile ("Presets");
    folder.createDirectory();
    const auto state = stateBytes ("s");

    // The loop includes maxNumberedName itself: the plain "Full" for 0, then "Full (1)" up to the
    // highest number. That leaves no candidate free, so saving "Full" has to give up.
    for (int i = 0; i <= PresetFiles::maxNumberedName; ++i)
        write (folder.getChildFile ((i == 0 ? juce::String ("Full") : "Full (" + juce::String (i) + ")") + "." + ext));

    const auto before = allFilesBelow (folder);

    struct Case
    {
        juce::String name, group;
        juce::MemoryBlock state;
        juce::String messagePart;
    };

    // Spaces alone count as an empty name, and reserved names are matched without regard to case.
    // The "Fine" rows use a good name, so the refusal must come from the empty state or from the
    // group. Each row also checks part of the message, so a refusal for the wrong reason fails.
    const Case cases[] = {
        { "", {}, state, "empty" },
        { "   ", {}, state, "empty" },
        { "Factory Presets", {}, state, "reserved" },
        { "factory presets", {}, state, "reserved" },
        { "Snapshots", {}, state, "reserved" },
        { "Full", {}, state, "taken" },
        { "Fine", {}, {}, "no state" },
        { "Fine", "../outside", state, "outside" },
        { "Fine", "/tmp", state, "outside" },
    };

    for (const auto& c : cases)
    {
        const auto result = PresetFiles::save (folder, ext, c.name, c.group, c.state);
        EXPECT_FALSE (result.saved) << c.name;
        EXPECT_TRUE (result.errorMessage.contains (c.messagePart)) << c.name << ": " << result.errorMessage;
    }

    EXPECT_EQ (allFilesBelow (folder), before);
    // "../outside" would land beside the preset folder, where the walk below that folder cannot
    // see it.
    EXPECT_FALSE (temp.getChildFile ("outside").exists());
}

TEST (PresetFiles, HostileNamesNeverWriteOutsideTheFolder)
{
    TemporaryFolder temp;
    const auto folder = temp.getChildFile ("Presets");
    folder.createDirectory();

    // These names are to be accepted, not refused: escaping turns each into an ordinary file name.
    // They cover parent steps, absolute paths, home folders, backslashes and shell syntax.
    const juce::String names[] = { "../escape", "..", ".", "/abs/path", "~", "~/x", "~root/x", "a/../../b", "\\..\\..\\c", "$(touch pwned)" };

    for (const auto& name : names)
    {
        const auto result = PresetFiles::save (folder, ext, name, {}, stateBytes ("s"));
        ASSERT_TRUE (result.saved) << name << ": " << result.errorMessage;
        // The parent must be the folder itself; a file in a subfolder would be inside it and still
        // wrong.
        EXPECT_EQ (result.file.getParentDirectory(), folder) << name;
        // Getting the typed name back also shows that no number was added, so no two of these
        // names share a file name.
        EXPECT_EQ (PresetFiles::unescapeName (result.file.getFileNameWithoutExtension()), name) << name;
    }

    // Only the folder gained files; nothing appeared beside it or in the home folder.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    // The stored names for "." and ".." begin with a dot, which makes them hidden files on POSIX
    // systems; the full count shows that the scan lists them as well.
    EXPECT_EQ (listedPaths (folder).size(), (int) std::size (names));
}

TEST (PresetFiles, AFailingDiskSavesNothingAndReportsIt)
{
    TemporaryFolder temp;
    const auto folder = temp.getChildFile ("Presets");
    folder.createDirectory();

    // The disk operations are replaceable functions, so a failure can be produced without changing
    // permissions. Only these two are replaced.
    PresetFiles::FileSystem readOnly;
    readOnly.write = [] (const juce::File&, const juce::MemoryBlock&) { return false; };
    readOnly.createFolder = [] (const juce::File&) { return false; };

    // The preset folder already exists, so the failure reported here is that of the write.
    const auto notWritten = PresetFiles::save (folder, ext, "Lost", {}, stateBytes ("s"), readOnly);
    EXPECT_FALSE (notWritten.saved);
    EXPECT_TRUE (notWritten.errorMessage.contains ("could not be written"));

    // The group does not exist yet, so its folder has to be made before anything is written, and
    // the message names that earlier step.
    const auto noFolder = PresetFiles::save (folder, ext, "Lost", "New Group", stateBytes ("s"), readOnly);
    EXPECT_FALSE (noFolder.saved);
    EXPECT_TRUE (noFolder.errorMessage.contains ("could not be created"));

    // The walk includes folders, so this also shows that "New Group" was not left behind.
    EXPECT_EQ (allFilesBelow (folder), juce::StringArray());
}

TEST (PresetFiles, WritingReplacesTheWholeFileAndLeavesNoTemporary)
{
    TemporaryFolder temp;
    const auto target = write (temp.getChildFile ("p." + ext), "a much longer old content");

    // The old content is longer than the new on purpose: writing over it without cutting the file
    // would leave its tail after "new".
    ASSERT_TRUE (PresetFiles::FileSystem().write (target, stateBytes ("new")));
    EXPECT_EQ (target.loadFileAsString(), "new");
    // A temporary file left beside the target would make this 2.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    // A target in a missing folder fails and leaves the folder as it was.
    EXPECT_FALSE (PresetFiles::FileSystem().write (temp.getChildFile ("missing/p." + ext), stateBytes ("x")));
    EXPECT_FALSE (temp.getChildFile ("missing").exists());
}

TEST (PresetFiles, TheListShowsUserPresetsThenGroupsThenFactoryThenSnapshots)
{
    TemporaryFolder temp;
    const auto folder = temp.get();

    // The paths are written in a mixed order, so the expected list cannot come about from the
    // order of creation.
    for (const auto* path : { "Snapshots/Snap 1", "Factory Presets/Warm", "Factory Presets/Default", "zeta/b", "Alpha/a",
                              "Preset 10", "Preset 9", "Preset", "Preset A", "b", "Factory Presets/Bright" })
        write (folder.getChildFile (juce::String (path) + "." + ext));

    write (folder.getChildFile ("ignored.txt"));
    // A folder whose name ends in the extension is not a preset and must not be listed.
    folder.getChildFile ("folder." + ext).createDirectory();

    // Case is ignored: by character code "Preset" would come before "b". Numbers compare by value,
    // so 9 precedes 10, and both precede "A". Among the factory presets "Default" comes first
    // although "Bright" is earlier in the alphabet; the rest follow by name.
    const juce::StringArray expected {
        "b." + ext, "Preset." + ext, "Preset 9." + ext, "Preset 10." + ext, "Preset A." + ext,
        "Alpha/a." + ext, "zeta/b." + ext,
        "Factory Presets/Default." + ext, "Factory Presets/Bright." + ext, "Factory Presets/Warm." + ext,
        "Snapshots/Snap 1." + ext,
    };
    EXPECT_EQ (listedPaths (folder), expected);

    const auto entries = PresetFiles::scan (folder, ext).entries;
    // The indices follow from the expected list: 0 to 4 are the user's own presets, 5 and 6 the
    // groups, 7 to 9 the factory presets and 10 the snapshot.
    EXPECT_EQ (entries[0].group, "");
    EXPECT_EQ (entries[5].group, "Alpha");
    EXPECT_EQ (entries[7].group, "Factory Presets");
    EXPECT_TRUE (PresetFiles::isFactoryPreset (entries[7].file));
    EXPECT_TRUE (PresetFiles::isSnapshot (entries[10].file));

    // A folder that does not exist gives an empty list.
    EXPECT_TRUE (PresetFiles::scan (folder.getChildFile ("missing"), ext).entries.isEmpty());
}

TEST (PresetFiles, TheScanStaysInsideTheFolderWhereverItsLinksLead)
{
    TemporaryFolder temp;
    const auto folder = temp.getChildFile ("Presets");
    const auto outside = temp.getChildFile ("Elsewhere");
    // A test that merely compares the beginnings of paths would take "Presets Old" for a part of
    // "Presets"; the comparison has to end at a separator.
    const auto namesake = temp.getChildFile ("Presets Old");
    write (folder.getChildFile ("top." + ext));
    write (folder.getChildFile ("sub/inner." + ext));
    write (outside.getChildFile ("stranger." + ext));
    write (namesake.getChildFile ("older." + ext));

    makeLink ("/", folder.getChildFile ("root"));                                      // the whole file system
    makeLink ("..", folder.getChildFile ("up"));                                       // the folder's parent, relative
    makeLink (outside.getFullPathName(), folder.getChildFile ("elsewhere"));           // a tree outside
    makeLink (namesake.getFullPathName(), folder.getChildFile ("old"));                // outside, its name begins alike
    makeLink (outside.getChildFile ("stranger." + ext).getFullPathName(), folder.getChildFile ("linked." + ext));
    makeLink (folder.getFullPathName(), folder.getChildFile ("sub/loop"));             // a cycle
    // A relative target is resolved from the folder that holds the link, so from "sub/deeper" two
    // steps up lead to the preset folder.
    makeLink ("../..", folder.getChildFile ("sub/deeper/back"));                       // a cycle, relative
    makeLink ("missing", folder.getChildFile ("dangling." + ext));
    makeLink ("sub", folder.getChildFile ("alias"));                                   // inside: followed
    makeLink ("../top." + ext, folder.getChildFile ("sub/again." + ext));              // inside: followed

    const auto result = PresetFiles::scan (folder, ext);
    juce::StringArray paths;
    for (const auto& entry : result.entries)
        paths.add (entry.path);

    // A file reached by two paths is listed under both: "inner" appears through "alias" and
    // through "sub". Links that leave the folder, dangle or form a cycle add nothing.
    const juce::StringArray expected { "top." + ext, "alias/again." + ext, "alias/inner." + ext, "sub/again." + ext,
                                       "sub/inner." + ext };
    EXPECT_EQ (paths, expected) << paths.joinIntoString ("|");
    // Judged by the count of entries read: 9 at the top, 5 in "sub" and 5 again through
    // "alias"; the file system below "/" holds far more.
    EXPECT_EQ (result.entriesLookedAt, 19) << "the scan left the folder";
    EXPECT_FALSE (result.limitReached);
    EXPECT_FALSE (result.stopped);
}

TEST (PresetFiles, ASaveLandsWhereTheListShowsItOrIsRefusedNamingThePlace)
{
    TemporaryFolder temp;
    const auto folder = temp.getChildFile ("Presets");
    const auto shared = temp.getChildFile ("Shared");
    write (folder.getChildFile ("sub/inner." + ext));
    write (shared.getChildFile ("theirs." + ext));

    // A check that follows links reports a dangling link as absent, so its name would seem free
    // and the write could create the file in the shared folder.
    makeLink (shared.getChildFile ("ghost." + ext).getFullPathName(), folder.getChildFile ("Ghost." + ext)); // dangling, out
    makeLink ("nowhere." + ext, folder.getChildFile ("Lost." + ext));                                         // dangling, beside
    makeLink (shared.getChildFile ("theirs." + ext).getFullPathName(), folder.getChildFile ("Theirs." + ext)); // a file out
    makeLink (shared.getFullPathName(), folder.getChildFile ("Linked Group"));                               // a shared group
    makeLink (shared.getFullPathName(), folder.getChildFile ("sub/out"));                                    // out, one level down
    makeLink ("missing", folder.getChildFile ("Dangling Group"));
    makeLink ("sub", folder.getChildFile ("alias"));                                                         // inside: listed
    makeLink ("..", folder.getChildFile ("sub/loop"));                                                       // a cycle

    struct Case
    {
        juce::String name, group;
        juce::String storedName; // empty: refused
        juce::File place;        // the place a refusal names
    };

    // A link holding the file name counts as taken, so the save moves on to number 1. A group is
    // refused at the link where its path goes wrong, so "Linked Group/New" names "Linked Group".
    // "sub/loop/sub" does lead back inside the folder, but the scan does not follow cycles, so a
    // preset saved there would never be listed. The last two rows both store "Mine" without a
    // number because they end in different folders.
    const Case cases[] = {
        { "Ghost", {}, "Ghost (1)", {} },
        { "Lost", {}, "Lost (1)", {} },
        { "Theirs", {}, "Theirs (1)", {} },
        { "Mine", "Linked Group", {}, folder.getChildFile ("Linked Group") },
        { "Mine", "Linked Group/New", {}, folder.getChildFile ("Linked Group") },
        { "Mine", "sub/out", {}, folder.getChildFile ("sub/out") },
        { "Mine", "Dangling Group", {}, folder.getChildFile ("Dangling Group") },
        { "Mine", "sub/loop/sub", {}, folder.getChildFile ("sub/loop") },
        { "Mine", "alias", "Mine", {} },
        { "Mine", "sub/New/Deeper", "Mine", {} },
    };

    const auto sharedBefore = allFilesBelow (shared);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + " in \"" + c.group + "\"");
        const auto result = PresetFiles::save (folder, ext, c.name, c.group, stateBytes ("s"));

        if (c.storedName.isNotEmpty())
        {
            ASSERT_TRUE (result.saved) << result.errorMessage;
            EXPECT_EQ (result.storedName, c.storedName);
            // The key has to match the listed path exactly, including the link's own name when the
            // group is reached through "alias".
            EXPECT_TRUE (listedPaths (folder).contains (result.key)) << result.key << " is not listed";
            EXPECT_EQ (result.file.loadFileAsString(), "s");
        }
        else
        {
            EXPECT_FALSE (result.saved);
            EXPECT_TRUE (result.errorMessage.contains (c.place.getFullPathName())) << result.errorMessage;
        }
    }

    // Nothing was written through a link: the shared folder and the links' targets are as they were.
    EXPECT_EQ (allFilesBelow (shared), sharedBefore);
    EXPECT_FALSE (folder.getChildFile ("nowhere." + ext).exists());
    // The file still holds the "x" from its creation; a save through the link would have left "s".
    EXPECT_EQ (shared.getChildFile ("theirs." + ext).loadFileAsString(), "x");
}

TEST (PresetFiles, TheScanEndsAtItsLimitsAndWhenAskedTo)
{
    TemporaryFolder temp;
    const auto folder = temp.get();
    // This branch gives five entries: four folders and one preset. "wide" and its 30 presets give
    // 31 more, so a full scan reads 36 entries and lists 31.
    write (folder.getChildFile ("a/b/c/d/deep." + ext));

    for (int i = 0; i < 30; ++i)
        write (folder.getChildFile ("wide/" + juce::String (i) + "." + ext));

    // With three levels "d" is read but not entered, which costs one entry and one preset: 35 and
    // 30. With at most ten entries, how many presets are among them depends on the order of the
    // directory walk, so -1 leaves that count unchecked.
    const struct
    {
        PresetFiles::ScanLimits limits;
        int stopAfter; // calls of shouldStop answered false; -1: never stops
        int listed, lookedAt;
        bool limitReached, stopped;
    } cases[] = {
        { { 16, 1000 }, -1, 31, 36, false, false },
        { { 4, 1000 }, -1, 31, 36, false, false },  // "d" is the fourth level
        { { 3, 1000 }, -1, 30, 35, true, false },
        { { 16, 10 }, -1, -1, 10, true, false },
        { { 16, 1000 }, 5, -1, 5, false, true },
    };

    for (const auto& c : cases)
    {
        int asked = 0;
        // With stopAfter 5 the first five calls answer false and the sixth true. Five entries
        // looked at therefore means the scan asks before each entry, not after it.
        const std::function<bool()> stop = [&] { return c.stopAfter >= 0 && asked++ >= c.stopAfter; };
        const auto result = PresetFiles::scan (folder, ext, c.limits, stop);
        SCOPED_TRACE (juce::String (c.limits.maxDepth) + " levels, " + juce::String (c.limits.maxEntries) + " entries");

        if (c.listed >= 0)
            EXPECT_EQ (result.entries.size(), c.listed);

        EXPECT_EQ (result.entriesLookedAt, c.lookedAt);
        EXPECT_EQ (result.limitReached, c.limitReached);
        EXPECT_EQ (result.stopped, c.stopped);
    }
}
