/*
 * Checks the table of named text providers that separate Diagnostics objects share, and the text a
 * processor puts into it. Entries registered through different objects are read back through a
 * single one, which shows that the table is common to them. An object takes its entry out when it
 * is destroyed, so the counts expected here hold only while no other processor or Diagnostics
 * object is alive.
 */
#include "TestProcessor.h"
#include "foundation/PluginProperties.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using plakoris::test::TestProcessor;
using VxLib::Diagnostics;

std::vector<std::pair<juce::String, const void*>> entriesOf (const Diagnostics& diagnostics)
{
    std::vector<std::pair<juce::String, const void*>> entries;
    diagnostics.forEachProvider ([&] (const Diagnostics::Key& key, const juce::String&) { entries.emplace_back (key.name, key.owner); });
    return entries;
}

TEST (Diagnostics, EntriesAreOrderedByNameThenOwner)
{
    // Elements of one array have ascending addresses, which gives the owner pointers a known
    // order; separate variables would not.
    int owners[3] {};
    Diagnostics plugin2, editor, plugin0, plugin1;
    // The registration order follows neither the names nor the owners, so only sorting can produce
    // the expected list.
    plugin2.registerProvider ("Plugin", &owners[2], [] { return "p2"; });
    editor.registerProvider ("Editor", &owners[1], [] { return "e"; });
    plugin0.registerProvider ("Plugin", &owners[0], [] { return "p0"; });
    plugin1.registerProvider ("Plugin", &owners[1], [] { return "p1"; });

    const std::vector<std::pair<juce::String, const void*>> expected {
        { "Editor", &owners[1] }, { "Plugin", &owners[0] }, { "Plugin", &owners[1] }, { "Plugin", &owners[2] }
    };
    EXPECT_EQ (entriesOf (editor), expected);
}

TEST (Diagnostics, EachObjectRegistersOnceAndTheLaterProviderOfAKeyWins)
{
    int owner = 0;
    Diagnostics first;
    first.registerProvider ("Plugin", &owner, [] { return "first"; });
    first.registerProvider ("Other", &owner, [] { return "ignored"; });

    juce::StringArray texts;
    const auto collect = [&] (const Diagnostics& d)
    {
        texts.clear();
        d.forEachProvider ([&] (const auto&, const juce::String& text) { texts.add (text); });
        return texts;
    };

    EXPECT_EQ (collect (first), juce::StringArray ({ "first" }));

    {
        Diagnostics second;
        // Both objects now use the key made of "Plugin" and &owner, so this text replaces the
        // first one instead of adding a second entry.
        second.registerProvider ("Plugin", &owner, [] { return "second"; });
        EXPECT_EQ (collect (first), juce::StringArray ({ "second" }));
    }

    EXPECT_TRUE (collect (first).isEmpty()) << "the first of the two to go removed the shared entry";
}

TEST (Diagnostics, VersionDescriptionNamesTheFormatAndTheJuceInUse)
{
    // Shortens the name inside JUCE's own version string, so that "JUCE v7.x" becomes "J v7.x",
    // the form used in the version description.
    const auto juceVersion = juce::SystemStats::getJUCEVersion().replace ("JUCE", "J");
    ASSERT_TRUE (juceVersion.startsWith ("J v7.")) << juceVersion;

    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        const char* format;
    };

    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_Undefined, "" },
        { juce::AudioProcessor::wrapperType_VST, " VST" },
        { juce::AudioProcessor::wrapperType_VST3, " VST3" },
        { juce::AudioProcessor::wrapperType_AudioUnit, " AU" },
        { juce::AudioProcessor::wrapperType_AudioUnitv3, " AU3" },
        { juce::AudioProcessor::wrapperType_AAX, " AAX" },
        { juce::AudioProcessor::wrapperType_Standalone, " StandAlone" },
        { juce::AudioProcessor::wrapperType_Unity, " Unity" },
    };

    for (const auto& c : cases)
    {
        // The AudioProcessor constructor reads the type set here, so it has to be set before the
        // processor is built, and put back afterwards so that later processors are created as
        // Undefined.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.type);
        TestProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor.version = "1.0.0";
        EXPECT_EQ (processor.getVersionDescription(), "v1.0.0 R" + juce::String (c.format) + " 64i  internal " + juceVersion);
    }
}

TEST (Diagnostics, PluginTextLayout)
{
    TestProcessor processor;
    processor.version = "1.0.0";

    int entries = 0;
    juce::String text;
    processor.getDiagnostics().forEachProvider ([&] (const Diagnostics::Key& key, const juce::String& t)
    {
        ++entries;
        EXPECT_EQ (key.name, "Plugin");
        EXPECT_EQ (key.owner, &processor);
        text = t;
    });

    ASSERT_EQ (entries, 1);

    juce::MemoryBlock state;
    processor.writeState (state);
    // The expected XML takes its own way from the binary state through a ValueTree, so the state
    // must not change between the provider's call and writeState.
    const auto xml = juce::ValueTree::readFromData (state.getData(), state.getSize()).createXml()->toString();

    EXPECT_EQ (text, "ProductID:TestProduct\n"
                     "Version:" + processor.getVersionDescription() + "\n"
                     "OpenGL:no\n"
                     "OpenGL-Check:no\n"
                     "Plugin State:\n"
                     + xml + "\n");
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Data"));
}

TEST (Diagnostics, OpenGLLinesComeFromThePluginProperties)
{
    // Locals are destroyed in reverse order: the processor goes before the properties it points
    // to, and these before the folder they were given.
    plakoris::test::TemporaryFolder folder;
    VxLib::PluginProperties properties ("TestProduct", "Velmora", folder.get().getFullPathName(), true);
    properties.propertiesFile->setValue ("OpenGLEnabled", true);
    properties.propertiesFile->setValue ("OpenGLChecked", true);

    TestProcessor processor;
    processor.pluginProperties = &properties;
    const auto text = processor.getDiagnosticsText();
    EXPECT_TRUE (text.contains ("\nOpenGL:yes\nOpenGL-Check:yes\n")) << text;
}
} // namespace
