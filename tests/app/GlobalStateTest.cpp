/*
 * Runs the application's global state against settings files in temporary folders and checks what
 * is read, written and kept from one start to the next. A start is played by building a Pk_Global
 * on a file and passing it to MainApplication::restoreStoredSettings; a second Pk_Global on the
 * same file stands for the next start. writeSettings prepares a file beforehand, and readBack
 * looks at the disk while the state is still alive. Other tests cover the update check's due date,
 * change listeners, the shared skin store, and a project played through MainProcessor under the
 * lock it shares with the document.
 */
#include "app/AppKeys.h"
#include "app/MainApplication.h"
#include "app/Pk_Global.h"
#include "app/UpdateCheck.h"
#include "skins/SkinDefaultColours.h"
#include "skins/SkinStore.h"
#include "engine/player/MainProcessor.h"
#include "engine/player/PlakorPluginFormat.h"
#include "hosting/PluginHostEnvironment.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace plakoris::test;

namespace
{
// Opens the file afresh, so the result shows what has reached the disk and not what a living
// Pk_Global holds in memory.
std::unique_ptr<juce::PropertiesFile> readBack (const juce::File& file)
{
    return std::make_unique<juce::PropertiesFile> (file, juce::PropertiesFile::Options());
}

// The wrapper is a temporary that is gone when the function returns; a Pk_Global built afterwards
// starts from the value written here.
void writeSettings (const juce::File& file, const juce::String& key, const juce::var& value)
{
    MultiProcessPropertiesFileWrapper (file).setValue (key, value);
}
} // namespace

TEST (GlobalState, InternalChannelsAreEightOrSixteen)
{
    // Only exactly 8 and 16 are accepted. Other values fall back to 8 and are not moved to the
    // nearest valid count: 32 gives 8, not 16. A null entry stands for a file without the key.
    const struct
    {
        const char* stored;
        int channels;
    } cases[] = { { nullptr, 8 }, { "8", 8 }, { "16", 16 }, { "2", 8 }, { "32", 8 }, { "0", 8 }, { "-16", 8 },
                  { "1000000", 8 }, { "sixteen", 8 } };

    for (const auto& c : cases)
    {
        // A new folder for each case keeps a stored value from leaking into the next one.
        TemporaryFolder folder;
        const auto file = folder.getChildFile ("Plakoris.settings");

        if (c.stored != nullptr)
            writeSettings (file, "maxchannelsintern", c.stored); // key case does not matter

        // The channel counts are checked straight after construction, with no restore step in
        // between.
        Pk_Global global (file);
        EXPECT_EQ (global.numInputChannels, c.channels) << (c.stored != nullptr ? c.stored : "absent");
        EXPECT_EQ (global.numOutputChannels, c.channels);
    }
}

TEST (GlobalState, OptionsRoundTripAndPartialRestore)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");

    {
        Pk_Global global (file);
        EXPECT_TRUE (global.appOptions.getAutoSelect());
        EXPECT_TRUE (global.appOptions.getShowNumLockWarning());
        EXPECT_EQ (global.appOptions.getLastUpdateCheck(), -1);
        EXPECT_EQ (global.appOptions.getKeyboardLayout(), 0);

        // Each change reaches the file at once (a crash must not lose it).
        global.appOptions.setKeyboardLayout (3);
        global.appOptions.setAutoSelect (false);
        // Read while global is still alive, so the value cannot have been written by its
        // destructor.
        EXPECT_TRUE (readBack (file)->getValue (AppKeys::AppOptions).contains ("keyboardLayout=\"3\""));
        global.appOptions.setLastUpdateCheck (20000);
    }

    {
        Pk_Global global (file);
        // Stands in for the skin, so that only the options are restored from the file here.
        ApplicationSkin::NoSkinStore skin;
        MainApplication::restoreStoredSettings (global, skin);
        EXPECT_FALSE (global.appOptions.getAutoSelect());
        // This option was not changed in the first block, so it must come back with its default
        // although the others were stored.
        EXPECT_TRUE (global.appOptions.getShowNumLockWarning());
        EXPECT_EQ (global.appOptions.getLastUpdateCheck(), 20000);
        EXPECT_EQ (global.appOptions.getKeyboardLayout(), 3);
    }

    // A missing attribute leaves its field at the default: the first text gives layout 5 and keeps
    // auto-select on and the last check at -1. A wrong root element or text that is not XML leaves
    // all the fields at their defaults.
    const struct
    {
        const char* text;
        bool autoSelect;
        juce::int64 lastCheck;
        int layout;
    } partial[] = {
        { "<Pk_AppOptions keyboardLayout=\"5\"/>", true, -1, 5 },
        { "<Pk_AppOptions autoSelect=\"0\" lastUpdateCheck=\"123456\"/>", false, 123456, 0 },
        { "<OtherRoot keyboardLayout=\"5\"/>", true, -1, 0 },
        { "not xml", true, -1, 0 },
        { "", true, -1, 0 },
    };

    for (const auto& c : partial)
    {
        // Replaces the text of the round before; that round's Pk_Global is already destroyed, so
        // it cannot write over this one.
        writeSettings (file, AppKeys::AppOptions, c.text);
        Pk_Global global (file);
        ApplicationSkin::NoSkinStore skin;
        MainApplication::restoreStoredSettings (global, skin);
        EXPECT_EQ (global.appOptions.getAutoSelect(), c.autoSelect) << c.text;
        EXPECT_TRUE (global.appOptions.getShowNumLockWarning()) << c.text;
        EXPECT_EQ (global.appOptions.getLastUpdateCheck(), c.lastCheck) << c.text;
        EXPECT_EQ (global.appOptions.getKeyboardLayout(), c.layout) << c.text;
    }
}

// The settings file is outside text: any number in it reads within its field's range, and
// the automatic update check's due date is decided without arithmetic that could overflow
// (the sanitizer build halts on a signed overflow).
TEST (GlobalState, StoredOptionsWithExtremeNumbersReadWithinRange)
{
    constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
    constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
    constexpr auto intMax = std::numeric_limits<int>::max();
    constexpr auto intMin = std::numeric_limits<int>::min();

    // Numbers beyond the range stop at its end instead of wrapping: 18446744073709551617 is 2 to
    // the power of 64 plus 1 and would wrap to 1, but reads as the largest 64-bit value. Reading
    // stops at the first character that is not a digit, so 1e400 gives 1 and x gives 0. For the
    // flag, -1 and the overlong number count as true and "no" as false. A last check on day 0 or 1
    // is long past and so due, while one at the upper end lies in the future and is not.
    const struct
    {
        const char* lastCheck;
        const char* layout;
        const char* autoSelect;
        juce::int64 expectedLastCheck;
        int expectedLayout;
        bool expectedAutoSelect;
        bool due;
    } cases[] = {
        { "-9223372036854775808", "-2147483648", "0", int64Min, intMin, false, true },
        { "-99999999999999999999999", "-2147483649", "-1", int64Min, intMin, true, true },
        { "9223372036854775807", "2147483647", "1", int64Max, intMax, true, false },
        { "18446744073709551617", "99999999999", "99999999999999999999", int64Max, intMax, true, false },
        { "1e400", "1e400", "no", 1, 1, false, true },
        { "-0", "x", "true", 0, 0, true, true },
    };

    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");
    // Taken once, so that the cases are all judged against the same moment.
    const auto now = juce::Time::getCurrentTime();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lastCheck);
        writeSettings (file, AppKeys::AppOptions,
                       juce::String ("<Pk_AppOptions autoSelect=\"") + c.autoSelect + "\" lastUpdateCheck=\"" + c.lastCheck
                           + "\" keyboardLayout=\"" + c.layout + "\"/>");
        Pk_Global global (file);
        ApplicationSkin::NoSkinStore skin;
        MainApplication::restoreStoredSettings (global, skin);
        EXPECT_EQ (global.appOptions.getLastUpdateCheck(), c.expectedLastCheck);
        EXPECT_EQ (global.appOptions.getKeyboardLayout(), c.expectedLayout);
        EXPECT_EQ (global.appOptions.getAutoSelect(), c.expectedAutoSelect);
        EXPECT_EQ (UpdateCheck::isAutomaticCheckDue (global.appOptions, now), c.due);
    }

    // The due date holds at the far ends of the clock as well.
    Pk_AppOptions options;

    // The third value is -2, the neighbour of -1. The default -1 itself is left out, since it
    // means that no day is stored yet and makes the check store one instead of being due.
    for (const auto last : { int64Min, int64Max, (juce::int64) -1 - 1 })
    {
        options.setLastUpdateCheck (last);
        // At the latest clock time only the largest stored day still lies ahead, so the other two
        // are due. At the earliest time only the smallest one is far enough back.
        EXPECT_EQ (UpdateCheck::isAutomaticCheckDue (options, juce::Time (int64Max)), last != int64Max) << last;
        EXPECT_EQ (UpdateCheck::isAutomaticCheckDue (options, juce::Time (int64Min)), last == int64Min) << last;
    }
}

TEST (GlobalState, ColourThemeIsResetOncePerSettingsFile)
{
    // Counts the resets without touching a real skin store.
    struct CountingSkin : ApplicationSkin::NoSkinStore
    {
        void resetToDefault() override { ++resets; }
        int resets = 0;
    };

    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");

    for (int start = 0; start < 3; ++start)
    {
        // Each round is one start on the same file. The first finds no mark, resets the colours
        // and stores the mark; the later ones find it and leave the colours alone.
        Pk_Global global (file);
        CountingSkin skin;
        MainApplication::restoreStoredSettings (global, skin);
        EXPECT_EQ (skin.resets, start == 0 ? 1 : 0) << start;
        // The mark must already be on disk while global lives, otherwise a start that ended early
        // would be followed by a second reset.
        EXPECT_TRUE (readBack (file)->getBoolValue (AppKeys::Colour_Theme_1_6));
    }
}

TEST (GlobalState, UpdateDayIsStoredBeforeAsking)
{
    TemporaryFolder folder;
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));
    auto& options = global.appOptions;
    const auto now = juce::Time::getCurrentTime();
    const auto today = Pk_AppOptions::dayNumber (now);

    // First start: the day is stored, nothing asked.
    EXPECT_FALSE (UpdateCheck::isAutomaticCheckDue (options, now));
    EXPECT_EQ (options.getLastUpdateCheck(), today);

    // A check is due when more than 7 days have passed: a difference of 7 is still too early, one
    // of 8 is enough.
    options.setLastUpdateCheck (today - 7);
    EXPECT_FALSE (UpdateCheck::isAutomaticCheckDue (options, now));
    options.setLastUpdateCheck (today - 8);
    EXPECT_TRUE (UpdateCheck::isAutomaticCheckDue (options, now));

    // Asking stores today first, whatever the answer will be; the question is asynchronous.
    std::unique_ptr<VxLib::VersionCheckerNonModal> checker;
    UpdateCheck::checkForUpdates (options, checker, true, nullptr);
    EXPECT_EQ (options.getLastUpdateCheck(), today);
    EXPECT_TRUE (readBack (global.getSettings().getFile())->getValue (AppKeys::AppOptions)
                     .contains ("lastUpdateCheck=\"" + juce::String (today) + "\""));
    // No checker exists yet, because the question has not been answered.
    EXPECT_EQ (checker, nullptr);

    auto& desktop = juce::Desktop::getInstance();

    // Counts down so that a box leaving the desktop while it is closed does not shift those still
    // to be visited.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            box->exitModalState (0);

    // Gives the message loop time to deliver the answer. Closing the box with 0 must not start a
    // check, so the checker stays empty.
    runMessageLoopFor (20);
    EXPECT_EQ (checker, nullptr);

    // A day has 86400000 milliseconds, so three days and 5 ms give day 3. Days are rounded down
    // and not towards zero: 1 ms before the epoch is day -1, where plain integer division would
    // give 0.
    EXPECT_EQ (Pk_AppOptions::dayNumber (juce::Time (86400000LL * 3 + 5)), 3);
    EXPECT_EQ (Pk_AppOptions::dayNumber (juce::Time (-1)), -1);
}

// The second argument is the budget: 50 of 200 gives 25 percent. A budget of 0 gives 0 instead of
// a division by zero.
TEST (GlobalState, CachePercentageWithoutBudgetIsZero)
{
    EXPECT_EQ (Pk_Global::cachePercentage (100, 0), 0);
    EXPECT_EQ (Pk_Global::cachePercentage (0, 0), 0);
    EXPECT_EQ (Pk_Global::cachePercentage (50, 200), 25);
}

TEST (GlobalState, FinishInstallationLeavesTheHolderEmpty)
{
    // A precondition: with an instance left over from elsewhere, the checks after the call would
    // say nothing about finishInstallation.
    ASSERT_EQ (globalStateHolder, nullptr);
    MainApplication::finishInstallation();
    EXPECT_EQ (globalStateHolder, nullptr);
    EXPECT_EQ (Pk_Global::getInstance(), nullptr);
}

TEST (GlobalState, ListenersRemovingThemselvesAreCalledOnce)
{
    TemporaryFolder folder;
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));

    // Can take itself out of the list from within its own callback, which is the moment when a
    // loop over that list may go wrong.
    struct Listener : juce::ChangeListener
    {
        Pk_Global* owner = nullptr;
        bool removeSelf = false;
        int calls = 0;

        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            ++calls;

            if (removeSelf)
                owner->projectChangeListeners.removeFirstMatchingValue (this);
        }
    } a, b, c;

    for (auto* l : { &a, &b, &c })
    {
        l->owner = &global;
        global.projectChangeListeners.add (l);
    }

    // Two neighbours at the end remove themselves. A plain forward loop over the live list would
    // skip c: once b is gone, c moves to index 1 while the loop goes on to index 2.
    c.removeSelf = b.removeSelf = true;
    juce::ChangeBroadcaster source;
    // Called directly and not through a broadcast message, so the counts can be read straight
    // away.
    global.changeListenerCallback (&source);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (c.calls, 1);
    EXPECT_EQ (global.projectChangeListeners.size(), 1);
}

TEST (GlobalState, ServicesPlayAProjectThroughThePlayer)
{
    TemporaryFolder folder;
    Pk_Global global (folder.getChildFile ("Plakoris.settings"));
    EXPECT_EQ (global.getProjectServices(), nullptr);

    // The project services need a host environment: they are null before setHostEnvironment and
    // are dereferenced only after it.
    VxLib::PluginHostEnvironment environment (nullptr, &global.getSettings(), nullptr);
    global.setHostEnvironment (environment);
    auto& services = *global.getProjectServices();
    auto& player = *global.getPlayerServices();

    // The addresses are compared, because the document and the player must share one lock object;
    // two equal-looking locks would protect nothing from each other.
    EXPECT_EQ (&global.getProjectLock(), &services.projectLock);
    EXPECT_EQ (&player.projectLock, &services.projectLock);
    EXPECT_NE (services.meterFeed, nullptr);
    EXPECT_EQ (player.numInputChannels, 8);

    MainProcessor processor (player);
    PlakorPluginFormat::installPlayer (environment, processor);
    global.newProject (nullptr);
    ASSERT_NE (global.getProject(), nullptr);
    EXPECT_EQ (global.projectFileValue.toString(), "");

    // A key mapped to "Audio In", saved and loaded again through the document.
    const int channels = player.numOutputChannels;
    // The action plays live input, so the test needs no sound file and can compare the output with
    // a signal it makes itself.
    VxLib::PlayPlanAction action (VxLib::PlayPlanAction::AudioInAction);
    action.playMode = VxLib::PlayPlanAction::PlayOnce;
    action.routing = VxLib::ChannelMixerArray<float> (channels);
    const auto trigger = VxLib::Trigger::forKey (5);
    global.getProject()->getKeyMapping().setActionForTrigger (trigger, action, juce::Colours::aquamarine);

    const auto projectFile = folder.getChildFile ("show.plakor");
    ASSERT_EQ (global.getProjectContainer()->saveAs (projectFile, false, false, false), juce::FileBasedDocument::savedOk);
    // Clears the project between saving and loading, so the action found later can only come from
    // the file.
    global.newProject (nullptr);
    ASSERT_TRUE (global.getProjectContainer()->loadFrom (projectFile, false, false).wasOk());
    EXPECT_EQ (global.projectFileValue.toString(), projectFile.getFullPathName());
    EXPECT_TRUE (global.recentFiles.getAllFilenames().contains (projectFile.getFullPathName()));

    const double rate = 48000.0;
    const int blockSize = 256;
    processor.setPlayConfigDetails (channels, channels, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // Renders one block from the same input each time. The sine is shifted by the channel number,
    // so exchanged channels would show up in the comparison.
    auto render = [&]
    {
        juce::AudioBuffer<float> block (channels, blockSize);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, 0.5f * (float) std::sin (0.01 * i + ch));

        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        return block;
    };

    EXPECT_EQ (render().getMagnitude (0, blockSize), 0.0f) << "nothing plays before the key";

    // Taken from the mapping of the loaded project, not from the local action above, so the saved
    // routing and play mode are tested too.
    const auto entry = global.getProject()->getKeyMapping().getActionForTrigger (trigger);
    global.getProject()->getAudioPool().executePlayPlanAction (entry.action, entry.trigger, rate);
    // This first block after the start is dropped and only the next one is compared, so the check
    // does not depend on how playback begins.
    render();
    const auto heard = render();

    // The output must equal the input sample by sample: the loaded action passes each channel on
    // at unchanged level.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (heard.getSample (ch, i), 0.5f * (float) std::sin (0.01 * i + ch), 1.0e-5f) << ch << " " << i;

    // The lock the project document takes is the one the player tries.
    {
        std::atomic<bool> held { false }, release { false };
        std::thread holder ([&]
        {
            // The lock has to be held by another thread. It is re-entrant, so if this thread held
            // it, the player called from here would still get it.
            const juce::ScopedLock sl (global.getProjectLock());
            held = true;

            while (! release)
                juce::Thread::sleep (1);
        });

        while (! held)
            juce::Thread::sleep (1);

        // The player gives silence instead of waiting. If it waited for the lock, this would hang,
        // because release is only set afterwards.
        EXPECT_EQ (render().getMagnitude (0, blockSize), 0.0f);
        release = true;
        // Joined before the two flags go out of scope, as the thread still reads them.
        holder.join();
    }

    // Playback is shut down and the project deleted while processor, environment and global all
    // still exist.
    processor.releaseResources();
    global.deleteProject();
}

TEST (GlobalState, StartUpRegistersTheApplicationColours)
{
    ApplicationSkin::StoreSkinSteps steps;
    juce::LookAndFeel_V4 lookAndFeel;
    ApplicationSkin::registerApplicationColours (steps, lookAndFeel);

    // A pointer to the store that steps works on, so what was registered above can be looked up
    // here.
    const VxLib::SkinDb::SharedSkinStore store;

    for (auto& colour : ApplicationSkin::getColourDefaults())
    {
        auto* entry = store->findColourEntry (colour.id);
        ASSERT_NE (entry, nullptr) << colour.id.toString();
        EXPECT_EQ (entry->defaultColour.getARGB(), colour.argb) << colour.id.toString();
        EXPECT_EQ (entry->group, VxLib::SkinColourGroups::plakorisSkinGroup);
    }

    // Adds one for each pair of a wanted and an existing binding that agree in both ids, so a
    // missing or doubled binding changes the sum. The expected 4 must change when bindings are
    // added.
    int bound = 0;

    for (auto& binding : ApplicationSkin::getBindings())
        for (auto& existing : store->getJuceColourBindings())
            bound += existing.toolkitColourId == binding.toolkitColourId && existing.skinColourId == binding.skinColourId ? 1 : 0;

    EXPECT_EQ (bound, 4);

    // Fixed colours are looked up in the look-and-feel itself, not in the store.
    for (auto& fixed : ApplicationSkin::getFixedColours())
        EXPECT_EQ (lookAndFeel.findColour (fixed.toolkitColourId).getARGB(), fixed.argb);
}

// The application's skin state goes into "Appearance" at shutdown and comes back at the next
// start; the first start with a settings file resets the colours once, after the restore.
TEST (GlobalState, AppearanceSurvivesARestartAndTheFirstStartResetsOnce)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");
    const auto client = VxLib::getApplicationSkinClient();
    EXPECT_EQ (client.clientName.toString(), juce::String ("plakoris"));

    // A colour different from the default, so that the first start can show that the reset runs
    // after the restore and wins over the stored text.
    writeSettings (file, AppKeys::Appearance,
                   "<CurrentState><Skin><Colours><c id=\"Editor_Background_Colour\" colour=\"ff102030\" colourInitialized=\"1\""
                   " group=\"plakorisSkinGroup\"/></Colours></Skin><Presets/></CurrentState>");

    // One complete run of the application: register the colours, restore from the file, let the
    // caller look at or change the store, and write it back. The order matters, since restored
    // values must land on top of the registered defaults.
    auto start = [&] (const std::function<void (VxLib::SkinDb::SkinStoreInternal&)>& whileRunning)
    {
        Pk_Global global (file);
        ApplicationSkin::StoreSkinSteps steps;
        const VxLib::SkinDb::SharedSkinStore store;
        // This pointer and one other holder make 2. If more were left, colours could have survived
        // in memory and the checks would not prove that they came from the file.
        ASSERT_EQ (store.getReferenceCount(), 2) << "the store of the last start is gone";
        juce::LookAndFeel_V4 lookAndFeel;
        ApplicationSkin::registerApplicationColours (steps, lookAndFeel);
        MainApplication::restoreStoredSettings (global, steps);
        whileRunning (*store);
        MainApplication::storeSettingsForShutdown (global, steps);
    };

    start ([&] (VxLib::SkinDb::SkinStoreInternal& store)
    {
        EXPECT_EQ (store.getColour ("Editor_Background_Colour", {}, false).getARGB(), 0xff222222u) << "reset once";
        // Changes the colour and the client's flag after the reset, so shutdown has values to save
        // that differ from both the default and the first stored text.
        auto& entry = store.findOrCreateColourEntry ("Editor_Background_Colour");
        entry.colour = juce::Colour (0xff405060);
        entry.colourInitialized = true;
        store.findOrCreateClient (client).setWasChanged (true);
    });

    const auto text = readBack (file)->getValue (AppKeys::Appearance);
    // Pins the exact start of the stored text, including the CRLF line ends and the empty line
    // after the XML declaration.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CurrentState>\r\n")) << text;
    EXPECT_TRUE (text.contains ("colour=\"ff405060\""));

    start ([&] (VxLib::SkinDb::SkinStoreInternal& store)
    {
        // The mark from the first start is in the file by now, so no reset follows the restore and
        // the changed colour stays.
        EXPECT_EQ (store.getColour ("Editor_Background_Colour", {}, false).getARGB(), 0xff405060u);
        EXPECT_TRUE (store.findOrCreateClient (client).getWasChanged());
    });

    // Text that does not parse restores nothing; the colours stay the defaults.
    writeSettings (file, AppKeys::Appearance, "<CurrentState><Skin>");
    start ([&] (VxLib::SkinDb::SkinStoreInternal& store)
    {
        // This is the registered default and not ff405060 from the last run, because the store was
        // built anew and the cut-off text gave it nothing.
        EXPECT_EQ (store.getColour ("Editor_Background_Colour", {}, false).getARGB(), 0xff222222u);
    });
}
