// The player as a node of a project's graph: the player's format and description, the
// new project's graph with the player as node 4 rendering a voice, one graph driving
// the player while a project replaces another, and a project that plays the same after
// it was saved and loaded.

#include "PlayerTestSupport.h"
#include "engine/player/PlakorPluginFormat.h"
#include "engine/player/PlakorPluginWrapper.h"

using plakoris::test::PlayerTest;
using VxLib::PlayPlanAction;
using VxLib::Trigger;

namespace
{
using NodeID = juce::AudioProcessorGraph::NodeID;

// The helpers build on the fixture's container and processor. A test starts a container's graph
// with startGraph, renders blocks with processGraph and compares them with the source file through
// expectSamples.
struct PlayerNodeTest : public PlayerTest
{
    // Turns the format's asynchronous creation into a plain call: the callback stores its results
    // in locals and the message loop runs until it has done so. A refused description gives a null
    // instance, and error then holds the callback's message.
    std::unique_ptr<juce::AudioPluginInstance> createThroughFormat (const juce::PluginDescription& description, juce::String& error)
    {
        PlakorPluginFormat format (*processor);
        std::unique_ptr<juce::AudioPluginInstance> result;
        bool delivered = false;

        // The callback writes to locals by reference, and the format is a local too, so the
        // function must not return before the delivery. The wait below ensures that order.
        format.createPluginInstanceAsync (description, 48000.0, 512,
                                          [&] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& message)
                                          {
                                              result = std::move (instance);
                                              error = message;
                                              delivered = true;
                                          });

        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // so compile only in functions returning void.
        EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&] { return delivered; }));
        return result;
    }

    // The reference belongs to the container's current project, so fetch it again after
    // newProject() instead of keeping it across the change.
    static PluginGraph& graphOf (ProjectContainer& c) { return c.getProject()->getPluginHostDocument().getPluginGraph(); }

    /** Waits for the new graph's four nodes, then prepares it for two channels and makes
        the connections that waited for the nodes, as the device's start does. */
    PlakorPluginWrapper* startGraph (ProjectContainer& c, double rate, int blockSize)
    {
        // Preparing before the four nodes exist would leave the connections below without their
        // end points, hence the wait on the message loop first.
        auto& graph = graphOf (c).graph;
        EXPECT_TRUE (plakoris::test::runMessageLoopUntil ([&graph] { return graph.getNumNodes() == 4; }));
        // The channel counts have to be set before prepareToPlay, since the graph's audio input
        // and output nodes take theirs from the graph.
        graph.setPlayConfigDetails (numChannels, numChannels, rate, blockSize);
        graph.prepareToPlay (rate, blockSize);

        auto& document = c.getProject()->getPluginHostDocument();
        // Calls the listener directly with the device wrapper as the source, so the test needs no
        // audio device to send the change.
        document.changeListenerCallback (&document.getDeviceWrapper());

        // Gives null both when the id has no node and when the node holds some other processor, so
        // callers assert on the result before using it.
        auto* node = graph.getNodeForId (NodeID (VxLib::PluginHostDocument::playerNodeId));
        return node != nullptr ? dynamic_cast<PlakorPluginWrapper*> (node->getProcessor()) : nullptr;
    }

    // Fills the block with the fixture's input signal, starting at firstInputSample. A non-silent
    // input makes it visible if the player lets its input through.
    juce::AudioBuffer<float> processGraph (ProjectContainer& c, int numSamples, juce::MidiBuffer& midi, int firstInputSample = 0)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (ch, i, inputSample (ch, firstInputSample + i));

        // The graph works in place: the block goes in as input and comes back overwritten with the
        // output. The MIDI buffer is handed over by reference too.
        graphOf (c).graph.processBlock (block, midi);
        return block;
    }

    juce::AudioBuffer<float> processGraph (ProjectContainer& c, int numSamples)
    {
        juce::MidiBuffer none;
        return processGraph (c, numSamples, none);
    }

    // Compares exactly, without a tolerance, so it suits voices that play the file unchanged. The
    // file must hold at least fileStart plus the block's length in samples. A mismatch ends this
    // helper only; the calling test runs on, already marked as failed.
    static void expectSamples (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& file, int fileStart, const char* what)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), file.getSample (ch, fileStart + i)) << what << " sample " << i;
    }
};

/** The 32-bit hash over the name's code points: h = h x 31 + u, from 0. */
int nameHash (const juce::String& name)
{
    // Unsigned arithmetic makes overflow wrap modulo 2 to the 32, where signed overflow would be
    // undefined. For "ab" the steps are 97, then 97 x 31 + 98 = 3105. The cast at the end matches
    // the int type of uniqueId.
    juce::uint32 h = 0;

    for (auto t = name.getCharPointer(); ! t.isEmpty();)
        h = h * 31u + (juce::uint32) t.getAndAdvance();

    return (int) h;
}
} // namespace

//==============================================================================
TEST_F (PlayerNodeTest, TheFormatMakesWrappersForItsOwnDescriptionsOnly)
{
    juce::PluginDescription own;
    own.pluginFormatName = PlakorPluginFormat::formatName;
    // A name unlike the player's shows that the format name alone is enough for a wrapper, and
    // that the wrapper reports its own name regardless.
    own.name = "any name at all";
    juce::String error;
    auto wrapper = createThroughFormat (own, error);

    ASSERT_NE (wrapper, nullptr);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (wrapper->getName(), "Plakoris");
    EXPECT_EQ (wrapper->getTotalNumInputChannels(), numChannels);
    EXPECT_EQ (wrapper->getTotalNumOutputChannels(), numChannels);
    EXPECT_TRUE (wrapper->acceptsMidi());

    // Copying the accepted description and changing just the format name pins the refusal on that
    // one field.
    juce::PluginDescription other = own;
    other.pluginFormatName = "Internal";
    EXPECT_EQ (createThroughFormat (other, error), nullptr);
    EXPECT_EQ (error, "Invalid internal plugin name");

    // The description: fixed fields written, the others kept.
    juce::PluginDescription first, second;
    // A marker set beforehand reveals whether fillInPluginDescription touches this field. Filling
    // two descriptions shows that the id is the same from call to call.
    first.fileOrIdentifier = second.fileOrIdentifier = "kept";
    wrapper->fillInPluginDescription (first);
    wrapper->fillInPluginDescription (second);
    EXPECT_EQ (first.uniqueId, nameHash ("Plakoris"));
    EXPECT_EQ (first.deprecatedUid, first.uniqueId);
    EXPECT_EQ (second.uniqueId, first.uniqueId);
    EXPECT_EQ (first.name, "Plakoris");
    EXPECT_EQ (first.category, "I/O devices");
    EXPECT_EQ (first.pluginFormatName, "PlakorPluginFormat");
    EXPECT_EQ (first.version, "1.0");
    EXPECT_FALSE (first.isInstrument);
    EXPECT_EQ (first.numInputChannels, numChannels);
    EXPECT_EQ (first.numOutputChannels, numChannels);
    EXPECT_EQ (first.fileOrIdentifier, "kept");
    EXPECT_TRUE (environment->getPlayerDescription().has_value());
    EXPECT_EQ (environment->getPlayerDescription()->uniqueId, first.uniqueId);
    EXPECT_EQ (environment->getPlayerDescription()->pluginFormatName, first.pluginFormatName);

    // The player's editor belongs to the main window, never to the graph.
    EXPECT_FALSE (processor->hasEditor());
    // The factory returns null on purpose: hasEditor() on the processor depends on a factory being
    // set, not on what it would create.
    processor->setEditorFactory ([] (MainProcessor&) { return nullptr; });
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_FALSE (wrapper->hasEditor());
    EXPECT_EQ (wrapper->createEditor(), nullptr);
}

TEST_F (PlayerNodeTest, TheNewProjectsGraphPlaysAMidiTriggeredVoiceThroughThePlayerAsNodeFour)
{
    // The second pair has a block size that is no power of two and another sample rate, so the
    // checks don't hold merely for one convenient setup.
    for (const auto& [rate, blockSize] : { std::pair { 44100.0, 512 }, std::pair { 48000.0, 100 } })
    {
        newProject();
        auto* player = startGraph (*container, rate, blockSize);
        ASSERT_NE (player, nullptr);
        // The wrapper refers to the fixture's one processor instead of owning a player. That is
        // why the processor has to know which wrapper drives it.
        EXPECT_EQ (&player->getProcessor(), processor.get());
        EXPECT_TRUE (processor->isDrivenBy (player));
        EXPECT_EQ (processor->getSampleRate(), rate);

        auto& graph = graphOf (*container).graph;
        const NodeID in (1), midiIn (2), out (3), playerId (4);
        constexpr auto midi = juce::AudioProcessorGraph::midiChannelIndex;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            EXPECT_TRUE (graph.isConnected ({ { in, ch }, { playerId, ch } }));
            EXPECT_TRUE (graph.isConnected ({ { playerId, ch }, { out, ch } }));
        }

        // MIDI travels over a connection of its own, marked by JUCE's special channel index, so
        // the audio connections checked above don't cover it.
        EXPECT_TRUE (graph.isConnected ({ { midiIn, midi }, { playerId, midi } }));

        juce::AudioBuffer<float> file;
        // The length is deliberately no multiple of the block size, so the voice ends inside a
        // block. With 512 it is 5 x 512 + 37 = 2597 samples.
        const int length = 5 * blockSize + 37;
        auto action = playAction (addNoiseFile (numChannels, length, rate, &file));
        action.midiNote.on = true;
        action.midiNote.noteNumber = 60;
        map (Trigger::forKey (0), action);

        // The input reaches the player, which plays only its voices.
        EXPECT_EQ (processGraph (*container, blockSize).getMagnitude (0, blockSize), 0.0f);

        juce::MidiBuffer noteOn;
        // The note sits in the middle of the block, yet the check below expects file sample 0 at
        // block sample 0: a trigger takes effect from the start of its block, not at the event's
        // offset.
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), blockSize / 2);
        expectSamples (processGraph (*container, blockSize, noteOn), file, 0, "first block");

        // Starts at the second block, as the first is checked above. With 512 the last pass has
        // done = 2560: its first 37 samples come from the file and the other 475 must be silent.
        for (int done = blockSize; done < length; done += blockSize)
        {
            const auto block = processGraph (*container, blockSize);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (block.getSample (ch, i), done + i < length ? file.getSample (ch, done + i) : 0.0f) << "sample " << done + i;
        }

        // Releasing the graph's resources also ends the wrapper's hold on the player, which the
        // next line checks while the wrapper still exists.
        graph.releaseResources();
        EXPECT_FALSE (processor->isDrivenBy (player));
    }
}

TEST_F (PlayerNodeTest, OnlyOneGraphDrivesThePlayerWhileAProjectReplacesAnother)
{
    const double rate = 44100.0;
    auto* oldPlayer = startGraph (*container, rate, 256);
    ASSERT_NE (oldPlayer, nullptr);

    juce::AudioBuffer<float> file;
    map (Trigger::forKey (0), playAction (addNoiseFile (numChannels, 8192, rate, &file)));
    processGraph (*container, 256);
    press (Trigger::forKey (0), rate);
    expectSamples (processGraph (*container, 256), file, 0, "old graph alone");

    // The replacement's graph exists and runs before the old one is gone.
    std::unique_ptr<ProjectContainer> replacement;
    // The new project goes into a second container, so both graphs are alive at once and compete
    // for the same processor.
    ProjectContainer::newProject (*projectServices, replacement, nullptr);
    auto* newPlayer = startGraph (*replacement, rate, 512);
    ASSERT_NE (newPlayer, nullptr);
    EXPECT_TRUE (processor->isDrivenBy (newPlayer));
    EXPECT_EQ (processor->getBlockSize(), 512);

    // These two blocks would move the voice on by 512 samples if the old graph still drove it. The
    // new graph would then begin at file sample 768 instead of the 256 expected below.
    EXPECT_EQ (processGraph (*container, 256).getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (processGraph (*container, 256).getMagnitude (0, 256), 0.0f);

    // The old graph advanced nothing: the new one continues the voice where it was.
    expectSamples (processGraph (*replacement, 256), file, 256, "new graph");

    // A replacement that goes away (a failed load) hands the player back, with the old
    // graph's settings.
    replacement.reset();
    // Dropping the replacement must restore both the driver and its block size of 256. The voice
    // goes on at 512, after the 256 samples from each graph.
    EXPECT_TRUE (processor->isDrivenBy (oldPlayer));
    EXPECT_EQ (processor->getBlockSize(), 256);
    expectSamples (processGraph (*container, 256), file, 512, "old graph again");
}

TEST_F (PlayerNodeTest, ASavedAndReloadedProjectRendersTheSameAudioForTheSameKeyActions)
{
    const double rate = 44100.0;
    const int blockSize = 512;
    prepare (rate, blockSize);

    // The settings of both actions are given distinct values so that one lost in saving or loading
    // can show up as a difference in the audio.
    auto stereo = playAction (addNoiseFile (numChannels, 20000, rate));
    stereo.volume = -6.0;
    stereo.pan = 0.3;
    stereo.startPosition = 0.1;
    map (Trigger::forKey (0), stereo);

    auto loop = playAction (addNoiseFile (1, 7000, rate), PlayPlanAction::LoopWhileHeld);
    loop.routing = VxLib::ChannelMixerArray<float> (1);
    loop.routing.setGain (0, 1, 0.5f);
    loop.attackTime = 0.01;
    loop.releaseTime = 0.05;
    loop.midiNote.on = true;
    loop.midiNote.noteNumber = 64;
    map (Trigger::forKey (1), loop);
    project().setMasterVolume (-3.0, false);

    // Renders 40 x 512 = 20480 samples from a fixed script, so two calls differ only by the
    // project behind them. The key is pressed at sample 1024, and the note lasts from 2560 to
    // 15360. Those 12800 samples exceed the loop's 7000-sample file, and ten blocks remain for the
    // release.
    const auto play = [this, rate, blockSize]
    {
        juce::AudioBuffer<float> out (numChannels, 40 * blockSize);

        for (int b = 0; b < 40; ++b)
        {
            if (b == 2)
                press (Trigger::forKey (0), rate);

            juce::MidiBuffer midi;

            if (b == 5)
                midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 0);
            else if (b == 30)
                midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);

            // Passing the running sample position keeps the input signal continuous across blocks
            // and identical in both renderings.
            const auto block = processBlock (blockSize, midi, b * blockSize);

            for (int ch = 0; ch < numChannels; ++ch)
                out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }

        return out;
    };

    const auto original = play();
    // Without this check, two silent renderings would compare as equal and the test would pass
    // without proving anything.
    ASSERT_GT (original.getMagnitude (1, 0, original.getNumSamples()), 0.0f);

    const auto file = folder.getChildFile ("saved.plakor");
    ASSERT_TRUE (container->saveDocument (file).wasOk());

    // Loading into a new project means that the mappings and volumes found afterwards come from
    // the file, not from the project that was saved.
    newProject();
    ASSERT_TRUE (container->loadDocument (file).wasOk());
    // A successful loadDocument is not yet the end of loading, so the graph and the audio are
    // examined only after this wait.
    ASSERT_TRUE (waitUntilLoaded());

    auto* node = graphOf (*container).graph.getNodeForId (NodeID (VxLib::PluginHostDocument::playerNodeId));
    ASSERT_NE (node, nullptr);
    EXPECT_NE (dynamic_cast<PlakorPluginWrapper*> (node->getProcessor()), nullptr) << "the player node was loaded with the graph";

    const auto reloaded = play();

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (reloaded.getSample (ch, i), original.getSample (ch, i)) << "channel " << ch << " sample " << i;
}
