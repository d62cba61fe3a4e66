// Starts the built program with a home folder of its own on the test display.
#include "app/AppKeys.h"
#include "app/AppVersion.h"
#include "app/Pk_AppOptions.h"
#include "hosting/MultiProcessPropertiesFileWrapper.h"
#include "support/TestHelpers.h"
#include "support/VirtualDisplay.h"

#include "XKeyboardDriver.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <csignal>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace plakoris::test;

namespace
{
/** One run of the program: HOME and XDG_RUNTIME_DIR point into the test's folder;
    standard output goes to a file. It runs in `workingFolder` when one is given, and on
    `display` when one is named (else on the test's own). */
class AppProcess
{
public:
    AppProcess (const juce::File& home, const juce::StringArray& arguments, const juce::File& workingFolder = {},
                const std::string& display = {})
        : output (home.getChildFile ("stdout-" + juce::String (++counter) + ".txt"))
    {
        home.getChildFile ("runtime").createDirectory();
        ::chmod (home.getChildFile ("runtime").getFullPathName().toRawUTF8(), 0700);

        juce::StringArray environment;

        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const juce::String text (*entry);

            if (! text.startsWith ("HOME=") && ! text.startsWith ("XDG_RUNTIME_DIR=")
                && ! (text.startsWith ("DISPLAY=") && ! display.empty()))
                environment.add (text);
        }

        if (! display.empty())
            environment.add ("DISPLAY=" + juce::String (display));

        environment.add ("HOME=" + home.getFullPathName());
        environment.add ("XDG_RUNTIME_DIR=" + home.getChildFile ("runtime").getFullPathName());

        juce::StringArray argv { PLAKORIS_EXECUTABLE };
        argv.addArray (arguments);

        std::vector<char*> argvPointers, envPointers;

        for (auto& a : argv)
            argvPointers.push_back (const_cast<char*> (a.toRawUTF8()));

        for (auto& e : environment)
            envPointers.push_back (const_cast<char*> (e.toRawUTF8()));

        argvPointers.push_back (nullptr);
        envPointers.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        if (workingFolder != juce::File())
            posix_spawn_file_actions_addchdir_np (&actions, workingFolder.getFullPathName().toRawUTF8());
        started = ::posix_spawn (&pid, PLAKORIS_EXECUTABLE, &actions, nullptr, argvPointers.data(), envPointers.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~AppProcess()
    {
        if (started && ! finished)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** The exit code, or -1 when it did not end in time. */
    int waitForExit (int timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (started && ! finished && juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
        {
            int status = 0;

            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                finished = true;
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            else
            {
                juce::Thread::sleep (20);
            }
        }

        return finished ? exitCode : -1;
    }

    bool waitForOutput (const juce::String& text, int timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
        {
            if (getOutput().contains (text))
                return true;

            juce::Thread::sleep (20);
        }

        return false;
    }

    juce::String getOutput() const { return output.loadFileAsString(); }
    void terminate() { ::kill (pid, SIGTERM); }
    long getPid() const noexcept { return (long) pid; }

private:
    static inline int counter = 0;
    juce::File output;
    pid_t pid = 0;
    bool started = false, finished = false;
    int exitCode = -1;
};

/** Programs started meanwhile find no audio server and run without a device. */
class ScopedNoAudioServer
{
public:
    ScopedNoAudioServer() : previous (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}))
    {
        ::setenv ("JACK_DEFAULT_SERVER", "plakoris-no-such-server", 1);
    }

    ~ScopedNoAudioServer()
    {
        previous.isEmpty() ? (void) ::unsetenv ("JACK_DEFAULT_SERVER") : (void) ::setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
    }

private:
    const juce::String previous;
};

juce::File settingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config/Plakoris/Plakoris.settings");
}

std::unique_ptr<juce::PropertiesFile> readSettings (const juce::File& home)
{
    return std::make_unique<juce::PropertiesFile> (settingsFileIn (home), juce::PropertiesFile::Options());
}

/** How long a test waits for the started program to start, answer or end before it calls it hung:
    generous, since test programs run side by side under sanitizers on a busy machine. */
constexpr int processHangBoundMs = 120000;

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

/** The settings of a user who chose a keyboard layout and left the window at a known place. */
void writeUserSettings (const juce::File& home)
{
    Pk_AppOptions options;
    options.setKeyboardLayout (2);
    MultiProcessPropertiesFileWrapper settings (settingsFileIn (home));
    settings.setValue (AppKeys::AppOptions, options.createXmlText (false));

    for (const auto& [key, value] : { std::pair { AppKeys::windowX, 40 }, { AppKeys::windowY, 40 },
                                      { AppKeys::windowW, 1000 }, { AppKeys::windowH, 700 } })
        settings.setValue (key, value);
}

/** A project's file before anything is in it. */
constexpr const char* emptyProject = "<projectRoot/>";

/** The user's settings and a project file with nothing in it, show.plakor, in `home`. */
juce::File writeUserSettingsAndAnEmptyProject (const juce::File& home)
{
    writeUserSettings (home);
    const auto file = home.getChildFile ("show.plakor");
    file.replaceWithText (emptyProject);
    return file;
}

/** The program's windows driven as a user drives them: real clicks and key presses on
    the display. */
class ProgramUser
{
public:
    ProgramUser (XKeyboardDriver& driver, const AppProcess& program) : keys (driver), pid (program.getPid()) {}

    /** Waits for the main window showing the project and gives it the keyboard focus. */
    bool waitForMainWindow (const juce::String& projectName)
    {
        return waitFor ([&]
        {
            window = keys.findWindow (pid, AppVersion::getApplicationTitle().toStdString());
            return window != 0 && juce::String (keys.titleOf (window)).contains (projectName);
        }, startTimeoutMs)
            && waitFor ([&]
        {
            keys.focus (window);
            return keys.hasFocus (window);
        }, startTimeoutMs);
    }

    /** Opens the menu at this place of the menu bar (File is 0) with a click on File and
        the arrow keys, then chooses the menu's last item. */
    void chooseLastItemOfMenu (int menuIndex)
    {
        // The keys go to the menu once it is on screen (a window more of the program's).
        const auto windowsBefore = keys.findWindows (pid, {}).size();
        keys.click (window, 12, 10);
        waitFor ([&] { return keys.findWindows (pid, {}).size() > windowsBefore; }, attemptBoundMs);

        for (int i = 0; i < menuIndex; ++i)
            type (XK_Right);

        type (XK_Up);
        type (XK_Return);
    }

    void type (unsigned long keysym)
    {
        const auto code = keys.keycodeOfSymbol (keysym);
        keys.press (code);
        keys.release (code);
    }

    void focusMainWindow() { keys.focus (window); }

    /** Project > New Queue, up to its dialog. */
    bool openTheNewQueueDialog() { return chooseLastItemOfMenuUntil (projectMenu, "New Queue"); }

    /** Project > New Queue, confirmed: an edit, so that Exit asks whether to save. */
    bool addQueueThroughTheProjectMenu()
    {
        if (! openTheNewQueueDialog())
            return false;

        type (XK_Return);
        return waitForWindow ("New Queue", false);
    }

    /** File > Exit, up to the save question. */
    bool exitUntilTheSaveQuestion()
    {
        return chooseLastItemOfMenuUntil (fileMenu, saveQuestionTitle);
    }

    /** Chooses the menu's last item until the window it opens is shown: a click may come
        before the window takes input, or a splash over it may take the click, so a choice
        that opened nothing is closed with Escape and made again. */
    bool chooseLastItemOfMenuUntil (int menuIndex, const juce::String& windowTitlePrefix)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            keys.focus (window);
            chooseLastItemOfMenu (menuIndex);

            if (waitForWindow (windowTitlePrefix, true, attemptBoundMs))
                return true;

            type (XK_Escape);
            type (XK_Escape);
        }

        return false;
    }

    /** Gives the save question the focus and types the answer, again while the question
        stays up (the keys came before it took input). */
    bool answerTheSaveQuestion (unsigned long keysym)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto question = keys.findWindow (pid, saveQuestionTitle);

            if (question == 0)
                return true;

            keys.focus (question);
            type (keysym);

            if (waitForWindow (saveQuestionTitle, false, attemptBoundMs))
                return true;
        }

        return false;
    }

    /** Waits until the window with this title has the display's keyboard focus. */
    bool waitForTheKeysIn (const juce::String& titlePrefix)
    {
        return waitFor ([&]
        {
            const auto shown = keys.findWindow (pid, titlePrefix.toStdString());
            return shown != 0 && keys.hasFocus (shown);
        }, processHangBoundMs);
    }

    bool waitForWindow (const juce::String& titlePrefix, bool shown, int boundMs = processHangBoundMs)
    {
        return waitFor ([&] { return (keys.findWindow (pid, titlePrefix.toStdString()) != 0) == shown; }, boundMs);
    }

    static constexpr int startTimeoutMs = processHangBoundMs;

    /** How long one try of a choice or an answer waits before it is made again. */
    static constexpr int attemptBoundMs = 30000;

    /** The save question of a document with unsaved changes. */
    static constexpr const char* saveQuestionTitle = "Closing document";

private:
    /** File is the menu bar's first menu (Exit its last item), Project its third (New
        Queue its last item). */
    static constexpr int fileMenu = 0, projectMenu = 2;

    XKeyboardDriver& keys;
    long pid;
    unsigned long window = 0;
};

/** A user's home with their settings and a project file with nothing in it yet, and the
    program started on that project on `display`, driven through `keys`. */
struct ProgramOnAnEmptyProject
{
    ProgramOnAnEmptyProject (XKeyboardDriver& keys, const std::string& display)
        : projectFile (writeUserSettingsAndAnEmptyProject (home.get())),
          app (home.get(), { projectFile.getFullPathName() }, {}, display),
          user (keys, app)
    {
    }

    /** Waits for the main window showing the project and gives it the keyboard focus. */
    testing::AssertionResult waitForMainWindow()
    {
        if (projectFile.loadFileAsString() != emptyProject)
            return testing::AssertionFailure() << "the project file could not be written: " << projectFile.getFullPathName();

        if (! user.waitForMainWindow (projectFile.getFileName()))
            return testing::AssertionFailure() << "no main window with the project\n" << app.getOutput();

        return testing::AssertionSuccess();
    }

    TemporaryFolder home;
    const juce::File projectFile;
    AppProcess app;
    ProgramUser user;
};
} // namespace

TEST (ApplicationProcess, FinishInstallationEndsAtOnce)
{
    TemporaryFolder home;
    AppProcess app (home.get(), { "-finishInstallation" });
    EXPECT_EQ (app.waitForExit (processHangBoundMs), 0);
    EXPECT_FALSE (settingsFileIn (home.get()).existsAsFile());
}

TEST (ApplicationProcess, ScanFormats)
{
    const struct
    {
        const char* format;
        int exitCode;
    } cases[] = { { "vst3", 0 }, { "vst", 2 }, { "AudioUnit", 2 } };

    for (const auto& c : cases)
    {
        TemporaryFolder home;
        // Nothing to find: the search path is an empty folder.
        home.getChildFile ("plugins").createDirectory();
        MultiProcessPropertiesFileWrapper (settingsFileIn (home.get()))
            .setValue ("lastPluginScanPath_VST3", home.getChildFile ("plugins").getFullPathName());

        AppProcess app (home.get(), { "-pluginscan", c.format });
        EXPECT_EQ (app.waitForExit (processHangBoundMs), c.exitCode) << c.format << "\n" << app.getOutput();
        EXPECT_EQ (app.getOutput().contains ("PLUGINSCAN FINISHED"), c.exitCode == 0) << c.format;
        EXPECT_FALSE (app.getOutput().contains ("Open requested")) << c.format;

        if (c.exitCode == 0)
            EXPECT_NE (readSettings (home.get())->getValue ("pluginList"), juce::String()) << c.format;
    }
}

TEST (ApplicationProcess, StartHandOverAndQuit)
{
    // One instance here is killed. A killed JACK client is removed from its server some time
    // later, and JACK's client library can hang for good when that news reaches a client
    // that is closing (as each instance does two seconds after start): the hand-over needs
    // no audio, so the instances run without a server.
    ScopedNoAudioServer noServer;
    TemporaryFolder home;
    const auto optionWordPath = home.getChildFile ("show -pluginscan vst3.plakor").getFullPathName();

    AppProcess first (home.get(), { optionWordPath });
    ASSERT_TRUE (first.waitForOutput ("Open requested: " + optionWordPath + " (discarding changes)", processHangBoundMs))
        << first.getOutput();

    // Another process stores the plug-in list while the application runs.
    MultiProcessPropertiesFileWrapper (settingsFileIn (home.get())).setValue ("pluginList", "<KNOWNPLUGINS><BLACKLISTED id=\"x\"/></KNOWNPLUGINS>");

    AppProcess second (home.get(), { "-someOption", home.getChildFile ("second show.plakor").getFullPathName() });
    EXPECT_EQ (second.waitForExit (processHangBoundMs), 0);
    EXPECT_TRUE (first.waitForOutput ("Open requested: " + home.getChildFile ("second show.plakor").getFullPathName() + "\n", processHangBoundMs))
        << first.getOutput();
    EXPECT_FALSE (second.getOutput().contains ("Open requested"));

    first.terminate();
    EXPECT_EQ (first.waitForExit (processHangBoundMs), 0);

    const auto settings = readSettings (home.get());
    EXPECT_TRUE (settings->getValue (AppKeys::AppOptions).contains ("<Pk_AppOptions"));
    EXPECT_TRUE (settings->containsKey (AppKeys::Appearance));
    EXPECT_TRUE (settings->getBoolValue (AppKeys::Colour_Theme_1_6));
    EXPECT_EQ (settings->getValue ("pluginList"), "<KNOWNPLUGINS><BLACKLISTED id=\"x\"/></KNOWNPLUGINS>");

    // An instance that is killed leaves its socket behind; the next start replaces it.
    {
        AppProcess killed (home.get(), { "/tmp/one.plakor" });
        ASSERT_TRUE (killed.waitForOutput ("Open requested: /tmp/one.plakor", processHangBoundMs)) << killed.getOutput();
    }

    AppProcess next (home.get(), { "/tmp/two.plakor" });
    ASSERT_TRUE (next.waitForOutput ("Open requested: /tmp/two.plakor", processHangBoundMs)) << next.getOutput();

    // A name relative to the folder the other instance runs in names the file there.
    const auto elsewhere = home.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    AppProcess third (home.get(), { "three.plakor" }, elsewhere);
    EXPECT_EQ (third.waitForExit (processHangBoundMs), 0);
    EXPECT_TRUE (next.waitForOutput ("Open requested: " + elsewhere.getChildFile ("three.plakor").getFullPathName() + "\n", processHangBoundMs))
        << next.getOutput();
    next.terminate();
    EXPECT_EQ (next.waitForExit (processHangBoundMs), 0);
}

TEST (ApplicationProcess, WithoutAnyAudioServerTheWindowRunsAndQuittingWritesItsSettings)
{
    TemporaryFolder home;
    std::optional<ScopedNoAudioServer> noServer (std::in_place);
    AppProcess app (home.get(), {});
    noServer.reset();

    // The start-up's first settings write shows the window is built.
    const auto start = juce::Time::getMillisecondCounter();

    while (! settingsFileIn (home.get()).loadFileAsString().contains ("Colour_Theme_1_6")
           && juce::Time::getMillisecondCounter() - start < processHangBoundMs)
        juce::Thread::sleep (50);

    app.terminate();
    ASSERT_EQ (app.waitForExit (processHangBoundMs), 0) << app.getOutput();

    const auto settings = readSettings (home.get());

    for (const auto* key : { "windowX", "windowY", "windowW", "windowH", "isMaximized", "filterState", "AppOptions" })
        EXPECT_TRUE (settings->containsKey (key)) << key;

    EXPECT_FALSE (settings->getBoolValue ("isMaximized", true));
    EXPECT_TRUE (settings->getValue ("pluginList").contains ("VLM_Equalizer_Plugin_Internal"));
}

// A window manager puts a new window's frame where the window asks to be: the place the
// program stores must be the frame's too, or the window moves by its title bar at every start.
TEST (ApplicationProcess, RestartsUnderAWindowManagerLeaveTheWindowFrameWhereItWas)
{
    PrivateDisplay display;

    if (display.name().empty())
        GTEST_SKIP() << "no virtual display (Xvfb)";

    WindowManager manager (display.name());
    ASSERT_TRUE (manager.isManaging()) << "openbox (scripts/install-deps.sh installs it) does not run";

    TemporaryFolder home;
    writeUserSettings (home.get());
    const std::pair<int, int> storedCorner { 40, 40 };

    for (int start = 1; start <= 4; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start));
        std::optional<ScopedNoAudioServer> noServer (std::in_place);
        AppProcess app (home.get(), {}, {}, display.name());
        noServer.reset();

        std::optional<WindowManager::FramedWindow> shown;
        // The main window's title names the project (none): the splash has the bare title.
        const auto title = (AppVersion::getApplicationTitle() + " - ").toStdString();

        // The manager places the frame before it shows it: the first place seen is the place.
        ASSERT_TRUE (waitFor ([&] { return (shown = manager.findFramedWindow (app.getPid(), title)).has_value(); },
                              processHangBoundMs))
            << "no framed main window\n" << app.getOutput();
        EXPECT_EQ (std::pair (shown->frameX, shown->frameY), storedCorner);
        EXPECT_NE (std::pair (shown->contentX, shown->contentY), storedCorner) << "the manager drew no frame";

        app.terminate();
        ASSERT_EQ (app.waitForExit (processHangBoundMs), 0) << app.getOutput();

        const auto settings = readSettings (home.get());
        EXPECT_EQ (settings->getIntValue (AppKeys::windowX), storedCorner.first);
        EXPECT_EQ (settings->getIntValue (AppKeys::windowY), storedCorner.second);
        EXPECT_EQ (settings->getIntValue (AppKeys::windowW), 1000) << "the content's size";
        EXPECT_EQ (settings->getIntValue (AppKeys::windowH), 700);
    }
}

//==============================================================================
// The program must end on its own once the user has answered: nothing else moves on a
// quiet display. The bound is generous; a program that waits for input never ends.
TEST (ApplicationProcess, ExitEndsTheProgramAfterEachAnswerOfTheSaveQuestionWithoutFurtherInput)
{
    // A display of its own: on the shared one, windows of other test programs come up over
    // the program's menus and questions and take the clicks meant for them.
    PrivateDisplay display;
    auto keys = display.name().empty() ? nullptr : XKeyboardDriver::open (display.name());

    if (keys == nullptr)
        GTEST_SKIP() << "no virtual display (Xvfb) with the X test extension";

    const struct
    {
        const char* answer;
        unsigned long keysym;
        bool saved;
    } answers[] = { { "Discard changes", XK_d, false }, { "Save", XK_s, true } };

    for (const auto& a : answers)
    {
        ProgramOnAnEmptyProject program (*keys, display.name());
        auto& user = program.user;
        ASSERT_TRUE (program.waitForMainWindow()) << a.answer;

        ASSERT_TRUE (user.addQueueThroughTheProjectMenu()) << a.answer;
        ASSERT_TRUE (user.exitUntilTheSaveQuestion()) << a.answer;
        ASSERT_TRUE (user.answerTheSaveQuestion (a.keysym)) << a.answer;

        EXPECT_EQ (program.app.waitForExit (processHangBoundMs), 0) << a.answer << "\n" << program.app.getOutput();
        EXPECT_EQ (program.projectFile.loadFileAsString().contains ("Queue"), a.saved) << a.answer;
    }
}

// Under a window manager the dialog's name field must have the keys as the dialog opens: a
// name typed at once is the queue's name.
TEST (ApplicationProcess, UnderAWindowManagerANameTypedAtOnceIntoNewQueueNamesTheQueue)
{
    PrivateDisplay display;
    auto keys = display.name().empty() ? nullptr : XKeyboardDriver::open (display.name());

    if (keys == nullptr)
        GTEST_SKIP() << "no virtual display (Xvfb) with the X test extension";

    WindowManager manager (display.name());
    ASSERT_TRUE (manager.isManaging()) << "openbox (scripts/install-deps.sh installs it) does not run";

    ProgramOnAnEmptyProject program (*keys, display.name());
    auto& user = program.user;
    const auto& projectFile = program.projectFile;
    ASSERT_TRUE (program.waitForMainWindow());

    ASSERT_TRUE (user.openTheNewQueueDialog());

    // The window manager hands the keys to a new window some time after it is mapped; keys
    // pressed before then go to the window that had them. Typed as soon as the dialog has
    // them, they must reach its field.
    ASSERT_TRUE (user.waitForTheKeysIn ("New Queue")) << "the window manager never focused the dialog";

    for (const auto keysym : { XK_d, XK_r, XK_u, XK_m, XK_s, XK_Return })
        user.type (keysym);

    ASSERT_TRUE (user.waitForWindow ("New Queue", false)) << "Return did not confirm the dialog";

    // Saved (ctrl+S) into the project's file.
    const auto control = keys->keycodeOfSymbol (XK_Control_L);
    const auto saved = [&] { return projectFile.loadFileAsString().contains ("Queue"); };

    ASSERT_TRUE (waitFor ([&]
    {
        user.focusMainWindow();
        keys->press (control);
        user.type (XK_s);
        keys->release (control);
        return waitFor (saved, 2000);
    }, processHangBoundMs)) << "the project was not saved";

    EXPECT_TRUE (projectFile.loadFileAsString().contains ("\"drums\"")) << "the typed name was lost:\n" << projectFile.loadFileAsString();
    program.app.terminate();
    EXPECT_EQ (program.app.waitForExit (processHangBoundMs), 0) << program.app.getOutput();
}

TEST (ApplicationProcess, SigtermEndsTheProgramWhileTheSaveQuestionIsOpen)
{
    PrivateDisplay display;
    auto keys = display.name().empty() ? nullptr : XKeyboardDriver::open (display.name());

    if (keys == nullptr)
        GTEST_SKIP() << "no virtual display (Xvfb) with the X test extension";

    ProgramOnAnEmptyProject program (*keys, display.name());
    ASSERT_TRUE (program.waitForMainWindow());

    ASSERT_TRUE (program.user.addQueueThroughTheProjectMenu());
    ASSERT_TRUE (program.user.exitUntilTheSaveQuestion());

    program.app.terminate();
    EXPECT_EQ (program.app.waitForExit (processHangBoundMs), 0) << program.app.getOutput();
}

TEST (ApplicationProcess, ASecondSigtermEndsAProgramHeldInItsShutdown)
{
    ScopedNoAudioServer noServer;
    TemporaryFolder home;
    AppProcess app (home.get(), {});

    const auto settingsFile = settingsFileIn (home.get());
    ASSERT_TRUE (waitFor ([&] { return settingsFile.loadFileAsString().contains ("Colour_Theme_1_6"); }, hangBoundMs))
        << app.getOutput();

    // Another process holds the settings file: every write of the shutdown waits for it.
    const auto lockFile = settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
    const int lock = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (lock, 0);
    ASSERT_EQ (::flock (lock, LOCK_EX), 0);

    // The program has the lock file open while it waits for it.
    const auto waitsForTheLock = [&]
    {
        juce::Array<juce::File> descriptors;
        juce::File ("/proc/" + juce::String (app.getPid()) + "/fd").findChildFiles (descriptors, juce::File::findFiles, false);

        for (const auto& descriptor : descriptors)
            if (descriptor.getLinkedTarget() == lockFile)
                return true;

        return false;
    };

    // Two signals sent before the program runs its handler arrive as one, and a write begun
    // before the first signal may already have the lock file open: the second signal goes
    // once the handler has given SIGTERM back its default action.
    const auto catchesSigterm = [&]
    {
        const auto status = juce::File ("/proc/" + juce::String (app.getPid()) + "/status").loadFileAsString();
        const auto caught = status.fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        return (caught.getHexValue64() & (juce::int64 (1) << (SIGTERM - 1))) != 0;
    };

    ASSERT_TRUE (waitFor (catchesSigterm, hangBoundMs)) << "the program does not handle SIGTERM";
    app.terminate();
    EXPECT_TRUE (waitFor ([&] { return ! catchesSigterm(); }, hangBoundMs)) << "the first signal was never handled";
    EXPECT_TRUE (waitFor (waitsForTheLock, hangBoundMs)) << "the shutdown never reached the settings";

    app.terminate();
    EXPECT_EQ (app.waitForExit (hangBoundMs), 128 + SIGTERM) << "the second signal did not end the program at once";
    ::close (lock);
}
