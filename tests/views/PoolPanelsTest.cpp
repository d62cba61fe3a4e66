/*
 * Tests two panels over a project's audio pool: the table of pool files and the list of files with
 * opening problems. The fixture builds the engine's pool adapter, a key mapping on its pool and a
 * temporary folder; the tests write small WAV files, register them and read back cell texts, child
 * components and painted pixels. Changes in the pool and the mapping reach the table as messages,
 * so the tests run the message loop before they look. Two tests finally destroy the mapping and
 * then the adapter under a living panel, to see how it behaves without its data.
 */
#include "engine/pool/AudioPool.h"
#include "gui/VXLookAndFeel.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "model/TriggerActionMapping.h"
#include "support/AudioTestFiles.h"
#include "support/TestHelpers.h"
#include "views/pool/AudioFileIssuesComponent.h"
#include "views/pool/AudioPoolFileListComponent.h"

#include "gui/PaintTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace plakoris::test;

namespace
{
juce::File writeWav (const juce::File& file, int channels, int samples, double rate)
{
    // Some tests name files in subfolders such as sub/c.wav, which do not exist yet.
    file.getParentDirectory().createDirectory();
    writeIntegerTestFile (file, channels, samples, 16, rate);
    return file;
}

/** A project's pool (the engine's adapter) and a key mapping on it. */
struct PoolFixture
{
    PoolMemoryStatus status;
    std::unique_ptr<ProjectAudioPoolAdapter> adapter = std::make_unique<ProjectAudioPoolAdapter> (status);
    // A reference into the adapter, so it must be declared after it and must not be used once the
    // adapter has been reset.
    VxLib::AudioPool& pool = adapter->getPool();
    std::unique_ptr<VxLib::TriggerActionMapping> mapping = std::make_unique<VxLib::TriggerActionMapping> (&pool);
    TemporaryFolder folder;

    // The mapping holds the pool's address and goes first. Left to the members' own order, the
    // folder would be removed before both; this way the pool is gone before its files are. A test
    // may have reset either pointer already, which does no harm here.
    ~PoolFixture()
    {
        mapping.reset();
        adapter.reset();
    }

    int registerFile (const juce::File& file)
    {
        int status = 0;
        const int id = pool.registerFile (file.getFullPathName(), status);
        // Status 2 is an opened file. A failure is only recorded, so the id is returned in either
        // case.
        EXPECT_EQ (status, 2) << file.getFullPathName();
        return id;
    }

    void mapKeyTo (int key, int poolItemId)
    {
        VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
        action.codeNum = poolItemId;
        mapping->setActionForTrigger (VxLib::Trigger::forKey (key), action, juce::Colours::orange);
    }

    /** A pool whose one item's file is missing (as after loading a project). */
    int restoreMissingItem (const juce::String& absolute, const juce::String& relative)
    {
        juce::ValueTree list ("AudioPoolItemList");
        juce::ValueTree item ("AudioPoolItem");
        item.setProperty ("fileNameAbsolute", absolute, nullptr);
        item.setProperty ("fileNameRelative", relative, nullptr);
        item.setProperty ("uniqueID", 7, nullptr);
        list.appendChild (item, nullptr);
        juce::ValueTree tree ("AudioPool");
        // The counter stands one above the item's id 7, as it would after that id had been handed
        // out.
        tree.setProperty ("uniqueIdCounter", 8, nullptr);
        tree.appendChild (list, nullptr);
        pool.restoreFromValueTree (tree);
        // Nothing lies at either path, so the item keeps status 3, from which the relocation test
        // starts.
        pool.relocateMissingFiles (folder.get().getFullPathName());
        return 7;
    }
};

// The texts run from the first to the last column id, so index 0 is column 2, index 2 the relative
// path (column 4) and index 3 the length in seconds. This needs the column ids to follow one
// another without a gap.
juce::StringArray rowTexts (VxLib::AudioPoolFileListComponent& list, int row)
{
    juce::StringArray texts;

    for (int column = VxLib::AudioPoolFileListComponent::usedColumn; column <= VxLib::AudioPoolFileListComponent::numSamplesColumn; ++column)
        texts.add (list.getCellText (row, column));

    return texts;
}
} // namespace

TEST (AudioPoolFileList, LengthInSecondsText)
{
    // The length is divided by the rate and written with six significant digits: 100000 / 44100 =
    // 2.267573... reads 2.26757, and 123456789 changes to exponent form. A rate of 0 gives "0"
    // instead of a division by zero.
    const struct
    {
        juce::var length, rate;
        const char* text;
    } cases[] = {
        { 441000, 44100, "10" },
        { 100000, 44100, "2.26757" },
        { "100000", "44100.0", "2.26757" }, // as the stored texts read
        { -1, 1, "-1" },                    // neither stored
        { 48000, 0, "0" },
        { 0, 48000, "0" },
        { 123456789, 1, "1.23457e+08" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VxLib::AudioPoolFileListComponent::lengthInSecondsText (c.length, c.rate), c.text)
            << c.length.toString() << " / " << c.rate.toString();
}

TEST (AudioPoolFileList, TextsFollowPoolAndMappingChanges)
{
    PoolFixture f;
    const auto a = writeWav (f.folder.getChildFile ("a.wav"), 2, 441000, 44100.0);
    const auto b = writeWav (f.folder.getChildFile ("b.wav"), 1, 100000, 44100.0);
    const int idA = f.registerFile (a);
    const int idB = f.registerFile (b);

    VxLib::AudioPoolFileListComponent list (f.pool, *f.mapping);
    list.setSize (1100, 200);

    const auto& header = list.getTable().getHeader();
    ASSERT_EQ (header.getNumColumns (true), 7);
    const char* headers[] = { "Used", "File Path", "Relative File Path", "Length in Seconds", "Number of Channels",
                              "Sample-rate", "Number of Samples" };
    const int widths[] = { 30, 300, 150, 150, 100, 150, 150 };

    // Ids start at 2, so column id = index + 2; the numbers passed to getCellText below are these
    // ids, from 2 for "Used" to 8 for the number of samples.
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (header.getColumnIdOfIndex (i, true), i + 2);
        EXPECT_EQ (header.getColumnName (i + 2), headers[i]);
        EXPECT_EQ (header.getColumnWidth (i + 2), widths[i]);
    }

    ASSERT_EQ (list.getNumRows(), 2);
    // The empty text between the two bars is the relative path, which stays empty until
    // updateRelativePaths is called. The length is 441000 / 44100 = 10.
    EXPECT_EQ (rowTexts (list, 0).joinIntoString ("|"), "0|" + a.getFullPathName() + "||10|2|44100.0|441000");
    EXPECT_EQ (rowTexts (list, 1).joinIntoString ("|"), "0|" + b.getFullPathName() + "||2.26757|1|44100.0|100000");
    // Row 2 is one past the last row and column 9 one past the last column; each call keeps the
    // other index valid, so only one limit is tested at a time.
    EXPECT_EQ (list.getCellText (2, 3), "") << "beyond the rows";
    EXPECT_EQ (list.getCellText (0, 9), "") << "another column";

    // Mapping changes reach "Used" with the mapping's change message.
    for (int key = 0; key < 3; ++key)
        f.mapKeyTo (key, idA);
    // With three keys on the first file and one on the second, the counts to expect are 3 and 1.
    f.mapKeyTo (3, idB);
    EXPECT_EQ (list.getCellText (0, 2), "0") << "not before the message";
    // The result is not looked at: after a time-out the next line fails and prints the text that
    // was there instead.
    runMessageLoopUntil ([&] { return list.getCellText (0, 2) == "3"; });
    EXPECT_EQ (list.getCellText (0, 2), "3");
    EXPECT_EQ (list.getCellText (1, 2), "1");

    // A new file adds a row at the pool's broadcast; relative paths follow a save.
    const auto c = writeWav (f.folder.getChildFile ("sub/c.wav"), 1, 4800, 48000.0);
    f.registerFile (c);
    f.pool.updateRelativePaths (f.folder.get().getFullPathName());
    // Both conditions are needed, because the row can appear before its relative path is filled
    // in.
    runMessageLoopUntil ([&] { return list.getNumRows() == 3 && list.getCellText (2, 4).isNotEmpty(); });
    ASSERT_EQ (list.getNumRows(), 3);
    EXPECT_EQ (rowTexts (list, 2)[2], "sub/c.wav");
    EXPECT_EQ (rowTexts (list, 2)[3], "0.1");

    // Painted as in the application, under its look-and-feel.
    VxLib::VXLookAndFeel lookAndFeel;
    list.setLookAndFeel (&lookAndFeel);
    list.getTable().selectRow (1);
    const auto image = paintComponent ("audio-pool-file-list", list);
    // Below the header and one full row, 2 pixels down: inside row 1, the selected one.
    const auto selectedRowY = list.getTable().getHeaderHeight() + list.getTable().getRowHeight() + 2;
    EXPECT_EQ (image.getPixelAt (2, selectedRowY), juce::Colour (0xffadd8e6)) << "the selected row is light blue";
    // The area begins at x = 40, past the "Used" column of 30 pixels, and covers only row 0, which
    // is not selected. More than 20 dark pixels are asked for, whatever the font draws exactly.
    EXPECT_GT (countPixels (image, { 40, list.getTable().getHeaderHeight(), 300, list.getTable().getRowHeight() },
                            [] (juce::Colour c) { return c.getBrightness() < 0.3f; }), 20) << "the path is drawn in black";

    // Mapping gone: "Used" says so; pool gone: every cell, and no rows at the next update.
    f.mapping.reset();
    EXPECT_EQ (list.getCellText (0, 2), "no Data(2)");
    EXPECT_EQ (list.getCellText (0, 3), a.getFullPathName());
    // From here on f.pool refers to a destroyed object; only the list may be asked.
    f.adapter.reset();
    EXPECT_EQ (list.getCellText (0, 3), "no Data");
    EXPECT_EQ (list.getNumRows(), 0);
    paintComponent ("audio-pool-file-list-gone", list);
    // The look-and-feel was declared after the list and is destroyed first, so the list has to let
    // go of it.
    list.setLookAndFeel (nullptr);
}

TEST (AudioPoolFileList, PaintingNeverWaitsForTheRenderLock)
{
    PoolFixture f;
    f.registerFile (writeWav (f.folder.getChildFile ("a.wav"), 2, 4410, 44100.0));
    VxLib::AudioPoolFileListComponent list (f.pool, *f.mapping);
    list.setSize (600, 200);

    // The audio thread holds the pool lock for its whole rendering pass.
    std::atomic<bool> held { false }, painted { false };
    std::thread render ([&]
    {
        const VxLib::AudioPool::AudioThreadLock sl (f.pool);
        // Set only once the lock is taken; the test waits for it, so that painting begins while
        // the lock is held.
        held = true;

        // The lock is given up after about 5 seconds at the latest, so a paint that waited for it
        // could not hang the whole run.
        for (int i = 0; i < 5000 && ! painted; ++i)
            juce::Thread::sleep (1);
    });

    while (! held)
        juce::Thread::sleep (1);

    paintComponent ("audio-pool-file-list-while-rendering", list);
    EXPECT_EQ (list.getNumRows(), 1);
    EXPECT_EQ (list.getCellText (0, 8), "4410");
    // Must come before the join, which would otherwise sit through the rest of the render thread's
    // loop.
    painted = true;
    render.join();
}

TEST (AudioFileIssues, RowsPerStatusAndLayout)
{
    PoolFixture f;
    // One issue for each kind of status. The first has status 2, opened, and gets no row, so row r
    // shows issues[r + 1]: row 0 is the missing file with id 2.
    const std::vector<VxLib::AudioFileIssue> issues {
        { 1, "/a/opened.wav", "opened.wav", 2 },
        { 2, "/a/missing.wav", "rel/missing.wav", 3 },
        { 3, "/a/text.txt", "text.txt", 4 },
        { 4, "/a/twice.wav", "twice.wav", 5 },
        { 5, "/a/odd.wav", "odd.wav", -1 },
        { 6, "/a/untried.wav", "untried.wav", 0 },
    };
    // Indexed by row, not by issue. Status 0 has a wording of its own, while 5 and -1 share one
    // that names the number.
    const juce::String expected[] = {
        "File not found: \n'/a/missing.wav' or relative to the project file: \n'rel/missing.wav'",
        "Format not supported (WAV only)\nFile:'/a/text.txt'",
        "unknown Problem: (5)\n'/a/twice.wav'",
        "unknown Problem: (-1)\n'/a/odd.wav'",
        "undefined problem:\n'/a/untried.wav'",
    };

    for (const bool buttons : { true, false })
    {
        SCOPED_TRACE (buttons ? "with buttons" : "without buttons");
        VxLib::AudioFileIssuesComponent panel (&issues, "WAV only", buttons, *f.adapter, f.folder.get());
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 400, 150));
        EXPECT_EQ (panel.getViewport().getName(), "ViewPort");

        // Set before the size, so that the width taken by the scroll bar does not depend on the
        // look-and-feel's default.
        panel.getViewport().setScrollBarThickness (10);
        panel.setSize (600, 300);
        ASSERT_EQ (panel.getRowCount(), 5);
        EXPECT_EQ (panel.getViewport().getBounds(), juce::Rectangle<int> (0, 0, 595, 300));
        EXPECT_EQ (panel.getContent().getWidth(), 580);
        // That is 385 pixels, more than the 300 of the viewport, so the rows scroll vertically.
        EXPECT_EQ (panel.getContent().getHeight(), 5 * 75 + 10);

        int labels = 0, relocateButtons = 0;

        for (auto* child : panel.getContent().getChildren())
        {
            // Each child carries its row number as a property, so the checks do not depend on the
            // order in which the children were added.
            const int row = child->getProperties()["position"];

            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                EXPECT_EQ (label->getName(), "Text");
                EXPECT_EQ (label->getProperties()["type"].toString(), "text");
                EXPECT_EQ (label->getText(), expected[row]);
                // Rows are 75 pixels apart and labels 70 high, which leaves a gap of 5; row 2
                // starts at y = 150, and its button, set 10 lower, at 160.
                EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 75 * row, 430, 70));
                ++labels;
            }
            else if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                EXPECT_EQ (button->getName(), "Button");
                EXPECT_EQ (button->getButtonText(), "Relocate...");
                EXPECT_EQ (button->getProperties()["type"].toString(), "relocateButton");
                EXPECT_EQ ((int) button->getProperties()["uid"], (int) issues[(size_t) row + 1].uniqueId);
                EXPECT_EQ (button->getProperties()["filename"].toString(), issues[(size_t) row + 1].fileNameAbsolute);
                EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (440, 75 * row + 10, 130, 50));
                ++relocateButtons;
            }
        }

        // The loop checks only the children it finds, so the counts are what catches a missing
        // label or button.
        EXPECT_EQ (labels, 5);
        EXPECT_EQ (relocateButtons, buttons ? 5 : 0);

        VxLib::VXLookAndFeel lookAndFeel;
        panel.setLookAndFeel (&lookAndFeel);
        const auto image = paintImage (buttons ? "audio-file-issues" : "audio-file-issues-no-buttons", 600, 300,
                                       [&] (juce::Graphics& g)
                                       {
                                           // A white ground makes sure that dark pixels counted
                                           // below come from the panel's own drawing.
                                           g.fillAll (juce::Colours::white);
                                           panel.paintEntireComponent (g, true);
                                       });
        EXPECT_GT (countPixels (image, { 0, 0, 430, 70 }, [] (juce::Colour c) { return c.getBrightness() < 0.3f; }), 50)
            << "the first row's text is drawn";
        // The panel outlives this look-and-feel, which was declared after it, and must be detached
        // before the end of the pass.
        panel.setLookAndFeel (nullptr);

        // Only opened files: no rows, content height 10.
        panel.setIssues ({ issues[0] });
        EXPECT_EQ (panel.getRowCount(), 0);
        EXPECT_EQ (panel.getContent().getNumChildComponents(), 0);
        EXPECT_EQ (panel.getContent().getHeight(), 10);
    }
}

TEST (AudioFileIssues, UnreadableFilesShowInOneWindowWithoutButtonsOrModality)
{
    PoolFixture f;
    const std::vector<VxLib::AudioFileIssue> first { { 1, "/a/gone.wav", "gone.wav", VxLib::AudioFileIssue::fileUnreadable } };
    const std::vector<VxLib::AudioFileIssue> both { first[0], { 2, "/a/cut.wav", "cut.wav", VxLib::AudioFileIssue::fileUnreadable } };

    // Lists the label texts in child order. Any other child adds a "not a text" entry, so a
    // relocate button would make the comparisons below fail; a window with other content gives an
    // empty list.
    const auto rowsOf = [] (juce::DocumentWindow& window)
    {
        juce::StringArray texts;
        auto* panel = dynamic_cast<VxLib::AudioFileIssuesComponent*> (window.getContentComponent());

        if (panel == nullptr)
            return texts;

        for (auto* child : panel->getContent().getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                texts.add (label->getText());
            else
                texts.add ("not a text: " + child->getName());
        }

        return texts;
    };

    // The only file has status 2, so there is nothing to report, and no window is made.
    EXPECT_EQ (VxLib::showUnreadableAudioFilesWindow ({ { 3, "/a/fine.wav", "fine.wav", 2 } }, *f.adapter, 600, 150), nullptr);

    auto* window = VxLib::showUnreadableAudioFilesWindow (first, *f.adapter, 600, 150);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Audio File Issues");
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "the show's keys go on working";
    EXPECT_EQ (rowsOf (*window), juce::StringArray (juce::String (VxLib::AudioFileIssuesComponent::unreadableMessage) + "'/a/gone.wav'"));

    // A second file: the same window, both rows.
    EXPECT_EQ (VxLib::showUnreadableAudioFilesWindow (both, *f.adapter, 600, 150), window);
    EXPECT_EQ (rowsOf (*window).size(), 2);
    EXPECT_TRUE (rowsOf (*window)[1].endsWith ("'/a/cut.wav'"));

    // Deleted before the fixture goes, since the window was given the fixture's adapter.
    delete window;
}

TEST (AudioFileIssues, RelocationReopensMovedFilesAndRefusesOtherKinds)
{
    PoolFixture f;
    // The take exists in "new place" while the stored item names "old place", so it stays missing
    // until relocate is called with the new file.
    const auto moved = writeWav (f.folder.getChildFile ("new place/take.wav"), 1, 22050, 44100.0);
    const int id = f.restoreMissingItem (f.folder.getChildFile ("old place/take.wav").getFullPathName(), "old place/take.wav");

    auto issues = f.adapter->getFileIssues();
    ASSERT_EQ (issues.size(), 1u);
    EXPECT_EQ (issues[0].openStatus, 3);

    VxLib::AudioFileIssuesComponent panel (&issues, "readable", true, *f.adapter, f.folder.get());
    panel.setSize (600, 300);
    ASSERT_EQ (panel.getRowCount(), 1);

    // Change messages are delivered later by the message loop, and several may be merged into one,
    // so the loop runs before each look at the count.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } changes;
    panel.addChangeListener (&changes);

    // A folder and a FIFO are refused: nothing changes, the user is told.
    const auto fifo = f.folder.getChildFile ("pipe.wav");
    // Opening a FIFO for reading can block until a writer comes, so it has to be refused without
    // being opened. Its name ends in .wav, so the extension gives no reason to refuse it.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& wrong : { f.folder.getChildFile ("new place"), fifo })
    {
        SCOPED_TRACE (wrong.getFullPathName());
        EXPECT_FALSE (panel.relocate (id, wrong));
        EXPECT_EQ (f.pool.getItem (id)->fileNameAbsolute, f.folder.getChildFile ("old place/take.wav").getFullPathName());
        EXPECT_EQ (panel.getRowCount(), 1);
        runMessageLoopFor (20);
        bool told = false;

        // Counting down keeps the remaining indices valid even if a dismissed window leaves the
        // desktop during the loop.
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            {
                told = alert->getDescription().contains (wrong.getFullPathName());
                alert->exitModalState (0);
            }

        EXPECT_TRUE (told);
        // Gives the dismissed alert time to go, so that the next pass does not meet it again.
        runMessageLoopFor (20);
    }

    runMessageLoopFor (20);
    EXPECT_EQ (changes.count, 0);

    // The moved file: the item points there, opens, and its row goes.
    EXPECT_TRUE (panel.relocate (id, moved));
    EXPECT_EQ (f.pool.getItem (id)->fileNameAbsolute, moved.getFullPathName());
    EXPECT_EQ (f.pool.getItem (id)->fileNameRelative, "");
    // The adapter still lists the item, now as opened; it is the panel that leaves out rows with
    // status 2.
    EXPECT_EQ (f.adapter->getFileIssues()[0].openStatus, 2);
    // The restored item held no length, so this number can only come from the file itself.
    EXPECT_EQ (f.pool.getItemLengthInSamples (id), 22050);
    EXPECT_EQ (panel.getRowCount(), 0);
    runMessageLoopFor (20);
    EXPECT_EQ (changes.count, 1);

    // An id the pool no longer has changes no item but still refreshes.
    EXPECT_TRUE (panel.relocate (999, moved));
    runMessageLoopFor (20);
    EXPECT_EQ (changes.count, 2);

    // With the pool gone the panel does nothing.
    panel.removeChangeListener (&changes);
    f.mapping.reset();
    f.adapter.reset();
    EXPECT_FALSE (panel.relocate (id, moved));
}
