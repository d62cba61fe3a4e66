/*
 * Runs the main window and, through it, the life of the audio side: plug-in environment, player,
 * audio device, first project, editor and secondary windows are built in that order and taken down
 * in an order that keeps each user alive no longer than what it uses. Opening the device leaves a
 * problem text and a retry flag that the notice and the device watch pick up later in
 * construction. Menu choices and key commands meet in the same few methods, so Exit and the close
 * button share one path. That path asks about unsaved work, stores the window settings and then
 * requests the quit; the destructor stores them only if this has not happened.
 */
#include "app/StandaloneFilterWindow.h"

#include "foundation/AudioDeviceChoice.h"
#include "foundation/Base64Block.h"
#include "app/AppKeys.h"
#include "foundation/IdentifierKeys.h"
#include "app/AppVersion.h"
#include "app/AudioDeviceNotice.h"
#include "app/CommandIds.h"
#include "app/Pk_AudioFileListWindow.h"
#include "app/CommandKeyListener.h"
#include "app/HiddenWindowStart.h"
#include "app/Pk_Global.h"
#include "app/Pk_HostWindow.h"
#include "app/Pk_MainCommands.h"
#include "app/PlayerEditorInstaller.h"
#include "app/QuitRequest.h"
#include "app/UpdateCheck.h"
#include "app/WindowFrame.h"
#include "engine/player/MainProcessor.h"
#include "engine/player/PlakorPluginFormat.h"
#include "engine/project/ProjectAudioPoolAdapter.h"
#include "equalizer/EqualizerProcessorType.h"
#include "gui/SkinnerWindow.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "skins/SkinDefaultColours.h"
#include "views/editor/MainEditor.h"

namespace
{
/** Stands in as content while the player installs no editor. */
class EmptyContent : public juce::Component
{
public:
    EmptyContent() { setSize (800, 600); }
};

// Set while leaveFullScreen runs, so that a callback from the toolkit in the middle of it cannot
// start it a second time.
bool isLeavingFullScreen = false;

} // namespace

//==============================================================================
StandaloneFilterWindow::StandaloneFilterWindow (Pk_Global& globalToUse, const juce::String& title, bool showWindow)
    : juce::DocumentWindow (title, juce::Colours::darkgrey,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false),
      global (globalToUse)
{
    // Replaces the minimise and close pair given to the base class with all three buttons; false
    // keeps them on the right.
    setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, false);
    addHiddenToDesktop (*this);

    // On this platform the menu bar lives inside the window.
    setMenuBar (this);
    // Lets the menu bar follow changes in the command manager. The destructor passes nullptr,
    // because the manager belongs to the global state and outlives this window.
    setApplicationCommandManagerToWatch (&global.commandManager);
    addKeyListener (&global.getCommandKeys());
    setName (AppVersion::getApplicationTitle());
    global.projectFileValue.addListener (this);
    // Calls getAllCommands and getCommandInfo of this object at once, in the middle of
    // construction, so those two must not touch members that are set further down.
    global.commandManager.registerAllCommandsForTarget (this);

    // The player, its format and the maker's processors go into the environment, which
    // completes the global state's services before the first project exists.
    hostEnvironment = std::make_unique<VxLib::PluginHostEnvironment> (&global.getDeviceManager(), &global.getSettings(),
                                                                         static_cast<VxLib::PluginHostEnvironmentCallback*> (this));
    // Has to come before getPlayerServices is used: the next line dereferences the services that
    // this call completes.
    global.setHostEnvironment (*hostEnvironment);
    processor = std::make_unique<MainProcessor> (*global.getPlayerServices());
    installPlayerEditor (*processor, global, *this);
    global.getPlayerServices()->mainWindow = this;
    processor->setPlayConfigDetails (global.numInputChannels, global.numOutputChannels,
                                     MainProcessor::initialSampleRate, MainProcessor::initialBlockSize);
    PlakorPluginFormat::installPlayer (*hostEnvironment, *processor);

    // The processor type is added while the format is still held here; after the move the
    // environment owns it and this pointer is empty.
    auto makersFormat = std::make_unique<VxLib::VLMAudioPluginFormat>();
    makersFormat->addProcessorType (VxLib::makeEqualizerProcessorType());
    hostEnvironment->addFormat (std::move (makersFormat));
    hostEnvironment->repairKnownPluginList();
    global.processor = processor.get();

    // Runs before the first project is made, so that outside scan mode global.sampleRate already
    // holds the device's rate, or 44100 without a device.
    openAudioDevice (global.scanMode);

    global.newProject (nullptr);

    if (auto* project = global.getProject())
        project->updateSavedStateHash();

    auto& settings = global.getSettings();

    // Counterpart of the end of the destructor, which stores the player's state as Base64 under
    // the same key. A missing, undecodable or empty value leaves the player as it was built.
    juce::MemoryBlock state;

    if (VxLib::decodeBase64Block (settings.getValue (AppKeys::filterState), state) && state.getSize() > 0)
        processor->setStateInformation (state.getData(), (int) state.getSize());

    global.recentFiles.restoreFromString (settings.getValue (AppKeys::recentFiles));

    // Both windows exist before the content, since the editor and the command keys are added to
    // the host window's key listeners below. From here on componentVisibilityChanged hears when
    // the host window is shown or hidden.
    audioFileListWindow = std::make_unique<Pk_AudioFileListWindow> (global);
    hostWindow = std::make_unique<Pk_HostWindow> (global, *hostEnvironment);
    hostWindow->addComponentListener (this);

    // Content: the player's editor, or an empty stand-in while none is installed.
    juce::Component* content = processor->createEditorIfNeeded();

    if (content == nullptr)
        content = new EmptyContent();

    // The window now owns the content and takes on its size. This already calls resized, at a time
    // when deviceNotice is still null.
    setContentOwned (content, true);

    // Keys pressed in plug-in windows play items and reach the commands.
    if (auto* editorKeys = dynamic_cast<juce::KeyListener*> (content))
        hostWindow->keyListeners.add (editorKeys);

    // The editor's level meter shows the output of this project and of every later one.
    if (auto* meter = findLevelMeter())
        if (auto* container = global.getProjectContainer())
            container->setLevelMeter (meter);

    hostWindow->keyListeners.add (&global.getCommandKeys());

    // Over the content, so added after it.
    deviceNotice = std::make_unique<AudioDeviceNotice>();
    juce::Component::addChildComponent (deviceNotice.get());

    // After setContentOwned, which sized the window to its content and would otherwise overwrite
    // the stored bounds.
    restoreWindowBounds();

    // A window created hidden neither looks for updates nor reports a device problem.
    if (showWindow)
    {
        setVisible (true);

        // Posted rather than called, so the check starts from the message loop in
        // handleCommandMessage, when construction is complete.
        if (UpdateCheck::isAutomaticCheckDue (global.appOptions, juce::Time::getCurrentTime()))
            postCommandMessage (updateCheckCommandMessage);

        showDeviceProblem();
    }

    global.undoChangedBroadcaster.addChangeListener (this);

    if (global.mainCommands != nullptr)
    {
        // The main commands get a pointer to this window and a function that captures it; the
        // destructor has to clear both, since the commands object is not owned here.
        global.mainCommands->setWindow (this);
        global.mainCommands->findLevelMeter = [this] { return findLevelMeter(); };
    }

    if (! global.scanMode)
    {
        // The callbacks use deviceNotice, so the notice is created before the watch and destroyed
        // after it. The first one also reads deviceWatch, which is assigned only when the
        // constructor of the watch has returned, so it must not be called from inside that
        // constructor.
        deviceWatch = std::make_unique<AudioDeviceWatch> (
            global.getDeviceManager(),
            [this] (const juce::String& deviceName)
            {
                deviceNotice->show (deviceProblemTitle, AudioDeviceWatch::describeLoss (deviceName, deviceWatch->getRetries()));
            },
            [this] { deviceNotice->hide(); },
            [this] { deviceNotice->show (deviceProblemTitle, AudioDeviceWatch::describeRetriesEnded()); });
        deviceWatch->setWaitNotice ([this] (const juce::String& choiceName)
        {
            deviceNotice->show (deviceProblemTitle, AudioDeviceWatch::describeStoredChoiceRetry (choiceName, deviceWatch->getRetries()));
        });
        // The wait notice and the interval are in place before the retry of the stored choice
        // starts, so the first attempt already runs with them.
        deviceWatch->setRetryIntervalMs (deviceRetryIntervalMs);

        if (retryStoredDeviceChoice)
            deviceWatch->retryStoredChoice();
    }

    // Used as a single shot: timerCallback stops the timer on its first call and then resets the
    // open device once.
    startTimer (deviceRestartDelayMs);
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    // The timer and the watch go first, so that no device reset or retry starts during the
    // teardown; the notice follows because the callbacks of the watch use it.
    stopTimer();
    deviceWatch.reset();
    deviceNotice.reset();
    global.undoChangedBroadcaster.removeChangeListener (this);

    if (global.mainCommands != nullptr)
    {
        global.mainCommands->setWindow (nullptr, nullptr);
        global.mainCommands->findLevelMeter = nullptr;
    }

    // Needs the project and its audio pool, so it stands well before deleteProject.
    deleteAllVoices();

    setMenuBar (nullptr);
    setApplicationCommandManagerToWatch (nullptr);
    removeKeyListener (&global.getCommandKeys());
    global.projectFileValue.removeListener (this);

    // closeButtonPressed has normally stored them already and has left full screen since. Storing
    // again would then write isMaximized as false, and the next start would not return to full
    // screen.
    if (! windowSettingsStored)
        storeWindowSettings();

    // The editor goes while the processor still exists, because the processor must be told about
    // it first.
    deleteContentComponent();

    if (hostWindow != nullptr)
        hostWindow->removeComponentListener (this);

    // The host window refers to the environment and both windows to the global state, so they are
    // deleted ahead of the environment. The plug-in windows are closed next, while the project's
    // graph can still be reached.
    hostWindow.reset();
    audioFileListWindow.reset();
    closeProjectPluginWindows();

    // The device stops before the project's graph goes: the audio thread must not run a
    // graph that is being deleted.
    VxLib::saveAudioDeviceState (global.getDeviceManager(), global.getSettings().getFile());
    global.deleteProject();

    // The state is read while the processor is alive, and after the project has been deleted. The
    // constructor reads it back at the next start.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    global.getSettings().setValue (AppKeys::filterState, state.toBase64Encoding());
    global.getSettings().saveIfNeeded();

    // The shared pointers are cleared before the objects behind them are deleted, so nobody finds
    // a dangling one through the global state or the services.
    global.processor = nullptr;
    global.getPlayerServices()->mainWindow = nullptr;

    // The environment's formats refer to the processor; the processor to the services.
    hostEnvironment.reset();
    processor.reset();
    global.clearHostEnvironment();
    updateChecker.reset();
}

juce::Component* StandaloneFilterWindow::findLevelMeter()
{
    if (auto* editor = dynamic_cast<MainEditor*> (getContentComponent()))
        return &editor->getLevelMeter();

    return nullptr;
}

//==============================================================================
void StandaloneFilterWindow::openAudioDevice (bool scanMode)
{
    auto& devices = global.getDeviceManager();
    // Read before the scan mode exit, so the interval is set in every mode. It later decides the
    // wording of the problem text and the pace of the device watch.
    deviceRetryIntervalMs = AudioDeviceWatch::parseRetryIntervalMs (global.getSettings().getValue (AppKeys::AudioDeviceRetryInterval));

    // A scanning process plays nothing; it must not take the device from the application.
    if (scanMode)
        return;

    const auto savedState = VxLib::loadAudioDeviceState (global.getSettings().getFile());

    // A stored choice that does not open leaves the program without a device rather than on
    // another one (the computer's own card instead of the interface the show plays
    // through): it is waited for, and the user is told. Without a stored choice the
    // default device opens.
    const auto error = devices.initialise (numDeviceChannels, numDeviceChannels, savedState.get(), false, {}, nullptr);

    // A choice whose server is not up yet is tried again until it opens (the device watch).
    const auto stored = VxLib::AudioDeviceChoice::readStoredChoice (devices);
    // Both parts are needed: with a device open there is nothing to retry, and without a stored
    // choice there is nothing to wait for. The constructor passes this on to the device watch.
    retryStoredDeviceChoice = devices.getCurrentAudioDevice() == nullptr && stored.has_value();

    // The first matching case wins. A stored choice that is waited for hides the raw error; the
    // error text comes next, and the general message covers a start that reports no error but
    // opens nothing. With a device open and no error the text stays empty. An interval of 0 gives
    // the wording for retries on reset only, 5000 the one for automatic retries.
    if (retryStoredDeviceChoice)
        deviceProblem = AudioDeviceWatch::describeStoredChoiceRetry (
            stored->describe(), deviceRetryIntervalMs > 0 ? AudioDeviceWatch::Retries::automatic : AudioDeviceWatch::Retries::onResetOnly);
    else if (error.isNotEmpty())
        deviceProblem = error;
    else if (devices.getCurrentAudioDevice() == nullptr)
        deviceProblem = noDeviceMessage;

    // Gives the rest of the program a usable rate even when no device is open.
    if (auto* device = devices.getCurrentAudioDevice())
        global.sampleRate = device->getCurrentSampleRate();
    else
        global.sampleRate = 44100.0;
}

void StandaloneFilterWindow::showDeviceProblem()
{
    // The text dates from openAudioDevice, so it is shown only if there is still no running device
    // at this point.
    if (deviceProblem.isNotEmpty() && ! VxLib::AudioDeviceChoice::isRunning (global.getDeviceManager()))
        deviceNotice->show (deviceProblemTitle, deviceProblem);
}

void StandaloneFilterWindow::restoreWindowBounds()
{
    auto& settings = global.getSettings();
    // unsetBoundsValue marks a key that was never stored. All four values must be there; a single
    // missing one leads to the default placement.
    const int x = settings.getIntValue (AppKeys::windowX, unsetBoundsValue);
    const int y = settings.getIntValue (AppKeys::windowY, unsetBoundsValue);
    const int w = settings.getIntValue (AppKeys::windowW, unsetBoundsValue);
    const int h = settings.getIntValue (AppKeys::windowH, unsetBoundsValue);

    if (x != unsetBoundsValue && y != unsetBoundsValue && w != unsetBoundsValue && h != unsetBoundsValue)
    {
        // Stored as the frame's corner (storeWindowSettings).
        setBoundsConstrained (WindowFrame::getBoundsForFrameAt (*this, { x, y }, w, h));
    }
    else if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        // Leaves 50 pixels free on each side: a user area of 1920 x 1040 at (0, 0) gives a window
        // of 1820 x 940 at (50, 50). The jmax keeps the size from going negative, so an area 80
        // wide gives 0 and not -20.
        const auto area = display->userArea;
        setBoundsConstrained ({ area.getX() + 50, area.getY() + 50,
                                juce::jmax (area.getWidth(), 100) - 100, juce::jmax (area.getHeight(), 100) - 100 });
    }

    // Comes last, because the desktop remembers the bounds from before full screen and returns the
    // window to them afterwards.
    if (settings.getBoolValue (AppKeys::isMaximized, false))
        juce::Desktop::getInstance().setKioskModeComponent (this, true);
}

void StandaloneFilterWindow::storeWindowSettings()
{
    auto& settings = global.getSettings();
    // Order matters: whether the window is full screen is read first, then full screen is left,
    // and only then are position and size taken. Otherwise the size of the whole screen would be
    // stored as the normal window size.
    const bool fullScreen = juce::Desktop::getInstance().getKioskModeComponent() == this;
    settings.setValue (AppKeys::isMaximized, fullScreen);

    if (fullScreen)
        leaveFullScreen();

    // The frame's corner, where the window manager puts the frame at the next start.
    const auto framePosition = WindowFrame::getFramePosition (*this);
    settings.setValue (AppKeys::windowX, framePosition.x);
    settings.setValue (AppKeys::windowY, framePosition.y);
    settings.setValue (AppKeys::windowW, getWidth());
    settings.setValue (AppKeys::windowH, getHeight());
    settings.setValue (AppKeys::recentFiles, global.recentFiles.toString());
    settings.saveIfNeeded();
}

void StandaloneFilterWindow::deleteContentComponent()
{
    if (auto* content = getContentComponent())
    {
        if (processor != nullptr)
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (content); editor != nullptr && processor->getActiveEditor() == editor)
                processor->editorBeingDeleted (editor);

        clearContentComponent();
    }
}

void StandaloneFilterWindow::closeProjectPluginWindows()
{
    // The windows are found through the graph of the current project, so this must run before that
    // project is deleted. Without a project or a window owner it does nothing.
    if (auto* project = global.getProject(); project != nullptr && PluginGraph::windowOwner != nullptr)
        PluginGraph::windowOwner->deleteWindowsOf (project->getPluginHostDocument().getPluginGraph());
}

void StandaloneFilterWindow::deleteAllVoices()
{
    // Does nothing without a project or when its pool has no engine pool behind it. Used in the
    // teardown and before the audio setup opens.
    if (auto* project = global.getProject())
        if (auto* pool = ProjectAudioPoolAdapter::getEnginePool (project->getAudioPool()))
            pool->deleteAllVoices();
}

//==============================================================================
bool StandaloneFilterWindow::openProjectFile (const juce::File& file, bool discardChanges)
{
    // False means that nothing was opened; the current project and the windows stay as they are.
    if (global.mainCommands == nullptr || global.getProjectContainer() == nullptr)
        return false;

    // A cancel or a failed save stops here: the unsaved project is not replaced.
    if (! global.mainCommands->openProject (file.getFullPathName(), discardChanges ? Pk_MainCommands::UnsavedChanges::discard
                                                                                   : Pk_MainCommands::UnsavedChanges::ask))
        return false;

    if (auto* project = global.getProject())
    {
        // Fetched after the successful open, so this is the state of the new project. A project
        // without the property counts as having the host window closed.
        const bool hostWindowOpen = project->getHostWindowState().getProperty (VxLib::Keys::HostWindowOpen, false);

        // Showing goes through the command manager with true, so it happens later from the message
        // loop; hiding takes effect at once.
        if (hostWindowOpen)
            global.commandManager.invoke (juce::ApplicationCommandTarget::InvocationInfo (CommandIds::showHostWindow), true);
        else
            setHostWindowVisible (false);
    }

    return true;
}

//==============================================================================
void StandaloneFilterWindow::resized()
{
    // The base class lays out first; the full screen menu row and the notice are then placed over
    // its result.
    juce::DocumentWindow::resized();

    // The toolkit gives the menu bar no room in full screen (kiosk mode); it keeps its row
    // here, so the menus, Close Full Screen among them, stay in reach.
    if (isKioskMode())
        if (auto* menuBar = getMenuBarComponent())
            menuBar->setBounds (getLocalBounds().removeFromTop (getFullScreenMenuBarHeight()));

    // Either can be missing: resized also runs during construction, before the notice exists, and
    // during teardown, after it is gone.
    if (deviceNotice != nullptr)
        if (auto* content = getContentComponent())
            deviceNotice->placeWithin (content->getBounds());
}

juce::BorderSize<int> StandaloneFilterWindow::getContentComponentBorder()
{
    // Keeps the content clear of the menu row that resized places in full screen. With a bar of 24
    // pixels and a top border of 0, the content starts at y = 24.
    auto border = juce::DocumentWindow::getContentComponentBorder();

    if (isKioskMode() && getMenuBarComponent() != nullptr)
        border.setTop (border.getTop() + getFullScreenMenuBarHeight());

    return border;
}

int StandaloneFilterWindow::getFullScreenMenuBarHeight()
{
    // The one source of the row height for both resized and the content border; if the two
    // differed, the menu bar would cover the content or leave a gap.
    return getLookAndFeel().getDefaultMenuBarHeight();
}

void StandaloneFilterWindow::handleCommandMessage (int commandId)
{
    // Reached through the message posted by the constructor. The automatic check passes true where
    // the Help menu passes false.
    if (commandId == updateCheckCommandMessage)
        UpdateCheck::checkForUpdates (global.appOptions, updateChecker, true, this);
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // A cancel or a failed save keeps the application running.
    if (global.mainCommands != nullptr && ! global.mainCommands->saveIfNeededAndUserAgrees())
        return;

    // Stored now, while full screen is still on: the teardown would find it left.
    storeWindowSettings();
    // Tells the destructor not to store again, now that full screen has been left.
    windowSettingsStored = true;

    // storeWindowSettings has already left full screen if this window was the one in it, so this
    // catches another component in that mode.
    if (juce::Desktop::getInstance().getKioskModeComponent() != nullptr)
        leaveFullScreen();

    // Only asks for the quit. The window stays alive until the application deletes it, and the
    // request also wakes a run loop that is asleep.
    QuitRequest::requestQuit();
}

//==============================================================================
juce::StringArray StandaloneFilterWindow::getMenuBarNames()
{
    // The position in this list is the index handed to getMenuForIndex and menuItemSelected, so
    // the order has to agree with the constants from fileMenu to helpMenu.
    return { "File", "Edit", "Project", "Options", "View", "Help" };
}

juce::PopupMenu StandaloneFilterWindow::getMenuForIndex (int menuIndex, const juce::String&)
{
    // Command items take their name, key and enabled state from the command manager, which also
    // carries them out. Items added with a plain id are handled in menuItemSelected.
    auto* commands = &global.commandManager;
    juce::PopupMenu menu;

    switch (menuIndex)
    {
        case fileMenu:
        {
            menu.addCommandItem (commands, Pk_MainCommands::newProjectCommand);
            menu.addCommandItem (commands, Pk_MainCommands::openCommand);
            menu.addSeparator();
            menu.addCommandItem (commands, Pk_MainCommands::saveCommand);
            menu.addCommandItem (commands, Pk_MainCommands::saveAsCommand);
            menu.addSeparator();

            juce::PopupMenu recent;

            // The id carries the position in the list: the third file gets firstRecentFileItem +
            // 2, and menuItemSelected subtracts the base again to find it.
            for (int i = 0; i < global.recentFiles.getNumFiles(); ++i)
                recent.addItem (firstRecentFileItem + i, global.recentFiles.getFile (i).getFullPathName());

            menu.addSubMenu ("Recent Files", recent, true);
            menu.addSeparator();
            menu.addItem (exitItem, "Exit");
            break;
        }

        case editMenu:
            menu.addCommandItem (commands, Pk_MainCommands::undoCommand);
            menu.addSeparator();
            menu.addCommandItem (commands, CommandIds::cut);
            menu.addCommandItem (commands, CommandIds::copy);
            menu.addCommandItem (commands, CommandIds::paste);
            menu.addCommandItem (commands, CommandIds::del);
            break;

        case projectMenu:
            menu.addCommandItem (commands, Pk_MainCommands::newQueueCommand);
            break;

        case optionsMenu:
            menu.addItem (keyboardLayoutItem, "Keyboard Layout");
            menu.addSeparator();
            // The last argument is the tick, read from the option each time the menu is built.
            menu.addItem (autoSelectItem, "Select Triggered Items", true, global.appOptions.getAutoSelect());
            menu.addItem (skinEditorItem, "Appearance");
            menu.addSeparator();
            menu.addItem (audioMidiSetupItem, "Audio/Midi Setup");
            menu.addCommandItem (commands, Pk_MainCommands::resetAudioDeviceCommand);
            menu.addItem (expertSettingsItem, "Advanced/Expert Settings");
            break;

        case viewMenu:
            menu.addCommandItem (commands, CommandIds::mainWindowToFront);
            menu.addCommandItem (commands, CommandIds::showHostWindow);
            menu.addCommandItem (commands, CommandIds::showAudioFileList);
            // One row for two commands: the menu offers the way out while any component is in full
            // screen, and the way in otherwise.
            menu.addCommandItem (commands, juce::Desktop::getInstance().getKioskModeComponent() != nullptr
                                               ? CommandIds::closeFullScreen
                                               : CommandIds::fullScreen);
            break;

        case helpMenu:
            menu.addCommandItem (commands, Pk_MainCommands::aboutCommand);
            menu.addItem (onlineHelpItem, "Online Help");
            menu.addItem (updateCheckItem, "Check for Updates");
            break;

        default:
            break;
    }

    return menu;
}

void StandaloneFilterWindow::menuItemSelected (int menuItemId, int menuIndex)
{
    if (menuIndex == fileMenu)
    {
        if (global.getProjectContainer() == nullptr)
            return;

        if (menuItemId == exitItem)
        {
            // Exit takes the same way as the close button, including the question about unsaved
            // changes.
            closeButtonPressed();
        }
        else if (menuItemId >= firstRecentFileItem && menuItemId - firstRecentFileItem < global.recentFiles.getNumFiles())
        {
            // The range test above keeps the index within the list. With false the user is asked
            // about unsaved changes before the project is replaced.
            openProjectFile (global.recentFiles.getFile (menuItemId - firstRecentFileItem), false);
        }

        return;
    }

    if (menuIndex == optionsMenu)
    {
        switch (menuItemId)
        {
            case audioMidiSetupItem:
                hostEnvironment->showAudioMidiSetup (this);
                break;

            case keyboardLayoutItem:
                if (auto* editor = processor->getActiveEditor())
                    editor->postCommandMessage (keyboardLayoutCommandMessage);
                break;

            case autoSelectItem:
                global.appOptions.setAutoSelect (! global.appOptions.getAutoSelect());
                // Tells the menu bar that its items have changed, here the tick of this option.
                menuItemsChanged();
                break;

            case skinEditorItem:
                VxLib::SkinnerWindow::show (VxLib::getApplicationSkinClient(), this);
                break;

            case expertSettingsItem:
                showExpertSettings();
                break;

            default:
                break;
        }

        return;
    }

    if (menuIndex == helpMenu)
    {
        if (menuItemId == onlineHelpItem)
            onlineHelp.open (getOnlineHelpAddress (global.getSettings().getValue (AppKeys::OnlineHelpAddress)));
        else if (menuItemId == updateCheckItem)
            UpdateCheck::checkForUpdates (global.appOptions, updateChecker, false, this);
    }
}

juce::String StandaloneFilterWindow::getOnlineHelpAddress (const juce::String& storedAddress)
{
    // The address comes from a file other programs may write: only a plain web address
    // opens, made of the characters such an address needs and none that a command line,
    // a quoted word or a browser option gives a meaning to ("$", "`", ";", "|", "&",
    // blanks, quotes, brackets).
    static constexpr const char* plainAddressCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                          "0123456789-._~:/?#@+,=%";
    // Blanks around the stored value are dropped, but one inside it fails the character test. An
    // empty value has no scheme, and a scheme with nothing after it has no domain; both end at the
    // default address.
    const auto stored = storedAddress.trim();

    if ((stored.startsWithIgnoreCase ("https://") || stored.startsWithIgnoreCase ("http://"))
        && stored.containsOnly (plainAddressCharacters) && juce::URL (stored).getDomain().isNotEmpty())
        return stored;

    return defaultOnlineHelpAddress;
}

void StandaloneFilterWindow::showExpertSettings()
{
    auto& settings = global.getSettings();
    // Without a stored value the number of input channels in use now stands in for it.
    const int current = settings.getIntValue (AppKeys::MaxChannelsIntern, global.numInputChannels);

    juce::AlertWindow dialog (expertSettingsTitle, {}, juce::MessageBoxIconType::NoIcon, nullptr);
    dialog.addTextBlock ("This setting allows Plakoris to use more than 8 channels for audio file playback. This setting "
                         "increase CPU-load and will change some GUI-Elements. If you only want change the number of "
                         "input/output channels in the Plugin-Environment, its enough to open the \"Audio/Midi Settings\" "
                         "and select some additional channels.");
    dialog.addComboBox ("e", { "8 channels (default)", "16 channels" });
    auto* choice = dialog.getComboBoxComponent ("e");
    // Any value other than 16 is shown as 8 channels, so a stored 12 selects the first entry, and
    // saving then writes 8.
    choice->setSelectedId (current == 16 ? 2 : 1, juce::dontSendNotification);
    dialog.addButton ("Save Settings", 1, juce::KeyPress (juce::KeyPress::returnKey));

   #if JUCE_MODAL_LOOPS_PERMITTED
    // Only the Save Settings button returns 1; closing the dialog in another way leaves the
    // setting untouched.
    if (dialog.runModalLoop() != 1)
        return;
   #else
    return;
   #endif

    settings.setValue (AppKeys::MaxChannelsIntern, choice->getSelectedId() == 2 ? 16 : 8);

    // Compares the new value with the one found on entry: 16 saved over 16 stays silent, 8 over 16
    // brings the restart message.
    if (settings.getIntValue (AppKeys::MaxChannelsIntern, global.numInputChannels) != current)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Number of internally used channels changed!",
                                                "Please restart the application.", "OK");

    settings.saveIfNeeded();
}

//==============================================================================
juce::ApplicationCommandTarget* StandaloneFilterWindow::getNextCommandTarget()
{
    return dynamic_cast<juce::ApplicationCommandTarget*> (getContentComponent());
}

void StandaloneFilterWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ CommandIds::fullScreen, CommandIds::closeFullScreen, CommandIds::mainWindowToFront,
                         CommandIds::showHostWindow, CommandIds::showAudioFileList });
}

void StandaloneFilterWindow::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result)
{
    // Each id listed in getAllCommands needs a row here for its name and default key, and a case
    // in perform. An id without a row leaves the result unchanged.
    const struct
    {
        juce::CommandID id;
        const char* shortName;
        const char* description;
        int key;
    } table[] = {
        { CommandIds::mainWindowToFront, "Main Window to Front", "Main Window to Front", juce::KeyPress::F2Key },
        { CommandIds::fullScreen, "Full Screen", "Full Screen", juce::KeyPress::F11Key },
        { CommandIds::closeFullScreen, "Close Full Screen", "Close Full Screen", juce::KeyPress::escapeKey },
        { CommandIds::showHostWindow, "Audio/Plug-in Environment", "Show Audio/Plug-in Environment", juce::KeyPress::F3Key },
        { CommandIds::showAudioFileList, "Audio File List", "Show Audio File List", juce::KeyPress::F4Key },
    };

    for (const auto& entry : table)
    {
        if (entry.id == commandId)
        {
            result.setInfo (entry.shortName, entry.description, "General", 0);
            result.addDefaultKeypress (entry.key, juce::ModifierKeys::noModifiers);
            return;
        }
    }
}

bool StandaloneFilterWindow::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case CommandIds::mainWindowToFront:
            bringToFront (this);
            return true;

        case CommandIds::fullScreen:
            // Works as a toggle, so F11 also leaves full screen, whereas closeFullScreen never
            // enters it.
            if (juce::Desktop::getInstance().getKioskModeComponent() != nullptr)
                leaveFullScreen();
            else
                juce::Desktop::getInstance().setKioskModeComponent (getTopLevelComponent(), true);
            return true;

        case CommandIds::closeFullScreen:
            if (juce::Desktop::getInstance().getKioskModeComponent() != nullptr)
                leaveFullScreen();
            return true;

        case CommandIds::showHostWindow:
            setHostWindowVisible (true);
            return true;

        case CommandIds::hideHostWindow:
            setHostWindowVisible (false);
            return true;

        case CommandIds::showAudioFileList:
            // The commands are registered before this window is created, and the teardown deletes
            // it early, hence the test.
            if (audioFileListWindow != nullptr)
            {
                audioFileListWindow->setVisible (true);
                bringToFront (audioFileListWindow.get());
            }
            return true;

        default:
            return false;
    }
}

void StandaloneFilterWindow::setHostWindowVisible (bool shouldBeVisible)
{
    // Null until the constructor has created the window and again once the destructor has deleted
    // it.
    if (hostWindow == nullptr)
        return;

    // A change of visibility comes back through componentVisibilityChanged, which records it in
    // the project.
    hostWindow->setVisible (shouldBeVisible);

    if (shouldBeVisible)
        bringToFront (hostWindow.get());
}

void StandaloneFilterWindow::bringToFront (juce::Component* window)
{
    // Expects a window, not null. It is raised and made active first, then takes the keyboard
    // focus.
    window->toFront (true);
    window->grabKeyboardFocus();
}

void StandaloneFilterWindow::leaveFullScreen()
{
    if (isLeavingFullScreen)
        return;

    // The setter puts the flag back to false on return. Leaving kiosk mode resizes the window and
    // may run callbacks that ask to leave again; those find the flag set and return.
    const juce::ScopedValueSetter<bool> leaving (isLeavingFullScreen, true);
    juce::Desktop::getInstance().setKioskModeComponent (nullptr);
}

//==============================================================================
void StandaloneFilterWindow::valueChanged (juce::Value& value)
{
    // The toolkit passes listeners a copy of the Value, so the test compares the underlying source
    // and not the address of the object.
    if (value.refersToSameSourceAs (global.projectFileValue))
        setName (AppVersion::getApplicationTitle() + " - " + value.toString());
}

void StandaloneFilterWindow::componentVisibilityChanged (juce::Component& component)
{
    if (&component != hostWindow.get())
        return;

    // openProjectFile reads this property to show or hide the host window again. The nullptr in
    // place of an undo manager keeps it out of the undo history.
    if (auto* project = global.getProject())
        project->getHostWindowState().setProperty (VxLib::Keys::HostWindowOpen, component.isVisible(), nullptr);
}

void StandaloneFilterWindow::audioSetupAboutToOpen (juce::Component*)
{
    // Playing voices end before the setup dialog can change the device under them.
    deleteAllVoices();
}

void StandaloneFilterWindow::timerCallback()
{
    // Stopped before the reset, so the callback runs once even if the reset takes longer than the
    // timer's interval.
    stopTimer();

    // Reopens the device that was opened; one that has not opened yet is the watch's to
    // retry (or, with retries off, the reset command's to open).
    if (global.getDeviceManager().getCurrentAudioDevice() != nullptr && global.mainCommands != nullptr)
        global.mainCommands->resetAudioDevice();
}

void StandaloneFilterWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The undo state affects the Edit menu, so the menu bar is told to refresh its items.
    if (source == &global.undoChangedBroadcaster)
        menuItemsChanged();
}
