/*
 * Drives the audio file list window and the plug-in environment window against a real global
 * state: where they open, how they empty and refill as projects change, which view a bus change
 * reaches and how a skin colour is followed. One more test loads a project whose audio file is
 * gone and answers the dialog that follows. FakeHostViews takes the place of the plug-in view
 * factory, so the tests can count views and see which document a bus change is tied to. Whatever
 * depends on timers or posted messages is awaited by running the message loop.
 */
#include "app/Pk_AudioFileListWindow.h"
#include "app/Pk_HostWindow.h"
#include "foundation/SkinColourIds.h"
#include "foundation/StartupStatics.h"
#include "views/pool/AudioFileIssuesComponent.h"
#include "views/pool/AudioPoolFileListComponent.h"

#include "DisplayMapping.h"
#include "ProjectFixture.h"
#include "gui/PaintTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace plakoris::test;

namespace
{
/** Host views that make a plain component per project and count bus changes. */
struct FakeHostViews
{
    Pk_HostWindow::HostViews make()
    {
        // The factory keeps a pointer to this object, and so does the callback of each view it
        // makes. Declare a FakeHostViews before the window that uses it, so that it is destroyed
        // after the window.
        return { [this] (VxLib::PluginHostDocument& document, VxLib::PluginHostEnvironment&, const juce::Array<juce::KeyListener*>& listeners)
                 {
                     ++viewsMade;
                     lastListeners = listeners;
                     Pk_HostWindow::View view;
                     view.component = std::make_unique<juce::Component> ("host view");
                     // The document is captured with the view, so a test can tell whether a bus
                     // change reached the current project's view or one made for a replaced
                     // project.
                     view.busLayoutChanged = [this, &document] (juce::AudioProcessor* p)
                     {
                         changes.push_back ({ &document, p });
                     };
                     return view;
                 },
                 nullptr };
    }

    int viewsMade = 0;
    juce::Array<juce::KeyListener*> lastListeners;
    std::vector<std::pair<VxLib::PluginHostDocument*, juce::AudioProcessor*>> changes;
};
} // namespace

TEST (SideWindows, PlacementOnTheMainDisplay)
{
    // The expected size is the user area less 400 each way; the offset moves just the corner. An
    // area of 1440 by 875 at (0, 25) with offset 230 gives 1040 by 475 at (230, 255). The last two
    // cases would go below zero, 300 - 400 and 399 - 400, and expect a side of 0 instead.
    const struct
    {
        juce::Rectangle<int> userArea;
        int offset;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { { 0, 25, 1440, 875 }, 230, { 230, 255, 1040, 475 } },
        { { 0, 25, 1440, 875 }, 170, { 170, 195, 1040, 475 } },
        { { 100, 0, 300, 1000 }, 230, { 330, 230, 0, 600 } },
        { { 0, 0, 1000, 399 }, 170, { 170, 170, 600, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Pk_AudioFileListWindow::sideWindowBounds (c.userArea, c.offset), c.bounds) << c.userArea.toString();

    ProjectFixture f;
    Pk_AudioFileListWindow files (f.global);
    Pk_HostWindow host (f.global, f.environment, {});
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    EXPECT_EQ (files.getName(), "Audio File List");
    EXPECT_EQ (host.getName(), "Audio/Plug-in Environment");
    // The user area differs between displays, so the live windows are compared with the function
    // that the fixed cases above have checked.
    EXPECT_EQ (files.getBounds(), Pk_AudioFileListWindow::sideWindowBounds (userArea, 230));
    EXPECT_EQ (host.getBounds(), Pk_AudioFileListWindow::sideWindowBounds (userArea, 170));

    // The casts give the braced list a single element type; without them the loop over two
    // different window classes would not compile.
    for (juce::DocumentWindow* window : { static_cast<juce::DocumentWindow*> (&files), static_cast<juce::DocumentWindow*> (&host) })
    {
        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_FALSE (window->isVisible()) << "both start hidden";
        EXPECT_FALSE (isMappedOnDisplay (*window)) << "the display shows nothing of them either";
        EXPECT_TRUE (window->isResizable());
        EXPECT_TRUE (window->isUsingNativeTitleBar());
    }
}

TEST (SideWindows, NewProjectEmptiesBothAndRefillsThem)
{
    ProjectFixture f;
    FakeHostViews views;
    Pk_AudioFileListWindow files (f.global);
    Pk_HostWindow host (f.global, f.environment, views.make());

    ASSERT_NE (dynamic_cast<VxLib::AudioPoolFileListComponent*> (files.getContentComponent()), nullptr);
    ASSERT_NE (host.getContentComponent(), nullptr);
    EXPECT_EQ (views.viewsMade, 1);
    EXPECT_TRUE (views.lastListeners.isEmpty()) << "the first view is made before the window gets its listeners";

    // Added after the window was built, so the views made on a refill are the ones that can
    // receive it. Both rounds below expect exactly this listener.
    juce::KeyListener* editorKeys = f.global.commandManager.getKeyMappings();
    host.keyListeners.add (editorKeys);

    // Close hides, and keeps the view.
    files.setVisible (true);
    host.setVisible (true);
    auto* hostView = host.getContentComponent();
    files.closeButtonPressed();
    host.closeButtonPressed();
    EXPECT_FALSE (files.isVisible());
    EXPECT_FALSE (host.isVisible());
    EXPECT_EQ (host.getContentComponent(), hostView);

    // The second round starts from windows that were refilled, not filled by their constructors,
    // which shows that the cycle can repeat.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        auto* oldProject = f.global.getProject();
        // Called on the global state and not through the fixture's newProject, which also runs the
        // message loop: the checks that follow are about the state before any message or timer is
        // handled.
        f.global.newProject (nullptr);
        ASSERT_NE (f.global.getProject(), oldProject);

        EXPECT_EQ (files.getContentComponent(), nullptr) << "emptied at once";
        EXPECT_EQ (host.getContentComponent(), nullptr);
        EXPECT_TRUE (files.isWaitingToReconnect());

        // With no view, a bus change has nothing to act on.
        VxLib::notifyBusLayoutChanged (f.processor.get());
        EXPECT_TRUE (views.changes.empty());

        // Refilled by the retry timer's next tick (a second), at the first try.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return files.getContentComponent() != nullptr && host.getContentComponent() != nullptr; }, 30000));
        EXPECT_FALSE (files.isWaitingToReconnect());
        EXPECT_FALSE (host.isWaitingToReconnect());
        // One view from the constructor and one for each round so far: 2 after the first round, 3
        // after the second. A window that went on refilling after a success would raise the count.
        EXPECT_EQ (views.viewsMade, round + 2);
        EXPECT_EQ (views.lastListeners, juce::Array<juce::KeyListener*> ({ editorKeys }));

        // The refilled table shows the new project's pool.
        const auto file = f.folder.getChildFile ("tone" + juce::String (round) + ".wav");
        writeWav (file, 1, 4410, 44100.0);
        int status = 0;
        // Registered straight in the engine's pool. Nothing here tells the table, so its row is
        // awaited.
        ProjectAudioPoolAdapter::getEnginePool (f.project().getAudioPool())->registerFile (file.getFullPathName(), status);
        auto* table = dynamic_cast<VxLib::AudioPoolFileListComponent*> (files.getContentComponent());
        ASSERT_NE (table, nullptr);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return table->getNumRows() == 1; }));
        // The file is tone0.wav in the first round and tone1.wav in the second, so a row left from
        // the old project could not pass for the new one.
        EXPECT_EQ (table->getCellText (0, 3), file.getFullPathName());

        // The bus-change handler reaches the view of the current project.
        VxLib::notifyBusLayoutChanged (f.processor.get());
        ASSERT_EQ (views.changes.size(), 1u);
        // The document is that of this round's project. A callback still tied to the old view
        // would give another document, or a second entry in the list.
        EXPECT_EQ (views.changes[0].first, &f.project().getPluginHostDocument());
        EXPECT_EQ (views.changes[0].second, f.processor.get());
        // The next round expects no change while the window is empty, and then exactly one.
        views.changes.clear();
    }
}

TEST (SideWindows, BusChangeHandlerLivesWithTheEnvironmentWindow)
{
    ProjectFixture f;
    // The callback is not a member of the window and could outlast it, so it is looked at before,
    // during and after the window's life.
    EXPECT_FALSE (VxLib::busLayoutChangedCallback);

    {
        // With no factory the window stays empty although a project exists, yet it installs the
        // handler all the same.
        Pk_HostWindow withoutViews (f.global, f.environment, {});
        EXPECT_TRUE (VxLib::busLayoutChangedCallback);
        EXPECT_EQ (withoutViews.getContentComponent(), nullptr);
        VxLib::notifyBusLayoutChanged (f.processor.get()); // no view: nothing happens
    }

    EXPECT_FALSE (VxLib::busLayoutChangedCallback);
    // With no handler set, the call has to return without doing anything; the test passes by
    // getting past it.
    VxLib::notifyBusLayoutChanged (f.processor.get());
}

TEST (SideWindows, WindowsWithoutAProjectWaitForOne)
{
    ProjectFixture f;
    f.global.deleteProject();
    FakeHostViews views;
    Pk_AudioFileListWindow files (f.global);
    Pk_HostWindow host (f.global, f.environment, views.make());
    EXPECT_EQ (files.getContentComponent(), nullptr);
    EXPECT_EQ (host.getContentComponent(), nullptr);
    // The factory takes a document by reference, so it cannot be called before there is a project.
    EXPECT_EQ (views.viewsMade, 0);

    // Nothing is watched, so the windows learn of a project only when told to look.
    f.newProject();
    // Reconnecting takes effect at once: the contents are checked with no message loop in between.
    files.reconnect();
    host.reconnect();
    EXPECT_NE (files.getContentComponent(), nullptr);
    EXPECT_NE (host.getContentComponent(), nullptr);
}

TEST (AudioFileIssuesDialog, ShownAfterLoadingAProjectWithAMissingFileOnceTheLockIsFree)
{
    ProjectFixture f;
    const auto audio = writeWav (f.folder.getChildFile ("take.wav"), 1, 4410, 44100.0);
    int status = 0;
    const int id = ProjectAudioPoolAdapter::getEnginePool (f.project().getAudioPool())->registerFile (audio.getFullPathName(), status);
    ASSERT_EQ (status, 2);

    // Loading keeps only the files that entries play.
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::PlaySampleAction);
    // The id the pool has just given ties the key's entry to take.wav, which keeps the file in the
    // saved project.
    action.codeNum = id;
    f.project().getKeyMapping().setActionForTrigger (VxLib::Trigger::forKey (3), action, juce::Colours::orange);
    const auto projectFile = f.saveProjectFile ("show.plakor");
    // The order matters: the file exists while the project is saved and is gone when it is loaded.
    ASSERT_TRUE (audio.deleteFile());

    // Filled in while the dialog is up and checked once openProject has returned. The starting
    // values make the checks fail if the dialog never appears.
    bool lockFree = false;
    int rows = -1;
    juce::String text;
    ModalAnswerer answer ([&] (juce::Component& modal)
    {
        if (modal.getName() != "Audio File Issues")
            return false;

        // Another thread (the player) gets the project lock while the dialog is up.
        std::thread other ([&]
        {
            // A lock such as juce::CriticalSection lets its owner enter again, so a try on the
            // message thread would prove nothing. A try does not wait either: a held lock leaves
            // lockFree false and the join below cannot hang.
            if (f.global.getProjectLock().tryEnter())
            {
                lockFree = true;
                f.global.getProjectLock().exit();
            }
        });
        other.join();

        if (auto* panel = findChild<VxLib::AudioFileIssuesComponent> (modal))
        {
            rows = panel->getRowCount();
            EXPECT_EQ (panel->getBounds().getWidth(), 600);
            EXPECT_EQ (panel->getBounds().getHeight(), 300);

            // If the first child is no label, the text stays empty and the last check of the test
            // fails.
            if (auto* label = dynamic_cast<juce::Label*> (panel->getContent().getChildComponent (0)))
                text = label->getText();

            paintComponent ("audio-file-issues-dialog", *modal.getTopLevelComponent());
        }

        return clickButton (modal, "Close");
    });

    EXPECT_TRUE (f.commands().openProject (projectFile.getFullPathName()));
    EXPECT_EQ (answer.getAnswered(), 1);
    EXPECT_TRUE (lockFree);
    EXPECT_EQ (rows, 1);
    EXPECT_TRUE (text.startsWith ("File not found: \n'" + audio.getFullPathName() + "'")) << text;
}

TEST (SideWindows, EnvironmentWindowFollowsItsSkinColour)
{
    ProjectFixture f;
    Pk_HostWindow host (f.global, f.environment, {});
    VxLib::SkinDb::SharedSkinStore store;
    auto& entry = store->findOrCreateColourEntry (VxLib::SkinColourIds::Audio_Plug_in_Routing_Background_Colour);
    // This is a copy, while entry refers into the shared store. It puts the colour back for tests
    // that run later in the same process.
    const auto saved = entry;

    // The first colour has alpha 0x80 and the second 0xff, so the window has to become non-opaque
    // and then opaque.
    for (const auto colour : { juce::Colour (0x80ff0000), juce::Colour (0xff102030) })
    {
        SCOPED_TRACE (colour.toString());
        entry.colour = colour;
        entry.colourInitialized = true;
        store->applyAndNotify();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return host.findColour (juce::ResizableWindow::backgroundColourId) == colour; }));
        EXPECT_EQ (host.isOpaque(), colour.isOpaque()) << "a translucent colour makes the window non-opaque";
    }

    entry = saved;
    store->applyAndNotify();
    // Lets messages about the restored colour arrive while the window still exists.
    runMessageLoopFor (20);
}
