// The file-based preset browser on a temporary preset folder: save, list and load round
// trips, escaping, refused and failed saves, unreadable presets, the default preset, the
// folder shown through the opener and the loading thread against the box's lifetime.

#include "../skins/SkinTestSupport.h"
#include "ChromeTestSupport.h"
#include "chrome/PluginPresetBox.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

using plakoris::test::ChromeTestProcessor;
using plakoris::test::runMessageLoopUntil;
using plakoris::test::TemporaryFolder;
using VxLib::PluginPresetBox;
namespace PresetFiles = VxLib::PresetFiles;

namespace
{
// Built from a compile-time constant, so it needs no other file's globals. "First." + ext gives
// "First.ChromeTestPreset".
const juce::String ext = ChromeTestProcessor::extension;

// A preset box on its own processor and folder. The box is declared last, so it is destroyed
// before the processor it was built on, and the temporary folder goes last.
struct Fixture
{
    TemporaryFolder temp;
    juce::File folder = temp.getChildFile ("Presets");
    std::unique_ptr<ChromeTestProcessor> processor;
    std::unique_ptr<PluginPresetBox> box;

    Fixture()
    {
        folder.createDirectory();
        processor = std::make_unique<ChromeTestProcessor> (folder);
        makeBox();
    }

    // The new box is built before the assignment destroys an old one. A test that needs the old
    // one gone first resets it beforehand.
    void makeBox()
    {
        box = std::make_unique<PluginPresetBox> (*processor);
        box->setSize (300, 400);
        waitForList();
    }

    /** The folder is read off the message thread: waits until the list has arrived. */
    void waitForList()
    {
        // ASSERT_TRUE leaves only this helper: after a timeout the test is marked as failed but
        // the caller carries on.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! box->isScanning(); }));
    }

    // Needed after a test has put files into the folder itself, since the box learns of those only
    // by a scan.
    void scanAndWait()
    {
        box->scanPresetFolder();
        waitForList();
    }

    juce::StringArray displayNames()
    {
        // Display names are the unescaped ones, so the file name A__slash__B is listed here as
        // "A/B".
        juce::StringArray names;
        for (int i = 0; i < box->getNumPresets(); ++i)
            names.add (box->getDisplayName (box->getPresetName (i)));
        return names;
    }

    // The path is relative to the preset folder, with "/" between the parts and the extension
    // included. The index holds only until the list changes, so look it up again after a save,
    // deletion or scan.
    int indexOf (const juce::String& path)
    {
        for (int i = 0; i < box->getNumPresets(); ++i)
            if (box->getPresetPath (i) == path)
                return i;
        return -1;
    }

    /** Chooses the preset and waits until its load has finished. */
    void selectAndWait (int index)
    {
        // Listening starts before the selection so that no notification is missed. Both conditions
        // must hold: the change was announced and the box has finished its work.
        plakoris::test::CountingChangeListener loads (processor->presetChangeBroadcaster);
        box->selectPreset (index);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return loads.count > 0 && box->isIdle(); }));
    }
};
} // namespace

TEST (PluginPresetBox, SavedPresetsAreTheStateAndLoadBack)
{
    Fixture f;
    f.processor->content = "first";
    juce::MemoryBlock expected;
    // Taken before the save, so the file can be compared byte for byte with the bare state.
    f.processor->writeState (expected);

    const auto answer = f.box->addPreset ("First");
    ASSERT_TRUE (answer.saved);
    EXPECT_EQ (answer.key, "First." + ext);
    EXPECT_EQ (f.processor->getActivePresetName(), "First." + ext);

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (f.folder.getChildFile ("First." + ext).loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, expected);

    // A slash would split the file name into folder and file, so it is stored as __slash__ and
    // turned back for display.
    f.processor->content = "second";
    ASSERT_TRUE (f.box->addPreset ("A/B").saved);
    EXPECT_TRUE (f.folder.getChildFile ("A__slash__B." + ext).existsAsFile());
    EXPECT_EQ (f.box->getActivePresetDisplayName(), "A/B");
    EXPECT_EQ (f.displayNames(), juce::StringArray ({ "A/B", "First" }));

    // Load the first into a processor that changed meanwhile; the second box sees the same.
    f.processor->content = "edited";
    // Set so that the check after the load proves that loading clears the flag.
    f.processor->setActivePresetModified (true);
    f.selectAndWait (f.indexOf ("First." + ext));
    EXPECT_EQ (f.processor->content, "first");
    EXPECT_EQ (f.processor->getActivePresetName(), "First." + ext);
    EXPECT_FALSE (f.processor->isActivePresetModified());
    EXPECT_FALSE (f.box->getWaitComponent().isVisible());

    f.selectAndWait (f.indexOf ("A__slash__B." + ext));
    EXPECT_EQ (f.processor->content, "second");
}

TEST (PluginPresetBox, ListsInFolderOrderWithGroupsAndFactoryPresets)
{
    Fixture f;
    // Created out of order on purpose, so the expected order can only come from the scan. The
    // content "x" is no valid state, but listing does not depend on it.
    for (const auto* path : { "Snapshots/s", "Factory Presets/Warm", "Factory Presets/Default", "Group/g", "b", "a" })
    {
        f.folder.getChildFile (juce::String (path) + "." + ext).getParentDirectory().createDirectory();
        f.folder.getChildFile (juce::String (path) + "." + ext).replaceWithText ("x");
    }

    f.scanAndWait();
    // The folder's own presets come first, then the user's groups, the factory presets and last
    // the snapshots. That makes g index 2 and Default index 3, which the next checks use.
    EXPECT_EQ (f.displayNames(), juce::StringArray ({ "a", "b", "g", "Default", "Warm", "s" }));
    EXPECT_EQ (f.box->getPresetGroup (2), "Group");
    EXPECT_TRUE (f.box->isFactoryPreset (3));
    EXPECT_FALSE (f.box->isFactoryPreset (2));
    // The factory folder's name is reserved whatever its upper and lower case.
    EXPECT_FALSE (f.box->isNameAllowed ("factory PRESETS"));
    // Six presets have the indices 0 to 5, so 9 and -1 are out of range and give empty strings.
    EXPECT_EQ (f.box->getPresetPath (9), "");
    EXPECT_EQ (f.box->getPresetName (-1), "");

    // Index 1 is "b", and its file goes too. Index 42 names nothing and is ignored, so five of the
    // six remain.
    f.box->deletePreset (1);
    EXPECT_FALSE (f.folder.getChildFile ("b." + ext).exists());
    f.box->deletePreset (42);
    EXPECT_EQ (f.box->getNumPresets(), 5);
}

TEST (PluginPresetBox, TheListArrivesFromTheFolderOnlyAndChangesMadeMeanwhileStay)
{
    Fixture f;
    f.folder.getChildFile ("Mine." + ext).replaceWithText ("x");
    // Two links lead out of the folder: one to the file system's root, one to the parent.
    // Following "up" would find Presets again, and "up" inside it, without end.
    ASSERT_EQ (symlink ("/", f.folder.getChildFile ("root").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("..", f.folder.getChildFile ("up").getFullPathName().toRawUTF8()), 0);

    // The list is read off the message thread and holds the folder's presets only.
    f.box = std::make_unique<PluginPresetBox> (*f.processor);
    // makeBox() would already wait for the list, so the box is built directly to see its state
    // before the list arrives.
    f.box->setSize (300, 400);
    // The list only ever arrives through the message loop: construction read nothing.
    EXPECT_TRUE (f.box->isScanning());
    EXPECT_EQ (f.box->getNumPresets(), 0);
    f.waitForList();
    EXPECT_EQ (f.displayNames(), juce::StringArray ({ "Mine" })) << f.displayNames().joinIntoString ("|");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.box->getItems().size() == 1; }));

    // A save and a deletion made while a scan runs show at once, and the scans they start
    // supersede the running one: no older list comes back.
    f.box->scanPresetFolder();
    ASSERT_TRUE (f.box->addPreset ("New").saved);
    EXPECT_EQ (f.displayNames(), juce::StringArray ({ "Mine", "New" }));
    f.box->scanPresetFolder();
    f.box->deletePreset (f.indexOf ("Mine." + ext));
    EXPECT_EQ (f.displayNames(), juce::StringArray ({ "New" }));
    f.waitForList();
    EXPECT_EQ (f.displayNames(), juce::StringArray ({ "New" }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return f.box->getItems().size() == 1; }));
    // "New" had index 1 while "Mine" was listed before it. Its item must carry the new index 0, or
    // a click would choose the wrong preset.
    EXPECT_EQ (f.box->getItems()[0]->getPresetIndex(), 0);
    // Skipping the links is not reported as a scan limit.
    EXPECT_TRUE (f.processor->takeEditorMessages().isEmpty());
}

TEST (PluginPresetBox, AFolderBeyondTheScanLimitsIsListedInPartAndSaysSo)
{
    Fixture f;
    auto deep = f.folder;

    // The loop includes maxDepth itself, so it makes one folder more than the limit: a maxDepth of
    // 3 would give levels 0 to 3, four folders.
    for (int level = 0; level <= PresetFiles::ScanLimits().maxDepth; ++level)
        deep = deep.getChildFile ("level");

    ASSERT_TRUE (deep.createDirectory());
    deep.getChildFile ("Too deep." + ext).replaceWithText ("x");
    f.folder.getChildFile ("Near." + ext).replaceWithText ("x");
    // Taking the messages empties the queue, so the comparison below sees only what this scan
    // reports.
    f.processor->takeEditorMessages();

    f.scanAndWait();
    EXPECT_EQ (f.displayNames(), juce::StringArray ({ "Near" }));
    EXPECT_EQ (f.processor->takeEditorMessages(), juce::StringArray ({ PluginPresetBox::scanLimitMessage (f.folder) }));
}

TEST (PluginPresetBox, AFailedSaveIsReportedAndChangesNothing)
{
    Fixture f;
    // The name and the flag are what a successful save would change, so both are set to known
    // values first.
    f.processor->setActivePresetName ("Before." + ext);
    f.processor->setActivePresetModified (true);
    f.processor->takeEditorMessages();

    // Fails without touching the disk, so a file found in the folder afterwards would be a
    // leftover of the save itself.
    f.box->fileSystem.write = [] (const juce::File&, const juce::MemoryBlock&) { return false; };
    EXPECT_FALSE (f.box->addPreset ("Lost").saved);

    const auto messages = f.processor->takeEditorMessages();
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains ("could not be written"));
    EXPECT_EQ (f.processor->getActivePresetName(), "Before." + ext);
    EXPECT_TRUE (f.processor->isActivePresetModified());
    EXPECT_EQ (f.box->getNumPresets(), 0);
    EXPECT_EQ (f.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PluginPresetBox, UnreadablePresetsAreReportedAndDoNotBecomeActive)
{
    Fixture f;
    f.processor->content = "good";
    ASSERT_TRUE (f.box->addPreset ("Good").saved);
    // Written behind the box's back, so it is listed only after the scan below.
    f.folder.getChildFile ("Damaged." + ext).replaceWithText ("not a state at all");
    f.processor->content = "good";
    ASSERT_TRUE (f.box->addPreset ("Vanishing").saved);
    f.scanAndWait();

    f.selectAndWait (f.indexOf ("Good." + ext));
    // No preset file holds this text, so a failed load that still touched the state would show.
    f.processor->content = "current";
    f.processor->takeEditorMessages();

    struct Case
    {
        juce::String path;
        // Runs after the index is looked up, so the list still names the preset when its file is
        // already gone.
        std::function<void()> damage;
    };

    const Case cases[] = {
        { "Damaged." + ext, [] {} },
        { "Vanishing." + ext, [&] { f.folder.getChildFile ("Vanishing." + ext).deleteFile(); } },
    };

    for (const auto& c : cases)
    {
        const auto index = f.indexOf (c.path);
        ASSERT_GE (index, 0) << c.path;
        c.damage();
        // Returns for a failed load as well: the change is announced and the box turns idle in
        // either case.
        f.selectAndWait (index);

        EXPECT_EQ (f.processor->content, "current") << c.path;
        EXPECT_EQ (f.processor->getActivePresetName(), "Good." + ext) << c.path;
        const auto messages = f.processor->takeEditorMessages();
        ASSERT_EQ (messages.size(), 1) << c.path;
        EXPECT_TRUE (messages[0].contains ("could not be read")) << messages[0];
        EXPECT_TRUE (f.box->isSettled());
    }
}

TEST (PluginPresetBox, AnEmptyDefaultPresetLoadsTheDefaultState)
{
    Fixture f;
    const auto defaultFile = f.folder.getChildFile ("Factory Presets/Default." + ext);
    defaultFile.getParentDirectory().createDirectory();
    // create() leaves a file of zero bytes. For the default preset that means the processor's
    // default state, not an unreadable file.
    ASSERT_TRUE (defaultFile.create().wasOk());
    f.scanAndWait();

    f.processor->content = "changed";
    // selectAndWait() would run the message loop, so the test listens itself and can check the
    // state directly after selectPreset().
    plakoris::test::CountingChangeListener loads (f.processor->presetChangeBroadcaster);
    f.box->selectPreset (0);

    // No thread, no wait symbol: the default state is back at once.
    EXPECT_TRUE (f.box->isIdle());
    EXPECT_FALSE (f.box->getWaitComponent().isVisible());
    EXPECT_EQ (f.processor->content, "default");
    EXPECT_EQ (f.processor->getActivePresetName(), "Factory Presets/Default." + ext);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return loads.count > 0; }));

    // The factory default offers no description editing, nor does no preset at all.
    EXPECT_FALSE (f.box->canEditDescription());
    f.processor->setActivePresetName ({});
    EXPECT_FALSE (f.box->canEditDescription());
    // No such file exists: the answer depends on the active name alone.
    f.processor->setActivePresetName ("Mine." + ext);
    EXPECT_TRUE (f.box->canEditDescription());
}

TEST (PluginPresetBox, WhileLoadingTheWaitSymbolCoversTheBoxAndStepsAreIgnored)
{
    Fixture f;
    f.processor->fades = true;
    for (const auto* name : { "One", "Two" })
    {
        f.processor->content = name;
        ASSERT_TRUE (f.box->addPreset (name).saved);
    }

    // The processor now holds "Two" and index 0 is "One", so the content at the end proves that
    // the load took place.
    plakoris::test::CountingChangeListener loads (f.processor->presetChangeBroadcaster);
    f.box->selectPreset (0);
    EXPECT_TRUE (f.box->getWaitComponent().isVisible());
    EXPECT_EQ (f.box->getWaitComponent().getBounds(), f.box->getLocalBounds());

    const auto activeWhileLoading = f.processor->getActivePresetName();
    // A fast load may have finished already, and then a step would rightly be taken. The check
    // applies only while the load still runs.
    if (! f.box->isIdle())
    {
        f.box->stepPreset (true);
        EXPECT_EQ (f.processor->getActivePresetName(), activeWhileLoading);
    }

    ASSERT_TRUE (runMessageLoopUntil ([&] { return loads.count > 0 && f.box->isIdle(); }));
    EXPECT_EQ (f.processor->content, "One");
    // Waited for separately, so the symbol need not vanish at the very moment the box turns idle.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! f.box->getWaitComponent().isVisible(); }));
}

TEST (PluginPresetBox, DestroyingTheBoxWhileALoadRunsWaitsForTheThread)
{
    Fixture f;
    f.processor->content = "stored";
    ASSERT_TRUE (f.box->addPreset ("Stored").saved);

    // Repeated because the thread may be at a different point each time the box is destroyed.
    for (int round = 0; round < 5; ++round)
    {
        f.processor->content = "other";
        f.box->selectPreset (0);
        f.box.reset();
        // Checked before the message loop runs again: the destructor itself must have let the load
        // finish.
        EXPECT_EQ (f.processor->content, "stored");
        // Lets messages still queued from the load arrive while no box exists.
        plakoris::test::runMessageLoopFor (10);
        f.makeBox();
    }
}

TEST (PluginPresetBox, ShowPresetsFolderHandsOnlyTheFolderToTheOpener)
{
    Fixture f;
    // A shell would run both names as commands and leave the files pwned or pwned2 in the working
    // directory.
    const auto trap = f.folder.getChildFile ("$(touch pwned)");
    trap.createDirectory();
    trap.getChildFile ("inner." + ext).replaceWithText ("x");
    f.folder.getChildFile ("`touch pwned2`." + ext).replaceWithText ("x");

    // A stand-in opener on the PATH records its arguments, one a line.
    const auto bin = f.temp.getChildFile ("bin");
    const auto record = f.temp.getChildFile ("arguments.txt");
    bin.createDirectory();
    const auto opener = bin.getChildFile ("xdg-open");
    // The closing --end-- line tells the test that all arguments are written, so the record is not
    // read halfway.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                         + record.getFullPathName() + "'; done\necho '--end--' >> '" + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // Put in front so that this opener is found before an installed one. The variable belongs to
    // the whole process and is put back below.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const auto oldDirectory = juce::File::getCurrentWorkingDirectory();
    // Files made by a stray command would land here, where the search at the end looks.
    f.temp.get().setAsCurrentWorkingDirectory();
    f.box->showPresetsFolder();
    const auto ended = runMessageLoopUntil ([&] { return record.loadFileAsString().contains ("--end--"); });
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    oldDirectory.setAsCurrentWorkingDirectory();

    // Asserted only now, because a failing ASSERT_TRUE leaves the test and would skip restoring
    // the path and the directory.
    ASSERT_TRUE (ended);
    EXPECT_EQ (record.loadFileAsString(), f.folder.getFullPathName() + "\n--end--\n");
    // The two odd names begin with "$" and a backtick, so the pattern does not match them.
    EXPECT_EQ (f.temp.get().findChildFiles (juce::File::findFilesAndDirectories, true, "pwned*").size(), 0);
}

TEST (PluginPresetBox, EditDescriptionFillsAnEmptyDescriptionAndCallsTheEditor)
{
    Fixture f;
    int calls = 0;
    f.box->onEditDescription = [&] { ++calls; };

    // Without preset data getPresetData() returns null, so there is nothing to edit and the editor
    // is not called.
    f.box->editDescription();
    EXPECT_EQ (calls, 0);

    f.processor->withPresetData = true;
    f.box->editDescription();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (f.processor->description(), "New Preset Description");

    // A description that already has text must survive; only an empty one gets the placeholder.
    f.processor->presetData.setString (VxLib::Keys::PresetDescription, "Kept");
    f.box->editDescription();
    EXPECT_EQ (f.processor->description(), "Kept");
}
