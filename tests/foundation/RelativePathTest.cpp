/*
 * Compares RelativePathMaker with juce::File::getRelativePathFrom for each pair of a base folder
 * and a target path. A maker is built once per folder and then asked for many targets, through the
 * overload taking a File and the one taking text. The expected value comes from JUCE at run time,
 * so no relative path is spelled out here.
 */
#include <gtest/gtest.h>

#include "foundation/RelativePath.h"
#include "support/TestHelpers.h"

// The maker must give exactly JUCE's relative paths: stored pool paths are compared with
// what earlier versions wrote.
TEST (RelativePathMaker, GivesJucesRelativePathForEveryKindOfPair)
{
    const plakoris::test::TemporaryFolder folder;
    const auto& temp = folder.get();
    const auto existingFile = temp.getChildFile ("project.plakor");
    // The file has to exist, because JUCE measures from the parent folder when the base is an
    // existing file.
    ASSERT_TRUE (existingFile.replaceWithText ("x"));

    // /a/b and /a/bc share a beginning that ends inside a name, so comparing characters alone
    // would find a common folder that is not there.
    const juce::String folders[] = { temp.getFullPathName(), temp.getFullPathName() + "/sub/deeper", "/", "/a", "/a/b",
                                     "/a/bc", "/other/place", existingFile.getFullPathName(), temp.getFullPathName() + "/missing" };
    const juce::String files[] = { temp.getFullPathName() + "/take 1.wav", temp.getFullPathName() + "/sub/deeper/x.wav",
                                   temp.getFullPathName(), "/a/b/c.wav", "/a/bcd/e.wav", "/a/b", "/a/b/", "/x.wav", "/",
                                   "/a/b/\xc3\xa4.wav", temp.getFullPathName() + "/missing/y.flac", "/other/place/z.wav",
                                   existingFile.getFullPathName(),
                                   // Paths that juce::File changes: the text overload must do as it does.
                                   "/a//b/c.wav", "/a/./b.wav", "/a/b/../c.wav", "/a/b./c.wav", "/a/b.", "//a/b" };

    for (const auto& folderPath : folders)
    {
        const juce::File folder (folderPath);
        const VxLib::RelativePathMaker maker (folder);

        for (const auto& filePath : files)
        {
            const juce::File file (juce::String (juce::CharPointer_UTF8 (filePath.toRawUTF8())));
            EXPECT_EQ (maker.relativePathOf (file), file.getRelativePathFrom (folder)) << filePath << " from " << folderPath;
            EXPECT_EQ (maker.relativePathOf (juce::String (juce::CharPointer_UTF8 (filePath.toRawUTF8()))), file.getRelativePathFrom (folder))
                << filePath << " as text from " << folderPath;
        }
    }
}
