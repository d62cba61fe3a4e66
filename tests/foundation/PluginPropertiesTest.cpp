/*
 * Runs PluginProperties against settings files below a temporary base folder and checks which file
 * it opens, when it writes and what ends up on disk. A typical test prepares files with
 * writeSettings, opens the object through SettingsFolders::open, works on its propertiesFile and
 * destroys the object before looking at the disk, so that a save on destruction has already
 * happened. The disk is examined with valuesIn or plain file calls rather than through the object
 * under test. The test of the delayed save also has to run the message loop.
 */
#include <gtest/gtest.h>

#include "foundation/PluginProperties.h"
#include "foundation/XmlText.h"
#include "support/TestHelpers.h"

#include <set>
#include <sys/stat.h>

using VxLib::PluginProperties;

namespace
{
const juce::String product ("Test Product"), maker ("Test Maker");

// The three places the search looks at, below a temporary base folder.
struct SettingsFolders
{
    // Must stay the first member: members are initialised in the order of their declaration, and
    // the three paths below are built from it.
    plakoris::test::TemporaryFolder base;
    juce::File path1 = base.getChildFile ("Library/Application Support/Test Maker/Test Product/Test Product.settings");
    juce::File path2 = base.getChildFile ("Music/Audio Music Apps/Test Maker/Test Product.settings");
    juce::File path3 = base.getChildFile ("Music/Audio Music Apps/Test Maker/Test Product/Test Product.settings");

    std::unique_ptr<PluginProperties> open (bool doNotSave = false) const
    {
        return std::make_unique<PluginProperties> (product, maker, base.get().getFullPathName(), doNotSave);
    }
};

// The origin text goes into the attribute without escaping, so callers pass plain words. Tests
// read it back to tell which of several files was opened.
void writeSettings (const juce::File& file, const juce::String& origin)
{
    // The folders above the file have to exist before the text can be written, and a fresh base
    // folder has none of them.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"origin\" val=\""
                          + origin + "\"/>\n</PROPERTIES>\n");
}

// The (name, value) pairs of a settings file, read independently of juce::PropertiesFile.
juce::StringPairArray valuesIn (const juce::File& file)
{
    juce::StringPairArray values;
    // A file that is missing or cannot be parsed gives an empty array, so a check that a key is
    // absent also passes when there is no file.
    if (auto xml = VxLib::XmlText::parseFile (file))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    return values;
}

juce::uint64 inodeOf (const juce::File& file)
{
    // Gives 0 when the file cannot be examined, which a polling caller then sees as one more
    // distinct value.
    struct stat info {};
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::uint64) info.st_ino : 0;
}
} // namespace

TEST (PluginProperties, PrefersAnExistingFileAtPath1ThenPath2)
{
    {
        SettingsFolders folders;
        writeSettings (folders.path1, "path1");
        writeSettings (folders.path2, "path2");
        auto properties = folders.open();
        EXPECT_EQ (properties->propertiesFile->getFile(), folders.path1);
        EXPECT_EQ (properties->propertiesFile->getValue ("origin"), "path1");
        // Destroying the object first makes sure that whatever it saves on destruction is on disk
        // before the files are read. Touch_ marks a newly created file, so it must not turn up in
        // files that were already there.
        properties.reset();
        EXPECT_FALSE (valuesIn (folders.path1).containsKey ("Touch_"));
        EXPECT_FALSE (valuesIn (folders.path2).containsKey ("Touch_"));
        EXPECT_FALSE (folders.path3.exists());
    }
    {
        SettingsFolders folders;
        folders.path1.createDirectory();   // a folder where path 1 would be is skipped
        writeSettings (folders.path2, "path2");
        auto properties = folders.open();
        EXPECT_EQ (properties->propertiesFile->getFile(), folders.path2);
        EXPECT_EQ (properties->propertiesFile->getValue ("origin"), "path2");
        EXPECT_FALSE (folders.path3.exists());
    }
}

TEST (PluginProperties, CreatesPath3WithTouchWhenNothingExists)
{
    SettingsFolders folders;
    auto properties = folders.open();
    EXPECT_EQ (properties->propertiesFile->getFile(), folders.path3);

    // Read from disk while the object is still open and without running the message loop: the new
    // file is written by the constructor itself, not by the delayed save.
    const auto values = valuesIn (folders.path3);
    EXPECT_EQ (values.size(), 1);
    EXPECT_EQ (values["Touch_"], "1");
    EXPECT_FALSE (folders.path1.exists());
    EXPECT_FALSE (folders.path2.exists());

    // Keys are case-insensitive.
    EXPECT_EQ (properties->propertiesFile->getIntValue ("TOUCH_"), 1);

    // Opening again finds path 3 and leaves it as it is.
    properties.reset();
    EXPECT_EQ (folders.open()->propertiesFile->getFile(), folders.path3);
}

TEST (PluginProperties, ChangesAreRebroadcastAndSavedOnceAfterTheDelay)
{
    SettingsFolders folders;
    writeSettings (folders.path1, "path1");
    auto properties = folders.open();

    int messages = 0;
    VxLib::ScopedChangeListener listener;
    listener.addCallback (*properties, [&messages] { ++messages; });

    // Taken before the first change, so that the original file can be left out of the count of
    // writes below.
    const auto before = inodeOf (folders.path1);
    properties->propertiesFile->setValue ("a", 1);
    properties->propertiesFile->setValue ("b", 2);

    // Every save replaces the file (a new inode), so the inodes seen while polling count the writes.
    std::set<juce::uint64> inodes;
    // The condition returns false on each call, so polling goes on until the limit of 400 instead
    // of stopping at the first save. A second save within that time would show up as another
    // inode.
    plakoris::test::runMessageLoopUntil ([&]
    {
        inodes.insert (inodeOf (folders.path1));
        return false;
    }, 400);

    // Without the original inode exactly one must remain. Two separate saves seen by the polling
    // would leave two, and so would a moment without a file, because inodeOf gives 0 then.
    inodes.erase (before);
    EXPECT_EQ (inodes.size(), 1u);
    // Two values were set in a row, but change messages are asynchronous and merge, so the
    // listener hears of both at once.
    EXPECT_EQ (messages, 1);
    EXPECT_EQ (valuesIn (folders.path1)["b"], "2");
}

TEST (PluginProperties, DoNotSaveWritesNothing)
{
    SettingsFolders folders;
    // With doNotSave the file lies in the user's real application data folder instead of the base
    // folder. A random maker name keeps the test away from settings that exist there.
    const auto uniqueMaker = "Plakoris Test " + juce::Uuid().toString();
    const auto defaultFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (uniqueMaker);
    {
        // The inner scope ends the object's life before the folders are checked, so a save on
        // destruction would be noticed as well.
        PluginProperties properties (product, uniqueMaker, folders.base.get().getFullPathName(), true);
        EXPECT_EQ (properties.propertiesFile->getFile(), defaultFolder.getChildFile ("Test Product/Test Product.settings"));

        properties.propertiesFile->setValue ("kept", 5);
        EXPECT_EQ (properties.propertiesFile->getIntValue ("kept"), 5);
    }
    EXPECT_EQ (folders.base.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (defaultFolder.exists());
    // Expectations do not stop the test, so this still removes the folder from the user's data if
    // the check above has failed.
    defaultFolder.deleteRecursively();
}

TEST (PluginProperties, AFileTheParserCannotReadSafelyIsMovedAside)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    const char brokenUtf8[] = "<PROPERTIES><VALUE name=\"origin\" val=\"x\xf0\"/></PROPERTIES>\xf0";
    const juce::String externalEntity = "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY secret SYSTEM \"SECRET\">]>\n"
                                        "<PROPERTIES><VALUE name=\"origin\" val=\"&secret;\"/></PROPERTIES>\n";
    // The array size counts the terminating zero of the literal, hence the 1 taken off. The broken
    // text has the lead byte 0xf0, which announces four bytes, once inside the attribute and once
    // at the very end.
    const Case cases[] = {
        { "malformed UTF-8", juce::MemoryBlock (brokenUtf8, sizeof (brokenUtf8) - 1) },
        { "external entity", juce::MemoryBlock (externalEntity.toRawUTF8(), externalEntity.getNumBytesAsUTF8()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettingsFolders folders;
        // The external entity names SECRET by a relative path, so the file is put beside the
        // settings file, where it would be found if the entity were resolved. Creating it also
        // creates the folder that path 1 needs.
        folders.base.getChildFile ("Library/Application Support/Test Maker/Test Product/SECRET").create();
        folders.base.getChildFile ("Library/Application Support/Test Maker/Test Product/SECRET").replaceWithText ("do not read");
        folders.path1.replaceWithData (c.bytes.getData(), c.bytes.getSize());

        auto properties = folders.open();
        EXPECT_EQ (properties->propertiesFile->getFile(), folders.path1);
        // Nothing of the damaged file is taken over: neither a repaired form of the broken text
        // nor the content of SECRET may appear as a value.
        EXPECT_FALSE (properties->propertiesFile->containsKey ("origin"));

        juce::MemoryBlock kept;
        ASSERT_TRUE (folders.path1.getSiblingFile ("Test Product.settings.damaged").loadFileAsData (kept));
        EXPECT_EQ (kept, c.bytes);
        // Path 1 itself must hold well-formed XML again once the damaged bytes have been moved
        // away.
        EXPECT_TRUE (VxLib::XmlText::parseFile (folders.path1) != nullptr);

        // Damaged again: kept beside the first copy, which stays.
        properties.reset();
        folders.path1.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        properties = folders.open();
        EXPECT_FALSE (properties->propertiesFile->containsKey ("origin"));
        juce::MemoryBlock first, second;
        EXPECT_TRUE (folders.path1.getSiblingFile ("Test Product.settings.damaged").loadFileAsData (first));
        EXPECT_TRUE (folders.path1.getSiblingFile ("Test Product.settings.damaged-2").loadFileAsData (second));
        EXPECT_EQ (first, c.bytes);
        EXPECT_EQ (second, c.bytes);
    }
}

TEST (PluginProperties, SavesThroughALinkKeepingTheModeInJucesOwnFormat)
{
    enum class Place { plainFile, privateFile, linkToFile };

    struct Case
    {
        const char* what;
        Place place;
    };

    const Case cases[] = {
        { "a plain file", Place::plainFile },
        { "a file only its owner may read", Place::privateFile },
        { "a symbolic link to a file elsewhere", Place::linkToFile },
    };

    juce::XmlElement appearance ("CurrentState");
    appearance.setAttribute ("skin", "Dark & \"quoted\"");
    appearance.createNewChildElement ("Band")->setAttribute ("gain", 1.5);

    // Shared by both writers so that they set the same keys in the same order. The file lists
    // values in the order they were set, and the bytes are compared later.
    const auto setValues = [&appearance] (juce::PropertiesFile& file)
    {
        file.setValue ("text", "a < b & \"c\"\nsecond line");
        file.setValue ("number", 42);
        file.setValue ("Appearance", &appearance);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettingsFolders folders;
        // For the link case the real file lies in another folder and path 1 is just a link to it;
        // otherwise target and path 1 are the same file.
        const auto target = c.place == Place::linkToFile ? folders.base.getChildFile ("Synced/Test Product.settings") : folders.path1;
        writeSettings (target, "before");

        if (c.place == Place::privateFile)
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

        if (c.place == Place::linkToFile)
        {
            folders.path1.getParentDirectory().createDirectory();
            // The link is created at path 1 and points to target. The false forbids replacing
            // something already there, which would mean the setup is wrong.
            ASSERT_TRUE (target.createSymbolicLink (folders.path1, false));
        }

        struct stat before {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &before), 0);

        {
            // Covers both ways of saving: the first three values go out through saveIfNeeded, and
            // "late" is set afterwards so that it depends on the destructor.
            auto properties = folders.open();
            ASSERT_EQ (properties->propertiesFile->getFile(), folders.path1);
            setValues (*properties->propertiesFile);
            EXPECT_TRUE (properties->propertiesFile->saveIfNeeded());
            properties->propertiesFile->setValue ("late", "saved on destruction");
        }

        // A save that replaced path 1 directly would turn the link into a plain file and leave the
        // target with its old content.
        EXPECT_EQ (folders.path1.isSymbolicLink(), c.place == Place::linkToFile);
        struct stat after {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &after), 0);
        // The mask keeps the permission bits with set-user, set-group and sticky, and drops the
        // file type.
        EXPECT_EQ (after.st_mode & 07777, before.st_mode & 07777);

        // The same values saved by JUCE's own writer give the same bytes, and read back the same.
        const auto jucesFile = folders.base.getChildFile ("juce.settings");
        {
            juce::PropertiesFile::Options options;
            options.ignoreCaseOfKeyNames = true;
            juce::PropertiesFile written (jucesFile, options);
            written.setValue ("origin", "before");
            setValues (written);
            written.setValue ("late", "saved on destruction");
            ASSERT_TRUE (written.save());
        }
        EXPECT_EQ (target.loadFileAsString(), jucesFile.loadFileAsString());

        // Copied aside first because the loop deletes path 1, which is the target itself except in
        // the link case.
        const auto ours = folders.base.getChildFile ("ours.settings");
        ASSERT_TRUE (target.copyFileTo (ours));

        for (const auto& file : { ours, jucesFile })
        {
            SCOPED_TRACE (file.getFileName());
            folders.path1.deleteFile();
            ASSERT_TRUE (file.copyFileTo (folders.path1));
            auto reopened = folders.open();
            auto& values = *reopened->propertiesFile;
            // The five are origin, text, number, Appearance and late.
            EXPECT_EQ (values.getAllProperties().size(), 5);
            EXPECT_EQ (values.getValue ("origin"), "before");
            EXPECT_EQ (values.getValue ("text"), "a < b & \"c\"\nsecond line");
            EXPECT_EQ (values.getIntValue ("number"), 42);
            EXPECT_EQ (values.getValue ("late"), "saved on destruction");
            const auto readBack = values.getXmlValue ("Appearance");
            ASSERT_NE (readBack, nullptr);
            // The false makes the order of attributes count in the comparison.
            EXPECT_TRUE (readBack->isEquivalentTo (&appearance, false));
        }
    }
}
