#include <gtest/gtest.h>

#include "HostingTestSupport.h"
#include "foundation/PluginProperties.h"
#include "foundation/XmlText.h"
#include "hosting/HostingKeys.h"
#include "hosting/MultiProcessPropertiesFileWrapper.h"
#include "hosting/PluginGraph.h"
#include "model/ProjectTestSupport.h"
#include "processor/TestProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ForkedChild.h"
#include "support/SpecialFiles.h"
#include "support/TestHelpers.h"

#include <cmath>
#include <tuple>

// Every reader of a stored file, fed what may lie in the file's place instead: each must
// come back with its refusal, without waiting for ever and without growing its memory.
// A reader runs in a child process under an allocation limit, so that one that reads an
// endless device ends at the limit instead of filling the machine, and one that waits on a
// FIFO is killed at the hang bound.

using namespace plakoris::test;

namespace
{
// Far more than a refusal takes, far less than reading an endless device grows to.
constexpr long long readerMemoryLimit = 32 * 1024 * 1024;

struct FileReader
{
    const char* name;

    /** Where the reader looks, below the test's folder. */
    const char* relativePath;

    /** The largest file the reader takes. */
    juce::int64 limit;

    /** Makes what the reader needs and returns the reading, which runs in a child process
        under the allocation limit: it answers empty when the reader refused the file as it
        should, else what went wrong. */
    std::function<std::function<juce::String()> (const juce::File& folder, const juce::File& file)> prepare;
};

juce::String expectMessage (const juce::Result& result, const juce::String& message)
{
    return result.getErrorMessage() == message ? juce::String() : "the result was \"" + result.getErrorMessage() + "\"";
}

const std::vector<FileReader>& getReaders()
{
    static const std::vector<FileReader> readers {
        { "Project", "show.plakor", VxLib::XmlText::maxFileBytes, [] (const juce::File&, const juce::File& file)
          {
              auto services = std::make_shared<RecordingProjectServices>();
              auto container = std::make_shared<std::unique_ptr<ProjectContainer>>();
              ProjectContainer::newProject (services->services, *container, nullptr);

              return std::function<juce::String()> ([services, container, file]
              {
                  auto* before = (*container)->getProject();
                  const auto message = expectMessage ((*container)->loadDocument (file), ProjectContainer::notAProjectError);
                  return (*container)->getProject() == before ? message : message + " and the project was replaced";
              });
          } },
        { "Graph", "show.filtergraph", VxLib::XmlText::maxFileBytes, [] (const juce::File&, const juce::File& file)
          {
              auto environment = std::shared_ptr<VxLib::PluginHostEnvironment> (makeTestEnvironment());
              auto graph = std::make_shared<PluginGraph> (environment->formatManager, &environment->knownPluginList, nullptr, false);

              return std::function<juce::String()> ([environment, graph, file]
              { return expectMessage (graph->loadDocument (file), PluginGraph::notAGraphFileError); });
          } },
        { "Settings", "Plakoris.settings", VxLib::XmlText::maxFileBytes, [] (const juce::File&, const juce::File& file)
          {
              return std::function<juce::String()> ([file]
              {
                  MultiProcessPropertiesFileWrapper settings (file);
                  return settings.getValue ("recentFiles", "none") == "none" ? juce::String() : "values were read";
              });
          } },
        { "PluginSettings", "Library/Application Support/Maker/Product/Product.settings", VxLib::XmlText::maxFileBytes,
          [] (const juce::File& folder, const juce::File&)
          {
              return std::function<juce::String()> ([folder]
              {
                  VxLib::PluginProperties properties ("Product", "Maker", folder.getFullPathName(), true);
                  return properties.propertiesFile->getValue ("stored", "none") == "none" ? juce::String() : "values were read";
              });
          } },
        { "DeviceState", "audioDevice.xml", VxLib::maxAudioDeviceStateBytes, [] (const juce::File& folder, const juce::File&)
          {
              return std::function<juce::String()> ([folder]
              {
                  return VxLib::loadAudioDeviceState (folder.getChildFile ("Plakoris.settings")) == nullptr ? juce::String()
                                                                                                           : "a state was read";
              });
          } },
        { "ProcessorStateAndPreset", "Warm.TestPreset", VxLib::VXAudioProcessor::maximumStateFileBytes,
          [] (const juce::File&, const juce::File& file)
          {
              auto processor = std::make_shared<TestProcessor>();
              processor->prepareToPlay (48000.0, 256);
              processor->initialiseDefaultAndABState();
              processor->gain->setValue (0.6f);

              return std::function<juce::String()> ([processor, file]
              {
                  if (processor->loadStateFromFile (file, true))
                      return juce::String ("a state was loaded");

                  return std::abs (processor->gain->getValue() - 0.6f) < 1.0e-6f ? juce::String() : "the state changed";
              });
          } },
    };

    return readers;
}

class StoredFileReadersTest : public ::testing::TestWithParam<std::tuple<FileReader, SpecialFile>>
{
};

TEST_P (StoredFileReadersTest, RefuseWhatIsNoStoredFileWithoutWaitingOrGrowing)
{
    const auto& reader = std::get<0> (GetParam());
    const auto& special = std::get<1> (GetParam());
    TemporaryFolder folder;
    const auto file = folder.getChildFile (reader.relativePath);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (special.make (file, reader.limit));

    const auto read = reader.prepare (folder.get(), file);

    const auto outcome = runInChild ([&]
    {
        const ScopedAllocationLimit limit (readerMemoryLimit);
        return read();
    });

    EXPECT_TRUE (outcome.finished) << "the reader still waited at the hang bound";
    EXPECT_NE (outcome.exitCode, ScopedAllocationLimit::exceededExitCode) << "the reader grew its memory without bound";
    EXPECT_EQ (outcome.exitCode, 0);
    EXPECT_EQ (outcome.report, "");
}

INSTANTIATE_TEST_SUITE_P (Readers, StoredFileReadersTest,
                          ::testing::Combine (::testing::ValuesIn (getReaders()), ::testing::ValuesIn (getSpecialFiles())),
                          [] (const auto& info)
                          { return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name; });
} // namespace
