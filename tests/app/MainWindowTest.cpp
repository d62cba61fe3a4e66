// The main window built on a global state of its own (settings in a temporary folder),
// on the test display, with the dummy JACK server the test run starts when there is one.
#include "app/AppKeys.h"
#include "foundation/IdentifierKeys.h"
#include "app/AppVersion.h"
#include "app/AudioDeviceNotice.h"
#include "app/CommandIds.h"
#include "app/MainApplication.h"
#include "app/OnlineHelp.h"
#include "app/OpenRequests.h"
#include "app/Pk_AudioFileListWindow.h"
#include "app/Pk_Global.h"
#include "app/Pk_HostWindow.h"
#include "app/Pk_MainCommands.h"
#include "app/StandaloneFilterWindow.h"
#include "engine/player/MainProcessor.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "foundation/DeletionBroadcaster.h"
#include "gui/SkinnerWindow.h"
#include "hosting/HostingKeys.h"
#include "hosting/PluginHostEnvironment.h"
#include "model/Project.h"
#include "support/DisplayInput.h"
#include "views/editor/MainEditor.h"
#include "support/RecordingOpener.h"
#include "support/TestArtefacts.h"
#include "support/TestHelpers.h"

#include "DisplayMapping.h"
#include "ModalTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <utility>

using namespace plakoris::test;

namespace
{
/** Sets an environment variable for the object's life. */
class ScopedEnvironment
{
public:
    // The old value is copied into a std::string because the pointer from getenv may stop being
    // valid once setenv changes the variable. A variable that was not set leaves previous empty,
    // which is a different state from one set to empty text.
    ScopedEnvironment (const char* nameToSet, const char* value) : name (nameToSet)
    {
        if (const auto* old = std::getenv (name))
            previous = old;

        ::setenv (name, value, 1);
    }

    // Puts back exactly the earlier state: a variable that had a value gets it again, one that did
    // not exist is removed. The difference matters to hasDummyJackServer(), which takes a null
    // result from getenv as "no server named"; an empty value left behind would pass that test.
    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The callers here pass string
    // literals.
    const char* name;
    std::optional<std::string> previous;
};

/** Whether the server the test run starts answers: named, and found by the toolkit's scan. */
bool hasDummyJackServer()
{
    // Without the variable the answer is no before JACK is touched, so a server that happens to
    // run on the machine is not taken for the one the test run starts.
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        return false;

    // JUCE hands the new device type to the caller, which the unique_ptr takes care of. It is null
    // when JUCE is built without JACK support.
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack == nullptr)
        return false;

    // JUCE requires a scan before the names are asked for; without it the list says nothing about
    // the server.
    jack->scanForDevices();
    return ! jack->getDeviceNames().isEmpty();
}

/** Counts device callbacks. */
struct CallbackCounter : public juce::AudioIODeviceCallback
{
    // Runs on the audio thread once per block. The output buffers may hold old data when they
    // arrive, so they are cleared rather than left alone, and a channel pointer may be null for an
    // output that is not in use.
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputs[ch], numSamples);

        ++count;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    // Atomic because the audio thread raises it while the message thread reads it in the wait
    // conditions of the tests.
    std::atomic<int> count { 0 };
};

// Goes through the top-level components of the desktop, so it finds alert boxes whether they are
// modal or not. Dialogs of other classes are not listed; a test that cares about those asks the
// modal component manager.
juce::StringArray alertWindowTitles()
{
    juce::StringArray titles;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            titles.add (alert->getName());

    return titles;
}

/** One start of the application's state and main window on one settings file; a second
    run on the same folder is the next start. */
class MainWindowRun
{
public:
    // The order of the steps counts. The global state comes first because the window is built on a
    // reference to it, and the keyboard layout is set in between because the question would come
    // while the window starts. A layout other than 0 already in the settings is left as it is.
    explicit MainWindowRun (const juce::File& settingsFile, bool showWindow = true)
    {
        global = std::make_unique<Pk_Global> (settingsFile);

        // With a keyboard layout chosen, the editor does not ask for one at start-up.
        if (global->appOptions.getKeyboardLayout() == 0)
            global->appOptions.setKeyboardLayout (2);

        window = std::make_unique<StandaloneFilterWindow> (*global, AppVersion::getApplicationTitle(), showWindow);
    }

    // Also runs after a test has called quit() itself; resetting an empty unique_ptr does nothing,
    // so the second call is harmless.
    ~MainWindowRun() { quit(); }

    // The window goes first because it refers to the global state. Once this returns, both are
    // destroyed and a test can read from the settings file what the whole teardown left there.
    void quit()
    {
        window.reset();
        global.reset();
    }

    // The index is the position in getMenuBarNames(), and the name handed over comes from the same
    // position, as a menu bar would do it. The menu is fetched again on each call, so ticks and
    // texts can be compared before and after a change.
    juce::PopupMenu menu (int index) { return window->getMenuForIndex (index, window->getMenuBarNames()[index]); }

    // Declared before the window because members are destroyed in reverse order: if construction
    // stops half-way, the window still cannot outlive the state it refers to.
    std::unique_ptr<Pk_Global> global;
    std::unique_ptr<StandaloneFilterWindow> window;
};

// A plain copy of what a menu row shows, so that rows can be compared after the PopupMenu they
// came from is gone.
struct MenuRow
{
    int id;
    juce::String text;
    juce::String key;
    bool ticked = false;
    bool separator = false;
    bool subMenu = false;
};

// Lists one level of the menu. A submenu appears as a single row with subMenu set, and its own
// rows need another call, as MenusFromTheModel makes for the recent files. An empty menu gives an
// empty vector.
std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Starts from the text stored in the item and replaces it when the command manager knows a
        // key for the command. With several keys assigned, the first one counts; with none, the
        // stored text stays.
        juce::String key = item.shortcutKeyDescription;

        // A command item's key is looked up when the menu is drawn.
        if (item.commandManager != nullptr)
            if (const auto keys = item.commandManager->getKeyMappings()->getKeyPressesAssignedToCommand (item.itemID); ! keys.isEmpty())
                key = keys.getFirst().getTextDescription();

        rows.push_back ({ item.itemID, item.text, key, item.isTicked, item.isSeparator, item.subMenu != nullptr });
    }

    return rows;
}

/** Records whether the audio device was still open when the project went. */
struct ProjectDeletionWatch : public VxLib::DeletionListener
{
    // Keeps a reference, because the project may be deleted from inside the destructor of the
    // global state, where the listener still has to reach the device manager.
    explicit ProjectDeletionWatch (Pk_Global& g) : global (g) {}

    void objectDeleted (VxLib::DeletionBroadcaster&) override
    {
        deleted = true;
        // Must be asked at the moment of the notification. After the teardown the device is closed
        // in either order, so a later look could not tell which went first.
        deviceOpenAtDeletion = global.getDeviceManager().getCurrentAudioDevice() != nullptr;
    }

    Pk_Global& global;
    // Needed beside deviceOpenAtDeletion, which starts as false: if the notification never came,
    // that flag alone would look like the right order. The tests therefore check both.
    bool deleted = false;
    bool deviceOpenAtDeletion = false;
};
} // namespace

//==============================================================================
TEST (MainWindow, WithoutAnyDeviceTheWindowComesUpWithOneMessageAndQuitsWritingTheSettings)
{
    TemporaryFolder folder;
    const auto settingsFile = folder.getChildFile ("Plakoris.settings");
    // Set before the application state exists, so that a dummy server of the test run is not found
    // either. The object is declared outside the inner scope and so still holds while the window
    // is torn down.
    ScopedEnvironment noServer ("JACK_DEFAULT_SERVER", "plakoris-no-such-server");

    {
        MainWindowRun run (settingsFile, true);

        // Naming an absent JACK server does not hide other kinds of audio device. On a machine
        // where one of them opens, the premise of the test is gone, so it is skipped rather than
        // failed.
        if (run.global->getDeviceManager().getCurrentAudioDevice() != nullptr)
            GTEST_SKIP() << "this machine has a sound card: " << run.global->getDeviceManager().getCurrentAudioDevice()->getName();

        EXPECT_TRUE (run.window->isShowing());
        EXPECT_NE (run.global->getProject(), nullptr);
        // With no device to take a rate from, the global state holds 44100. With a device the rate
        // is the device's own, which the dummy server test compares.
        EXPECT_EQ (run.global->sampleRate, 44100.0);
        EXPECT_FALSE (run.window->getDeviceProblem().isEmpty());

        // The window's notice says so; nothing modal, no box that wants an answer.
        const auto& notice = run.window->getDeviceNotice();
        EXPECT_TRUE (notice.isShown());
        EXPECT_EQ (notice.getTitle(), StandaloneFilterWindow::deviceProblemTitle);
        EXPECT_EQ (notice.getText(), StandaloneFilterWindow::noDeviceMessage);
        EXPECT_TRUE (run.window->getLocalBounds().contains (notice.getBounds()));
        runMessageLoopFor (100);  // a fixed window: a box that does not come is no event to wait for
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_TRUE (alertWindowTitles().isEmpty()) << alertWindowTitles().joinIntoString (", ");

        // Menus work without a device.
        run.window->menuItemSelected (StandaloneFilterWindow::autoSelectItem, StandaloneFilterWindow::optionsMenu);
        // The option starts switched on, as MenusFromTheModel also expects, so one selection of
        // the item turns it off. The same change is looked for at the end as autoSelect="0" in the
        // stored options.
        EXPECT_FALSE (run.global->appOptions.getAutoSelect());
        EXPECT_TRUE (run.global->commandManager.invokeDirectly (CommandIds::fullScreen, false));
        EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), run.window.get());
        EXPECT_TRUE (run.global->commandManager.invokeDirectly (CommandIds::closeFullScreen, false));
        EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);

        // The one-shot restart finds no device and does nothing.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return run.window->hasRestartedDevice(); }));
        // The wait before this ends on a flag that is set even when there was nothing to restart,
        // so the check comes after the restart's turn and not merely before it.
        EXPECT_EQ (run.global->getDeviceManager().getCurrentAudioDevice(), nullptr);
        run.quit();
    }

    // Opened only after quit(), since a PropertiesFile reads the file when it is constructed. An
    // object made earlier would show the settings as they were before the teardown.
    juce::PropertiesFile stored (settingsFile, juce::PropertiesFile::Options());
    EXPECT_TRUE (stored.containsKey (AppKeys::windowX));
    EXPECT_TRUE (stored.containsKey (AppKeys::filterState));
    // The default is true on purpose: a missing key would then answer true and fail the check, so
    // this proves that false was really written.
    EXPECT_FALSE (stored.getBoolValue (AppKeys::isMaximized, true));
    EXPECT_TRUE (stored.getValue (AppKeys::AppOptions).contains ("autoSelect=\"0\""));
}

TEST (MainWindow, AScanProcessOpensNoDeviceAndShowsNothing)
{
    TemporaryFolder folder;
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));
    // Set before the window is built, because the window's constructor is what would open a device
    // and show something.
    global.scanMode = true;

    {
        StandaloneFilterWindow window (global, AppVersion::getApplicationTitle(), false);
        EXPECT_FALSE (window.isVisible());

        // Not even for a moment: a window manager would show whatever the display maps.
        for (juce::Component* shown : { static_cast<juce::Component*> (&window), static_cast<juce::Component*> (window.getHostWindow()),
                                        static_cast<juce::Component*> (window.getAudioFileListWindow()) })
        {
            // Being on the desktop means that the component has a native window; being mapped
            // means that the display shows it. A scan process has the first without the second, so
            // both are checked for the main window, the host window and the file list.
            ASSERT_NE (shown, nullptr);
            EXPECT_TRUE (shown->isOnDesktop()) << shown->getName();
            EXPECT_FALSE (isMappedOnDisplay (*shown)) << shown->getName();
        }

        EXPECT_EQ (global.getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_NE (global.getProject(), nullptr);
        runMessageLoopFor (100);  // a fixed window: a box that does not come is no event to wait for
        EXPECT_TRUE (alertWindowTitles().isEmpty());
    }

    // The global state outlives the window here. Once the window is destroyed it must no longer
    // hand out the project or the host environment, or a later caller would follow a pointer to
    // something deleted.
    EXPECT_EQ (global.getProject(), nullptr);
    EXPECT_EQ (global.getHostEnvironment(), nullptr);
}

TEST (MainWindow, TheDummyServerPlaysTheChoiceIsReusedAndTeardownClosesTheDeviceFirst)
{
    if (! hasDummyJackServer())
        GTEST_SKIP() << "no dummy JACK server (scripts/test.sh starts one)";

    TemporaryFolder folder;
    const auto settingsFile = folder.getChildFile ("Plakoris.settings");

    {
        MainWindowRun run (settingsFile);
        // Belongs to the global state, so the reference stays good after the window is reset
        // further down and ends with quit().
        auto& devices = run.global->getDeviceManager();
        auto* device = devices.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
        EXPECT_EQ (run.global->sampleRate, device->getCurrentSampleRate());
        EXPECT_TRUE (run.window->getDeviceProblem().isEmpty());

        CallbackCounter counter;
        devices.addAudioCallback (&counter);
        // Several blocks are awaited rather than one, which shows that the device keeps calling
        // and did not stop after its first callback.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.count > 5; }));

        // The user picks the first output channel only: an explicit choice.
        auto setup = devices.getAudioDeviceSetup();
        // With the default flag left on, JUCE picks the channels itself and the bits set below
        // would be ignored.
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        // Bit 0 alone reads as "1" in binary, which is the text looked for in the stored device
        // state. With the first two channels it would be "11".
        setup.outputChannels.setBit (0);
        // The second argument marks the setup as the user's choice, so that the device manager
        // includes it in the state it saves. JUCE reports success as an empty string and a failure
        // as its message.
        EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());

        // The one-shot restart closes and reopens the device, which plays on.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return run.window->hasRestartedDevice(); }));
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        // Taken after the restart, so callbacks from before it do not count. With 40 calls so far,
        // the wait ends at 46 or more, which can only come from the reopened device.
        const int before = counter.count;
        EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.count > before + 5; }));

        // Teardown while the device runs: it closes before the project goes.
        ProjectDeletionWatch watch (*run.global);
        VxLib::addDeletionListener (*run.global->getProject(), watch);
        // Only the window is reset, not the whole run: its teardown has to delete the project,
        // while the device manager must live on so that the listener can ask it about the device.
        run.window.reset();
        EXPECT_TRUE (watch.deleted);
        EXPECT_FALSE (watch.deviceOpenAtDeletion);
        // The counter is a local of this scope, so it is taken off the device manager before it
        // dies and before quit() destroys the manager.
        devices.removeAudioCallback (&counter);
        run.quit();
    }

    // The choice is kept as made, though the server shows a new connection only a period later.
    const auto stateFile = folder.getChildFile (VxLib::HostingKeys::audioDeviceStateFileName);
    // The device state lives in a file of its own beside the settings. Without it parseXML would
    // return null, so its existence is asserted first to make a failure easier to read.
    ASSERT_TRUE (stateFile.existsAsFile());
    const auto stored = juce::parseXML (stateFile);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("audioDeviceOutChans"), "1") << stateFile.loadFileAsString();

    // A second run on the same settings file, and therefore on the same folder, is the next start
    // that should find the saved choice.
    MainWindowRun next (settingsFile);
    auto& devices = next.global->getDeviceManager();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    juce::BigInteger firstOnly;
    firstOnly.setBit (0);
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        // The device is fetched again on each try. The restart after the start closes and reopens
        // it, so a pointer kept from before could be out of date and the current one may be null
        // for a while.
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr && device->getActiveOutputChannels() == firstOnly;
    }));
}

TEST (MainWindow, GlobalStateTeardownClosesTheDeviceBeforeTheProject)
{
    if (! hasDummyJackServer())
        GTEST_SKIP() << "no dummy JACK server (scripts/test.sh starts one)";

    TemporaryFolder folder;
    // Held by pointer so that the test decides when the global state ends, while the listener and
    // the host environment are still there.
    auto global = std::make_unique<Pk_Global> (folder.getChildFile ("Plakoris.settings"));
    // The environment outlives the global state here: it gets neither device nor settings.
    VxLib::PluginHostEnvironment environment (nullptr, nullptr, nullptr);
    // No main window is built in this test, so the parts are connected by hand: the host
    // environment, the device manager for the project services and the processor. The device is
    // opened next and the project comes last, so it is made while the device is running.
    global->setHostEnvironment (environment);
    global->getProjectServices()->deviceManager = &global->getDeviceManager();
    MainProcessor processor (*global->getPlayerServices());
    // Asks for two inputs and two outputs, has no saved state to restore and allows the default
    // device as a fallback. The empty string means that it worked.
    ASSERT_EQ (global->getDeviceManager().initialise (2, 2, nullptr, true), juce::String());
    global->newProject (nullptr);

    ASSERT_NE (global->getDeviceManager().getCurrentAudioDevice(), nullptr);
    ProjectDeletionWatch watch (*global);
    VxLib::addDeletionListener (*global->getProject(), watch);
    // The project is deleted inside this call, and the listener uses its reference to the global
    // state at that moment. The device manager must therefore still exist then, but with its
    // device already closed.
    global.reset();
    EXPECT_TRUE (watch.deleted);
    EXPECT_FALSE (watch.deviceOpenAtDeletion);
}

//==============================================================================
TEST (MainWindow, BoundsFullScreenAndPlayerStateAreRestoredAtTheNextStart)
{
    TemporaryFolder folder;
    const auto settingsFile = folder.getChildFile ("Plakoris.settings");
    // Four different numbers, none of them a default, so that swapped or ignored values show up in
    // the comparisons.
    const juce::Rectangle<int> bounds (120, 90, 900, 640);

    {
        MainWindowRun first (settingsFile);
        const auto user = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // On a user area of 1280 x 800 at 0, 0, this gives 50, 50 with a size of 1180 x 700.
        EXPECT_EQ (first.window->getBounds(), user.reduced (50)) << "no stored bounds: 50 pixels inside the main display";

        first.window->setBounds (bounds);
        // The run ends while the window is still full screen. At that point its current bounds
        // cover the display, so the bounds to store have to be those it had before.
        first.global->commandManager.invokeDirectly (CommandIds::fullScreen, false);
        EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), first.window.get());
    }

    {
        juce::PropertiesFile stored (settingsFile, juce::PropertiesFile::Options());
        EXPECT_TRUE (stored.getBoolValue (AppKeys::isMaximized));
        EXPECT_EQ (stored.getIntValue (AppKeys::windowX), bounds.getX()) << "the bounds from before full screen";
        EXPECT_EQ (stored.getIntValue (AppKeys::windowW), bounds.getWidth());
        juce::MemoryBlock state;
        // Decoding fails for text that is not in the MemoryBlock format, so this shows that the
        // state was written whole. Its contents are not looked at.
        EXPECT_TRUE (state.fromBase64Encoding (stored.getValue (AppKeys::filterState)));
    }

    {
        MainWindowRun second (settingsFile);
        EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), second.window.get());
        second.global->commandManager.invokeDirectly (CommandIds::closeFullScreen, false);
        // The second start went straight to full screen, yet leaving it gives the stored bounds.
        // They must therefore have been applied to the window as its normal bounds as well.
        EXPECT_EQ (second.window->getBounds(), bounds);
    }

    // One bound missing: all four are ignored.
    MultiProcessPropertiesFileWrapper (settingsFile).setValue (AppKeys::windowH, StandaloneFilterWindow::unsetBoundsValue);
    // The file still holds 120, 90 and 900 for the other three values, but the default bounds are
    // expected because a partial set is not used. The window is not full screen, because the
    // second run left that state before it ended.
    MainWindowRun third (settingsFile);
    EXPECT_EQ (third.window->getBounds(), juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.reduced (50));
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
}

TEST (MainWindow, AnUntouchedRestartKeepsTheStoredSplit)
{
    TemporaryFolder folder;
    const auto settingsFile = folder.getChildFile ("Plakoris.settings");
    // Opens the file anew on each call, so it returns what is on disk at that time and not a value
    // cached earlier.
    const auto storedSplit = [&] { return juce::PropertiesFile (settingsFile, {}).getValue (MainEditor::layoutSettingsKey); };
    // Gives null when the content is not a MainEditor; the callers assert on that before using it.
    const auto editorOf = [] (MainWindowRun& run) { return dynamic_cast<MainEditor*> (run.window->getContentComponent()); };

    {
        MainWindowRun first (settingsFile, false);
        // The window gets its size before the split is moved, so that there is room for a top part
        // 407 pixels high.
        first.window->setBounds (100, 80, 1200, 800);
        auto* editor = editorOf (first);
        ASSERT_NE (editor, nullptr);
        // Item 1 of the layout starts where the top component ends, so placing it at 407 makes the
        // top component 407 high. The position takes effect when resized() lays the editor out,
        // which the assertion after it confirms.
        editor->mainLayout->setItemPosition (1, 407);
        editor->resized();
        ASSERT_EQ (editor->topComponent->getHeight(), 407);
    }

    const auto stored = storedSplit();
    // An empty value would equal itself at each later start, and the loop below would pass without
    // proving anything.
    ASSERT_TRUE (stored.isNotEmpty());

    // The window removes its menu bar before it deletes the editor, which grows meanwhile.
    for (int start = 2; start <= 5; ++start)
    {
        {
            MainWindowRun run (settingsFile, false);
            auto* editor = editorOf (run);
            ASSERT_NE (editor, nullptr);
            // Four more starts follow the first, each compared with the original 407 and the
            // original stored text. A shift of one pixel per start would already fail at the
            // second and would not be hidden by comparing with the start before.
            EXPECT_EQ (editor->topComponent->getHeight(), 407) << "start " << start;
        }

        // Checked outside the inner scope, because the value that matters is the one on disk after
        // the window and the editor are gone.
        EXPECT_EQ (storedSplit(), stored) << "start " << start;
    }
}

TEST (MainWindow, ExitFromFullScreenIsStoredAndRestoredAtTheNextStart)
{
    TemporaryFolder folder;
    const auto settingsFile = folder.getChildFile ("Plakoris.settings");
    const juce::Rectangle<int> bounds (120, 90, 900, 640);

    {
        MainWindowRun run (settingsFile);
        run.window->setBounds (bounds);
        run.global->commandManager.invokeDirectly (CommandIds::fullScreen, false);
        ASSERT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), run.window.get());

        {
            // Must exist before the menu item is chosen, since a question would run its modal loop
            // inside that call. Whether one comes is not checked here; the answerer only keeps the
            // test from waiting for a reply.
            ModalAnswerer answer ([] (juce::Component& modal) { return clickButton (modal, "Discard changes"); });
            run.window->menuItemSelected (StandaloneFilterWindow::exitItem, StandaloneFilterWindow::fileMenu);
        }

        EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr) << "Exit leaves full screen";

        // Written by Exit itself, before the teardown.
        juce::PropertiesFile stored (settingsFile, juce::PropertiesFile::Options());
        EXPECT_TRUE (stored.getBoolValue (AppKeys::isMaximized));
        EXPECT_EQ (stored.getIntValue (AppKeys::windowX), bounds.getX());
        closeAlertWindows();
    }

    {
        juce::PropertiesFile stored (settingsFile, juce::PropertiesFile::Options());
        // Exit has already left full screen, so a teardown that simply stored the current state
        // again would write false over the true that Exit wrote.
        EXPECT_TRUE (stored.getBoolValue (AppKeys::isMaximized)) << "the teardown keeps what Exit stored";
        EXPECT_EQ (stored.getIntValue (AppKeys::windowW), bounds.getWidth());
    }

    MainWindowRun next (settingsFile);
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), next.window.get());
    next.global->commandManager.invokeDirectly (CommandIds::closeFullScreen, false);
    EXPECT_EQ (next.window->getBounds(), bounds);
    closeAlertWindows();
}

TEST (MainWindow, FullScreenKeepsTheMenuBarAboveTheContent)
{
    TemporaryFolder folder;
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"));
    auto& window = *run.window;
    run.global->commandManager.invokeDirectly (CommandIds::fullScreen, false);
    ASSERT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), &window);
    // The layout and the pictures below depend on the window being up, and a window manager may
    // take a while to show it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.isShowing(); }));

    auto* menuBar = window.getMenuBarComponent();
    auto* content = window.getContentComponent();
    ASSERT_NE (menuBar, nullptr);
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (menuBar->isVisible());
    EXPECT_GT (menuBar->getHeight(), 0);
    ASSERT_EQ (menuBar->getBounds(), window.getLocalBounds().withHeight (menuBar->getHeight()));
    // The bar and the content share the window without a gap or an overlap. In a window of 1280 x
    // 800 with a bar 24 high, the bar takes 0, 0, 1280 x 24 and the content 0, 24, 1280 x 776.
    EXPECT_EQ (content->getBounds(), window.getLocalBounds().withTrimmedTop (menuBar->getHeight()));

    // The window paints the bar in that row: without it the row looks different.
    const auto painted = window.createComponentSnapshot (menuBar->getBounds());
    keepTestArtefact (painted, "full-screen-menu-bar");
    // The bar is hidden for one picture only. Hiding a component does not change its bounds, so
    // both pictures cover the same rectangle and can be compared pixel by pixel. It is shown again
    // at once, because the layout check at the end still uses it.
    menuBar->setVisible (false);
    const auto withoutBar = window.createComponentSnapshot (menuBar->getBounds());
    menuBar->setVisible (true);
    // Counting differences avoids any assumption about colours or fonts: one differing pixel is
    // enough to show that the bar was painted.
    int differing = 0;

    for (int y = 0; y < painted.getHeight(); ++y)
        for (int x = 0; x < painted.getWidth(); ++x)
            differing += painted.getPixelAt (x, y) != withoutBar.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 0);

    // Leaving full screen gives the window its usual layout back.
    run.global->commandManager.invokeDirectly (CommandIds::closeFullScreen, false);
    EXPECT_EQ (content->getY(), menuBar->getBottom());
    closeAlertWindows();
}

TEST (MainWindow, TheDeviceNoticeLeavesTheLayoutChooserOfAFirstStartAlone)
{
    TemporaryFolder folder;
    ScopedEnvironment noServer ("JACK_DEFAULT_SERVER", "plakoris-no-such-server");
    // Built directly and not through MainWindowRun, which would choose a layout and so keep the
    // chooser from appearing.
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));
    ASSERT_EQ (global.appOptions.getKeyboardLayout(), 0) << "a first start asks for the layout";

    // The chooser closes once everything posted before it showed has run.
    bool chooserSeen = false, earlierMessagesDelivered = false, chooserClosed = false;
    juce::StringArray alertsWhileTheChooserRuns;
    // Called again for the modal component on screen until it returns true. The first sight of the
    // chooser posts a message and returns false. Messages run in the order they were posted, so
    // once that one has arrived, anything queued earlier has run too, and the chooser can be
    // closed. An alert box is noted and dismissed, so a wrong one fails the test instead of
    // blocking it.
    ModalAnswerer answer ([&] (juce::Component& modal)
    {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (&modal))
        {
            alertsWhileTheChooserRuns.add (alert->getName());
            alert->exitModalState (0);
            return true;
        }

        if (! chooserSeen)
        {
            chooserSeen = true;
            juce::MessageManager::callAsync ([&] { earlierMessagesDelivered = true; });
            return false;
        }

        if (! earlierMessagesDelivered)
            return false;

        chooserClosed = true;
        modal.exitModalState (0);
        return true;
    });

    // Created after the answerer, so the chooser finds it ready whenever it comes up, and
    // destroyed before it.
    StandaloneFilterWindow window (global, AppVersion::getApplicationTitle(), true);

    if (global.getDeviceManager().getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has a sound card";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return chooserClosed; }));
    EXPECT_TRUE (alertsWhileTheChooserRuns.isEmpty()) << alertsWhileTheChooserRuns.joinIntoString (", ");
    EXPECT_TRUE (window.getDeviceNotice().isShown());
    EXPECT_TRUE (alertWindowTitles().isEmpty()) << alertWindowTitles().joinIntoString (", ");
}

namespace
{
/** An untouched project, the first one or one made by New, asks nothing on exit, with or
    without a device; each edit makes it ask. Every question is answered (cancelled unless
    the step says otherwise) and counted, so a project that asks where it should not fails
    the test instead of waiting for an answer. */
void expectQuestionsOnlyAfterEdits (bool withDevice)
{
    using VxLib::PluginHostDocument;

    // The edits are tried one after the other, each on a fresh project that has settled, because
    // the loop below throws the edited one away with New. The name appears in failure messages.
    const struct
    {
        const char* name;
        bool needsDevice; // cables join the device's nodes only when they have channels
        std::function<bool (Project&)> apply; // false: the edit could not be made
    } edits[] = {
        { "a new queue", false, [] (Project& p) { return p.createQueue ("Intro") >= 0; } },
        { "the player moved", false, [] (Project& p)
          {
              // Storing a position changes neither nodes nor connections, so this row shows that
              // the layout of the graph alone counts as an edit.
              p.getPluginHostDocument().getPluginGraph().storeNodePosition (juce::AudioProcessorGraph::NodeID (PluginHostDocument::playerNodeId), { 0.1, 0.9 });
              return true;
          } },
        { "a cable removed", true, [] (Project& p)
          {
              auto& graph = p.getPluginHostDocument().getPluginGraph().graph;
              // The first test guards front() against an empty list. An empty list gives false,
              // which the caller reports as an edit that could not be made.
              return ! graph.getConnections().empty() && graph.removeConnection (graph.getConnections().front());
          } },
    };

    // The skip returns from this helper and not from the test that called it. Both tests have the
    // call as their last statement, so nothing runs on after it.
    if (withDevice && ! hasDummyJackServer())
        GTEST_SKIP() << "no dummy JACK server (scripts/test.sh starts one)";

    TemporaryFolder folder;
    // Optional because the variable is changed only for the case without a device, while it has to
    // last to the end of the function. Declared before the run, it is put back after the window
    // has gone.
    std::optional<ScopedEnvironment> noServer;

    if (! withDevice)
        noServer.emplace ("JACK_DEFAULT_SERVER", "plakoris-no-such-server");

    // Lives as long as the window: no question of the window's goes unanswered.
    juce::String reply = "Cancel";
    ModalAnswerer answerer ([&] (juce::Component& modal) { return clickButton (modal, reply); });
    // Counts the questions answered while the action runs, as a difference: 3 before and 4 after
    // gives 1. The reply is switched for this one action and then returns to "Cancel". This works
    // only for actions that have finished with their questions when they return.
    const auto questionsDuring = [&] (const std::function<void()>& action, const juce::String& replyWith = "Cancel")
    {
        reply = replyWith;
        const int before = answerer.getAnswered();
        action();
        reply = "Cancel";
        return answerer.getAnswered() - before;
    };

    MainWindowRun run (folder.getChildFile ("Plakoris.settings"));
    auto& global = *run.global;
    auto& window = *run.window;

    if (! withDevice && global.getDeviceManager().getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has a sound card: " << global.getDeviceManager().getCurrentAudioDevice()->getName();

    // What the device does to a new project's graph is done: its nodes are in, its
    // connections made, the one-shot restart over.
    const auto settle = [&]
    {
        // Fetched on each call, because New replaces the project and its graph; a reference kept
        // from an earlier round would point into a deleted project.
        auto& graph = global.getProject()->getPluginHostDocument().getPluginGraph().graph;
        EXPECT_TRUE (runMessageLoopUntil ([&]
        {
            // Without a device, four nodes and the finished restart are enough. With one, the
            // device must also be open, since the restart closes it for a time, and at least three
            // connections must be made. An exit question asked earlier could see a graph that is
            // still changing.
            return window.hasRestartedDevice() && graph.getNumNodes() == 4
                   && (! withDevice || (global.getDeviceManager().getCurrentAudioDevice() != nullptr && graph.getConnections().size() >= 3));
        }));
        runMessageLoopFor (200);  // a fixed window: a late change or notice the settled device should not make is no event to wait for
        closeAlertWindows();
    };

    const auto questionsOnExit = [&] { return questionsDuring ([&] { window.closeButtonPressed(); }); };
    // The false makes the command run at once instead of being posted, so its question has been
    // asked and answered when the call returns and is counted by questionsDuring.
    const auto newProject = [&] { global.commandManager.invokeDirectly (Pk_MainCommands::newProjectCommand, false); };

    settle();
    EXPECT_EQ (questionsOnExit(), 0) << "the first project";

    EXPECT_EQ (questionsDuring (newProject), 0) << "New after the first project";
    settle();
    EXPECT_EQ (questionsOnExit(), 0) << "after New";

    for (const auto& edit : edits)
    {
        if (edit.needsDevice && ! withDevice)
            continue;

        ASSERT_TRUE (edit.apply (*global.getProject())) << edit.name << " could not be made";
        // The exit question is answered with "Cancel", so the edited project stays and New has the
        // same edit to ask about. That second question gets "Discard changes", which leaves a
        // clean project for the next edit.
        EXPECT_EQ (questionsOnExit(), 1) << edit.name;
        EXPECT_EQ (questionsDuring (newProject, "Discard changes"), 1) << "New after " << edit.name;
        settle();
    }
}
} // namespace

TEST (MainWindow, AnUntouchedProjectWithoutADeviceNeverAsksToBeSavedAndEditsStillAsk)
{
    expectQuestionsOnlyAfterEdits (false);
}

TEST (MainWindow, AnUntouchedProjectWithADeviceNeverAsksToBeSavedAndEditsStillAsk)
{
    expectQuestionsOnlyAfterEdits (true);
}

TEST (MainWindow, TheStaleEqualizerEntryIsReplaced)
{
    TemporaryFolder folder;
    const auto settingsFile = folder.getChildFile ("Plakoris.settings");

    juce::KnownPluginList old;
    // Starts from the current description and changes only what identifies the plug-in: the
    // identifier becomes empty and the unique id another number. The name still matches, so the
    // entry looks like the equalizer but can no longer be resolved as the present one.
    auto stale = VxLib::PluginHostEnvironment::makeEqualizerDescription();
    stale.fileOrIdentifier = {};
    stale.uniqueId = 1234;
    old.addType (stale);
    // Written before the application starts, since the plug-in list is read at start-up. The XML
    // is put on a single line to serve as one settings value.
    MultiProcessPropertiesFileWrapper (settingsFile)
        .setValue (VxLib::HostingKeys::pluginList, old.createXml()->toString (juce::XmlElement::TextFormat().singleLine()));

    MainWindowRun run (settingsFile, false);
    int equalizers = 0;

    for (const auto& type : run.window->getHostEnvironment()->knownPluginList.getTypes())
        if (type.name == "Tovenna Equalizer")
        {
            // Counting catches both ways to go wrong: a new entry added beside the stale one gives
            // 2, and a stale one removed without a replacement gives 0.
            ++equalizers;
            EXPECT_EQ (type.fileOrIdentifier, "VLM_Equalizer_Plugin_Internal");
        }

    EXPECT_EQ (equalizers, 1);

    // The environment creates the equalizer through the maker's format.
    juce::String error;
    // 44100 and 512 are the sample rate and block size for the instance. A failure returns null
    // and puts the reason into the error text, which the check prints.
    auto instance = run.window->getHostEnvironment()->formatManager.createPluginInstance (
        VxLib::PluginHostEnvironment::makeEqualizerDescription(), 44100.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
}

//==============================================================================
TEST (MainWindow, MenusFromTheModel)
{
    TemporaryFolder folder;
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"), false);
    auto& window = *run.window;

    EXPECT_EQ (window.getMenuBarNames(), juce::StringArray ({ "File", "Edit", "Project", "Options", "View", "Help" }));
    // The six menus have the indices 0 to 5, so 6 is the first one past the end and must give an
    // empty menu.
    EXPECT_TRUE (rowsOf (window.getMenuForIndex (6, {})).empty());

    // Recent files: most recent first, ids from 100.
    for (int i = 0; i < 5; ++i)
        run.global->recentFiles.addFile (folder.getChildFile ("show" + juce::String (i) + ".plakor"));

    const auto file = rowsOf (run.menu (StandaloneFilterWindow::fileMenu));
    // The recent files are the one submenu of the File menu, so the flag finds the row without
    // depending on its position. The assertion comes before the iterator is used.
    const auto recentRow = std::find_if (file.begin(), file.end(), [] (const MenuRow& r) { return r.subMenu; });
    ASSERT_NE (recentRow, file.end());
    EXPECT_EQ (recentRow->text, "Recent Files");
    EXPECT_EQ (file.back().id, StandaloneFilterWindow::exitItem);
    EXPECT_EQ (file.back().text, "Exit");

    // Kept in a variable because the iterator refers to the menu; a temporary would be gone before
    // the loop starts.
    const auto fileMenu = run.menu (StandaloneFilterWindow::fileMenu);

    for (juce::PopupMenu::MenuItemIterator it (fileMenu); it.next();)
    {
        if (auto* sub = it.getItem().subMenu.get())
        {
            const auto recent = rowsOf (*sub);
            ASSERT_EQ (recent.size(), 5u);

            for (int i = 0; i < 5; ++i)
            {
                EXPECT_EQ (recent[(size_t) i].id, 100 + i);
                // The files were added as show0 to show4, so the last one added, show4, gets id
                // 100 and show0 gets id 104.
                EXPECT_EQ (recent[(size_t) i].text, folder.getChildFile ("show" + juce::String (4 - i) + ".plakor").getFullPathName());
            }
        }
    }

    // Options: the auto-select tick follows the option, both ways.
    for (const bool expected : { true, false, true })
    {
        // Each round reads the menu first and toggles the option last, so the ticks go true,
        // false, true. After the third toggle the option is off.
        const auto options = rowsOf (run.menu (StandaloneFilterWindow::optionsMenu));
        ASSERT_GE (options.size(), 3u);
        EXPECT_EQ (options[0].id, StandaloneFilterWindow::keyboardLayoutItem);
        EXPECT_EQ (options[0].text, "Keyboard Layout");
        EXPECT_TRUE (options[1].separator);
        EXPECT_EQ (options[2].id, StandaloneFilterWindow::autoSelectItem);
        EXPECT_EQ (options[2].ticked, expected);
        EXPECT_EQ (run.global->appOptions.getAutoSelect(), expected);
        window.menuItemSelected (StandaloneFilterWindow::autoSelectItem, StandaloneFilterWindow::optionsMenu);
    }

    // View: the window commands with their keys; the full-screen row follows the desktop.
    const struct
    {
        bool fullScreen;
        juce::CommandID lastId;
        const char* lastText;
        const char* lastKey;
    } views[] = { { false, CommandIds::fullScreen, "Full Screen", "F11" },
                  { true, CommandIds::closeFullScreen, "Close Full Screen", "escape" } };

    for (const auto& v : views)
    {
        // The second round enters full screen before it reads the menu. The number of rows stays
        // at four, because the last row changes its command, text and key instead of a row being
        // added.
        if (v.fullScreen)
            run.global->commandManager.invokeDirectly (CommandIds::fullScreen, false);

        const auto view = rowsOf (run.menu (StandaloneFilterWindow::viewMenu));
        ASSERT_EQ (view.size(), 4u);
        EXPECT_EQ (view[0].id, CommandIds::mainWindowToFront);
        EXPECT_EQ (view[0].text, "Main Window to Front");
        EXPECT_EQ (view[0].key, "F2");
        EXPECT_EQ (view[1].id, CommandIds::showHostWindow);
        EXPECT_EQ (view[1].key, "F3");
        EXPECT_EQ (view[2].id, CommandIds::showAudioFileList);
        EXPECT_EQ (view[2].key, "F4");
        EXPECT_EQ (view[3].id, v.lastId);
        EXPECT_EQ (view[3].text, v.lastText);
        EXPECT_EQ (view[3].key, v.lastKey);
    }

    // Leaves full screen again so that the remaining checks, and the settings stored at the end,
    // start from a normal window.
    run.global->commandManager.invokeDirectly (CommandIds::closeFullScreen, false);

    // Every menu row by row: (id, text, key); separators are id 0, submenus id -1. The
    // edit commands come with the main editor, so only Undo is there yet.
    const struct
    {
        // The expected ids are written out as numbers, so a changed command id fails here even if
        // the code stays consistent with itself. "Undo " ends in a space because the name of the
        // step follows it, and there is none yet.
        int menu;
        std::vector<std::tuple<int, juce::String, juce::String>> rows;
    } menus[] = {
        { StandaloneFilterWindow::fileMenu,
          { { 0x200010, "New", "ctrl + N" }, { 0x200020, "Open", "ctrl + O" }, { 0, "", "" },
            { 0x200040, "Save", "ctrl + S" }, { 0x200050, "Save As", "ctrl + shift + S" }, { 0, "", "" },
            { -1, "Recent Files", "" }, { 0, "", "" }, { 6, "Exit", "" } } },
        { StandaloneFilterWindow::editMenu,
          { { 0x1008, "Undo ", "ctrl + Z" }, { 0, "", "" }, { 0x1003, "Cut", "ctrl + X" }, { 0x1004, "Copy", "ctrl + C" },
            { 0x1005, "Paste", "ctrl + V" }, { 0x1002, "Delete", "delete" } } },
        { StandaloneFilterWindow::projectMenu, { { 0x300010, "New Queue", "" } } },
        { StandaloneFilterWindow::optionsMenu,
          { { 5, "Keyboard Layout", "" }, { 0, "", "" }, { 6, "Select Triggered Items", "" }, { 11, "Appearance", "" },
            { 0, "", "" }, { 1, "Audio/Midi Setup", "" }, { 0x400080, "Reset Audio Device", "ctrl + R" },
            { 12, "Advanced/Expert Settings", "" } } },
        { StandaloneFilterWindow::helpMenu,
          { { 0x900001, "About Plakoris", "" }, { 2, "Online Help", "" }, { 8, "Check for Updates", "" } } },
    };

    for (const auto& m : menus)
    {
        const auto rows = rowsOf (run.menu (m.menu));
        // The sizes must match before the rows are compared by index, or the loop could read past
        // the end of the expected list.
        ASSERT_EQ (rows.size(), m.rows.size()) << window.getMenuBarNames()[m.menu];

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& [id, text, key] = m.rows[i];
            SCOPED_TRACE (window.getMenuBarNames()[m.menu] + " row " + juce::String ((int) i));
            EXPECT_EQ (rows[i].separator, id == 0);
            EXPECT_EQ (rows[i].subMenu, id == -1);

            // The 0 and -1 in the table are marks for separators and submenus, not ids to look
            // for, so the id is compared for ordinary rows only.
            if (id > 0)
                EXPECT_EQ (rows[i].id, id);

            EXPECT_EQ (rows[i].text, text);
            EXPECT_EQ (rows[i].key, key);
        }
    }

    // Undo names the step it takes back as soon as one is recorded.
    {
        // The step lives in a scope of its own, so it has ended by the time the Edit menu is built
        // and read below.
        const Project::ScopedUndo step (*run.global->getProject(), "map key");
        run.global->getProject()->getKeyMapping().setActionForTrigger (VxLib::Trigger::forKey (7), VxLib::PlayPlanAction (VxLib::PlayPlanAction::AudioInAction),
                                                                       juce::Colours::red);
    }
    EXPECT_EQ (rowsOf (run.menu (StandaloneFilterWindow::editMenu))[0].text, "Undo \"map key\"");
}

TEST (MainWindow, WindowCommandsTitleAndCommandChain)
{
    // Held during the whole test, because the test brings windows to the front and moves the focus
    // on the shared display. Declared first, it is released last, after the window is gone.
    const ScopedDisplayInput focus;
    TemporaryFolder folder;
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"));
    auto& window = *run.window;
    auto& commands = run.global->commandManager;
    auto& desktop = juce::Desktop::getInstance();

    // Full screen in and out, by F11 and by Escape; Escape is taken also when not full screen.
    EXPECT_TRUE (commands.invokeDirectly (CommandIds::fullScreen, false));
    EXPECT_EQ (desktop.getKioskModeComponent(), &window);
    // The command behind F11 switches both ways, so calling it again leaves full screen. The
    // command behind Escape only leaves it, and still reports success when there is nothing to
    // leave.
    EXPECT_TRUE (commands.invokeDirectly (CommandIds::fullScreen, false));
    EXPECT_EQ (desktop.getKioskModeComponent(), nullptr);
    EXPECT_TRUE (commands.invokeDirectly (CommandIds::fullScreen, false));
    EXPECT_TRUE (commands.invokeDirectly (CommandIds::closeFullScreen, false));
    EXPECT_EQ (desktop.getKioskModeComponent(), nullptr);
    EXPECT_TRUE (commands.invokeDirectly (CommandIds::closeFullScreen, false));

    const auto* mapping = commands.getKeyMappings();
    EXPECT_EQ (mapping->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)), CommandIds::closeFullScreen);
    EXPECT_EQ (mapping->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F11Key)), CommandIds::fullScreen);

    // Main window to front.
    juce::DocumentWindow other ("other", juce::Colours::white, 0, true);
    other.setBounds (window.getBounds().reduced (20));
    other.setVisible (true);
    other.toFront (true);
    // Gives the other window time to come to the front. Without that the main window might still
    // be the front one, and the command would have nothing to do.
    runMessageLoopFor (50);
    EXPECT_TRUE (commands.invokeDirectly (CommandIds::mainWindowToFront, false));
    // JUCE keeps the frontmost top-level component at the end of the desktop's list. The wait is
    // needed because the window system may apply the new order later.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return desktop.getComponent (desktop.getNumComponents() - 1) == &window; }));

    // The title follows the project file.
    const auto titled = AppVersion::getApplicationTitle() + " - " + folder.getChildFile ("show.plakor").getFullPathName();
    run.global->projectFileValue = folder.getChildFile ("show.plakor").getFullPathName();
    // A juce::Value tells its listeners through the message loop, so the title changes only after
    // the loop has run.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.getName() == titled; })) << window.getName();
    run.global->projectFileValue = juce::String();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.getName() == AppVersion::getApplicationTitle() + " - "; }));

    // Ids the window does not handle go on along the chain.
    EXPECT_FALSE (window.perform (juce::ApplicationCommandTarget::InvocationInfo (CommandIds::cut)));
    // The window carries out this command although it does not list it among its own five below.
    // Whoever changes that list must not take it for everything perform() accepts.
    EXPECT_TRUE (window.perform (juce::ApplicationCommandTarget::InvocationInfo (CommandIds::hideHostWindow)));
    juce::Array<juce::CommandID> ids;
    window.getAllCommands (ids);
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ CommandIds::fullScreen, CommandIds::closeFullScreen, CommandIds::mainWindowToFront,
                                                    CommandIds::showHostWindow, CommandIds::showAudioFileList }));
}

TEST (MainWindow, OnlineHelpOpensOnlyWebAddresses)
{
    // Each row says whether a stored address is used as it is or replaced by the default one.
    // Besides a web scheme and a host name, the characters count: ?, = and # pass, while quotes,
    // $, ;, |, & and the backtick make the whole address fall back. Nothing is cut out or escaped.
    const struct
    {
        const char* stored;
        bool kept;
    } cases[] = { { "", false },
                  { "https://help.example.org/plakoris", true },
                  { "http://help.example.org/manual.html", true },
                  { "file:///etc/passwd", false },
                  { "/usr/bin/xterm", false },
                  { "javascript:alert(1)", false },
                  { "https://", false },
                  { "https://a.example.org/x\" --new-window", false },
                  { "https://help.example.org/manual?topic=keys#start", true },
                  { "https://a.example.org/$(id)", false },
                  { "https://a.example.org/${IFS}", false },
                  { "https://a.example.org/x;id", false },
                  { "https://a.example.org/x|id", false },
                  { "https://a.example.org/?a=1&b=2", false },
                  { "https://a.example.org/`id`", false },
                  { "https://a.example.org/it's", false } };

    for (const auto& c : cases)
        EXPECT_EQ (StandaloneFilterWindow::getOnlineHelpAddress (c.stored),
                   c.kept ? juce::String (c.stored) : juce::String (StandaloneFilterWindow::defaultOnlineHelpAddress))
            << c.stored;
}

TEST (MainWindow, OnlineHelpLaunchesNothingButTheOpenerWithOneAddress)
{
    TemporaryFolder folder;
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"), false);
    // Stands in for the system's opener and records the arguments of each launch, so the test sees
    // what would have been opened without a browser starting.
    RecordingOpener opener;
    const auto marker = folder.getChildFile ("ran");
    // If a shell ever expanded the stored text, this command would create the marker file. ${IFS}
    // expands to white space there, which spares the address a literal space.
    const auto touchMarker = "touch${IFS}" + marker.getFullPathName();
    const juce::String manual (StandaloneFilterWindow::defaultOnlineHelpAddress);

    const struct
    {
        juce::String stored;
        juce::String launched;
    } cases[] = { { "https://example.com/$(" + touchMarker + ")", manual },
                  { "https://example.com/`" + touchMarker + "`", manual },
                  { "https://example.com/x;" + touchMarker, manual },
                  { "https://example.com/x|" + touchMarker, manual },
                  { "https://example.com/x&" + touchMarker, manual },
                  { "https://help.example.org/plakoris/manual.html", "https://help.example.org/plakoris/manual.html" } };

    int runs = 0;

    for (const auto& c : cases)
    {
        run.global->getSettings().setValue (AppKeys::OnlineHelpAddress, c.stored);
        run.window->menuItemSelected (StandaloneFilterWindow::onlineHelpItem, StandaloneFilterWindow::helpMenu);
        // waitForRuns takes the total so far, not the number of new launches, so the counter is
        // raised with each case. The assertion also protects the call to back().
        ASSERT_TRUE (opener.waitForRuns (++runs)) << c.stored;
        // A launch with one argument joins to exactly that argument. A second argument would show
        // up behind a bar and fail the comparison.
        EXPECT_EQ (opener.getRuns().back().joinIntoString ("|"), c.launched) << c.stored;
        EXPECT_FALSE (marker.exists()) << c.stored;
    }

    // Repeats the count after the last case, so that an additional launch recorded by then is
    // noticed as well.
    EXPECT_EQ ((int) opener.getRuns().size(), runs);
}

TEST (MainWindow, OnlineHelpWithoutABrowserShowsTheAddressToCopy)
{
    TemporaryFolder folder;
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"), false);
    const juce::String address ("https://help.example.org/plakoris/manual.html");
    run.global->getSettings().setValue (AppKeys::OnlineHelpAddress, address);
    // The message takes the keyboard focus and copies to the clipboard, both the display's.
    const ScopedDisplayInput input;

    const struct
    {
        const char* what;
        const char* opener;
    } cases[] = { { "no opener on the PATH", "" }, { "an opener that finds no web browser", "exit 3" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StandInOpener opener (c.opener);
        run.window->menuItemSelected (StandaloneFilterWindow::onlineHelpItem, StandaloneFilterWindow::helpMenu);

        // Searches the desktop again on each call, because the message appears some time after the
        // menu call and is gone after the button. A box that exists but is not showing is passed
        // over. The cast gives both return statements the same type, which the lambda needs.
        const auto findMessage = []
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->isShowing())
                    return alert;

            return static_cast<juce::AlertWindow*> (nullptr);
        };

        ASSERT_TRUE (runMessageLoopUntil ([&] { return findMessage() != nullptr; })) << "no message";
        // Good only while the message is up. After the button is clicked the test goes back to
        // findMessage() and does not touch this reference again.
        auto& message = *findMessage();
        EXPECT_EQ (message.getDescription(), juce::String (OnlineHelp::noBrowserTitle) + ". " + OnlineHelp::noBrowserMessage);
        ASSERT_NE (message.getTextEditor (OnlineHelp::addressFieldName), nullptr);
        EXPECT_EQ (message.getTextEditorContents (OnlineHelp::addressFieldName), address);
        EXPECT_TRUE (message.getTextEditor (OnlineHelp::addressFieldName)->isReadOnly()) << "there to copy, not to edit";
        // The whole address shows in the field (kept to be looked at too).
        const auto* field = message.getTextEditor (OnlineHelp::addressFieldName);
        // An address 300 pixels wide with a left indent of 4 needs a field of at least 304.
        EXPECT_GE (field->getWidth(), juce::roundToInt (field->getFont().getStringWidthFloat (address)) + field->getLeftIndent())
            << "the field cuts the address";
        keepTestArtefact (message.createComponentSnapshot (message.getLocalBounds()), "OnlineHelpWithoutABrowser");

        // Focused, the whole address selected: ctrl+C copies it at once.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return field->hasKeyboardFocus (false); })) << "the address field has no keyboard focus";
        EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, address.length()));
        // Puts a known text on the clipboard first; otherwise the address left there by the round
        // before could make a failed copy look like a good one.
        juce::SystemClipboard::copyTextToClipboard ("before");
        ASSERT_NE (field->getPeer(), nullptr);
        // Sent through the native window, so the key goes to the component that has the focus, as
        // a real key press would, and not directly to the field.
        field->getPeer()->handleKeyPress (juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 'c'));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), address);

        EXPECT_TRUE (clickButton (message, "OK"));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return findMessage() == nullptr; })) << "the button closes it";
    }
}

//==============================================================================
TEST (MainWindow, AFailedSaveKeepsTheProjectForRecentFilesAndTheHandOver)
{
    TemporaryFolder folder;
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"), false);
    auto& global = *run.global;

    const auto good = folder.getChildFile ("good.plakor");
    ASSERT_EQ (global.getProjectContainer()->saveAs (good, false, false, false), juce::FileBasedDocument::savedOk);
    global.recentFiles.clear();
    // The list was cleared just before, so this file is the first entry and the one that
    // firstRecentFileItem opens.
    global.recentFiles.addFile (good);

    OpenRequests requests;
    requests.windowReady ([&] (const juce::String& file, bool discard) { run.window->openProjectFile (juce::File (file), discard); }, {});
    runMessageLoopFor (20);

    // Three ways to open the same file: from the recent files, handed over by another instance and
    // directly by the window. All of them must treat unsaved work alike, so each goes through the
    // same steps below.
    const std::function<void()> ways[] = {
        [&] { run.window->menuItemSelected (StandaloneFilterWindow::firstRecentFileItem, StandaloneFilterWindow::fileMenu); },
        [&] { requests.handOver (good.getFullPathName()); },
        [&] { run.window->openProjectFile (good, false); },
    };

    for (const auto& openGood : ways)
    {
        // Unsaved work in a project whose folder cannot be made (below a regular file).
        global.newProject (nullptr);
        runMessageLoopFor (20);
        const auto plain = folder.getChildFile ("plain.txt");
        plain.replaceWithText ("a file, not a folder");
        // A folder cannot be created below a regular file, whatever rights the user has, so saving
        // fails reliably. Write protection would not stop a run as root.
        global.getProjectContainer()->setFile (plain.getChildFile ("sub").getChildFile ("show.plakor"));
        ASSERT_GE (global.getProject()->createQueue ("unsaved"), 0);
        // Kept to compare addresses: after the failed save it must be the very same project
        // object, and not a copy loaded again.
        auto* before = global.getProject();

        {
            ModalAnswerer answer ([] (juce::Component& modal) { return clickButton (modal, "Save"); });
            openGood();
            // Exactly one question is answered here. The message about the failed save is counted
            // separately further down, where it is closed.
            EXPECT_EQ (answer.getAnswered(), 1);
        }

        EXPECT_EQ (global.getProject(), before) << "the unsaved project stays";
        {
            // The queues are read under the project's lock. The scope ends before the message loop
            // runs again, so the lock is not held while other work goes on.
            const juce::ScopedLock sl (global.getProject()->getLock());
            ASSERT_GT (global.getProject()->getQueues().size(), 0);
            EXPECT_EQ (global.getProject()->getQueues().getLast()->getListName(), "unsaved");
        }

        runMessageLoopFor (50);
        EXPECT_EQ (closeAlertWindows().size(), 1) << "the failed save is told";

        // Discarding the changes opens the file.
        {
            ModalAnswerer answer ([] (juce::Component& modal) { return clickButton (modal, "Discard changes"); });
            openGood();
        }

        EXPECT_NE (global.getProject(), before);
        // The round ends with the good file open; the next one begins with a new project again, so
        // the three ways do not depend on each other.
        EXPECT_EQ (global.getProjectContainer()->getFile(), good);
        closeAlertWindows();
    }
}

TEST (MainWindow, AFileHandedOverDuringADocumentCommandOpensAfterIt)
{
    TemporaryFolder folder;
    OpenRequests requests; // outlives the global state, as the application's does
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"), false);
    auto& global = *run.global;
    MainApplication::connectOpenRequests (requests, global, *run.window, {});
    runMessageLoopFor (20);  // what the window's start posted runs first, as before any other instance can hand a file over; no message marks the last of it

    const auto first = folder.getChildFile ("first.plakor");
    const auto second = folder.getChildFile ("second.plakor");
    ASSERT_EQ (global.getProjectContainer()->saveAs (first, false, false, false), juce::FileBasedDocument::savedOk);
    // The same project saved under two names is enough, since the test tells the files apart by
    // path and not by content.
    ASSERT_EQ (global.getProjectContainer()->saveAs (second, false, false, false), juce::FileBasedDocument::savedOk);

    // Unsaved work: opening the first file asks about it, and the question runs the
    // message loop, where the second file arrives from another instance.
    global.newProject (nullptr);
    ASSERT_GE (global.getProject()->createQueue ("unsaved"), 0);

    bool secondHandedOver = false;
    ModalAnswerer answer ([&] (juce::Component& modal)
    {
        // The exchange returns the old value and sets the flag, so the second file is handed over
        // at the first question only, even if more questions follow.
        if (! std::exchange (secondHandedOver, true))
            requests.handOver (second.getFullPathName());

        return clickButton (modal, "Discard changes");
    });

    requests.handOver (first.getFullPathName());
    ASSERT_TRUE (secondHandedOver);
    // The first file must be the open one at this point. Its opening was under way when the second
    // arrived, so the second has to wait for the message loop that runs next.
    EXPECT_EQ (global.getProjectContainer()->getFile().getFullPathName(), first.getFullPathName());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return global.getProjectContainer()->getFile() == second; }))
        << "the file handed over during Open is opened after it; open: " << global.getProjectContainer()->getFile().getFullPathName();
}

TEST (MainWindow, AFileHandedOverDuringOpensSaveQuestionWaitsUntilItsChooserHasClosed)
{
    TemporaryFolder folder;
    OpenRequests requests;
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"), false);
    auto& global = *run.global;
    MainApplication::connectOpenRequests (requests, global, *run.window, {});
    runMessageLoopFor (20);  // what the window's start posted runs first, as before any other instance can hand a file over; no message marks the last of it

    const auto handed = folder.getChildFile ("handed.plakor");
    ASSERT_EQ (global.getProjectContainer()->saveAs (handed, false, false, false), juce::FileBasedDocument::savedOk);
    global.newProject (nullptr);
    ASSERT_GE (global.getProject()->createQueue ("unsaved"), 0);

    // File > Open asks about the unsaved work; the file arrives from another instance while
    // the question is up. Every question is answered "Discard changes". Once the chooser
    // that follows is up, the messages posted until then (the hand-over's among them) run;
    // what is on screen then is noted, and the chooser is dismissed.
    bool handedOver = false, chooserSeen = false, looked = false;
    juce::String openWhileTheChooserRuns;
    juce::StringArray boxesWhileTheChooserRuns;
    int modalsWhileTheChooserRuns = 0;
    // Tells two kinds of modal component apart. One that contains a file browser is Open's
    // chooser; anything else is taken for the question about unsaved work, and the first of these
    // triggers the hand-over.
    ModalAnswerer answer ([&] (juce::Component& modal)
    {
        if (findChild<juce::FileBrowserComponent> (modal) != nullptr)
        {
            if (! std::exchange (chooserSeen, true))
                juce::MessageManager::callAsync ([&]
                {
                    looked = true;
                    openWhileTheChooserRuns = global.getProjectContainer()->getFile().getFullPathName();
                    boxesWhileTheChooserRuns = alertWindowTitles();
                    modalsWhileTheChooserRuns = juce::ModalComponentManager::getInstance()->getNumModalComponents();
                });

            // Returns false until the posted look has run, so the chooser stays up and the
            // answerer is asked again. Cancelling earlier would close it before the hand-over's
            // message had its chance to open the file too soon.
            return looked && clickButton (modal, "Cancel");
        }

        if (! std::exchange (handedOver, true))
            requests.handOver (handed.getFullPathName());

        return clickButton (modal, "Discard changes");
    });

    EXPECT_TRUE (global.commandManager.invokeDirectly (Pk_MainCommands::openCommand, false));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return looked; }));
    EXPECT_TRUE (handedOver);
    EXPECT_NE (openWhileTheChooserRuns, handed.getFullPathName()) << "opened while Open's chooser was up";
    EXPECT_TRUE (boxesWhileTheChooserRuns.isEmpty()) << boxesWhileTheChooserRuns.joinIntoString (", ");
    // The one modal component is the chooser itself. A second one would mean that the hand-over
    // had started its own question on top of it.
    EXPECT_EQ (modalsWhileTheChooserRuns, 1) << "the chooser was not alone";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return global.getProjectContainer()->getFile() == handed; }))
        << "the file handed over is opened once the chooser has closed; open: "
        << global.getProjectContainer()->getFile().getFullPathName();
    EXPECT_FALSE (global.mainCommands->isDocumentCommandRunning());
}

TEST (MainWindow, TheEnvironmentWindowFollowsTheProjectAndIsRecordedInIt)
{
    TemporaryFolder folder;
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"));
    auto& global = *run.global;
    auto* hostWindow = run.window->getHostWindow();
    ASSERT_NE (hostWindow, nullptr);
    EXPECT_FALSE (hostWindow->isVisible());

    // What the display shows: the main window, and neither side window until asked for.
    EXPECT_TRUE (isMappedOnDisplay (*run.window));
    EXPECT_FALSE (isMappedOnDisplay (*hostWindow));
    EXPECT_FALSE (isMappedOnDisplay (*run.window->getAudioFileListWindow()));

    // Asks the global state for the project each time, because opening a file replaces it. A
    // project without the property counts as one with the window closed.
    const auto recorded = [&] { return (bool) global.getProject()->getHostWindowState().getProperty (VxLib::Keys::HostWindowOpen, false); };

    // F3 shows it and the project records it; the close button hides it again.
    EXPECT_TRUE (global.commandManager.invokeDirectly (CommandIds::showHostWindow, false));
    EXPECT_TRUE (hostWindow->isVisible());
    EXPECT_TRUE (isMappedOnDisplay (*hostWindow));
    EXPECT_TRUE (recorded());

    const auto openFile = folder.getChildFile ("open.plakor");
    // Saved while the window is open, so this file holds the open state. The file saved further
    // down, after the window is closed, holds the opposite, and the two differ in what they ask
    // for.
    ASSERT_EQ (global.getProjectContainer()->saveAs (openFile, false, false, false), juce::FileBasedDocument::savedOk);

    hostWindow->closeButtonPressed();
    EXPECT_FALSE (hostWindow->isVisible());
    EXPECT_FALSE (recorded());
    const auto closedFile = folder.getChildFile ("closed.plakor");
    ASSERT_EQ (global.getProjectContainer()->saveAs (closedFile, false, false, false), juce::FileBasedDocument::savedOk);

    // Opening a project shows or hides the window as that project recorded it.
    ASSERT_TRUE (run.window->openProjectFile (openFile, true));
    // Before this the window was hidden, and the project opened second hides it again. Going both
    // ways shows that the window follows the file and does not just keep its last state.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return hostWindow->isVisible(); }));
    ASSERT_TRUE (run.window->openProjectFile (closedFile, true));
    EXPECT_FALSE (hostWindow->isVisible());

    // F4 shows the file list.
    EXPECT_TRUE (global.commandManager.invokeDirectly (CommandIds::showAudioFileList, false));
    EXPECT_TRUE (run.window->getAudioFileListWindow()->isVisible());
}

TEST (MainWindow, OpeningTheAudioSetupSilencesEveryVoice)
{
    TemporaryFolder folder;
    MainWindowRun run (folder.getChildFile ("Plakoris.settings"), false);
    auto& project = *run.global->getProject();
    auto* pool = ProjectAudioPoolAdapter::getEnginePool (project.getAudioPool());
    ASSERT_NE (pool, nullptr);

    // An audio input action needs no sound file, so a voice can be started without preparing one.
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::AudioInAction);
    action.playMode = VxLib::PlayPlanAction::PlayOnce;
    action.routing = VxLib::ChannelMixerArray<float> (run.global->numOutputChannels);
    const auto trigger = VxLib::Trigger::forKey (5);
    project.getKeyMapping().setActionForTrigger (trigger, action, juce::Colours::aquamarine);
    const auto entry = project.getKeyMapping().getActionForTrigger (trigger);
    project.getAudioPool().executePlayPlanAction (entry.action, entry.trigger, 44100.0);
    // Exactly one voice must be running before the dialog opens, or finding none later would prove
    // nothing.
    ASSERT_EQ (pool->getNumVoices(), 1);

    // -1 is no possible number of voices, so a dialog that never appears cannot pass for one that
    // found silence.
    int voicesWhileShown = -1;
    ModalAnswerer answer ([&] (juce::Component& modal)
    {
        // Counted while the dialog is up, since the voices have to be gone by then and not merely
        // after it has closed.
        voicesWhileShown = pool->getNumVoices();
        modal.exitModalState (0);
        return true;
    });
    run.window->menuItemSelected (StandaloneFilterWindow::audioMidiSetupItem, StandaloneFilterWindow::optionsMenu);
    EXPECT_EQ (answer.getAnswered(), 1);
    EXPECT_EQ (voicesWhileShown, 0);
}

TEST (MainWindow, OptionsItemsOpenTheSkinEditorAndTheExpertSettings)
{
    TemporaryFolder folder;
    const auto settingsFile = folder.getChildFile ("Plakoris.settings");
    MainWindowRun run (settingsFile);

    const auto findSkinEditor = []
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* skinner = dynamic_cast<VxLib::SkinnerWindow*> (desktop.getComponent (i)))
                return skinner;

        return static_cast<VxLib::SkinnerWindow*> (nullptr);
    };

    run.window->menuItemSelected (StandaloneFilterWindow::skinEditorItem, StandaloneFilterWindow::optionsMenu);
    EXPECT_NE (findSkinEditor(), nullptr);
    // Closed here so that it is not left on the desktop for the expert settings steps that follow.
    VxLib::SkinnerWindow::closeCurrentWindow();

    // Choosing 16 channels writes them and asks for a restart; choosing them again does not.
    for (const bool changes : { true, false })
    {
        SCOPED_TRACE (changes ? "first choice" : "same choice again");
        ModalAnswerer answer ([] (juce::Component& modal)
        {
            auto* dialog = dynamic_cast<juce::AlertWindow*> (&modal);

            // Any other modal component is left unanswered, so the choice below is made in the
            // expert settings box and nowhere else.
            if (dialog == nullptr || dialog->getName() != StandaloneFilterWindow::expertSettingsTitle)
                return false;

            dialog->getComboBoxComponent ("e")->setSelectedId (2);
            return clickButton (modal, "Save Settings");
        });

        run.window->menuItemSelected (StandaloneFilterWindow::expertSettingsItem, StandaloneFilterWindow::optionsMenu);
        EXPECT_EQ (answer.getAnswered(), 1);
        // Read from the disk while the application is still running, which shows that "Save
        // Settings" writes at once and does not wait for the teardown.
        EXPECT_EQ (juce::PropertiesFile (settingsFile, juce::PropertiesFile::Options()).getIntValue (AppKeys::MaxChannelsIntern), 16);
        // The first round changes the stored count and expects the notice. The second saves the
        // same 16 again and expects none, so the box depends on a change and not on saving.
        EXPECT_EQ (alertWindowTitles().contains ("Number of internally used channels changed!"), changes);
        closeAlertWindows();
    }

    // The settings file already says 16 while the running state still has 8.
    EXPECT_EQ (run.global->numInputChannels, 8) << "the new count counts from the next start";
}
