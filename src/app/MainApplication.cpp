/*
 * Carries the application from process start to teardown. Initialisation tries to pass a normal
 * start's command line to a running instance and otherwise posts an async update, whose handler
 * picks the mode: scan and exit, build and drop the global state, or open the main window. Project
 * files to open, from the command line or another instance, pass through openRequests, which keeps
 * them until startup connects the window. Shutdown stops the sources of requests first, writes the
 * settings while the global state and the skin still exist, and then deletes from the window
 * downwards.
 */
#include "app/MainApplication.h"

#include "app/AppKeys.h"
#include "app/AppVersion.h"
#include "app/CommandLine.h"
#include "app/Pk_Global.h"
#include "app/Pk_MainCommands.h"
#include "app/Splashes.h"
#include "app/StandaloneFilterWindow.h"
#include "engine/pool/HeldAudioFile.h"
#include "foundation/MemoryAllocatorSetting.h"
#include "foundation/XmlText.h"
#include "gui/VXLookAndFeel.h"
#include "hosting/PluginHostEnvironment.h"
#include "hosting/views/PluginWindows.h"
#include "processor/VersionCheckerNonModal.h"

#include <cstdio>
#include <cstdlib>

MainApplication::MainApplication() = default;

MainApplication::~MainApplication()
{
    // The window goes before the look-and-feel it may still draw with. After a shutdown both are
    // null already and nothing happens here.
    mainWindow.reset();
    lookAndFeel.reset();
}

const juce::String MainApplication::getApplicationName() { return AppVersion::getApplicationTitle(); }
const juce::String MainApplication::getApplicationVersion() { return AppVersion::version; }

bool MainApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void MainApplication::initialise (const juce::String& commandLineToUse)
{
    VxLib::MemoryAllocatorSetting::applyAtStartUp();

    // Every audio file of a project stays open while the project holds it.
    VxLib::HeldAudioFile::raiseOpenFileLimit();

    commandLine = commandLineToUse;
    quitRequest = std::make_unique<QuitRequest> ([this] { systemRequestedQuit(); });

    if (CommandLine::getMode (commandLine) == CommandLine::Mode::normal)
    {
        // The folder comes from the settings options alone, because the global state that owns the
        // settings is not built until startup.
        const auto settingsFolder = Pk_Global::makeSettingsOptions().getDefaultFile().getParentDirectory();
        handOver = std::make_unique<InstanceHandOver> (InstanceHandOver::getDefaultFolder (settingsFolder));

        // The receiver can run before the window exists. openRequests then keeps a single file, so
        // a later hand-over replaces an earlier one.
        const auto result = handOver->start (commandLine, [this] (const juce::String& file) { openRequests.handOver (file); });

        // Only handedOver ends the process here; serving and failed both go on to a full start. As
        // no async update has been triggered, startup never runs, and shutdown finds no global
        // state whose settings it could overwrite.
        if (result == InstanceHandOver::Result::handedOver)
        {
            handOver.reset();
            setApplicationReturnValue (0);
            QuitRequest::requestQuit();
            return;
        }
    }

    triggerAsyncUpdate();
}

void MainApplication::anotherInstanceStarted (const juce::String& otherCommandLine)
{
    openRequests.handOver (CommandLine::getFileFromCommandLine (otherCommandLine));
}

void MainApplication::systemRequestedQuit()
{
    QuitRequest::requestQuit();
}

void MainApplication::handleAsyncUpdate()
{
    switch (CommandLine::getMode (commandLine))
    {
        case CommandLine::Mode::pluginScan:
        {
            // The whole scan runs inside this call, which also sets the return value used as exit
            // code below.
            startup (true);

            // After the scan's nested message loops, JUCE's loop on this platform now and
            // then never delivers the quit request, and the parent would wait for a child
            // that is done. Everything the scan found is in the settings file already:
            // the child writes its last settings and ends here, with its exit code.
            if (auto* global = globalStateHolder.get(); global != nullptr && skinSteps != nullptr)
                storeSettingsForShutdown (*global, *skinSteps);

            // _Exit runs no destructors or exit handlers and need not flush streams, so buffered
            // output could be lost without this. shutdown is not reached either, which is why the
            // settings are stored above.
            std::fflush (stdout);
            std::_Exit (getApplicationReturnValue());
        }

        case CommandLine::Mode::finishInstallation:
            finishInstallation();
            QuitRequest::requestQuit();
            break;

        case CommandLine::Mode::normal:
            windowEventsPump = std::make_unique<QueuedWindowEventsPump>();
            startup (false);
            break;
    }
}

void MainApplication::finishInstallation()
{
    globalStateHolder = std::make_unique<Pk_Global>();
    globalStateHolder.reset();
}

void MainApplication::restoreStoredSettings (Pk_Global& global, ApplicationSkin::SkinSteps& skin)
{
    auto& settings = global.getSettings();

    if (auto xml = VxLib::XmlText::parseDocument (settings.getValue (AppKeys::Appearance)))
        skin.restoreState (juce::ValueTree::fromXml (*xml));

    // The reset follows the restore on purpose of order: a settings file without this flag loses
    // its restored colours once, then the flag is set and later starts keep the stored appearance.
    if (! settings.getBoolValue (AppKeys::Colour_Theme_1_6, false))
    {
        skin.resetToDefault();
        settings.setValue (AppKeys::Colour_Theme_1_6, true);
    }

    // Restoring calls no setter, so nothing is written back here.
    global.appOptions.restoreFromXmlText (settings.getValue (AppKeys::AppOptions));
}

void MainApplication::storeSettingsForShutdown (Pk_Global& global, ApplicationSkin::SkinSteps& skin)
{
    auto& settings = global.getSettings();
    global.storeAppOptions();

    // The toolkit's default form: XML header, lines wrapped at 60, "\r\n".
    juce::String appearance;

    // An invalid state leaves the text empty, and that empty text then replaces the appearance
    // stored before.
    if (const auto state = skin.getCurrentState(); state.isValid())
        if (auto xml = state.createXml())
            appearance = xml->toString();

    settings.setValue (AppKeys::Appearance, appearance);
    // Writes the file now instead of leaving it to a later save or a destructor; the scanning
    // process ends without running any.
    settings.saveIfNeeded();
}

void MainApplication::startup (bool scanMode)
{
    // started is never set back, so a second call cannot replace the global state under a window
    // that refers to it.
    if (started)
        return;

    started = true;

    globalStateHolder = std::make_unique<Pk_Global>();
    auto& global = *globalStateHolder;
    global.scanMode = scanMode;

    if (const auto endpoint = global.getSettings().getValue (AppKeys::UpdateCheckEndpoint); endpoint.isNotEmpty())
        VxLib::VersionCheckerNonModal::setEndpoint (endpoint);

    // The toolkit does not own the default look-and-feel, so it is detached before lookAndFeel is
    // assigned, and again in shutdown before the object is deleted.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel = std::make_unique<VxLib::VXLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    // Colours are registered before the settings are restored, so that restoring or resetting
    // works on a skin that already knows them.
    skinSteps = std::make_unique<ApplicationSkin::StoreSkinSteps>();
    ApplicationSkin::registerApplicationColours (*skinSteps, *lookAndFeel);
    restoreStoredSettings (global, *skinSteps);

    // The windows of graph nodes, from here to shutdown.
    pluginWindows = std::make_unique<PluginWindows>();

    if (scanMode)
        PluginSplash::show();
    else
        MainSplash::show();

    auto window = std::make_unique<StandaloneFilterWindow> (global, AppVersion::getApplicationTitle(), ! scanMode);
    // mainWindow holds the base class only; this pointer keeps the concrete type, whose
    // openProjectFile the open requests need.
    auto* windowPointer = window.get();
    mainWindow = std::move (window);

    if (scanMode)
    {
        // A scan returns without connecting openRequests, so a scanning process opens no project
        // file.
        setApplicationReturnValue (VxLib::PluginHostEnvironment::runScanProcess (commandLine, &global.getSettings()));
        return;
    }

    // Compared with the whole command line: when the argument stands alone it is removed, so it
    // cannot be taken for a file name.
    if (commandLine == CommandLine::developmentArgument)
        commandLine.clear();

    connectOpenRequests (openRequests, global, *windowPointer, CommandLine::getFileFromCommandLine (commandLine));
}

void MainApplication::connectOpenRequests (OpenRequests& requests, Pk_Global& global, StandaloneFilterWindow& window,
                                           const juce::String& commandLineFile)
{
    // The opener and the busy check hold plain references to the window and the global state.
    // shutdown therefore calls windowGone, which drops both functions, before it deletes either
    // object.
    requests.windowReady ([&window] (const juce::String& file, bool discardChanges)
    {
        // One line per request on standard output, for whoever started the program.
        std::printf ("Open requested: %s%s\n", file.toRawUTF8(), discardChanges ? " (discarding changes)" : "");
        // Flushed before opening, since a piped standard output is normally buffered and opening
        // may wait on a dialog.
        std::fflush (stdout);
        window.openProjectFile (CommandLine::fileNamed (file, juce::File::getCurrentWorkingDirectory()), discardChanges);
    },
                          commandLineFile,
                          [&global] { return global.mainCommands != nullptr && global.mainCommands->isDocumentCommandRunning(); });

    // The counterpart of the busy check: files that arrive during a command are parked, and only
    // this call releases them.
    if (global.mainCommands != nullptr)
        global.mainCommands->onDocumentCommandEnded = [&requests] { requests.documentCommandEnded(); };
}

void MainApplication::shutdown()
{
    // Signals, window events and hand-overs stop first. windowGone then drops the opener, so an
    // open request already posted does nothing when the message loop runs below.
    quitRequest.reset();
    windowEventsPump.reset();
    handOver.reset();
    openRequests.windowGone();

    if (auto* global = globalStateHolder.get())
    {
        if (skinSteps != nullptr)
            storeSettingsForShutdown (*global, *skinSteps);

        // Windows of graph nodes are deleted while the project and its graph still exist.
        if (auto* project = global->getProject())
            pluginWindows->deleteWindowsOf (project->getPluginHostDocument().getPluginGraph());

        // Let pending messages and window closings run before the window goes.
       #if JUCE_MODAL_LOOPS_PERMITTED
        juce::MessageManager::getInstance()->runDispatchLoopUntil (shutdownMessageLoopMs);
       #endif

        // The window was built with a reference to the global state and has to go before it.
        mainWindow.reset();
        global->devicesAndSettings.deleteSettings();
        globalStateHolder.reset();
    }

    // Has an effect only when there was no global state; otherwise the window is gone already.
    mainWindow.reset();
    pluginWindows.reset();
    skinSteps.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
}
