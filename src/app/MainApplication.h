#pragma once

#include "app/ApplicationSkin.h"
#include "app/InstanceHandOver.h"
#include "app/OpenRequests.h"
#include "app/QueuedWindowEventsPump.h"
#include "app/QuitRequest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Pk_Global;
class PluginWindows;
class StandaloneFilterWindow;

/** The application object. initialise only stores the command line; start-up runs on the
    first turn of the message loop in one of three modes:
    - normal: global state, look-and-feel, skin colours, stored settings, splash, main
      window, then the project file named on the command line (or handed over);
    - "-pluginscan <format>": the same without a visible window, a scan of that format
      into the settings file behind the scanning splash, then quit (exit code 2 for a
      format that cannot be hosted here);
    - "-finishInstallation": the global state is built and deleted again, then quit,
      without any window.
    Options count only as whole arguments.

    Key presses and other window events never wait unseen in the toolkit's event queue
    (QueuedWindowEventsPump, from the normal start on).

    SIGTERM, SIGINT and SIGHUP quit the application as a quit request does (with the
    shutdown's settings writes); after the first, a SIGTERM or SIGINT ends the process at
    once, so a shutdown that hangs can be ended. Every quit goes through QuitRequest, so the message loop
    ends however it was asked, whatever input follows or does not.

    A normal start is a single instance: a second one hands its command line over
    (InstanceHandOver) and exits with 0. Scanning processes run beside it.

    Shutdown writes the options and the appearance through the settings wrapper and
    deletes everything in a fixed order.

    Threads: message thread.
*/
class MainApplication : public juce::JUCEApplication,
                        private juce::AsyncUpdater
{
public:
    MainApplication();
    ~MainApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;

    /** Always true: JUCE's own instance check would end a second instance before it could
        hand its command line over; InstanceHandOver keeps a normal start single. */
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The installation step: the global state built into globalStateHolder and deleted
        again. */
    static void finishInstallation();

    /** Start-up's settings steps for the application's skin: "Appearance" restored, the
        colours reset once per settings file ("Colour_Theme_1_6"), "AppOptions" restored. */
    static void restoreStoredSettings (Pk_Global& global, ApplicationSkin::SkinSteps& skin);

    /** Shutdown's settings step: "AppOptions" and "Appearance" written through the wrapper. */
    static void storeSettingsForShutdown (Pk_Global& global, ApplicationSkin::SkinSteps& skin);

    /** How long shutdown lets the message loop run before the window is deleted. */
    static constexpr int shutdownMessageLoopMs = 1000;

    /** Start-up's last step: the window opens the requested project files (a line per
        request on standard output), and files handed over while a document command runs
        wait for its end. The requests must outlive the global state. */
    static void connectOpenRequests (OpenRequests& requests, Pk_Global& global, StandaloneFilterWindow& window,
                                     const juce::String& commandLineFile);

    /** Where requests to open project files go; the main window connects its opener. */
    OpenRequests openRequests;

private:
    void handleAsyncUpdate() override;
    void startup (bool scanMode);

    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<juce::DocumentWindow> mainWindow;
    std::unique_ptr<PluginWindows> pluginWindows;
    bool started = false;
    juce::String commandLine;
    std::unique_ptr<ApplicationSkin::SkinSteps> skinSteps;
    std::unique_ptr<InstanceHandOver> handOver;
    std::unique_ptr<QuitRequest> quitRequest;
    std::unique_ptr<QueuedWindowEventsPump> windowEventsPump;
};
