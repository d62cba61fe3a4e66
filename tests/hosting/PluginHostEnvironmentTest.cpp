#include "HostViewTestSupport.h"
#include "HostingTestSupport.h"
#include "OfflineAudioDevice.h"

#include "hosting/AmplifierPlugin.h"
#include "hosting/PluginHostEnvironment.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace plakoris::test;
using VxLib::PluginHostEnvironment;

namespace
{
juce::PluginDescription describe (const juce::String& name, const juce::String& file, int uid)
{
    auto description = makeUnknownVst3Description();
    description.name = name;
    description.fileOrIdentifier = file;
    description.uniqueId = description.deprecatedUid = uid;
    return description;
}

juce::StringArray filesOf (const juce::KnownPluginList& list)
{
    juce::StringArray files;

    for (auto& type : list.getTypes())
        files.add (type.fileOrIdentifier);

    files.sort (false);
    return files;
}

std::unique_ptr<juce::XmlElement> storedList (const juce::File& settingsFile)
{
    const auto settings = makeSettingsFile (settingsFile);
    return juce::parseXML (settings->getValue ("pluginList"));
}

/** Settings whose VST3 search path is the fixture folder, named to the test scanner. */
std::unique_ptr<MultiProcessPropertiesFileWrapper> makeScanSettings (const juce::File& file)
{
    auto settings = makeSettings (file);
    juce::VST3PluginFormat vst3;
    juce::PluginListComponent::setLastSearchPath (settings->getPropertiesFile(), vst3,
                                                  juce::FileSearchPath (getFixtureFolder().getFullPathName()));
    settings->saveIfNeeded();
    ::setenv ("PLAKORIS_SCAN_SETTINGS", file.getFullPathName().toRawUTF8(), 1);
    return settings;
}

/** A shell script standing in for the scanning child. */
juce::File writeScript (const juce::File& file, const juce::String& body)
{
    return writeExecutableScript (file, body);
}
} // namespace

TEST (PluginHostEnvironment, KnownListIsStoredInTheSettingsAndRestored)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");
    const auto settings = makeSettings (file);

    {
        PluginHostEnvironment environment (nullptr, settings.get(), nullptr);
        environment.knownPluginList.addType (describe ("One", "/plugins/One.vst3", 1));
        environment.knownPluginList.addType (describe ("Two", "/plugins/Two.vst3", 2));
        environment.knownPluginList.addToBlacklist ("/plugins/Bad.vst3");
        runMessageLoopFor (50);

        EXPECT_EQ (environment.getDeadMansPedalFile(), folder.getChildFile ("RecentlyCrashedPluginsList"));
    }

    const auto xml = storedList (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
    EXPECT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildByName ("BLACKLISTED")->getStringAttribute ("id"), "/plugins/Bad.vst3");

    // Another process (here: another settings object on the same file) reads the same list.
    const auto otherSettings = makeSettings (file);
    PluginHostEnvironment other (nullptr, otherSettings.get(), nullptr);
    EXPECT_EQ (filesOf (other.knownPluginList), juce::StringArray ({ "/plugins/One.vst3", "/plugins/Two.vst3" }));
    EXPECT_EQ (other.knownPluginList.getBlacklistedFiles(), juce::StringArray ({ "/plugins/Bad.vst3" }));

    // Clearing keeps the blacklist.
    other.knownPluginList.clear();
    runMessageLoopFor (50);
    const auto cleared = storedList (file);
    ASSERT_NE (cleared, nullptr);
    EXPECT_EQ (cleared->getNumChildElements(), 1);
    EXPECT_NE (cleared->getChildByName ("BLACKLISTED"), nullptr);
}

TEST (PluginHostEnvironment, DamagedStoredListLeavesTheListAlone)
{
    TemporaryFolder folder;

    for (const auto* text : { "not xml", "<KNOWNPLUGINS><PLUGIN", "<!DOCTYPE x [<!ENTITY e 'y'>]><KNOWNPLUGINS/>",
                              "<OTHER><PLUGIN name='x'/></OTHER>" })
    {
        const auto settings = makeSettings (folder.getChildFile ("Plakoris.settings"));
        settings->setValue ("pluginList", juce::String (text));

        PluginHostEnvironment environment (nullptr, settings.get(), nullptr);
        EXPECT_EQ (environment.knownPluginList.getNumTypes(), 0) << text;
    }
}

TEST (PluginHostEnvironment, StartUpRepairListsTheInternalEqualizerOnce)
{
    PluginHostEnvironment environment (nullptr, nullptr, nullptr);
    auto old = PluginHostEnvironment::makeEqualizerDescription();
    old.fileOrIdentifier = {};
    old.uniqueId = 77;
    environment.knownPluginList.addType (old);
    environment.knownPluginList.addType (describe ("One", "/plugins/One.vst3", 1));

    environment.repairKnownPluginList();
    environment.repairKnownPluginList();

    int equalizers = 0;

    for (auto& type : environment.knownPluginList.getTypes())
    {
        if (type.name == "Tovenna Equalizer")
        {
            ++equalizers;
            EXPECT_EQ (type.fileOrIdentifier, "VLM_Equalizer_Plugin_Internal");
            EXPECT_EQ (type.pluginFormatName, "VLMAudioPluginFormat");
            EXPECT_EQ (type.uniqueId, juce::String ("Tovenna Equalizer").hashCode());
        }
    }

    EXPECT_EQ (equalizers, 1);
    EXPECT_EQ (environment.knownPluginList.getNumTypes(), 2);
}

TEST (PluginHostEnvironment, ScanFindsTheGoodPluginAndRecordsTheCrashingOne)
{
    ASSERT_TRUE (getGoodFixture().isDirectory());
    ASSERT_TRUE (getCrashingFixture().isDirectory());

    TemporaryFolder folder;
    const auto file = folder.getChildFile ("settings folder/Plakoris.settings");
    const auto settings = makeScanSettings (file);
    juce::VST3PluginFormat vst3;

    PluginHostEnvironment environment (nullptr, settings.get(), nullptr);
    environment.setScanExecutable (juce::File (PLAKORIS_TEST_SCANNER));
    environment.setScanTimeout (60000);

    const auto outcome = environment.scanPluginsOfFormat (vst3, true);

    EXPECT_TRUE (outcome.completed) << outcome.output;
    EXPECT_EQ (outcome.childRuns, 2) << outcome.output;
    EXPECT_EQ (outcome.timeOuts, 0);
    EXPECT_TRUE (outcome.output.contains ("PLUGINSCAN SCANNING")) << outcome.output;

    EXPECT_EQ (filesOf (environment.knownPluginList), juce::StringArray ({ getGoodFixture().getFullPathName() }));
    EXPECT_TRUE (environment.knownPluginList.getBlacklistedFiles().contains (getCrashingFixture().getFullPathName()));
    // The crash record has moved into the blacklist, which the list's owner keeps.
    EXPECT_TRUE (environment.getDeadMansPedalFile().loadFileAsString().trim().isEmpty());

    const auto type = environment.knownPluginList.getTypes()[0];
    EXPECT_EQ (type.name, "Plakoris Test Gain");
    EXPECT_EQ (type.numInputChannels, 2);

    // A later scan skips the recorded plug-in and runs through at once.
    const auto again = environment.scanPluginsOfFormat (vst3, true);
    EXPECT_TRUE (again.completed);
    EXPECT_EQ (again.childRuns, 1);
    EXPECT_EQ (environment.knownPluginList.getNumTypes(), 1);
}

TEST (PluginHostEnvironment, ScanChildGetsAnArgumentListAndATimeOut)
{
    TemporaryFolder folder;
    juce::VST3PluginFormat vst3;
    PluginHostEnvironment environment (nullptr, nullptr, nullptr);

    // Spaces and shell characters in the program's path reach the child unchanged.
    const auto quick = writeScript (folder.getChildFile ("scan tools/quick 'n $cheap; scanner"),
                                    "printf '%s|%s|%s\\n' \"$0\" \"$1\" \"$2\"\necho PLUGINSCAN FINISHED");
    environment.setScanExecutable (quick);
    const auto done = environment.scanPluginsOfFormat (vst3, true);
    EXPECT_TRUE (done.completed);
    EXPECT_EQ (done.childRuns, 1);
    EXPECT_TRUE (done.output.contains (quick.getFullPathName() + "|-pluginscan|VST3")) << done.output;

    // A scanner that never ends by itself; a process beside it, detached from its output,
    // marks a time well before it would: a scan that waited for the scanner's end finds it.
    const auto late = folder.getChildFile ("still waiting");
    const auto hanging = writeScript (folder.getChildFile ("scan tools/hanging scanner"),
                                      "(sleep 25; touch '" + late.getFullPathName() + "') </dev/null >/dev/null 2>&1 &\n"
                                      "echo started\nexec sleep 30");
    environment.setScanExecutable (hanging);
    // Long enough for a shell to start on a loaded machine.
    environment.setScanTimeout (2000);
    const auto hung = environment.scanPluginsOfFormat (vst3, true);

    EXPECT_FALSE (hung.completed);
    EXPECT_EQ (hung.timeOuts, 1);
    EXPECT_EQ (hung.childRuns, 1);
    EXPECT_TRUE (hung.output.contains ("started"));
    EXPECT_FALSE (late.exists()) << "the scan waited for the scanner to end";

    environment.setScanExecutable (folder.getChildFile ("no such program"));
    EXPECT_FALSE (environment.scanPluginsOfFormat (vst3, true).completed);
}

TEST (PluginHostEnvironment, ScanProcessRefusesFormatsThatCannotBeHostedHere)
{
    for (const auto* commandLine : { "-pluginscan VST", "-pluginscan AudioUnit", "-pluginscan", "" })
        EXPECT_EQ (PluginHostEnvironment::runScanProcess (commandLine, nullptr), 2) << commandLine;
}

TEST (PluginHostEnvironment, StoringTheListKeepsUnsavedSettings)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");
    const auto settings = makeSettings (file);
    settings->setValue ("windowX", 10);

    // Set but not yet saved (its delayed save has not run), then another process stores
    // a value of its own.
    settings->getPropertiesFile().setValue ("windowX", 20);
    makeSettings (file)->setValue ("fromOtherProcess", "yes");

    PluginHostEnvironment environment (nullptr, settings.get(), nullptr);
    environment.knownPluginList.addType (describe ("One", "/plugins/One.vst3", 1));
    runMessageLoopUntil ([&] { return storedList (file) != nullptr; });

    EXPECT_EQ (settings->getPropertiesFile().getIntValue ("windowX"), 20);
    EXPECT_EQ (settings->getValue ("fromOtherProcess"), "yes");

    const auto reread = makeSettingsFile (file);
    EXPECT_EQ (reread->getIntValue ("windowX"), 20);
    EXPECT_EQ (reread->getValue ("fromOtherProcess"), "yes");
    ASSERT_NE (storedList (file), nullptr);
    EXPECT_EQ (storedList (file)->getNumChildElements(), 1);
}

TEST (PluginHostEnvironment, ChildBusyOnOnePluginTooLongIsEndedWhateverItPrints)
{
    TemporaryFolder folder;
    juce::VST3PluginFormat vst3;
    PluginHostEnvironment environment (nullptr, nullptr, nullptr);

    // A plug-in whose own thread keeps printing while the scan never returns.
    const auto chatty = writeScript (folder.getChildFile ("chatty scanner"),
                                     "echo 'PLUGINSCAN SCANNING /plugins/Hung.vst3'\n"
                                     "i=0; while [ $i -lt 200 ]; do echo busy; sleep 0.05; i=$((i+1)); done\n"
                                     "echo finished");
    environment.setScanExecutable (chatty);
    environment.setScanTimeout (2000);
    environment.setPluginScanTimeLimit (3000);

    const auto outcome = environment.scanPluginsOfFormat (vst3, true);

    EXPECT_FALSE (outcome.completed);
    EXPECT_EQ (outcome.timeOuts, 1);
    EXPECT_FALSE (outcome.output.contains ("finished")) << "ended before its ten seconds of printing were over";

    // A slow plug-in whose child shows signs of life finishes within the limit.
    const auto slow = writeScript (folder.getChildFile ("slow scanner"),
                                   "echo 'PLUGINSCAN SCANNING /plugins/Slow.vst3'\n"
                                   "for i in 1 2 3 4 5 6 7 8; do sleep 0.5; echo 'PLUGINSCAN ALIVE'; done\n"
                                   "echo 'PLUGINSCAN FINISHED'");
    environment.setScanExecutable (slow);
    environment.setScanTimeout (2000);
    environment.setPluginScanTimeLimit (10000);
    EXPECT_TRUE (environment.scanPluginsOfFormat (vst3, true).completed);
}

TEST (PluginHostEnvironment, TimedOutPluginLeavesTheCrashRecordAndScansLater)
{
    ASSERT_TRUE (getGoodFixture().isDirectory());

    TemporaryFolder folder;
    const auto file = folder.getChildFile ("settings folder/Plakoris.settings");
    const auto settings = makeScanSettings (file);
    juce::VST3PluginFormat vst3;

    PluginHostEnvironment environment (nullptr, settings.get(), nullptr);
    const auto pedal = environment.getDeadMansPedalFile();
    const auto good = getGoodFixture().getFullPathName();

    // A child that records the good plug-in and then hangs on it (only the first time):
    // silent, far longer than its time-out. The time-out counts from the child's start,
    // before which nothing can be written, so it is the suite's hang bound: a shell that
    // starts slowly on a loaded machine still writes its record in time; the scan waits
    // that long, as it must for a child that hangs.
    const auto marker = folder.getChildFile ("hung once");
    const auto hanging = writeScript (folder.getChildFile ("hanging scanner"),
                                      "if [ -e '" + marker.getFullPathName() + "' ]; then echo 'PLUGINSCAN FINISHED'; exit 0; fi\n"
                                      "touch '" + marker.getFullPathName() + "'\n"
                                      "printf '%s' '" + good + "' > '" + pedal.getFullPathName() + "'\n"
                                      "echo 'PLUGINSCAN SCANNING " + good + "'\n"
                                      "exec sleep " + juce::String (4 * hangBoundMs / 1000));
    environment.setScanExecutable (hanging);
    environment.setScanTimeout (hangBoundMs);

    const auto first = environment.scanPluginsOfFormat (vst3, true);
    EXPECT_TRUE (first.completed) << first.output;
    EXPECT_EQ (first.timeOuts, 1) << first.output;
    EXPECT_TRUE (environment.knownPluginList.getBlacklistedFiles().contains (good));
    EXPECT_TRUE (pedal.loadFileAsString().trim().isEmpty());

    // The user gives it another chance; this time it scans. The child reads the stored
    // list as it starts: the list without the entry must be stored first.
    environment.knownPluginList.removeFromBlacklist (good);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! settings->getValue ("pluginList").contains (good); }))
        << "the list without the blacklisted entry was stored";
    environment.setScanExecutable (juce::File (PLAKORIS_TEST_SCANNER));
    environment.setScanTimeout (60000);

    const auto second = environment.scanPluginsOfFormat (vst3, true);
    EXPECT_TRUE (second.completed) << second.output;
    EXPECT_EQ (filesOf (environment.knownPluginList), juce::StringArray ({ good }));
    EXPECT_FALSE (environment.knownPluginList.getBlacklistedFiles().contains (good));
    EXPECT_FALSE (pedal.loadFileAsString().contains (good));
}

TEST (AudioDeviceState, WrittenOnlyAfterAnExplicitChoice)
{
    TemporaryFolder folder;
    const auto settingsFile = folder.getChildFile ("Plakoris.settings");
    const auto stateFile = settingsFile.getSiblingFile ("audioDevice.xml");

    // Whatever device the defaults open, nobody chose it: nothing is stored.
    juce::AudioDeviceManager deviceManager;
    deviceManager.initialise (0, 2, nullptr, true);
    VxLib::saveAudioDeviceState (deviceManager, settingsFile);
    EXPECT_FALSE (stateFile.exists());

    // A choice made by the user (here: no output device at all) is what the file keeps.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = {};
    deviceManager.setAudioDeviceSetup (setup, true);
    VxLib::saveAudioDeviceState (deviceManager, settingsFile);

    ASSERT_TRUE (stateFile.existsAsFile());
    const auto xml = juce::parseXML (stateFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DEVICESETUP");
    EXPECT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);
}

/** Keeps what is written to the log while it lives. */
class CapturedLog : public juce::Logger
{
public:
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::String text;

private:
    void logMessage (const juce::String& message) override { text << message << "\n"; }
};

TEST (AudioDeviceState, APipeOrADeviceWhereTheFileLinksIsLeftAloneAndTheLogSaysWhy)
{
    struct Case
    {
        const char* name;

        /** Makes what the file links to, in the folder or elsewhere; its place, or none when it could not be made. */
        std::function<juce::File (const juce::File& folder)> make;
        mode_t type;
    };

    // Only the administrator may make a device node, and only the administrator's writer
    // could replace one of the system's: the administrator links to a copy of /dev/null's
    // node made here, a user to /dev/null itself, which a failed writer would not change either.
    const Case cases[] = {
        { "a FIFO", [] (const juce::File& folder)
          {
              const auto place = folder.getChildFile ("elsewhere");
              return ::mkfifo (place.getFullPathName().toRawUTF8(), 0644) == 0 ? place : juce::File();
          }, S_IFIFO },
        { "a device node", [] (const juce::File& folder)
          {
              if (::geteuid() != 0)
                  return juce::File ("/dev/null");

              const auto place = folder.getChildFile ("elsewhere");
              return ::mknod (place.getFullPathName().toRawUTF8(), S_IFCHR | 0666, ::makedev (1, 3)) == 0 ? place : juce::File();
          }, S_IFCHR },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        const auto settingsFile = folder.getChildFile ("Plakoris.settings");
        const auto place = c.make (folder.get());
        ASSERT_NE (place, juce::File()) << std::strerror (errno);
        ASSERT_EQ (::symlink (place.getFullPathName().toRawUTF8(), settingsFile.getSiblingFile ("audioDevice.xml").getFullPathName().toRawUTF8()), 0);
        const auto entries = folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");

        juce::AudioDeviceManager deviceManager;
        deviceManager.initialise (0, 2, nullptr, true);
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = {};
        deviceManager.setAudioDeviceSetup (setup, true);

        const CapturedLog log;
        VxLib::saveAudioDeviceState (deviceManager, settingsFile);

        struct stat info {};
        ASSERT_EQ (::lstat (place.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & S_IFMT, c.type);
        EXPECT_TRUE (log.text.contains ("\"" + place.getFullPathName() + "\"")) << log.text;
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), entries) << "no temporary file is left";
    }
}

TEST (AudioDeviceState, AChoiceKeepsTheChannelsTheDeviceShowsOnlyAfterOpening)
{
    struct Case
    {
        const char* name;
        int chosenOutputs;           // the first N outputs; the inputs stay as opened (two)
        bool connectionsShow;        // the device reports its channels before the save
        juce::String storedOutputs;  // "audioDeviceOutChans" in the file
    };

    const Case cases[] = {
        { "connections made after opening", 1, true, "1" },
        { "connections not shown yet", 1, false, "0" },
        { "no output chosen", 0, true, "0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        const auto settingsFile = folder.getChildFile ("Plakoris.settings");

        plakoris::test::OfflineDeviceManager deviceManager;
        ASSERT_TRUE (deviceManager.openDevice (2, 2));
        deviceManager.getDevice()->setChannelsShowLate (true);

        auto setup = deviceManager.getAudioDeviceSetup();
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, c.chosenOutputs, true);
        ASSERT_EQ (deviceManager.setAudioDeviceSetup (setup, true), juce::String());
        // Reopened, not replaced by a device without the delay: no channel shows yet.
        auto* reopened = deviceManager.getDevice();
        ASSERT_NE (reopened, nullptr);
        ASSERT_TRUE (reopened->getActiveInputChannels().isZero() && reopened->getActiveOutputChannels().isZero());

        if (c.connectionsShow)
            reopened->showRequestedChannels();

        VxLib::saveAudioDeviceState (deviceManager, settingsFile);
        const auto xml = juce::parseXML (settingsFile.getSiblingFile ("audioDevice.xml"));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("audioDeviceOutChans"), c.storedOutputs);
        EXPECT_EQ (xml->getStringAttribute ("audioDeviceInChans"), c.connectionsShow ? "11" : "0");
        EXPECT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);
    }
}

// A reader of the README looks for the built-in processors it names in the environment's
// list: the opening names those the list offers, and no processor the list leaves out.
TEST (PluginHostEnvironment, TheReadmeNamesTheBuiltInProcessorsTheListOffersAndNoOthers)
{
    const auto readme = juce::File (PLAKORIS_README).loadFileAsString();
    const auto opening = readme.upToFirstOccurrenceOf ("\n## ", false, false).toLowerCase();
    ASSERT_TRUE (opening.contains ("plug-in graph")) << "no opening found in " << PLAKORIS_README;

    PluginHostEnvironment environment (nullptr, nullptr, nullptr);
    environment.repairKnownPluginList();
    juce::StringArray offered;

    for (const auto& type : environment.knownPluginList.getTypes())
        offered.add (type.name);

    const struct
    {
        const char* processor;
        const char* readmeWord;
    } builtIns[] = { { "Tovenna Equalizer", "equalizer" },
                     { VxLib::AmplifierPlugin::pluginName, "amplifier" },
                     { VxLib::SummingPlugin::pluginName, "summing" } };

    for (const auto& b : builtIns)
        EXPECT_EQ (opening.contains (b.readmeWord), offered.contains (b.processor)) << b.processor;
}

