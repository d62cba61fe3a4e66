// Factory presets installed into the preset folder, in a temporary HOME: first and second
// start, repairs, user files, an unwritable folder and linked folders.

#include "EqualizerTestSupport.h"
#include "equalizer/EqualizerFactoryPresets.h"
#include "foundation/IdentifierKeys.h"

#include <gtest/gtest.h>

#include <unistd.h>

using plakoris::test::TemporaryHome;
using VxLib::EqualizerPlugin;
namespace Presets = VxLib::EqualizerFactoryPresets;

namespace
{
// Checks how factory presets reach the disk, either by starting a whole equalizer or by calling
// the installer directly with a folder, a settings file and a writability answer of the test's
// choosing. A fingerprint of the preset list, kept in the settings, steers the outcome: while it
// matches, only missing or damaged files are written, and when it differs, the files named by the
// list are deleted and installed anew. It is replaced only after success. The temporary HOME is
// created first in the tests, so that no real user folder is touched.
const juce::String extension = "TovennaEqualizerPreset";

// The name is used exactly as given, including trailing spaces: "Phone " and "Phone" are two
// different files, and the tests rely on that.
juce::File presetFile (const juce::File& factoryFolder, const juce::String& name)
{
    return factoryFolder.getChildFile (name + "." + extension);
}

struct Started
{
    juce::File presetFolder, factoryFolder;
    juce::String storedHash;
};

// Constructs an equalizer (the first of the process, so it opens the settings file of the
// current HOME) and reports where its presets went.
Started start()
{
    // Destroyed on return, which closes the settings, so the next call counts as a first start
    // again. The result holds copies only.
    EqualizerPlugin processor;
    Started result;
    result.presetFolder = juce::File (processor.presetFolder);
    result.factoryFolder = result.presetFolder.getChildFile ("Factory Presets");
    result.storedHash = processor.getAppProperties().propertiesFile->getValue (VxLib::Keys::FactoryPresetHash);
    EXPECT_EQ (processor.presetFileExtension, extension);
    return result;
}

// A settings file of its own for the installer.
struct Installer
{
    juce::File folder;
    juce::PropertiesFile settings;

    explicit Installer (const juce::File& f)
        : folder (f), settings (f.getSiblingFile ("test.settings"), juce::PropertiesFile::Options())
    {
        folder.createDirectory();
    }

    bool install (const VxLib::FactoryPresetList& list, bool writable = true)
    {
        // The last argument replaces the real writability test with a fixed answer, so an
        // unwritable folder needs no changed permissions.
        return Presets::install (folder, extension, list, settings, [writable] (const juce::File&) { return writable; });
    }

    juce::File factory() const { return folder.getChildFile ("Factory Presets"); }
};
} // namespace

TEST (EqualizerPresetFolder, FirstAndSecondStart)
{
    TemporaryHome home;
    const auto first = start();
    const auto list = Presets::makeList();

    EXPECT_EQ (first.presetFolder.getFileName(), "Tovenna Equalizer Presets");
    EXPECT_TRUE (first.presetFolder.isAChildOf (home.get()));
    EXPECT_EQ (first.storedHash, Presets::fingerprint (list));
    EXPECT_EQ (first.storedHash.length(), 12 * 32);

    // The default preset is not in the list but is installed as well.
    juce::StringArray expected { "Default." + extension };

    for (const auto& entry : list)
    {
        // Entries with this prefix only name files to delete and must leave none behind.
        if (! entry.name.startsWith ("remove__"))
        {
            expected.add (entry.name + "." + extension);
            juce::MemoryBlock onDisk;
            ASSERT_TRUE (presetFile (first.factoryFolder, entry.name).loadFileAsData (onDisk)) << entry.name;
            EXPECT_EQ (onDisk, entry.data) << entry.name;
        }
    }

    juce::StringArray found;

    // Directories are searched too, so a stray sub-folder would also show up as a difference.
    for (const auto& file : first.factoryFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        found.add (file.getFileName());

    // The order of a directory listing is not defined, so both lists are sorted before they are
    // compared.
    expected.sort (false);
    found.sort (false);
    EXPECT_EQ (found, expected);
    // A missing file also has size 0; the comparison above has already shown that this one exists.
    EXPECT_EQ (presetFile (first.factoryFolder, "Default").getSize(), 0);

    // Second start: nothing is written again.
    const auto karaoke = presetFile (first.factoryFolder, "Karaoke");
    // Backdated so that a rewrite would show as a current year. JUCE counts months from 0, so this
    // is 1 February, far enough from New Year for the year check.
    karaoke.setLastModificationTime (juce::Time (2001, 1, 1, 0, 0));
    const auto second = start();
    EXPECT_EQ (second.storedHash, first.storedHash);
    EXPECT_EQ (karaoke.getLastModificationTime().getYear(), 2001);
}

TEST (EqualizerPresetFolder, DeletedAndTruncatedFilesAreRepaired)
{
    TemporaryHome home;
    const auto first = start();
    const auto list = Presets::makeList();
    const auto deleted = presetFile (first.factoryFolder, "Phone ");
    const auto truncated = presetFile (first.factoryFolder, "Vinyl Master   ");
    ASSERT_TRUE (deleted.deleteFile());

    {
        // The stream opens at the end of an existing file, so it is rewound and truncated before
        // the three bytes are written. The scope closes it before the next start.
        juce::FileOutputStream out (truncated);
        out.setPosition (0);
        out.truncate();
        out.writeText ("cut", false, false, nullptr);
    }

    start();
    // The fingerprint still matches here, so the repair follows from the files themselves.
    // Positions 3 and 11 belong to the two names above and must follow any reordering of the list.
    EXPECT_EQ (deleted.getSize(), (juce::int64) list[3].data.getSize());
    EXPECT_EQ (truncated.getSize(), (juce::int64) list[11].data.getSize());
}

TEST (EqualizerPresetFolder, AFingerprintChangeDeletesOnlyWhatTheListNames)
{
    TemporaryHome home;
    Installer installer (home.get().getChildFile ("presets"));
    auto list = Presets::makeList();
    ASSERT_TRUE (installer.install (list));

    const auto factory = installer.factory();
    const auto userFile = presetFile (factory, "My Own");
    userFile.replaceWithText ("mine");
    // No trailing space: this is the name of an earlier revision, next to the current "Phone ".
    const auto oldRevision = presetFile (factory, "Phone");
    oldRevision.replaceWithText ("old");

    // A linked sub-folder whose target holds a file named like a factory preset.
    const auto outside = home.get().getChildFile ("outside");
    outside.createDirectory();
    const auto outsideFile = presetFile (outside, "Karaoke");
    outsideFile.replaceWithText ("outside");
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), factory.getChildFile ("linked").getFullPathName().toRawUTF8()), 0);

    // A factory file that is a link to a user's file elsewhere.
    const auto linkTarget = home.get().getChildFile ("target." + extension);
    linkTarget.replaceWithText ("target");
    // symlink() fails if the path already exists, so the installed file goes first.
    presetFile (factory, "Loudness").deleteFile();
    ASSERT_EQ (symlink (linkTarget.getFullPathName().toRawUTF8(), presetFile (factory, "Loudness").getFullPathName().toRawUTF8()), 0);

    // Unchanged list: the user file survives, nothing is touched.
    ASSERT_TRUE (installer.install (list));
    EXPECT_TRUE (userFile.existsAsFile());
    EXPECT_TRUE (oldRevision.existsAsFile());

    // A changed list (a new marker): the named files go and come back; the rest stays.
    list.add ({ "remove__Something", juce::MemoryBlock ("x", 1) });
    ASSERT_TRUE (installer.install (list));
    EXPECT_EQ (installer.settings.getValue (VxLib::Keys::FactoryPresetHash), Presets::fingerprint (list));
    EXPECT_TRUE (userFile.existsAsFile());
    EXPECT_FALSE (oldRevision.exists()) << "an earlier revision named by a remove__ marker goes";
    // The same file name is in the list, so this shows that deletion does not follow the linked
    // folder.
    EXPECT_EQ (outsideFile.loadFileAsString(), "outside");
    EXPECT_EQ (linkTarget.loadFileAsString(), "target");
    // The link itself is replaced by a regular file with the preset's data, rather than written
    // through to its target.
    EXPECT_FALSE (presetFile (factory, "Loudness").isSymbolicLink());
    EXPECT_EQ (presetFile (factory, "Loudness").getSize(), (juce::int64) list[2].data.getSize());
}

TEST (EqualizerPresetFolder, AnUnwritableFolderIsLeftAlone)
{
    TemporaryHome home;
    Installer installer (home.get().getChildFile ("presets"));
    // A known old value, so that a fingerprint stored in spite of the refusal would be noticed.
    installer.settings.setValue (VxLib::Keys::FactoryPresetHash, "old");

    EXPECT_FALSE (installer.install (Presets::makeList(), false));
    EXPECT_FALSE (installer.factory().exists());
    EXPECT_EQ (installer.settings.getValue (VxLib::Keys::FactoryPresetHash), "old");
}

TEST (EqualizerPresetFolder, AFailedWriteKeepsTheOldFingerprint)
{
    TemporaryHome home;
    Installer installer (home.get().getChildFile ("presets"));
    installer.settings.setValue (VxLib::Keys::FactoryPresetHash, "old");
    installer.factory().createDirectory();

    // A folder where a preset file belongs cannot be replaced by the file.
    presetFile (installer.factory(), "Karaoke").createDirectory();
    // The file inside matters: an empty folder could simply be deleted and replaced.
    presetFile (installer.factory(), "Karaoke").getChildFile ("inside").create();

    EXPECT_FALSE (installer.install (Presets::makeList()));
    // Since the old value stays, the next start sees a difference and tries the installation
    // again.
    EXPECT_EQ (installer.settings.getValue (VxLib::Keys::FactoryPresetHash), "old");
    // One failed file does not undo or prevent the installation of another.
    EXPECT_TRUE (presetFile (installer.factory(), "Loudness").existsAsFile());
}
