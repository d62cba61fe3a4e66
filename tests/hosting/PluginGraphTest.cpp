/*
 * Builds plug-in graphs in a test host environment and checks what they hold, what they write as
 * XML and what they make of XML or files handed back to them. Plug-ins added with `addPlugin`
 * arrive later through the message loop, so tests wait for a node count before they look nodes up;
 * restoring from XML is expected to be complete when the call returns. Node ids follow the order
 * of adding, which is why the tests can name nodes by number. The fixture shares one environment,
 * one error list and one window counter between its helpers and the test bodies.
 */
#include "HostingTestSupport.h"

#include "hosting/AmplifierPlugin.h"
#include "hosting/InternalPluginFormat.h"
#include "hosting/PluginGraph.h"
#include "hosting/VLMAudioPluginFormat.h"
#include "hosting/views/PluginWindows.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace plakoris::test;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
// Stands in for a real plug-in window. The counter goes up in the constructor and down in the
// destructor, so its value is the number of windows alive at that moment, whoever owns them.
struct TestWindow : public NodeWindow
{
    TestWindow (NodeID node, PluginWindowType type, int& openCount) : NodeWindow (node, type), open (openCount) { ++open; }
    ~TestWindow() override { --open; }
    void bringToFront() override { ++frontCalls; }

    // A reference to the fixture's counter, which must outlive the window because the destructor
    // still writes to it.
    int& open;
    int frontCalls = 0;
};

// Graphs live as locals of the test bodies, so they are gone before the fixture's environment,
// whose format manager and plug-in list they were given as plain pointers.
class PluginGraphTest : public ::testing::Test
{
protected:
    // The error callback can be attached after construction because creation finishes in the
    // message loop, which has not run in between. `settings` may be null; when given, the caller
    // keeps it alive as long as the graph.
    std::unique_ptr<PluginGraph> makeGraph (bool addDefaultNodes, juce::PropertiesFile* settings = nullptr)
    {
        auto graph = std::make_unique<PluginGraph> (environment->formatManager, &environment->knownPluginList,
                                                    settings, addDefaultNodes);
        graph->onCreationError = [this] (const juce::String& error) { errors.add (error); };
        return graph;
    }

    // Needs a `void` return type because the ASSERT macros leave a function with a plain `return`.
    // A failed wait therefore ends this helper but not the calling test.
    static void waitForNodes (PluginGraph& graph, int count)
    {
        ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.graph.getNumNodes() == count; })) << graph.graph.getNumNodes();
        // Reaching the count may happen in the middle of a batch of messages; the short extra run
        // lets queued ones be handled before the caller inspects the graph.
        runMessageLoopFor (20);
    }

    /** A graph of the device nodes, the reverb, the synthesiser and a four-channel amplifier
        with stored gains and an opened-and-closed generic window, wired together. */
    std::unique_ptr<PluginGraph> makeRichGraph()
    {
        // The three device nodes take ids 1 to 3, then the reverb gets 4, the synthesiser 5 and
        // the amplifier 6. The connections below and several tests rely on these numbers, so a new
        // plug-in belongs after the existing ones.
        auto graph = makeGraph (true);
        graph->addPlugin (InternalPlugin::makeDescription ("Reverb", false, false, juce::AudioChannelSet::stereo()), { 0.3, 0.4 });
        graph->addPlugin (InternalPlugin::makeDescription ("Sine Wave Synth", true, true, juce::AudioChannelSet::stereo()), { 0.7, 0.4 });
        auto amplifier = VxLib::VLMAudioPluginFormat::makeDescription ("Amplifier");
        // Set before the node is created, so that it has channels 0 to 3. The synthesiser's
        // connection into channel 3 would be refused on a narrower amplifier.
        amplifier.numInputChannels = amplifier.numOutputChannels = 4;
        graph->addPlugin (amplifier, { 0.5, 0.6 });
        waitForNodes (*graph, 6);

        auto& g = graph->graph;
        auto* amplifierNode = g.getNodeForId (NodeID (6));
        // The graph holds the wrapper, while the gains belong to the processor inside it, hence
        // two casts. Casting to references makes a wrong type throw at once instead of yielding a
        // null pointer.
        auto& gains = dynamic_cast<VxLib::AmplifierPlugin&> (dynamic_cast<VxLib::VLMAudioPluginWrapper&> (*amplifierNode->getProcessor()).getInnerProcessor());
        // Both values differ from the 0.25 that an untouched gain reads, so a gain that was not
        // restored shows up. The zero also catches code that takes a stored 0 for no value.
        gains.setParameter (0, 0.5f);
        gains.setParameter (3, 0.0f);
        // Zero records a window that was closed again, while its last position stays stored.
        // Restoring must keep the position without opening the window.
        amplifierNode->properties.set ("uiopen_Generic", 0);
        amplifierNode->properties.set ("uiLastX_Generic", 120);
        amplifierNode->properties.set ("uiLastY_Generic", 80);

        // EXPECT is used here since ASSERT cannot return from a function with a result. Three
        // connections are made: two audio and one MIDI, the number later counts build on.
        EXPECT_TRUE (g.addConnection ({ { NodeID (4), 0 }, { NodeID (6), 0 } }));
        EXPECT_TRUE (g.addConnection ({ { NodeID (5), 1 }, { NodeID (6), 3 } }));
        EXPECT_TRUE (g.addConnection ({ { NodeID (2), juce::AudioProcessorGraph::midiChannelIndex },
                                        { NodeID (5), juce::AudioProcessorGraph::midiChannelIndex } }));
        return graph;
    }

    std::unique_ptr<VxLib::PluginHostEnvironment> environment = makeTestEnvironment();
    juce::StringArray errors;
    // Declared before `windows`, because members are destroyed in reverse order and windows still
    // open at that point count themselves down here.
    int openWindows = 0;
    // The factory replaces the creation of real windows, so the rules for reusing and closing them
    // can be checked by counting.
    PluginWindows windows { [this] (PluginWindows&, PluginGraph&, juce::AudioProcessorGraph::Node& node, PluginWindowType type)
                            { return std::make_unique<TestWindow> (node.nodeID, type, openWindows); } };
};

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return juce::parseXML (text);
}
} // namespace

TEST_F (PluginGraphTest, NewGraphGetsTheDeviceNodesAtTheirPlaces)
{
    const auto graph = makeGraph (true);
    // Still empty right after construction: even the default nodes are created through the message
    // loop, so code that needs them has to wait.
    EXPECT_EQ (graph->graph.getNumNodes(), 0);
    waitForNodes (*graph, 3);

    struct Expected
    {
        juce::uint32 id;
        const char* name;
        double x, y;
    };

    for (const auto& e : { Expected { 1, "Audio Input", 0.25, 0.1 }, Expected { 2, "MIDI Input", 0.5, 0.1 },
                           Expected { 3, "Audio Output", 0.25, 0.9 } })
    {
        auto* node = graph->graph.getNodeForId (NodeID (e.id));
        ASSERT_NE (node, nullptr) << e.id;
        EXPECT_EQ (node->getProcessor()->getName(), e.name);
        // Exact comparison of doubles works because the stored position is the same literal, with
        // no arithmetic in between.
        EXPECT_EQ ((double) node->properties["x"], e.x);
        EXPECT_EQ ((double) node->properties["y"], e.y);
    }

    // The arrival of the default nodes must not count as an edit of the document.
    EXPECT_FALSE (graph->hasChangedSinceSaved());
    EXPECT_EQ (makeGraph (false)->graph.getNumNodes(), 0);
}

TEST_F (PluginGraphTest, PositionsAreClampedWhenDraggedOnly)
{
    const auto graph = makeGraph (true);
    // Both coordinates lie outside 0 to 1, in opposite directions. Adding keeps them as given, so
    // the two checks below expect 1.5 and -0.5 unchanged.
    graph->addPlugin (InternalPlugin::makeDescription ("Reverb", false, false, juce::AudioChannelSet::stereo()), { 1.5, -0.5 });
    waitForNodes (*graph, 4);

    auto* node = graph->graph.getNodeForId (NodeID (4));
    EXPECT_EQ ((double) node->properties["x"], 1.5);
    EXPECT_EQ ((double) node->properties["y"], -0.5);

    // Storing a dragged position limits each coordinate to 0 to 1: 1.4 becomes 1.0 and -0.2
    // becomes 0.0.
    graph->storeNodePosition (NodeID (4), { 1.4, -0.2 });
    EXPECT_EQ ((double) node->properties["x"], 1.0);
    EXPECT_EQ ((double) node->properties["y"], 0.0);
}

TEST_F (PluginGraphTest, ReportsPluginsThatCannotBeCreated)
{
    const auto graph = makeGraph (false);
    // Only the format name is changed, so the second failure comes from a format the environment
    // cannot host, whereas the first comes from an unknown name within a hosted format.
    auto unknownFormat = makeUnknownVst3Description();
    unknownFormat.pluginFormatName = "LV2";

    graph->addPlugin (InternalPlugin::makeDescription ("Chorus", false, false, juce::AudioChannelSet::stereo()), {});
    graph->addPlugin (unknownFormat, {});

    // An ASSERT, because the indexing below needs both entries. The errors are expected in the
    // order of the two `addPlugin` calls.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return errors.size() == 2; }));
    EXPECT_EQ (errors[0], "Invalid internal plugin name");
    EXPECT_TRUE (errors[1].isNotEmpty());
    EXPECT_EQ (graph->graph.getNumNodes(), 0);
}

TEST_F (PluginGraphTest, GraphXmlReadsBackEqual)
{
    const auto original = makeRichGraph();
    const auto xml = original->createGraphXml();

    // Made without default nodes, so that what the graph holds afterwards comes from the XML
    // alone.
    const auto restored = makeGraph (false);
    // No wait follows: the nodes must exist when the call returns, unlike those added with
    // `addPlugin`.
    restored->restoreGraphFromXml (*xml);
    const auto again = restored->createGraphXml();

    // The `false` makes the order of attributes count as well, so the writer has to be
    // deterministic, not just complete.
    EXPECT_TRUE (again->isEquivalentTo (xml.get(), false)) << xml->toString() << "\n---\n" << again->toString();

    // Equal XML alone would not show that the values reached the running processor, so the
    // restored amplifier is asked directly.
    auto* amplifier = restored->graph.getNodeForId (NodeID (6));
    ASSERT_NE (amplifier, nullptr);
    EXPECT_EQ (amplifier->getProcessor()->getTotalNumInputChannels(), 4);
    auto& gains = dynamic_cast<VxLib::AmplifierPlugin&> (dynamic_cast<VxLib::VLMAudioPluginWrapper&> (*amplifier->getProcessor()).getInnerProcessor());
    EXPECT_EQ (gains.getParameter (0), 0.5f);
    EXPECT_EQ (gains.getParameter (3), 0.0f);
    // This gain was never set in the original and has to come back with its untouched value.
    EXPECT_EQ (gains.getParameter (1), 0.25f);
    EXPECT_EQ ((int) amplifier->properties["uiLastX_Generic"], 120);
    EXPECT_EQ (restored->graph.getConnections(), original->graph.getConnections());
    EXPECT_EQ (openWindows, 0);
}

TEST_F (PluginGraphTest, WindowsOnePerNodeAndTypeClosingWithTheirNode)
{
    const auto graph = makeRichGraph();
    auto* reverb = graph->graph.getNodeForId (NodeID (4));
    auto* amplifier = graph->graph.getNodeForId (NodeID (6));

    // A window is identified by its node and its type together: asking again for Generic gives the
    // same pointer, and asking for Programs on the same node gives a second window, so two are
    // open.
    auto* first = windows.getOrCreateWindowFor (*graph, amplifier, PluginWindowType::Generic);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (windows.getOrCreateWindowFor (*graph, amplifier, PluginWindowType::Generic), first);
    EXPECT_NE (windows.getOrCreateWindowFor (*graph, amplifier, PluginWindowType::Programs), first);
    EXPECT_EQ (openWindows, 2);

    // Nodes of the "Internal" format (device nodes, examples) have no windows.
    EXPECT_EQ (windows.getOrCreateWindowFor (*graph, reverb, PluginWindowType::Normal), nullptr);
    EXPECT_EQ (windows.getOrCreateWindowFor (*graph, graph->graph.getNodeForId (NodeID (1)), PluginWindowType::Normal), nullptr);

    // Neither window is closed by hand. Removal of the node has to bring the counter from 2 to 0
    // through the message loop, and `amplifier` must not be used from here on.
    graph->graph.removeNode (NodeID (6));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return openWindows == 0; }));
    EXPECT_EQ (windows.getNumOpenWindows (*graph), 0);
}

TEST_F (PluginGraphTest, RestoreOpensTheWindowsStoredOpen)
{
    const auto graph = makeRichGraph();
    auto xml = graph->createGraphXml();
    // Child 5 is the sixth element, which is the amplifier as long as the filters are written
    // first and in id order. The check of `uid` stops the test if that order changes.
    auto* amplifierFilter = xml->getChildElement (5);
    ASSERT_EQ (amplifierFilter->getIntAttribute ("uid"), 6);
    amplifierFilter->setAttribute ("uiLastX_Debug", 10);
    amplifierFilter->setAttribute ("uiLastY_Debug", 20);
    // Debug is now stored as open beside Generic, which is stored as closed with 0, so exactly one
    // window should appear.
    amplifierFilter->setAttribute ("uiopen_Debug", "1");

    const auto restored = makeGraph (false);
    restored->restoreGraphFromXml (*xml);

    // The window is there without running the message loop, as part of the restore itself.
    EXPECT_EQ (openWindows, 1);
    auto* node = restored->graph.getNodeForId (NodeID (6));
    // Asking for the Debug window must find the one the restore opened; the counter staying at 1
    // shows that no second one was made.
    auto* debug = dynamic_cast<TestWindow*> (windows.getOrCreateWindowFor (*restored, node, PluginWindowType::Debug));
    ASSERT_NE (debug, nullptr);
    EXPECT_EQ (debug->frontCalls, 1);
    EXPECT_EQ (openWindows, 1);
    EXPECT_EQ ((int) node->properties["uiopen_Generic"], 0);
    EXPECT_EQ ((int) node->properties["uiLastY_Generic"], 80);
}

TEST_F (PluginGraphTest, StoredBusLayoutsAddRemoveAndDisableBuses)
{
    struct Case
    {
        const char* layout;
        int inputBuses, outputBuses;
        // -1 marks the case that ends without a second output bus; the width of bus 0 is checked
        // instead.
        int outputBus1Channels;
    };

    // The player stand-in starts with one 8-channel input and one 8-channel output bus.
    for (const auto& c : { Case { "<LAYOUT><OUTPUTS><BUS index='0' layout='L R'/><BUS index='1' layout='disabled'/></OUTPUTS></LAYOUT>", 0, 2, 0 },
                           Case { "<LAYOUT><INPUTS><BUS index='0' layout=''/></INPUTS><OUTPUTS><BUS index='1' layout='L R C'/></OUTPUTS></LAYOUT>", 1, 2, 3 },
                           Case { "<LAYOUT><INPUTS><BUS index='2147483647' layout='L R'/></INPUTS>"
                                  "<OUTPUTS><BUS index='0' layout='99999999 1'/></OUTPUTS></LAYOUT>", 0, 1, -1 } })
    {
        const auto description = TestPlayerFormat::makeDescription (8);
        juce::XmlElement root ("FILTERGRAPH");
        auto* filter = root.createNewChildElement ("FILTER");
        filter->setAttribute ("uid", 9);
        // `release()` hands the element over, since a parent XML element deletes its children.
        filter->addChildElement (description.createXml().release());
        filter->addChildElement (parse (c.layout).release());

        const auto graph = makeGraph (false);
        graph->restoreGraphFromXml (root);
        auto* node = graph->graph.getNodeForId (NodeID (9));
        ASSERT_NE (node, nullptr) << c.layout;
        auto* processor = node->getProcessor();

        EXPECT_EQ (processor->getBusCount (true), c.inputBuses) << c.layout;
        EXPECT_EQ (processor->getBusCount (false), c.outputBuses) << c.layout;

        if (c.inputBuses > 0)
            EXPECT_EQ (processor->getChannelCountOfBus (true, 0), 8) << "an empty layout keeps the bus's set";

        if (c.outputBus1Channels >= 0)
            EXPECT_EQ (processor->getChannelCountOfBus (false, 1), c.outputBus1Channels) << c.layout;
        else
            EXPECT_EQ (processor->getChannelCountOfBus (false, 0), 8) << "an absurd layout is not applied";
    }
}

TEST_F (PluginGraphTest, DamagedGraphXmlNeitherCrashesNorReservesAbsurdMemory)
{
    const auto reverb = InternalPlugin::makeDescription ("Reverb", false, false, juce::AudioChannelSet::stereo());

    // The number before the dot claims a size that the text after it need not have, so it must not
    // decide how much memory is reserved. 4294967297 is 2^32 + 1 and would turn into a
    // harmless-looking 1 if cut to 32 bits.
    for (const auto& state : { "2000000000.AAAA", "-5.AAAA", "4294967297.AAAA", "no dot", ".", "12.@@@@" })
    {
        juce::XmlElement root ("FILTERGRAPH");

        // Only 5 can be kept. It comes last, so the fresh ids given to the three before it must
        // not have taken it, or the count of four nodes below would fail.
        for (const auto* uid : { "-7", "2147483647", "0", "5" })
        {
            auto* filter = root.createNewChildElement ("FILTER");
            filter->setAttribute ("uid", uid);
            filter->setAttribute ("x", "nonsense");
            filter->addChildElement (reverb.createXml().release());
            filter->createNewChildElement ("STATE")->setAttribute ("data", state);
        }

        auto* connection = root.createNewChildElement ("CONNECTION");
        // The node is real, but channel -1 and channel 99999 do not exist on it, so the connection
        // has to be dropped rather than made.
        connection->setAttribute ("srcFilter", 5);
        connection->setAttribute ("srcChannel", -1);
        connection->setAttribute ("dstFilter", 5);
        connection->setAttribute ("dstChannel", 99999);

        const auto graph = makeGraph (false);
        graph->restoreGraphFromXml (root);

        // Ids outside the usable range get fresh ones; nothing else breaks.
        EXPECT_EQ (graph->graph.getNumNodes(), 4) << state;
        EXPECT_NE (graph->graph.getNodeForId (NodeID (5)), nullptr);
        EXPECT_TRUE (graph->graph.getConnections().empty());
    }
}

TEST_F (PluginGraphTest, GraphFilesSaveLoadAndRefuseOtherFiles)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("my graph.filtergraph");
    const auto original = makeRichGraph();
    EXPECT_EQ (original->getDocumentTitle(), "Unnamed");

    ASSERT_TRUE (original->saveDocument (file).wasOk());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    const auto loaded = makeGraph (false);
    ASSERT_TRUE (loaded->loadDocument (file).wasOk());
    EXPECT_TRUE (loaded->createGraphXml()->isEquivalentTo (original->createGraphXml().get(), false));

    // The title follows the file set here, without its extension: "my graph.filtergraph" becomes
    // "my graph".
    loaded->setFile (file);
    EXPECT_EQ (loaded->getDocumentTitle(), "my graph");

    // These fail in different ways: text that is no XML, well-formed XML with another root, the
    // right root left unclosed, and no content. The message is expected to be the same for each.
    for (const auto* bad : { "not xml at all", "<KNOWNPLUGINS/>", "<FILTERGRAPH>", "" })
    {
        const auto badFile = folder.getChildFile ("bad.filtergraph");
        badFile.replaceWithText (bad);
        const auto result = loaded->loadDocument (badFile);
        EXPECT_EQ (result.getErrorMessage(), "Not a valid graph file");
        // The six nodes loaded earlier must survive a refused file, so the content has to be
        // checked before the current graph is cleared.
        EXPECT_EQ (loaded->graph.getNumNodes(), 6);
    }

    // The title depends on the file still existing, not just on a file having been set.
    file.deleteFile();
    EXPECT_EQ (loaded->getDocumentTitle(), "Unnamed");
}

TEST_F (PluginGraphTest, RecentGraphFilesKeepTheNewestTen)
{
    TemporaryFolder folder;
    const auto settings = makeSettingsFile (folder.getChildFile ("settings.xml"));
    const auto graph = makeGraph (false, settings.get());
    EXPECT_EQ (graph->getLastDocumentOpened(), juce::File());

    // Twelve files, 0 to 11, go into a list of ten with the newest first: 11 ends at index 0, 2 at
    // index 9, and 0 and 1 drop out. The files are never created, so entries are kept without
    // looking at the disk.
    for (int i = 0; i < 12; ++i)
        graph->setLastDocumentOpened (folder.getChildFile ("graph " + juce::String (i) + ".filtergraph"));

    auto stored = juce::StringArray::fromLines (settings->getValue ("recentFilterGraphFiles"));
    ASSERT_EQ (stored.size(), 10);
    EXPECT_EQ (juce::File (stored[0]).getFileName(), "graph 11.filtergraph");
    EXPECT_EQ (juce::File (stored[9]).getFileName(), "graph 2.filtergraph");

    // Already in the list, so it has to move to the front instead of being added again, and the
    // size stays at ten.
    graph->setLastDocumentOpened (folder.getChildFile ("graph 5.filtergraph"));
    stored = juce::StringArray::fromLines (settings->getValue ("recentFilterGraphFiles"));
    EXPECT_EQ (stored.size(), 10);
    EXPECT_EQ (graph->getLastDocumentOpened().getFileName(), "graph 5.filtergraph");
}

TEST_F (PluginGraphTest, OpeningInstantiatesOnlyKnownPlugins)
{
    const auto known = makeUnknownVst3Description();
    // Each copy differs from the listed description in one respect, so each refusal can be put
    // down to the id, the file or the format.
    auto otherId = known;
    otherId.uniqueId = otherId.deprecatedUid = 0x999;
    auto otherFile = known;
    otherFile.fileOrIdentifier = "/elsewhere/Absent Plug-in.vst3";
    auto otherFormat = known;
    otherFormat.pluginFormatName = "VST";

    environment->knownPluginList.addType (known);
    const auto graph = makeGraph (false);
    juce::String reason;

    EXPECT_TRUE (graph->isTrustedForRestore (known, reason));
    EXPECT_FALSE (graph->isTrustedForRestore (otherId, reason));
    EXPECT_EQ (reason, PluginGraph::notKnownReason);
    EXPECT_FALSE (graph->isTrustedForRestore (otherFile, reason));
    EXPECT_FALSE (graph->isTrustedForRestore (otherFormat, reason));
    // Accepted although this test never adds it to the list: the list is not asked about the
    // test's own player format.
    EXPECT_TRUE (graph->isTrustedForRestore (TestPlayerFormat::makeDescription (2), reason));

    // The description is still in the list, so this shows that a blacklisted file is refused even
    // when it is listed.
    environment->knownPluginList.addToBlacklist (known.fileOrIdentifier);
    EXPECT_FALSE (graph->isTrustedForRestore (known, reason));
}

TEST_F (PluginGraphTest, UnknownPluginsStayUncreatedAndAreWrittenBack)
{
    const auto original = makeRichGraph();
    auto xml = original->createGraphXml();

    auto* unknown = xml->createNewChildElement ("FILTER");
    // Id 12 leaves a gap after the six existing nodes, which the last check of this test makes use
    // of.
    unknown->setAttribute ("uid", 12);
    unknown->setAttribute ("x", 0.5);
    unknown->addChildElement (makeUnknownVst3Description().createXml().release());
    unknown->createNewChildElement ("STATE")->setAttribute ("data", "3.AAAA");

    auto* connection = xml->createNewChildElement ("CONNECTION");
    connection->setAttribute ("srcFilter", 4);
    connection->setAttribute ("srcChannel", 0);
    connection->setAttribute ("dstFilter", 12);
    connection->setAttribute ("dstChannel", 1);

    const auto graph = makeGraph (false);
    graph->restoreGraphFromXml (*xml);

    EXPECT_EQ (graph->graph.getNumNodes(), 6);
    EXPECT_EQ (graph->graph.getNodeForId (NodeID (12)), nullptr);
    ASSERT_EQ (graph->getMissingNodes().size(), 1u);
    EXPECT_EQ (graph->getMissingNodes()[0].nodeId, NodeID (12));
    EXPECT_EQ (graph->getMissingNodes()[0].description.name, "Absent Plug-in");
    // Leaving an unknown plug-in uncreated is recorded in the graph's own list and must not be
    // reported as a creation error too.
    EXPECT_TRUE (errors.isEmpty());

    // Saving loses nothing: the missing node and its connection are written back.
    const auto written = graph->createGraphXml();
    int filters = 0, connections = 0;

    for (auto* e : written->getChildIterator())
    {
        filters += e->hasTagName ("FILTER") ? 1 : 0;
        connections += e->hasTagName ("CONNECTION") ? 1 : 0;
    }

    // Six live nodes and the absent one make 7 filters; the three original connections and the one
    // to node 12 make 4.
    EXPECT_EQ (filters, 7);
    EXPECT_EQ (connections, 4);

    // The missing node's id is never handed to a new node.
    const auto id = graph->addPlugin (InternalPlugin::makeDescription ("Reverb", false, false, juce::AudioChannelSet::stereo()), {});
    // The highest live node is 6, yet the new id must pass 12. Otherwise the connection kept for
    // the absent plug-in could attach to this reverb. The id is returned at once, before the node
    // itself exists.
    EXPECT_GT (id.uid, 12u);
}
