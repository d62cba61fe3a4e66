/*
 * Loads real VST3 fixture plug-ins into a PluginGraph and checks what survives a trip through XML.
 * The first test adds the good fixture, changes a parameter, restores a second graph from the XML,
 * then compares parameter, sound and a newly written XML. The second hands over XML whose plug-in
 * file is not in the known list and expects the node to be kept as missing. Both graphs work on a
 * test environment's format manager and plug-in list, so the environment is created before them.
 */
#include "HostingTestSupport.h"

#include "hosting/PluginGraph.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace plakoris::test;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
// Scans the fixture's file on each call. If the scan finds nothing, an empty description comes
// back, so the callers' assertions on name or file fail instead of element 0 of an empty array
// being read.
juce::PluginDescription describeGoodFixture()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, getGoodFixture().getFullPathName());
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

std::unique_ptr<PluginGraph> makeGraph (VxLib::PluginHostEnvironment& environment)
{
    auto graph = std::make_unique<PluginGraph> (environment.formatManager, &environment.knownPluginList, nullptr, false);
    // Reports a creation error as a failure with its text; otherwise a failed load would show up
    // merely as a node that is absent.
    graph->onCreationError = [] (const juce::String& error) { ADD_FAILURE() << error; };
    return graph;
}
} // namespace

TEST (FixturePlugin, GraphWithTheVst3PluginRestoresItsState)
{
    const auto description = describeGoodFixture();
    ASSERT_EQ (description.name, "Plakoris Test Gain");

    const auto environment = makeTestEnvironment();
    environment->knownPluginList.addType (description);

    const auto original = makeGraph (*environment);
    original->addPlugin (description, { 0.5, 0.5 });
    // The node arrives through the message loop, so nothing may be looked up before it has run.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return original->graph.getNumNodes() == 1; }));

    auto* node = original->graph.getNodeForId (NodeID (1));
    auto* gain = node->getProcessor()->getParameters()[0];
    gain->setValueNotifyingHost (0.5f);
    // Taken after the parameter change, so that the XML carries 0.5.
    const auto xml = original->createGraphXml();

    const auto restored = makeGraph (*environment);
    restored->restoreGraphFromXml (*xml);
    auto* restoredNode = restored->graph.getNodeForId (NodeID (1));
    ASSERT_NE (restoredNode, nullptr);
    EXPECT_TRUE (restored->getMissingNodes().empty());

    auto& processor = *restoredNode->getProcessor();
    EXPECT_FLOAT_EQ (processor.getParameters()[0]->getValue(), 0.5f);

    juce::AudioBuffer<float> buffer (2, 256);

    // The second channel is twice as loud as the first, so swapped channels would not pass.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, std::sin (0.05f * (float) i) * (float) (ch + 1) * 0.3f);

    // A copy, because processOnce writes its result into the buffer.
    const auto input = buffer;
    processOnce (processor, buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), 0.5f * input.getSample (ch, i), 1.0e-6f);

    // The description's info time is the time of each instantiation; all else is equal.
    const auto again = restored->createGraphXml();

    // Child 0 is the node's element; the time goes from both documents, or they could not match.
    for (auto* graphXml : { again.get(), xml.get() })
        graphXml->getChildElement (0)->getChildByName ("PLUGIN")->removeAttribute ("infoUpdateTime");

    EXPECT_TRUE (again->isEquivalentTo (xml.get(), false)) << xml->toString() << again->toString();
}

TEST (FixturePlugin, GraphNamingAnUnknownPluginLoadsWithoutInstantiatingIt)
{
    // The crashing fixture would end this process if it were instantiated.
    auto crashing = describeGoodFixture();
    ASSERT_TRUE (crashing.fileOrIdentifier.isNotEmpty());
    crashing.fileOrIdentifier = getCrashingFixture().getFullPathName();

    const auto environment = makeTestEnvironment();
    environment->knownPluginList.addType (describeGoodFixture());

    juce::XmlElement root ("FILTERGRAPH");
    auto* filter = root.createNewChildElement ("FILTER");
    filter->setAttribute ("uid", 3);
    filter->addChildElement (crashing.createXml().release());

    const auto graph = makeGraph (*environment);
    graph->restoreGraphFromXml (root);

    EXPECT_EQ (graph->graph.getNumNodes(), 0);
    ASSERT_EQ (graph->getMissingNodes().size(), 1u);
    EXPECT_EQ (graph->getMissingNodes()[0].reason, PluginGraph::notKnownReason);
    // The missing node is written back as it was read, attribute order included.
    EXPECT_TRUE (graph->createGraphXml()->getChildElement (0)->isEquivalentTo (filter, false));
}
