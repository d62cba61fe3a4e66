/*
 * Tests the window that edits a processor's buses, using a WindowTestProcessor whose Shape decides
 * how many buses it has and which changes it accepts. The tests act on the window's input and
 * output panels, then compare the processor's buses, the panels' controls and the number of calls
 * to the global bus-change hook. Later tests put the processor into a graph, because a change
 * suspends it and closing the window prepares and resumes it. Windows there live in inner scopes,
 * so the closing brace is itself a tested step. The hook is shared by the whole program and has to
 * be cleared before the objects it captures go.
 */
#include "HostViewTestSupport.h"
#include "HostingTestSupport.h"
#include "OfflineAudioDevice.h"
#include "WindowTestProcessor.h"

#include "equalizer/EqualizerProcessorType.h"
#include "hosting/VLMAudioPluginFormat.h"

#include "foundation/StartupStatics.h"
#include "hosting/PluginHostDocument.h"
#include "hosting/views/IOConfigurationWindow.h"
#include "hosting/views/PluginHostComponent.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plakoris::test;
using Config = IOConfigurationWindow::InputOutputConfig;
using Shape = WindowTestProcessor::Shape;

namespace
{
/** Counts the bus-change notices while it exists. */
struct HookCounter
{
    // There is one global hook, so installing this one replaces any earlier one, and two counters
    // must not overlap. The destructor clears the hook, as the lambda holds a pointer to this
    // counter.
    HookCounter()
    {
        VxLib::busLayoutChangedCallback = [this] (juce::AudioProcessor* p) {
            ++calls;
            last = p;
        };
    }
    ~HookCounter() { VxLib::busLayoutChangedCallback = nullptr; }

    int calls = 0;
    juce::AudioProcessor* last = nullptr;
};

// Passing false includes hidden columns. The ids come in header order: the numbered boxes from 1,
// then 128 for "+" and 129 for "-".
juce::Array<int> columnIds (NumberedBoxes& boxes)
{
    juce::Array<int> ids;
    for (int i = 0; i < boxes.getHeader().getNumColumns (false); ++i)
        ids.add (boxes.getHeader().getColumnIdOfIndex (i, false));
    return ids;
}

/** Renders device blocks on a thread of its own, as an audio device does, until it goes. */
struct RenderingThread
{
    explicit RenderingThread (OfflineDeviceManager& d) : devices (d) {}

    ~RenderingThread()
    {
        // The flag has to be set before the join, because run() returns only once it sees it;
        // joining first would wait forever.
        stop = true;
        thread.join();
    }

    void run()
    {
        while (! stop)
        {
            // Only blocks that renderBlock() reports as done are counted. Otherwise the thread
            // sleeps for a millisecond instead of spinning. The device must be open before this
            // thread is made, as the pointer is used unchecked.
            if (devices.getDevice()->renderBlock())
                ++rendered;
            else
                juce::Thread::sleep (1);
        }
    }

    OfflineDeviceManager& devices;
    std::atomic<bool> stop { false };
    std::atomic<int> rendered { 0 };
    std::thread thread { [this] { run(); } };  // last: starts once the rest exists
};

// Joins id and text, as in "2 Stereo", so that one comparison covers the ids, the names and their
// order.
juce::StringArray chooserItems (juce::ComboBox& chooser)
{
    juce::StringArray items;
    for (int i = 0; i < chooser.getNumItems(); ++i)
        items.add (juce::String (chooser.getItemId (i)) + " " + chooser.getItemText (i));
    return items;
}
} // namespace

TEST (IOConfigurationWindow, SizeAndPanelsFollowTheProcessorsBuses)
{
    struct Row
    {
        const char* what;
        Shape shape;
        bool input, output;
        int height;
    };

    Shape both;
    Shape outputsOnly;
    outputsOnly.inputBuses = 0;
    outputsOnly.canAddInputs = false;
    Shape inputsCanBeAdded;
    inputsCanBeAdded.inputBuses = 0;

    // The heights follow from the panels: 24 above, 160 for each panel and 16 below. Two panels
    // give 24 + 320 + 16 = 360, one gives 24 + 160 + 16 = 200. A direction without buses still
    // gets its panel if buses can be added to it.
    const Row rows[] = {
        { "inputs and outputs", both, true, true, 360 },
        { "no inputs, none to add", outputsOnly, false, true, 200 },
        { "no inputs, may add", inputsCanBeAdded, true, true, 360 },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        WindowTestProcessor processor (row.shape);
        IOConfigurationWindow window (processor, nullptr);
        EXPECT_EQ (window.getWidth(), 400);
        EXPECT_EQ (window.getHeight(), row.height);
        EXPECT_EQ (window.getConfig (true) != nullptr, row.input);
        EXPECT_EQ (window.getConfig (false) != nullptr, row.output);

        if (row.input && row.output)
        {
            EXPECT_EQ (window.getConfig (true)->getBounds(), juce::Rectangle<int> (20, 24, 360, 160));
            EXPECT_EQ (window.getConfig (false)->getBounds(), juce::Rectangle<int> (20, 184, 360, 160));
        }
        else
        {
            // With no input panel the output panel moves up into its place, from y = 184 to y =
            // 24. This branch relies on the rows having an output panel in each case.
            EXPECT_EQ (window.getConfig (false)->getBounds(), juce::Rectangle<int> (20, 24, 360, 160));
        }

        auto& panel = *window.getConfig (false);
        EXPECT_EQ (panel.getTitleLabel().getText(), "Output Configuration");
        EXPECT_EQ (panel.getBusBoxes().getBounds(), juce::Rectangle<int> (20, 40, 320, 60));
        EXPECT_EQ (panel.getEnabledToggle().getBounds(), juce::Rectangle<int> (260, 100, 80, 24));
        EXPECT_EQ (panel.getLayoutChooser().getBounds(), juce::Rectangle<int> (120, 124, 220, 24));
    }
}

TEST (IOConfigurationWindow, ShowsTheSelectedBusAndItsLayouts)
{
    Shape shape;
    shape.outputBuses = 2;
    // Limits the layouts on offer, so the chooser is expected to end at "Stereo".
    shape.maxChannels = 2;
    WindowTestProcessor processor (shape);
    IOConfigurationWindow window (processor, nullptr);
    paintToImage (window, "IOConfigurationWindow");
    auto& out = *window.getConfig (false);

    EXPECT_EQ (columnIds (out.getBusBoxes()), juce::Array<int> ({ 1, 2, 128, 129 }));
    EXPECT_EQ (out.getBusNameText().getText(), "Out 1");
    EXPECT_EQ (chooserItems (out.getLayoutChooser()), juce::StringArray ({ "1 Mono", "2 Stereo" }));
    // The chooser's ids are channel counts here, so 2 means that the bus is stereo.
    EXPECT_EQ (out.getLayoutChooser().getSelectedId(), 2);
    EXPECT_TRUE (out.getEnabledToggle().isEnabled());
    EXPECT_TRUE (out.getEnabledToggle().getToggleState());

    // The boxes are buttons: numbered, one radio group, "+" and "-" enabled as the processor allows.
    auto* first = out.getBusBoxes().getButton (1);
    auto* second = out.getBusBoxes().getButton (2);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getButtonText(), "2");
    EXPECT_TRUE (first->getToggleState());
    EXPECT_EQ (first->getRadioGroupId(), 1);
    EXPECT_EQ (out.getBusBoxes().getButton (128)->getButtonText(), "+");
    EXPECT_TRUE (out.getBusBoxes().getButton (129)->isEnabled());
    EXPECT_EQ (first->findColour (juce::TextButton::buttonColourId), NumberedBoxes::boxColour (1));
    EXPECT_NE (NumberedBoxes::boxColour (1), NumberedBoxes::boxColour (2));

    // Clicking the second box selects the second bus.
    second->triggerClick();
    // triggerClick() posts the click as a message, so the loop has to run before the selection can
    // change. Boxes count from 1 and buses from 0: box 2 is bus 1.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return out.getCurrentBus() == 1; }));
    EXPECT_EQ (out.getBusNameText().getText(), "Out 2");
    EXPECT_FALSE (first->getToggleState());

    // Takes the column id, not the bus index, so 1 selects bus 0 again.
    out.onBoxSelected (1);
    EXPECT_EQ (out.getCurrentBus(), 0);
    EXPECT_TRUE (first->getToggleState());
}

TEST (IOConfigurationWindow, AddAndRemoveBusesCallTheHookOnlyWhenApplied)
{
    struct Row
    {
        const char* what;
        Shape shape;
        int selectBefore;  // column id, 0 for none
        bool add;
        int busesAfter, currentBusAfter, hookCalls;
    };

    Shape three;
    three.inputBuses = 3;
    Shape one;
    Shape fixed;
    fixed.inputBuses = 2;
    fixed.canAddInputs = fixed.canRemoveInputs = false;
    Shape noneToCopy;  // no bus whose layout a new one could take: adding fails
    noneToCopy.inputBuses = 0;

    // With three buses and box 3 chosen, bus 2 is current; removing it leaves buses 0 and 1, so
    // the selection falls back to 1. With box 1 chosen it stays at 0. In the last four rows the
    // bus count stays as it was, so the hook must stay silent.
    const Row rows[] = {
        { "add", one, 0, true, 2, 0, 1 },
        { "remove the selected third", three, 3, false, 2, 1, 1 },
        { "remove with the first selected", three, 1, false, 2, 0, 1 },
        { "remove the only bus", one, 0, false, 1, 0, 0 },
        { "add refused", fixed, 0, true, 2, 0, 0 },
        { "remove refused", fixed, 0, false, 2, 0, 0 },
        { "add fails", noneToCopy, 0, true, 0, 0, 0 },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        WindowTestProcessor processor (row.shape);
        IOConfigurationWindow window (processor, nullptr);
        auto& in = *window.getConfig (true);
        // Made after the window, so calls during its construction would not be counted.
        HookCounter hook;

        if (row.selectBefore > 0)
            in.onBoxSelected (row.selectBefore);

        // Both boxes follow the processor's flags alone, not the current count: "+" stays enabled
        // in the row where adding then fails.
        EXPECT_EQ (in.getBusBoxes().getButton (128)->isEnabled(), row.shape.canAddInputs);
        EXPECT_EQ (in.getBusBoxes().getButton (129)->isEnabled(), row.shape.canRemoveInputs);

        if (row.add)
            in.onAddBox();
        else
            in.onRemoveBox();

        EXPECT_EQ (processor.getBusCount (true), row.busesAfter);
        EXPECT_EQ (in.getCurrentBus(), row.currentBusAfter);
        EXPECT_EQ (hook.calls, row.hookCalls);
        // The "+" and "-" columns remain whatever the count, so two buses give four columns and
        // none gives two.
        EXPECT_EQ (columnIds (in.getBusBoxes()).size(), row.busesAfter + 2);

        // Without a bus there is no numbered box that could be switched on.
        if (row.busesAfter > 0)
            EXPECT_TRUE (in.getBusBoxes().getButton (row.currentBusAfter + 1)->getToggleState());
    }
}

TEST (IOConfigurationWindow, LayoutChoiceAndEnabledSwitch)
{
    Shape shape;
    shape.maxChannels = 2;
    WindowTestProcessor processor (shape);
    IOConfigurationWindow window (processor, nullptr);
    auto& in = *window.getConfig (true);
    auto& out = *window.getConfig (false);
    HookCounter hook;

    // The count the bus already has changes nothing.
    in.getLayoutChooser().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (hook.calls, 0);

    // The synchronous notification runs the panel's reaction inside the call, so the results can
    // be checked on the next line without a message loop.
    in.getLayoutChooser().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::mono());
    EXPECT_EQ (hook.calls, 1);
    EXPECT_EQ (hook.last, &processor);

    // Switched off and on again: disabled, then its last layout back.
    in.getEnabledToggle().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor.getBus (true, 0)->isEnabled());
    EXPECT_EQ (hook.calls, 2);
    in.getEnabledToggle().setToggleState (true, juce::sendNotificationSync);
    // Mono and not the stereo it started with, which shows that the layout in use before switching
    // off is the one restored.
    EXPECT_EQ (processor.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::mono());
    EXPECT_EQ (hook.calls, 3);

    // A processor that refuses: the chooser change has no effect, the switch flips back.
    processor.shape.refuseLayoutChanges = true;
    out.getLayoutChooser().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    out.getEnabledToggle().setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    EXPECT_TRUE (out.getEnabledToggle().getToggleState());
    // Still 3 from before the refusals: a change the processor turns down must not reach the hook.
    EXPECT_EQ (hook.calls, 3);
}

TEST (IOConfigurationWindow, BusThatCannotBeDisabledGreysTheSwitch)
{
    Shape shape;
    shape.busesCanBeDisabled = false;
    WindowTestProcessor processor (shape);
    IOConfigurationWindow window (processor, nullptr);
    EXPECT_FALSE (window.getConfig (true)->getEnabledToggle().isEnabled());
    // The greyed switch still has to show the bus as enabled.
    EXPECT_TRUE (window.getConfig (true)->getEnabledToggle().getToggleState());
}

TEST (IOConfigurationWindow, OnlyAChangeSuspendsTheProcessorAndClosingPreparesItForItsOwnGraph)
{
    auto environment = makeTestEnvironment (2);
    PluginGraph own (environment->formatManager, nullptr, nullptr, false);
    PluginGraph other (environment->formatManager, nullptr, nullptr, false);
    // The two graphs get different rates and block sizes, so the values seen after closing tell
    // which graph they came from: 48000 and 256 belong to own, 44100 and 128 to other.
    own.graph.prepareToPlay (48000.0, 256);
    other.graph.prepareToPlay (44100.0, 128);

    auto owned = std::make_unique<WindowTestProcessor> (Shape());
    // addNode() takes the ownership, so this plain pointer is kept for the checks; it is valid as
    // long as the graph keeps the node.
    auto* processor = owned.get();
    own.graph.addNode (std::move (owned));
    processor->prepareToPlay (48000.0, 256);
    // Read after the set-up, so that only releases caused by the windows make a difference.
    const int releasesBefore = processor->releases;

    // Opened and closed without a change: the processor keeps running, untouched.
    {
        IOConfigurationWindow window (*processor, &own);
        EXPECT_FALSE (processor->isSuspended());
    }
    EXPECT_FALSE (processor->isSuspended());
    EXPECT_EQ (processor->releases, releasesBefore);

    {
        IOConfigurationWindow window (*processor, &own);
        window.getConfig (true)->getLayoutChooser().setSelectedId (1, juce::sendNotificationSync);
        EXPECT_TRUE (processor->isSuspended());
        EXPECT_GT (processor->releases, releasesBefore);
        // Wiped while the window is open, so that 48000 afterwards can only come from a new
        // prepare on closing.
        processor->lastSampleRate = 0.0;
    }

    EXPECT_EQ (processor->lastSampleRate, 48000.0);
    EXPECT_EQ (processor->lastBlockSize, 256);
    EXPECT_FALSE (processor->isSuspended());
    EXPECT_FALSE (own.graph.isSuspended());
    EXPECT_EQ (processor->getMainBusNumInputChannels(), 1);

    // Without a graph the processor resumes at once, prepared as before.
    WindowTestProcessor alone (Shape {});
    alone.prepareToPlay (96000.0, 64);
    {
        IOConfigurationWindow window (alone, nullptr);
        EXPECT_FALSE (alone.isSuspended());
        window.getConfig (false)->onAddBox();
        // Suspended from the change until the window closes, also when there is no graph.
        EXPECT_TRUE (alone.isSuspended());
    }
    EXPECT_FALSE (alone.isSuspended());
    EXPECT_EQ (alone.lastSampleRate, 96000.0);
}

TEST (IOConfigurationWindow, ClosingPreparesTheProcessorWhileTheAudioCallbackKeepsRendering)
{
    auto environment = makeTestEnvironment (2);

    // The equalizer's type has to be registered with the VLM format before addPlugin() below asks
    // for it by description.
    for (auto* format : environment->formatManager.getFormats())
        if (auto* internal = dynamic_cast<VxLib::VLMAudioPluginFormat*> (format))
            internal->addProcessorType (VxLib::makeEqualizerProcessorType());

    OfflineDeviceManager devices;
    ASSERT_TRUE (devices.openDevice (2, 2, 48000.0, 512));
    VxLib::PluginHostDocument document (*environment, &devices, true);
    auto& pluginGraph = document.getPluginGraph();
    auto& graph = pluginGraph.graph;
    // The player and output nodes used below must exist before cables can be changed, so the test
    // waits for the document's four nodes.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumNodes() == 4; }));

    const auto equalizerId = pluginGraph.addPlugin (
        VxLib::VLMAudioPluginFormat::makeDescription ("Tovenna Equalizer", "VLM_Equalizer_Plugin_Internal"), { 0.5, 0.5 });
    // The id is returned before the node is sure to be in the graph, so its processor may be
    // fetched only after this wait.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNodeForId (equalizerId) != nullptr; }));
    auto* equalizer = graph.getNodeForId (equalizerId)->getProcessor();

    auto owned = std::make_unique<WindowTestProcessor> (Shape());
    auto* processor = owned.get();
    const auto nodeId = graph.addNode (std::move (owned))->nodeID;
    const juce::AudioProcessorGraph::NodeID player (VxLib::PluginHostDocument::playerNodeId);
    const juce::AudioProcessorGraph::NodeID output (VxLib::PluginHostDocument::audioOutputNodeId);

    // Replaces the direct cable on both channels by a chain: player, equalizer, test processor,
    // output. Both processors under test then lie in the path being rendered.
    for (int c = 0; c < 2; ++c)
    {
        graph.removeConnection ({ { player, c }, { output, c } });
        EXPECT_TRUE (graph.addConnection ({ { player, c }, { equalizerId, c } }));
        EXPECT_TRUE (graph.addConnection ({ { equalizerId, c }, { nodeId, c } }));
        EXPECT_TRUE (graph.addConnection ({ { nodeId, c }, { output, c } }));
    }

    // The audio device's thread renders blocks one after another.
    RenderingThread audio (devices);
    // The rendering thread is declared after the devices and the document, so it is destroyed
    // first and joined while they still exist.
    auto& rendered = audio.rendered;

    // Blocks counted by the processor itself show that the new chain is being rendered, not just
    // that the device runs.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->blocks > 3 && rendered > 3; }));

    // Opening the equalizer's window and closing it unchanged never stops it.
    {
        IOConfigurationWindow window (*equalizer, &pluginGraph);
        EXPECT_FALSE (equalizer->isSuspended());
    }
    EXPECT_FALSE (equalizer->isSuspended());

    // The processor's prepare lasts until the callback has rendered three more blocks, or
    // gives up after a bound only a callback kept waiting reaches.
    std::atomic<bool> preparedWithoutCallbacks { false };
    // If 10 blocks are rendered at the start, this waits for 13. Were the callback held up for as
    // long as the prepare lasts, the count could not get there and only the time bound would end
    // the loop.
    processor->onPrepare = [&] {
        const int start = rendered;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) hangBoundMs;

        while (rendered < start + 3 && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        // The loop can end for either reason, so the count decides and not the time.
        preparedWithoutCallbacks = rendered < start + 3;
    };

    {
        IOConfigurationWindow window (*processor, &pluginGraph);
        window.getConfig (false)->onAddBox();
        // The new bus copies a stereo layout: 2 + 2 channels. The prepare described above runs
        // when the window goes at the end of this scope.
        ASSERT_EQ (processor->getTotalNumOutputChannels(), 4);
    }

    // The lambda refers to locals that are destroyed before the document and its processor, so it
    // must not stay installed.
    processor->onPrepare = nullptr;
    EXPECT_FALSE (preparedWithoutCallbacks) << "the audio callback waited for the prepare";

    // Resumed, with a rendering that gives the node its four channels.
    EXPECT_FALSE (processor->isSuspended());
    // Counting from here makes sure that the mismatch check below covers blocks processed after
    // the window closed.
    const int blocksAfter = processor->blocks;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return processor->blocks > blocksAfter + 3; }));
    EXPECT_EQ (processor->mismatchedBlocks, 0);
}

TEST (IOConfigurationWindow, WithTheEnvironmentViewOpenTheNodeLosesItsCables)
{
    auto environment = makeTestEnvironment (2);
    VxLib::PluginHostDocument document (*environment, nullptr, true);
    auto& graph = document.getPluginGraph().graph;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return graph.getNumNodes() == 4; }));
    auto view = VxLib::PluginHostComponent::create (document, *environment);
    // Passes the notice on to the view, as the window itself only calls the hook. The lambda
    // refers to the local view.
    VxLib::busLayoutChangedCallback = [&view] (juce::AudioProcessor* p) { view->busLayoutChanged (p); };

    const juce::AudioProcessorGraph::NodeID playerId (VxLib::PluginHostDocument::playerNodeId);
    auto* player = graph.getNodeForId (playerId)->getProcessor();
    constexpr int midi = juce::AudioProcessorGraph::midiChannelIndex;
    // A MIDI cable, because the player accepts MIDI however many audio buses it has. The added bus
    // does not make the cable illegal, so its loss must come from the view's handling.
    const juce::AudioProcessorGraph::Connection cable { { juce::AudioProcessorGraph::NodeID (2), midi }, { playerId, midi } };
    // The result is ignored, since addConnection() also returns false for a cable that is already
    // there; the next line checks the cable itself.
    graph.addConnection (cable);
    ASSERT_TRUE (graph.isConnected (cable));

    {
        IOConfigurationWindow window (*player, &document.getPluginGraph());
        window.getConfig (true)->onAddBox();
        EXPECT_EQ (player->getBusCount (true), 2);
    }

    EXPECT_FALSE (graph.isConnected (cable));
    // Cleared while the view still exists, so that no later bus change calls into a destroyed one.
    VxLib::busLayoutChangedCallback = nullptr;
}
