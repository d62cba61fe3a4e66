/*
 * Drives the application's main commands through the command manager or the command object, with
 * real projects, temporary folders and real dialogs. A command that asks a question runs the
 * message loop inside its call, so a ModalAnswerer must be in place before the command starts; it
 * clicks a button and counts its answers. Alerts and choosers that come up after the call are
 * awaited by running the loop. Whether a project was replaced is told by comparing its address
 * before and after.
 */
#include "app/CommandLine.h"
#include "app/InstanceHandOver.h"
#include "app/OpenRequests.h"
#include "app/ProjectNameNotice.h"
#include "app/Splashes.h"
#include "foundation/FileNameText.h"

#include "ProjectFixture.h"
#include "support/TestArtefacts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace plakoris::test;

namespace
{
/** Answers the "save changes?" prompt with the button of the given text. */
ModalAnswerer answerSavePrompt (const juce::String& buttonText)
{
    // The text is copied into the lambda, because the answerer is used after this function has
    // returned.
    return ModalAnswerer ([buttonText] (juce::Component& modal) { return clickButton (modal, buttonText); });
}

/** The raw path of a copy of the project beside it, named with the Latin-1 "é": the lone
    byte E9, no UTF-8. */
std::string copyUnderLatin1Name (const juce::File& project)
{
    // Built as bytes, since the lone E9 has to reach the file system unchanged. The hex escape
    // ends at the dot; a hex digit in that place would have been read as part of it.
    const auto rawPath = std::string (project.getParentDirectory().getFullPathName().toRawUTF8()) + "/caf\xe9.plakor";
    EXPECT_TRUE (project.copyFileTo (juce::File (VxLib::FileNameText::fromRawBytes (rawPath.data(), rawPath.size()))));
    return rawPath;
}
} // namespace

TEST (MainCommands, CommandTableIsRegisteredWithTheManager)
{
    TemporaryFolder folder;
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));
    auto& commands = *global.mainCommands;

    const auto cmd = juce::ModifierKeys::commandModifier;
    // The rows stand in the order in which getAllCommands() lists the ids, for the loop compares
    // them by index. An empty key marks a command without a default key.
    const struct
    {
        juce::CommandID id;
        const char* shortName;
        const char* description;
        juce::KeyPress key;
    } table[] = {
        { 0x200010, "New", "New project", juce::KeyPress ('n', cmd, 0) },
        { 0x200020, "Open", "Open a project file", juce::KeyPress ('o', cmd, 0) },
        { 0x200040, "Save", "Save current project", juce::KeyPress ('s', cmd, 0) },
        { 0x200050, "Save As", "Saves the current document to a different filename",
          juce::KeyPress ('s', cmd | juce::ModifierKeys::shiftModifier, 0) },
        { 0x900001, "About Plakoris", "Show About Info", {} },
        { 0x300010, "New Queue", "create new Queue", {} },
        { 0x1008, "Undo ", "Undo", juce::KeyPress ('z', cmd, 0) },
        { 0x1009, "Redo ", "Redo", juce::KeyPress ('y', cmd, 0) },
        { 0x400080, "Reset Audio Device", "restart the current audio engine", juce::KeyPress ('r', cmd, 0) },
    };

    juce::Array<juce::CommandID> ids;
    commands.getAllCommands (ids);
    // Stops the test on a different count, because the loop runs over `ids` and would otherwise
    // read past the end of the table.
    ASSERT_EQ (ids.size(), (int) std::size (table));

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.shortName);
        EXPECT_EQ (ids[i], row.id);

        // Menus read the manager's copy, keys come from its key mappings.
        const auto* info = global.commandManager.getCommandForID (row.id);
        ASSERT_NE (info, nullptr);
        // The blank at the end of "Undo " belongs to the name: when there is a step, its quoted
        // name follows, as in Undo "map key".
        EXPECT_EQ (info->shortName, row.shortName);
        EXPECT_EQ (info->description, row.description);
        EXPECT_EQ (info->categoryName, "General");
        // No flag means neither disabled nor ticked, so Undo counts as active even with nothing to
        // undo.
        EXPECT_EQ (info->flags, 0);

        const auto keys = global.commandManager.getKeyMappings()->getKeyPressesAssignedToCommand (row.id);

        if (row.key.isValid())
        {
            ASSERT_EQ (keys.size(), 1);
            EXPECT_EQ (keys[0], row.key);
            // The lookup from key to command gives the first command that owns the key, so a key
            // assigned to two commands would fail for one of them.
            EXPECT_EQ (global.commandManager.getKeyMappings()->findCommandForKeyPress (row.key), row.id);
        }
        else
        {
            EXPECT_TRUE (keys.isEmpty());
        }
    }

    // Another id leaves the info alone and is not performed.
    juce::ApplicationCommandInfo other (0x1002);
    other.shortName = "kept";
    commands.getCommandInfo (0x1002, other);
    EXPECT_EQ (other.shortName, "kept");
    EXPECT_FALSE (commands.perform (juce::ApplicationCommandTarget::InvocationInfo (0x1002)));
    EXPECT_EQ (global.commandManager.getFirstCommandTarget (0x200010), &commands);

    // Without a project, Undo and Redo are handled and change nothing.
    EXPECT_TRUE (commands.perform (juce::ApplicationCommandTarget::InvocationInfo (0x1008)));
    EXPECT_TRUE (commands.perform (juce::ApplicationCommandTarget::InvocationInfo (0x1009)));
    EXPECT_TRUE (commands.perform (juce::ApplicationCommandTarget::InvocationInfo (0x400080)));

    // The chain goes on to the window once it is there.
    struct WindowTarget : juce::Component, juce::ApplicationCommandTarget
    {
        // A null next target ends the chain here; the window offers no commands of its own.
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>&) override {}
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
        bool perform (const InvocationInfo&) override { return false; }
    } window;

    EXPECT_EQ (commands.getNextCommandTarget(), nullptr);
    commands.setWindow (&window);
    EXPECT_EQ (commands.getNextCommandTarget(), &window);
    // `window` is destroyed before `global`, so the commands must let go of it first.
    commands.setWindow (nullptr, nullptr);
    EXPECT_EQ (commands.getNextCommandTarget(), nullptr);
}

TEST (MainCommands, NewQueueAndUndoKeepSurvivingItemsPlaying)
{
    ProjectFixture f;
    auto& project = f.project();
    auto* pool = ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());
    ASSERT_NE (pool, nullptr);

    EXPECT_EQ (f.shortNameOf (0x1008), "Undo ");
    EXPECT_TRUE (f.global.commandManager.invokeDirectly (0x1008, false)) << "no step: handled, nothing changes";

    // A key plays the audio input; mapping it is the first undo step.
    const int channels = f.global.getPlayerServices()->numOutputChannels;
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::AudioInAction);
    action.playMode = VxLib::PlayPlanAction::PlayOnce;
    action.routing = VxLib::ChannelMixerArray<float> (channels);
    const auto trigger = VxLib::Trigger::forKey (5);
    {
        // The undo step lasts as long as this object, so the block ends it before the name of the
        // Undo command is checked.
        const Project::ScopedUndo step (project, "map key");
        project.getKeyMapping().setActionForTrigger (trigger, action, juce::Colours::aquamarine);
    }
    EXPECT_EQ (f.shortNameOf (0x1008), "Undo \"map key\"");

    const auto entry = project.getKeyMapping().getActionForTrigger (trigger);
    // Plays the entry read back from the mapping. The single voice it starts is the one that must
    // outlast both undo steps further down.
    project.getAudioPool().executePlayPlanAction (entry.action, entry.trigger, 44100.0);
    ASSERT_EQ (pool->getNumVoices(), 1);

    const int counterBefore = project.getQueueUniqueIdCounter();
    const int queuesBefore = project.getQueues().size();

    // Cancelled: nothing added, nothing recorded.
    {
        ModalAnswerer answer ([] (juce::Component& modal) { return clickButton (modal, "Cancel"); });
        EXPECT_TRUE (f.global.commandManager.invokeDirectly (0x300010, false));
        EXPECT_EQ (answer.getAnswered(), 1);
    }
    EXPECT_EQ (project.getQueues().size(), queuesBefore);
    // A cancelled dialog uses up no id either.
    EXPECT_EQ (project.getQueueUniqueIdCounter(), counterBefore);
    EXPECT_EQ (f.shortNameOf (0x1008), "Undo \"map key\"");

    // Confirmed with a name, then with an empty editor.
    for (const juce::String typed : { "Intro", "" })
    {
        SCOPED_TRACE (typed);
        ModalAnswerer answer ([typed] (juce::Component& modal)
        {
            auto* dialog = dynamic_cast<juce::AlertWindow*> (&modal);

            // Returning false leaves any other modal component unanswered, so only the right
            // dialog is counted.
            if (dialog == nullptr || dialog->getName() != "New Queue")
                return false;

            EXPECT_EQ (dialog->getTextEditorContents ("queueName"), "Queue");
            dialog->getTextEditor ("queueName")->setText (typed);
            return clickButton (modal, "OK");
        });

        // Read before the command runs, because the new queue takes this value as its id and the
        // counter then moves on by one: at 4, the queue gets 4 and the counter becomes 5.
        const int counter = project.getQueueUniqueIdCounter();
        int updates = 0;
        struct Counter : juce::ChangeListener
        {
            explicit Counter (int& c) : count (c) {}
            void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
            int& count;
        } listener (updates);
        f.global.updateForNewProject->addChangeListener (&listener);

        EXPECT_TRUE (f.global.commandManager.invokeDirectly (0x300010, false));
        // A ChangeBroadcaster delivers its messages later from the message loop, so the listener
        // has to stay registered while the loop runs.
        runMessageLoopFor (20);
        // The listener is a local of this round and must be taken off before it is destroyed.
        f.global.updateForNewProject->removeChangeListener (&listener);

        // Held to the end of the round, so that the queue stays in place while its values are
        // read.
        const juce::ScopedLock sl (project.getLock());
        ASSERT_GT (project.getQueues().size(), 0);
        const auto* added = project.getQueues().getLast();
        EXPECT_EQ (added->getListId(), counter);
        EXPECT_TRUE (added->isSoloPlay() && added->isRepeatAll() && ! added->isMinimized());
        EXPECT_EQ (added->getSize(), 10);
        EXPECT_EQ (added->getAutoReset(), -1);
        EXPECT_EQ (added->getCurrentPosition(), 0);
        // An empty editor is accepted as it is: the queue gets an empty name and does not fall
        // back to "Queue".
        EXPECT_EQ (added->getListName(), typed);
        EXPECT_EQ (project.getQueueUniqueIdCounter(), counter + 1);
        EXPECT_GE (updates, 1) << "the views take the project up again";
        // For "Intro" this is Undo "create new queue: Intro"; for the empty name nothing stands
        // between the blank and the closing quote.
        EXPECT_EQ (f.shortNameOf (0x1008), "Undo \"create new queue: " + typed + "\"");
    }

    // Undo takes back the newest queue; the mapped key's voice plays on.
    EXPECT_TRUE (f.global.commandManager.invokeDirectly (0x1008, false));
    // Two queues were added, so one undo leaves one more than at the start. The queue with the
    // empty name goes first, and "Intro" is the next step to undo.
    EXPECT_EQ (project.getQueues().size(), queuesBefore + 1);
    EXPECT_EQ (f.shortNameOf (0x1008), "Undo \"create new queue: Intro\"");
    EXPECT_EQ (pool->getNumVoices(), 1) << "the voice of an item that still exists keeps playing";

    EXPECT_TRUE (f.global.commandManager.invokeDirectly (0x1008, false));
    EXPECT_EQ (project.getQueues().size(), queuesBefore);
    EXPECT_EQ (f.shortNameOf (0x1008), "Undo \"map key\"");
    EXPECT_EQ (pool->getNumVoices(), 1);
    // Handled without effect: a redo that worked would bring "Intro" back and make the count one
    // higher.
    EXPECT_TRUE (f.commands().perform (juce::ApplicationCommandTarget::InvocationInfo (0x1009)));
    EXPECT_EQ (project.getQueues().size(), queuesBefore) << "redo does nothing";
}

TEST (MainCommands, NewAndOpenGoOnOnlyWhenTheWorkIsSavedOrDiscarded)
{
    // "Save" replaces nothing here because the changes are made such that saving them fails, and a
    // failed save must stop New and Open just as Cancel does.
    const struct
    {
        const char* answer;
        bool replaced;
    } answers[] = { { "Save", false }, { "Cancel", false }, { "Discard changes", true } };

    for (const bool open : { false, true })
    {
        for (const auto& a : answers)
        {
            SCOPED_TRACE (juce::String (open ? "Open " : "New ") + a.answer);
            // Each of the six combinations gets its own application and project, so a replaced
            // project or a leftover alert cannot affect the next one.
            ProjectFixture f;
            // Must be saved before the unsavable changes are made, since the project can no longer
            // be written afterwards.
            const auto good = f.saveProjectFile ("good.plakor");
            f.makeUnsavableChanges();
            auto* before = &f.project();

            bool result = false;
            {
                // The answerer's scope ends with the command, so it is gone before the alert about
                // the failed save is collected further down.
                auto answer = answerSavePrompt (a.answer);
                result = open ? f.commands().openProject (good.getFullPathName()) : f.commands().newProject();
                EXPECT_EQ (answer.getAnswered(), 1);
            }

            EXPECT_EQ (result, a.replaced);
            EXPECT_EQ (&f.project() != before, a.replaced);

            if (! a.replaced)
            {
                const juce::ScopedLock sl (f.project().getLock());
                ASSERT_GT (f.project().getQueues().size(), 0);
                EXPECT_EQ (f.project().getQueues().getLast()->getListName(), "unsaved") << "the unsaved work is still there";
            }

            if (juce::String (a.answer) == "Save")
            {
                // The alert is not tied to the command's return, so the loop gets a moment to
                // bring it up before the windows are closed and counted.
                runMessageLoopFor (50);
                const auto shown = closeAlertWindows();
                EXPECT_EQ (shown.size(), 1) << "the failed save is told: " << shown.joinIntoString ("|");
            }

            // However the prompt was answered, the command must end its running state, or later
            // document commands would be turned away.
            EXPECT_FALSE (f.commands().isDocumentCommandRunning());
        }
    }
}

TEST (MainCommands, DamagedOrForeignFilesKeepTheProjectAndTellWhy)
{
    // Two errors are told apart. The HTML file and the one with the upper-case root are both
    // well-formed XML, yet the first is told as no project and the second as a parse error.
    const struct
    {
        const char* name;
        const char* text; // null: no such file
        const char* told;
    } files[] = {
        { "foreign.plakor", "<html><body/></html>", ProjectContainer::notAProjectError },
        { "damaged.plakor", "<projectRoot><AudioPool", ProjectContainer::notAProjectError },
        { "binary.plakor", "\x01\x02\x03", ProjectContainer::notAProjectError },
        { "empty.plakor", "", ProjectContainer::notAProjectError },
        { "case.plakor", "<PROJECTROOT/>", ProjectContainer::parseError },
        { "missing.plakor", nullptr, "doesn't exist" },
    };

    ProjectFixture f;
    ASSERT_GE (f.project().createQueue ("kept"), 0);
    // Takes the state with the queue "kept" as saved, so that opening a file has no unsaved work
    // to ask about; no answerer is in place here.
    f.project().updateSavedStateHash();
    auto* before = &f.project();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.name);
        const auto path = f.folder.getChildFile (file.name);

        // For a null text nothing is written, so the open meets a path without a file. An empty
        // text, by contrast, writes an empty file.
        if (file.text != nullptr)
            path.replaceWithText (file.text);

        EXPECT_FALSE (f.commands().openProject (path.getFullPathName()));
        // The same project goes through all six files, so damage done by any one of them would
        // also show in the later rounds and in the final check.
        EXPECT_EQ (&f.project(), before);
        runMessageLoopFor (20);
        const auto shown = closeAlertWindows();
        ASSERT_EQ (shown.size(), 1);
        EXPECT_TRUE (shown[0].contains (file.told)) << shown[0];
        EXPECT_TRUE (shown[0].contains (path.getFullPathName())) << shown[0];
    }

    const juce::ScopedLock sl (f.project().getLock());
    EXPECT_EQ (f.project().getQueues().getLast()->getListName(), "kept");
}

TEST (MainCommands, AProjectNameThatIsNotUtf8IsRefusedByNameFromEveryWayIn)
{
    ProjectFixture f;
    const auto saved = f.saveProjectFile ("show.plakor");
    auto* before = &f.project();

    const auto rawPath = copyUnderLatin1Name (saved);
    // Carries the raw bytes in a form that juce::File can use; the check below makes sure that it
    // really reaches the copied file.
    const juce::File latin1 (VxLib::FileNameText::fromRawBytes (rawPath.data(), rawPath.size()));
    ASSERT_TRUE (latin1.existsAsFile());
    const auto commandLine = "-option \"" + rawPath + "\"";
    const auto rawCommandLine = VxLib::FileNameText::fromRawBytes (commandLine.data(), commandLine.size());
    // How the message must spell the name: the doubled backslash makes four plain characters,
    // \xe9, in place of the byte that cannot be shown as text.
    const auto named = f.folder.get().getFullPathName() + "/caf\\xe9.plakor";

    const OpenRequests::Opener opener = [&f] (const juce::String& file, bool discardChanges)
    {
        f.commands().openProject (file, discardChanges ? Pk_MainCommands::UnsavedChanges::discard
                                                       : Pk_MainCommands::UnsavedChanges::ask);
    };

    // Two separate objects, because the command line's row calls windowReady() itself, while the
    // one for hand-overs has to be ready before its file arrives.
    OpenRequests fromCommandLine, fromHandOver;
    InstanceHandOver running (f.folder.getChildFile ("instance"));
    ASSERT_EQ (running.start ({}, [&] (const juce::String& file) { fromHandOver.handOver (file); }),
               InstanceHandOver::Result::serving);
    // With no pending file and an empty command line this opens nothing; it only makes later
    // hand-overs go straight to the opener.
    fromHandOver.windowReady (opener, {});

    // The functions refer to locals of this test and run only in the loop below, while those still
    // exist.
    const std::pair<const char*, std::function<void()>> waysIn[] = {
        { "the open dialog", [&] { f.commands().openProject (latin1.getFullPathName()); } },
        { "recent files", [&]
          {
              // The path goes into the list and is read back from it, so the raw byte has to
              // survive that round trip too.
              f.global.recentFiles.addFile (latin1);
              f.commands().openProject (f.global.recentFiles.getFile (0).getFullPathName());
          } },
        { "the command line", [&] { fromCommandLine.windowReady (opener, CommandLine::getFileFromCommandLine (rawCommandLine)); } },
        { "a hand-over", [&]
          {
              InstanceHandOver second (f.folder.getChildFile ("instance"));
              // The callback may be empty because this instance only sends; it gets the same raw
              // command line as the row before.
              EXPECT_EQ (second.start (rawCommandLine, {}), InstanceHandOver::Result::handedOver);
          } },
    };

    const auto alertShown = []
    {
        // Looks through the desktop's top-level components, as a shown alert window is one of
        // them.
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
                return true;

        return false;
    };

    for (const auto& [way, open] : waysIn)
    {
        SCOPED_TRACE (way);
        open();
        // Some of these ways return before the file is tried: the command line's request is
        // posted, and the hand-over travels through the socket. The alert therefore has to be
        // awaited.
        ASSERT_TRUE (runMessageLoopUntil (alertShown)) << "never silently";
        const auto shown = closeAlertWindows();
        ASSERT_EQ (shown.size(), 1);
        EXPECT_TRUE (shown[0].contains (ProjectContainer::nameNotUtf8Error)) << shown[0];
        EXPECT_TRUE (shown[0].contains (named)) << shown[0];
        EXPECT_EQ (&f.project(), before);
        EXPECT_FALSE (f.commands().isDocumentCommandRunning());
    }
}

TEST (MainCommands, OpensDialogNamesTheProjectFilesItCannotOffer)
{
    ProjectFixture f;
    const auto good = f.saveProjectFile ("show.plakor");
    copyUnderLatin1Name (good);
    const auto plainFolder = f.folder.getChildFile ("plain");
    ASSERT_TRUE (plainFolder.createDirectory());
    // The same visible name, but with é as the two bytes C3 A9, which is valid UTF-8. It shows
    // that a notice depends on the encoding and not on the accent.
    ASSERT_TRUE (good.copyFileTo (plainFolder.getChildFile (juce::String::fromUTF8 ("caf\xc3\xa9.plakor"))));
    auto* before = &f.project();

    // An empty name makes the command ask for a file. It returns false at once, since nothing has
    // been opened yet, and the dialog comes up later.
    EXPECT_FALSE (f.commands().openProject ({}));
    juce::Component* dialog = nullptr;
    juce::FileBrowserComponent* browser = nullptr;
    ProjectNameNotice* notice = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        // All three pointers are set again at each poll, so that in the end they belong to the
        // same dialog.
        dialog = juce::Component::getCurrentlyModalComponent();
        browser = dialog != nullptr ? findChild<juce::FileBrowserComponent> (*dialog) : nullptr;
        notice = dialog != nullptr ? findChild<ProjectNameNotice> (*dialog) : nullptr;
        return browser != nullptr && notice != nullptr;
    })) << "the toolkit's own dialog, with the notice";

    // The dialog can neither list nor take the Latin-1 name; the notice names it byte for
    // byte. A folder whose names are all UTF-8 ("café" written as UTF-8) gets no notice.
    const std::pair<juce::File, juce::String> folders[] = {
        { f.folder.get(), juce::String (ProjectContainer::nameNotUtf8Error) + f.folder.get().getFullPathName() + "/caf\\xe9.plakor" },
        { plainFolder, {} },
    };

    for (const auto& [folder, expected] : folders)
    {
        // The folder with the Latin-1 name comes first, so the second round also shows that an
        // earlier notice is cleared when the folder changes.
        browser->setRoot (folder);
        EXPECT_EQ (notice->getText(), expected);

        if (expected.isNotEmpty())
            plakoris::test::keepTestArtefact (dialog->createComponentSnapshot (dialog->getLocalBounds()), "open-dialog-names-a-latin1-project");
    }

    EXPECT_TRUE (clickButton (*dialog, "Cancel"));
    // The command goes on until the chooser has reported its result, which happens in the message
    // loop, so the end of the running state is awaited.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! f.commands().isDocumentCommandRunning(); }));
    EXPECT_EQ (&f.project(), before);
}

TEST (MainCommands, TheSaveDialogStartsInAFolderThatExists)
{
    // Made before the fixture, so the replaced home folder is in force while the application's
    // objects are built and until they are gone.
    TemporaryHome home;
    ProjectFixture f;
    const auto documents = home.get().getChildFile ("Documents");
    const auto shows = f.folder.getChildFile ("shows");
    const auto gone = f.folder.getChildFile ("gone");
    ASSERT_TRUE (shows.createDirectory());

    // The rows show the order of choice: the project's own folder, then that of the last project
    // used, then Documents, then the home folder, with missing folders passed over. In the fourth
    // row "gone" does not exist but Documents does, so Documents is expected; in the fifth both
    // are missing and home is left.
    const struct
    {
        const char* what;
        bool withDocuments;
        juce::File projectFile;  // the project's own, saved and kept
        juce::File recentFile;   // the last project used, when the project has no file
        juce::File expectedFolder;
    } cases[] = {
        { "a new project, no documents folder", false, {}, {}, home.get() },
        { "a new project, a documents folder", true, {}, {}, documents },
        { "a new project after one in a folder that exists", false, {}, shows.getChildFile ("last.plakor"), shows },
        { "a new project after one in a folder since removed", true, {}, gone.getChildFile ("last.plakor"), documents },
        { "the same without a documents folder", false, {}, gone.getChildFile ("last.plakor"), home.get() },
        { "a saved project", true, shows.getChildFile ("show.plakor"), {}, shows },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // deleteRecursively() also returns true when there is nothing to delete, as in the first
        // row, so the check holds in either direction.
        ASSERT_TRUE (c.withDocuments ? documents.createDirectory().wasOk() : documents.deleteRecursively());
        // Files remembered in an earlier row would otherwise decide the folder of this one.
        f.global.recentFiles.clear();

        // The three false arguments turn off the overwrite warning, the question for a file and
        // the failure message, so saving brings up no dialog. A row without a file starts from a
        // new project instead.
        if (c.projectFile != juce::File())
            ASSERT_EQ (f.document().saveAs (c.projectFile, false, false, false), juce::FileBasedDocument::savedOk);
        else
            f.newProject();

        // The "last.plakor" files are never written: the list takes the bare path, and what
        // differs between the rows is whether the folder exists.
        if (c.recentFile != juce::File())
            f.global.recentFiles.addFile (c.recentFile);

        juce::File shownFolder;
        ModalAnswerer cancel ([&] (juce::Component& modal)
        {
            auto* browser = findChild<juce::FileBrowserComponent> (modal);

            if (browser == nullptr)
                return false;

            // The folder is noted while the dialog is still open; Cancel then ends the command
            // without writing a file.
            shownFolder = browser->getRoot();
            return clickButton (modal, "Cancel");
        });

        // Save As runs its dialog before it returns.
        EXPECT_TRUE (f.global.commandManager.invokeDirectly (Pk_MainCommands::saveAsCommand, false));
        // Without this count, a dialog that never appeared would show up only as an empty folder
        // in the next check.
        EXPECT_EQ (cancel.getAnswered(), 1);
        EXPECT_EQ (shownFolder.getFullPathName(), c.expectedFolder.getFullPathName());
        // The right path is not enough: the folder also has to exist when the dialog shows it.
        EXPECT_TRUE (shownFolder.isDirectory());
    }
}

TEST (MainCommands, DocumentCommandsDoNotRunInsideOneAnother)
{
    ProjectFixture f;
    const auto good = f.saveProjectFile ("good.plakor");
    // Unsaved work is what makes New stop and ask, which gives the nested commands their moment to
    // run.
    ASSERT_GE (f.project().createQueue ("unsaved"), 0);
    auto* before = &f.project();

    // A second command arrives while New waits for the answer (the busy notice and the
    // prompt run the message loop); it must not replace the project under New.
    bool nestedOpened = true, nestedNew = true;
    ModalAnswerer answer ([&] (juce::Component& modal)
    {
        // The busy notice has no Cancel button and is passed over; only the prompt is used.
        if (findButton (modal, "Cancel") == nullptr)
            return false;

        EXPECT_TRUE (f.commands().isDocumentCommandRunning());
        // Discarding leaves out the save prompt, so only the running outer command can be the
        // reason for the refusal.
        nestedOpened = f.commands().openProject (good.getFullPathName(), Pk_MainCommands::UnsavedChanges::discard);
        nestedNew = f.commands().newProject();
        return clickButton (modal, "Cancel");
    });

    EXPECT_FALSE (f.commands().newProject());
    // One answer in all: the refused commands brought up no prompt of their own.
    EXPECT_EQ (answer.getAnswered(), 1);
    EXPECT_FALSE (nestedOpened);
    EXPECT_FALSE (nestedNew);
    EXPECT_EQ (&f.project(), before);
    EXPECT_FALSE (f.commands().isDocumentCommandRunning());

    // Afterwards the commands run again.
    EXPECT_TRUE (f.commands().openProject (good.getFullPathName(), Pk_MainCommands::UnsavedChanges::discard));
    // Shows that the refusals left nothing locked: the same call that was turned down inside New
    // now replaces the project.
    EXPECT_NE (&f.project(), before);
    EXPECT_EQ (f.global.projectFileValue.toString(), good.getFullPathName());
}

TEST (MainCommands, AboutShowsTheVersionAndClosesWithItsButton)
{
    TemporaryFolder folder;
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));

    ModalAnswerer answer ([] (juce::Component& modal) -> bool
    {
        auto* about = findChild<AboutBox> (modal);

        EXPECT_EQ (modal.getName(), "About");
        // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and this
        // lambda returns a bool. The null checks that follow take over the task of protecting the
        // later lines.
        EXPECT_NE (about, nullptr);

        if (about != nullptr)
        {
            EXPECT_EQ (about->getBounds().getWidth(), 500);
            EXPECT_EQ (about->getBounds().getHeight(), 300);
            EXPECT_EQ (about->getNumChildComponents(), 2);
            auto* logo = dynamic_cast<PlakorLogo*> (about->getChildComponent (0));
            auto* label = dynamic_cast<juce::Label*> (about->getChildComponent (1));
            EXPECT_NE (logo, nullptr);

            if (logo != nullptr)
                EXPECT_EQ (logo->getBounds(), juce::Rectangle<int> (10, 10, 300, 120));
            EXPECT_NE (label, nullptr);

            if (label != nullptr)
            {
                // The label starts where the logo ends, at 10 + 120 = 130, and leaves a margin of
                // 10 in the box of 500 by 300: 10 + 480 = 490 and 130 + 160 = 290.
                EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, 130, 480, 160));
                // Only the end of the text is fixed, so whatever stands above the version line may
                // change.
                EXPECT_TRUE (label->getText().endsWith ("\nVersion 1.7.071")) << label->getText();
                EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff000000));
            }
        }

        // Reached whichever checks failed, since the command returns only after the dialog has
        // been closed.
        return clickButton (modal, "Close");
    });

    // The false asks for a direct call instead of a posted one, so the dialog has come and gone
    // when this line is done.
    EXPECT_TRUE (global.commandManager.invokeDirectly (0x900001, false));
    EXPECT_EQ (answer.getAnswered(), 1);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST (MainCommands, OpenAsksForTheFileWithoutBlocking)
{
    ProjectFixture f;
    const auto good = f.saveProjectFile ("good.plakor");
    ASSERT_GE (f.project().createQueue ("unsaved"), 0);
    auto* before = &f.project();

    // The unsaved work is dealt with first; the chooser then opens and the command returns.
    {
        // This answerer is gone before the next one is made, so the save prompt and the file
        // dialog are answered and counted separately.
        auto answer = answerSavePrompt ("Discard changes");
        EXPECT_TRUE (f.global.commandManager.invokeDirectly (0x200020, false));
        EXPECT_EQ (answer.getAnswered(), 1);
    }
    EXPECT_EQ (&f.project(), before) << "nothing is loaded before a file is chosen";
    EXPECT_TRUE (f.commands().isDocumentCommandRunning()) << "Open goes on while its chooser is up";

    // Without a desktop chooser the toolkit's own dialog comes up, modal; pick the file.
    ModalAnswerer pick ([&] (juce::Component& modal)
    {
        auto* browser = findChild<juce::FileBrowserComponent> (modal);

        if (browser == nullptr)
            return false;

        // The full path is entered as the file name, so the folder that the dialog starts in does
        // not matter.
        browser->setFileName (good.getFullPathName());
        return clickButton (modal, "Open");
    });

    // The file is loaded only after the dialog has reported its choice through the message loop;
    // the changed address of the project is the sign that it is done.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return &f.project() != before; }));
    EXPECT_EQ (pick.getAnswered(), 1);
    EXPECT_EQ (f.global.projectFileValue.toString(), good.getFullPathName());
    EXPECT_FALSE (f.commands().isDocumentCommandRunning());
}

namespace
{
/** The parts of a setup the test chooses: devices, rate, block size and channels. The
    device's defaults would follow the ports the JACK server offers, so the test picks every
    channel itself. A JACK device reports as active the channels whose ports are connected,
    which the server tells it a moment after the device opens: a test waits for them. */
juce::String describeChosenSetup (const juce::AudioDeviceManager::AudioDeviceSetup& s)
{
    // As text, two setups can be compared in one step and both printed on failure. Channels appear
    // as binary digits: outputs 0 and 1 give "11", and no input gives "0".
    return "out \"" + s.outputDeviceName + "\" in \"" + s.inputDeviceName + "\" " + juce::String (s.sampleRate) + " Hz "
           + juce::String (s.bufferSize) + " frames, inputs " + s.inputChannels.toString (2) + (s.useDefaultInputChannels ? " (default)" : "")
           + ", outputs " + s.outputChannels.toString (2) + (s.useDefaultOutputChannels ? " (default)" : "");
}
} // namespace

TEST (MainCommands, ResetAudioDeviceReopensTheLastSetup)
{
    TemporaryFolder folder;
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));
    auto& devices = global.getDeviceManager();
    VxLib::PluginHostEnvironment environment (&devices, &global.getSettings(), nullptr);
    global.setHostEnvironment (environment);
    global.newProject (nullptr);

    // An empty error text alone does not prove that a device was opened, so the device pointer is
    // checked as well.
    if (devices.initialise (0, 2, nullptr, true).isNotEmpty() || devices.getCurrentAudioDevice() == nullptr)
    {
        // `environment` is declared after `global` and destroyed before it, so the project has to
        // go while the environment still exists; a skipped test needs this too.
        global.deleteProject();
        GTEST_SKIP() << "no audio device here (the suite runs a dummy JACK server)";
    }

    struct StartCounter : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override {}
        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override { ++stops; }
        // Atomic because the device may call back on a thread other than the one that reads the
        // counts.
        std::atomic<int> starts { 0 }, stops { 0 };
    } counter;

    // Two outputs, no input, every choice explicit.
    auto chosen = devices.getAudioDeviceSetup();
    // While the defaults are on, the device manager picks the channels itself and the bits set
    // here would not count.
    chosen.useDefaultOutputChannels = false;
    chosen.outputChannels.clear();
    chosen.outputChannels.setRange (0, 2, true);
    chosen.useDefaultInputChannels = false;
    chosen.inputChannels.clear();
    // Returns an error text, empty on success; the true marks this setup as one chosen by the
    // user.
    ASSERT_EQ (devices.setAudioDeviceSetup (chosen, true), "");
    const auto expected = describeChosenSetup (chosen);
    const auto reached = [&] { return describeChosenSetup (devices.getAudioDeviceSetup()) == expected; };
    ASSERT_TRUE (runMessageLoopUntil (reached)) << describeChosenSetup (devices.getAudioDeviceSetup()) << "\ninstead of\n" << expected;

    // Added only once the setup has settled, so that the restarts on the way there are not
    // counted. A device that is already running tells a new callback of its start at once, hence
    // the 1.
    devices.addAudioCallback (&counter);
    ASSERT_EQ (counter.starts, 1);

    EXPECT_TRUE (global.commandManager.invokeDirectly (0x400080, false));
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (devices.getCurrentAudioDevice()->isPlaying());
    EXPECT_TRUE (runMessageLoopUntil (reached)) << describeChosenSetup (devices.getAudioDeviceSetup()) << "\ninstead of\n" << expected;

    // A change of the connected ports restarts the callback too, a stop and a start.
    EXPECT_GE (counter.stops, 1) << "closed";
    // Registering gives 1 start and 0 stops, and the reset makes it 2 and 1. A further port change
    // would give 3 and 2, so a running device always shows a difference of one, however often it
    // restarted.
    EXPECT_EQ (counter.starts, counter.stops + 1) << "and opened again";

    // The device goes before the project's graph.
    devices.removeAudioCallback (&counter);
    // `counter` has been taken off just before, as the manager must not call it after the test has
    // ended.
    devices.closeAudioDevice();
    global.deleteProject();
}
