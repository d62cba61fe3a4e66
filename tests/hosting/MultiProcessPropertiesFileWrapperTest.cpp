#include "HostingTestSupport.h"

#include "hosting/MultiProcessPropertiesFileWrapper.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace plakoris::test;

namespace
{
/** What JUCE's own properties file reads from the file (another program's view). */
std::unique_ptr<juce::PropertiesFile> readWithJuce (const juce::File& file)
{
    return makeSettingsFile (file);
}
} // namespace

TEST (MultiProcessPropertiesFileWrapper, EachProcessKeepsTheOthersValues)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");
    MultiProcessPropertiesFileWrapper application (file);
    MultiProcessPropertiesFileWrapper scanner (file);

    application.setValue ("AppOptions", "<Pk_AppOptions autoSelect=\"1\"/>");
    scanner.setValue ("pluginList", "<KNOWNPLUGINS/>");

    // Set directly, not yet saved: survives the reload of the other process's value.
    application.getPropertiesFile().setValue ("windowX", 42);
    EXPECT_EQ (application.getValue ("pluginList"), "<KNOWNPLUGINS/>");
    EXPECT_EQ (application.getPropertiesFile().getIntValue ("windowX"), 42);
    EXPECT_TRUE (application.hasUnsavedChanges());

    // A whole save (as at shutdown) writes this process's keys only over the file.
    scanner.setValue ("pluginList", "<KNOWNPLUGINS><PLUGIN name=\"x\"/></KNOWNPLUGINS>");
    EXPECT_TRUE (application.saveIfNeeded());
    EXPECT_FALSE (application.hasUnsavedChanges());

    const auto stored = readWithJuce (file);
    EXPECT_EQ (stored->getValue ("pluginList"), "<KNOWNPLUGINS><PLUGIN name=\"x\"/></KNOWNPLUGINS>");
    EXPECT_EQ (stored->getValue ("AppOptions"), "<Pk_AppOptions autoSelect=\"1\"/>");
    EXPECT_EQ (stored->getIntValue ("windowX"), 42);

    // A key this process removed stays removed; the other's stays.
    application.getPropertiesFile().removeValue ("windowX");
    application.saveIfNeeded();
    EXPECT_FALSE (readWithJuce (file)->containsKey ("windowX"));
    EXPECT_EQ (scanner.getValue ("windowX", "gone"), "gone");
    EXPECT_TRUE (scanner.getValue ("AppOptions").isNotEmpty());

    // Only the file is left in the folder: no temporary files, the lock beside it.
    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false, "*.tmp-*").size(), 0);
}

TEST (MultiProcessPropertiesFileWrapper, KeysIgnoreCaseAndValuesKeepTheirText)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");
    MultiProcessPropertiesFileWrapper settings (file);

    const juce::StringArray values { "plain", "", "  spaced  ", "<notClosed", "<a x=\"1\"/>trailing", "<a x=\"1\"/>",
                                     "line\r\nbreak", "<!DOCTYPE d [<!ENTITY e 'x'>]><d>&e;</d>", "\xc3\xa4\xe2\x82\xac",
                                     // Text before an element with long attributes: kept as text.
                                     "<a>t<b first=\"" + juce::String::repeatedString ("x", 70) + "\" second=\"y\"/></a>" };

    for (int i = 0; i < values.size(); ++i)
        settings.setValue ("Key" + juce::String (i), juce::String::fromUTF8 (values[i].toRawUTF8()));

    settings.setValue ("maxchannelsintern", 16);
    settings.setValue ("MaxChannelsIntern", 8);

    MultiProcessPropertiesFileWrapper other (file);

    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ (other.getValue ("KEY" + juce::String (i), "absent"), values[i]) << i;

    EXPECT_EQ (other.getIntValue ("MAXCHANNELSINTERN"), 8);
    EXPECT_EQ (other.getPropertiesFile().getAllProperties().size(), values.size() + 1);

    // JUCE's own reader reads the same (values that are XML are stored as elements).
    EXPECT_EQ (readWithJuce (file)->getValue ("Key5"), "<a x=\"1\"/>");
    EXPECT_EQ (readWithJuce (file)->getValue ("Key9"), values[9]);
    const auto stored = juce::parseXML (file);
    ASSERT_NE (stored, nullptr);
    EXPECT_NE (stored->getChildByAttribute ("name", "Key5")->getChildByName ("a"), nullptr);
}

TEST (MultiProcessPropertiesFileWrapper, DamagedFileIsMovedAsideNeverHalfRead)
{
    for (const auto* text : { "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"b\" val=",
                              "<!DOCTYPE PROPERTIES [<!ENTITY e SYSTEM \"/etc/passwd\">]><PROPERTIES><VALUE name=\"a\" val=\"&e;\"/></PROPERTIES>",
                              "<OTHER><VALUE name=\"a\" val=\"1\"/></OTHER>", "\xff\xfe\x00garbage" })
    {
        TemporaryFolder folder;
        const auto file = folder.getChildFile ("Plakoris.settings");
        file.replaceWithData (text, strlen (text));

        MultiProcessPropertiesFileWrapper settings (file);
        EXPECT_EQ (settings.getValue ("a", "none"), "none") << text;
        EXPECT_TRUE (folder.getChildFile ("Plakoris.settings.damaged").existsAsFile()) << text;

        EXPECT_TRUE (settings.setValue ("b", "2"));
        EXPECT_EQ (readWithJuce (file)->getValue ("b"), "2");

        // Damaged later by someone else: the next write moves it aside again and keeps
        // this process's values.
        file.replaceWithText ("<PROPERTIES><VALUE");
        settings.setValue ("c", "3");
        const auto reread = readWithJuce (file);
        EXPECT_EQ (reread->getValue ("b"), "2");
        EXPECT_EQ (reread->getValue ("c"), "3");

        // Damaged once more before a start: every damaged file is kept, none replaces another.
        file.replaceWithText ("<PROPERTIES");
        MultiProcessPropertiesFileWrapper restarted (file);
        EXPECT_EQ (restarted.getValue ("b", "none"), "none") << text;

        juce::MemoryBlock first;
        EXPECT_TRUE (folder.getChildFile ("Plakoris.settings.damaged").loadFileAsData (first));
        EXPECT_EQ (first, juce::MemoryBlock (text, strlen (text))) << text;
        EXPECT_EQ (folder.getChildFile ("Plakoris.settings.damaged-2").loadFileAsString(), juce::String ("<PROPERTIES><VALUE")) << text;
        EXPECT_EQ (folder.getChildFile ("Plakoris.settings.damaged-3").loadFileAsString(), juce::String ("<PROPERTIES")) << text;
    }
}

TEST (MultiProcessPropertiesFileWrapper, DirectWritesAreSavedAfterTheDelay)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("sub folder/Plakoris.settings");
    MultiProcessPropertiesFileWrapper settings (file);

    settings.getPropertiesFile().setValue ("recentFiles", "a\nb");
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return file.existsAsFile(); }));
    EXPECT_EQ (readWithJuce (file)->getValue ("recentFiles"), "a\nb");
    EXPECT_FALSE (settings.hasUnsavedChanges());
}

TEST (MultiProcessPropertiesFileWrapper, ConcurrentWritersLoseNothing)
{
    // Two writers on two threads stand in for two processes: each has its own wrapper and
    // its own open file, so only the file lock orders them.
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Plakoris.settings");
    constexpr int keysPerWriter = 40;

    {
        MultiProcessPropertiesFileWrapper first (file);
        MultiProcessPropertiesFileWrapper second (file);

        auto write = [] (MultiProcessPropertiesFileWrapper& settings, const juce::String& prefix)
        {
            for (int i = 0; i < keysPerWriter; ++i)
                settings.setValue (prefix + juce::String (i), i);
        };

        std::thread a (write, std::ref (first), "first");
        std::thread b (write, std::ref (second), "second");
        a.join();
        b.join();
    }

    const auto stored = readWithJuce (file);
    EXPECT_EQ (stored->getAllProperties().size(), 2 * keysPerWriter);

    for (int i = 0; i < keysPerWriter; ++i)
    {
        EXPECT_EQ (stored->getIntValue ("first" + juce::String (i), -1), i);
        EXPECT_EQ (stored->getIntValue ("second" + juce::String (i), -1), i);
    }
}
