/*
 * Checks a folder browser against real folders made in a temporary place: what it lists, how its
 * box of places grows, how refreshes overlap and how its scan thread ends. Folders are read on a
 * background thread, so a test that needs the listing goes through listedNames, which runs the
 * message loop until loading is over. The box's text and entries are checked straight after the
 * root is set, without such a wait. The folders are declared before the browser and so outlive it.
 */
#include <gtest/gtest.h>

#include "gui/FileTreeBrowser.h"
#include "support/SleepRecorder.h"
#include "support/TestHelpers.h"
#include "support/ThreadStates.h"

#include "PaintTestSupport.h"

using namespace plakoris::test;

namespace
{
// Waits for the scan to end, then copies the names. A timeout is recorded as a failure but does
// not stop the test, so the names may then be incomplete.
juce::StringArray listedNames (VxLib::FileTreeBrowser& browser)
{
    auto& list = browser.getDirectoryList();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! list.isStillLoading(); }));
    juce::StringArray names;
    for (int i = 0; i < list.getNumFiles(); ++i)
        names.add (list.getFile (i).getFileName());
    // Sorting with false respects letter case, so capitals come first: "B.FLAC" precedes "a.wav".
    // Expected lists must be written in that order.
    names.sort (false);
    return names;
}

// Keeps the box's order, so the index of a text here is also the index to pass to getItemId.
juce::StringArray entryTexts (VxLib::FileTreeBrowser& browser)
{
    juce::StringArray texts;
    auto& box = browser.getPlacesBox();
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}

/** How many threads this process runs now. */
int numThreads()
{
    return (int) threadsOfThisProcess().size();
}

struct BrowserFolders
{
    BrowserFolders()
    {
        for (auto* name : { "a.wav", "B.FLAC", "c.txt", "d.mp3", ".hidden.wav", "sub/inner.ogg", ".secret/x.wav" })
        {
            auto f = music.getChildFile (name);
            // Names such as "sub/inner.ogg" need their folder before the file can be written; for
            // plain names this creates music itself.
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("x");
        }
        // create() also makes missing parent folders, so this yields both the volume's folder and
        // the file in it.
        media.getChildFile ("usb stick").getChildFile ("song.wav").create();
        media.getChildFile (".hidden volume").createDirectory();
        media.getChildFile ("Backup").createDirectory();
    }

    // Must stay the first member: music and media are derived from it, and members are initialised
    // in the order of declaration, before the constructor's body fills the folders.
    TemporaryFolder temp;
    juce::File music = temp.getChildFile ("music");
    juce::File media = temp.getChildFile ("media/someone");
};
} // namespace

TEST (FileTreeBrowser, ListsFoldersAndAudioFilesButNothingHidden)
{
    BrowserFolders folders;
    VxLib::FileTreeBrowser browser (true, folders.music.getFullPathName(), true, true, {}, {});
    browser.setSize (300, 400);
    // "inner.ogg" is absent because just one level is listed, where "sub" stands for it.
    EXPECT_EQ (listedNames (browser), juce::StringArray ({ "B.FLAC", "a.wav", "d.mp3", "sub" }))
        << "audio extensions in any letter case; no other files; hidden entries stay hidden";
    EXPECT_EQ (browser.getTree().getDragAndDropDescription(), juce::String ("AudioFileTree"));
    EXPECT_FALSE (browser.getTree().getWantsKeyboardFocus());
    EXPECT_TRUE (browser.getTree().isMultiSelectEnabled());
    EXPECT_EQ (browser.getPlacesBox().getName(), juce::String ("path"));
    // The width of 300 splits into 275 for the box, a gap of 5 and 20 for the button; the tree
    // gets the remaining 380 of the height of 400.
    EXPECT_EQ (browser.getPlacesBox().getBounds(), juce::Rectangle<int> (0, 0, 275, 20));
    EXPECT_EQ (browser.getRefreshButton().getBounds(), juce::Rectangle<int> (280, 0, 20, 20));
    EXPECT_EQ (browser.getTree().getBounds(), juce::Rectangle<int> (0, 20, 300, 380));
    EXPECT_EQ (browser.getPlacesBox().getText(), folders.music.getFullPathName());

    // The icon is white with its own alpha.
    const auto& icon = browser.getRefreshIcon();
    int drawn = 0;
    for (int y = 0; y < icon.getHeight(); ++y)
        for (int x = 0; x < icon.getWidth(); ++x)
            if (auto c = icon.getPixelAt (x, y); c.getAlpha() > 128)
            {
                ++drawn;
                EXPECT_TRUE (coloursClose (c.withAlpha ((juce::uint8) 255), juce::Colours::white, 3));
            }
    // Without a minimum count a blank icon would pass, since the loop would have compared nothing.
    EXPECT_GT (drawn, 50);
}

TEST (FileTreeBrowser, PlacesComeFromTheOwnerTheUsersFoldersAndTheVolumes)
{
    BrowserFolders folders;
    VxLib::FileTreeBrowser browser (true, folders.music.getFullPathName(), true, true,
                                    { { "Samples", folders.music.getChildFile ("sub").getFullPathName() } },
                                    { folders.media, folders.temp.getChildFile ("no such root") });

    // The order is the owner's places, the three user folders, then the folders found inside the
    // volume roots. The hidden volume is left out, and the root that does not exist adds nothing.
    EXPECT_EQ (browser.getPlaceNames(),
               juce::StringArray ({ "Samples", "Home folder", "Documents", "Desktop", "Backup", "usb stick" }));
    EXPECT_EQ (browser.getPlacePaths()[1], juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());
    EXPECT_EQ (browser.getPlacePaths()[5], folders.media.getChildFile ("usb stick").getFullPathName());
    // A place's id is its index plus one, as 0 means "nothing selected" in a JUCE combo box. Index
    // 5, "usb stick", therefore has the id 6 that is selected below.
    EXPECT_EQ (browser.getPlacesBox().getItemId (5), 6);

    // Choosing the volume shows its contents and its name.
    browser.getPlacesBox().setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (browser.getRootPath(), folders.media.getChildFile ("usb stick").getFullPathName());
    EXPECT_EQ (listedNames (browser), juce::StringArray ({ "song.wav" }));
    EXPECT_EQ (browser.getPlacesBox().getText(), juce::String ("usb stick"));

    // A place's own folder shows the place's name and adds no entry.
    const int entries = browser.getPlacesBox().getNumItems();
    browser.setRootDirectory (folders.music.getChildFile ("sub"));
    EXPECT_EQ (browser.getPlacesBox().getText(), juce::String ("Samples"));
    EXPECT_EQ (browser.getPlacesBox().getNumItems(), entries);
    browser.setRootDirectory (juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    EXPECT_EQ (browser.getPlacesBox().getText(), juce::String ("Desktop"));
    EXPECT_EQ (browser.getPlacesBox().getNumItems(), entries);
}

TEST (FileTreeBrowser, AddsEachShownFolderOnceAndShowsSlashForAnEmptyRoot)
{
    BrowserFolders folders;
    VxLib::FileTreeBrowser browser (true, {}, true, true, {}, {});
    EXPECT_EQ (browser.getPlacesBox().getText(), juce::String ("/"));
    // With no places from the owner and no volume roots, the home folder, Documents and Desktop
    // remain.
    EXPECT_EQ (entryTexts (browser).size() - 3, 1) << "three places and \"/\"";
    EXPECT_TRUE (entryTexts (browser).contains ("/"));
    EXPECT_EQ (listedNames (browser).size(), 0) << "an empty tree";

    browser.setRootDirectory (juce::File());
    EXPECT_EQ (entryTexts (browser).size(), 4) << "\"/\" added once";

    const auto music = folders.music.getFullPathName();
    browser.setRootDirectory (folders.music);
    browser.setRootDirectory (folders.music.getChildFile ("sub"));
    browser.setRootDirectory (folders.music);
    // Three places, "/", music and sub make six; the second visit to music adds none.
    EXPECT_EQ (entryTexts (browser).size(), 6);
    // Music was added when the box held four entries, so its id is 6 at index 4. Places use index
    // plus one instead, so an id cannot be worked out from the index alone.
    EXPECT_EQ (browser.getPlacesBox().getItemId (4), 4 + 2) << "ids count the entries at the time plus two";

    // Linux tells folders apart by letter case: another folder, another entry.
    auto upper = folders.temp.getChildFile ("MUSIC");
    upper.createDirectory();
    browser.setRootDirectory (upper);
    EXPECT_EQ (entryTexts (browser).size(), 7);
    EXPECT_EQ (browser.getPlacesBox().getText(), upper.getFullPathName());

    // Choosing an added entry goes back there; a typed path walks up to an existing folder.
    const int musicId = browser.getPlacesBox().getItemId (entryTexts (browser).indexOf (music));
    browser.getPlacesBox().setSelectedId (musicId, juce::sendNotificationSync);
    EXPECT_EQ (browser.getRootPath(), music);
    // The quotes are stripped and the two missing levels dropped, which leaves "sub". The text is
    // set silently so that the direct call below is what triggers the change.
    browser.getPlacesBox().setText ("\"" + folders.music.getChildFile ("sub/not/there").getFullPathName() + "\"",
                                    juce::dontSendNotification);
    browser.comboBoxChanged (&browser.getPlacesBox());
    EXPECT_EQ (browser.getRootPath(), folders.music.getChildFile ("sub").getFullPathName());
    browser.getPlacesBox().setText ("not absolute", juce::dontSendNotification);
    browser.comboBoxChanged (&browser.getPlacesBox());
    EXPECT_EQ (browser.getRootPath(), folders.music.getChildFile ("sub").getFullPathName()) << "nothing changes";
}

TEST (FileTreeBrowser, TwoQuickRefreshesReadOnceAndKeepOpenBranches)
{
    BrowserFolders folders;
    VxLib::FileTreeBrowser browser (true, folders.music.getFullPathName(), true, true, {}, {});
    browser.setSize (300, 400);
    // Lets the first scan finish, so that the refresh starts from a loaded list.
    listedNames (browser);

    browser.refresh();
    EXPECT_TRUE (browser.isRestoringOpenness());
    // Made after the first refresh began, so that refresh may or may not see it. The name is
    // checked only after the second counted refresh.
    folders.music.getChildFile ("late.wav").create();
    browser.refresh();
    EXPECT_EQ (browser.getNumRefreshes(), 1) << "ignored while the last refresh is re-applied";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! browser.isRestoringOpenness(); }));
    EXPECT_FALSE (browser.isTimerRunning());

    // triggerClick posts a message rather than clicking at once, so the count has to be awaited.
    browser.getRefreshButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return browser.getNumRefreshes() == 2; }));
    EXPECT_TRUE (listedNames (browser).contains ("late.wav"));
}

TEST (FileTreeBrowser, ItsThreadRunsUntilTheBrowserGoes)
{
    BrowserFolders folders;
    // The baseline must be taken before the browser exists, as the thread is there as soon as it
    // is constructed.
    const int before = numThreads();
    {
        VxLib::FileTreeBrowser browser (true, folders.music.getFullPathName(), true, true, {}, {});
        EXPECT_EQ (numThreads(), before + 1) << "the folder scan's own thread";
        // Gives the thread work just before the browser is destroyed, so the end is tested with a
        // scan possibly under way.
        browser.refresh();
    }
    // The browser's end waits until the thread has finished its work; the system lists the
    // thread a moment longer, while it exits.
    EXPECT_TRUE (waitUntil ([&] { return numThreads() == before; })) << "stopped with the browser: " << numThreads() << " threads";
}

TEST (FileTreeBrowser, ItsEndLooksForItsThreadInShortSteps)
{
    BrowserFolders folders;
    auto browser = std::make_unique<VxLib::FileTreeBrowser> (true, folders.music.getFullPathName(), true, true,
                                                             VxLib::FileTreeBrowser::Places {}, juce::Array<juce::File> {});
    listedNames (*browser);

    // The toolkit's stop would look for the idle thread again only after 2 ms.
    SleepRecorder sleeps;
    browser.reset();
    EXPECT_LT (sleeps.longestMicroseconds(), 2000) << sleeps.count() << " sleeps";
}

TEST (FileTreeBrowser, ComboBoxesAndTheTreeTakeTheSkinColours)
{
    VxLib::SkinDb::SharedSkinStore store;
    store->registerColour ("FileBrowserTestText", "FileBrowserTestGroup", juce::Colour (0xff123456));
    VxLib::FileTreeBrowser browser (true, {}, true, true, {}, {});
    // The colour is referred to by name, which lets the later registration under the same name
    // reach the box.
    browser.comboTextColour = VxLib::SkinColourReference ("FileBrowserTestText");
    browser.updateColours();
    EXPECT_EQ (browser.getPlacesBox().findColour (juce::ComboBox::textColourId), juce::Colour (0xff123456));
    EXPECT_EQ (browser.getPlacesBox().findColour (juce::ComboBox::arrowColourId), juce::Colour (0xff123456));

    store->registerColour ("FileBrowserTestText", "FileBrowserTestGroup", juce::Colour (0xff654321));
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        return browser.getPlacesBox().findColour (juce::ComboBox::textColourId) == juce::Colour (0xff654321);
    })) << "a skin change reaches the list";
}
