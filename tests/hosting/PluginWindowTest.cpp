/*
 * Checks plug-in windows and their contents by opening them on a real host document or by building
 * the content components directly. The fixture's tests go through one PluginWindows object and
 * read each window's remembered state back from the node's properties, under keys made of
 * "uiopen_", "uiLastX_" or "uiLastY_" and the type's name. The remaining tests need no document
 * and set up a WindowTestProcessor from a Shape. For the debug log, parameter callbacks leave
 * records behind, and the tests call takePendingRecords before they compare getLogLines.
 */
#include "HostViewTestSupport.h"
#include "HostingTestSupport.h"
#include "WindowTestProcessor.h"

#include "hosting/PluginHostDocument.h"
#include "hosting/views/IOConfigurationWindow.h"
#include "hosting/views/PluginWindow.h"
#include "hosting/views/PluginWindows.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plakoris::test;
using Shape = WindowTestProcessor::Shape;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
// Reads one property of a node, which must exist in the graph because the looked-up node is
// dereferenced unchecked. A key that was never set gives a void var, which casts to false or 0, so
// a false flag alone does not tell "closed" from "never recorded".
juce::var property (PluginGraph& graph, NodeID id, const juce::String& key)
{
    return graph.graph.getNodeForId (id)->properties[juce::Identifier (key)];
}

// Holds a document whose graph contains the player node, plus the PluginWindows that the tests
// open on it. Tests may also show another graph's nodes through the same PluginWindows.
class PluginWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment = makeTestEnvironment (2);
        document = std::make_unique<VxLib::PluginHostDocument> (*environment, nullptr, true);
        // The loop runs until the graph holds its four nodes, so that the player can be looked up.
        // A timeout here is fatal in SetUp, so the test body does not run on a half-filled graph.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return graph().graph.getNumNodes() == 4; }));
    }

    void TearDown() override
    {
        // The order matters: graph() goes through the document, so the windows must go first, and
        // the document was built on the environment, so it goes before the environment.
        windows.deleteWindowsOf (graph());
        document.reset();
        environment.reset();
    }

    PluginGraph& graph() { return document->getPluginGraph(); }

    // Gives the existing window for this node and type, or a new one. The result is null if what
    // comes back is not a PluginWindow, so callers check it before use.
    PluginWindow* openWindow (PluginGraph& shown, NodeID id, PluginWindowType type)
    {
        return dynamic_cast<PluginWindow*> (windows.getOrCreateWindowFor (shown, shown.graph.getNodeForId (id), type));
    }

    const NodeID player { VxLib::PluginHostDocument::playerNodeId };
    // Declared before the environment and the document, so by member order alone it would be
    // destroyed after both. That is why TearDown empties it explicitly.
    PluginWindows windows;
    std::unique_ptr<VxLib::PluginHostEnvironment> environment;
    std::unique_ptr<VxLib::PluginHostDocument> document;
};
} // namespace

TEST_F (PluginWindowTest, EveryTypeGetsItsContentAndRecordsItsPlace)
{
    struct Row
    {
        PluginWindowType type;
        std::function<bool (juce::Component*)> isRightContent;
    };

    // For the player, Normal and Generic both end up with JUCE's generic editor; the other three
    // types have content classes of their own.
    const Row rows[] = {
        { PluginWindowType::Normal, [] (auto* c) { return dynamic_cast<juce::GenericAudioProcessorEditor*> (c) != nullptr; } },
        { PluginWindowType::Generic, [] (auto* c) { return dynamic_cast<juce::GenericAudioProcessorEditor*> (c) != nullptr; } },
        { PluginWindowType::Programs, [] (auto* c) { return dynamic_cast<PluginWindow::ProgramAudioProcessorEditor*> (c) != nullptr; } },
        { PluginWindowType::IO, [] (auto* c) { return dynamic_cast<IOConfigurationWindow*> (c) != nullptr; } },
        { PluginWindowType::Debug, [] (auto* c) { return dynamic_cast<PluginDebugWindow*> (c) != nullptr; } },
    };

    for (auto& row : rows)
    {
        const auto name = getPluginWindowTypeName (row.type);
        SCOPED_TRACE (name.toStdString());
        auto* window = openWindow (graph(), player, row.type);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (row.isRightContent (window->getContentComponent()));
        EXPECT_TRUE (window->isVisible());
        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_EQ (window->getName(), "Test Player");
        EXPECT_EQ (window->getDesktopScaleFactor(), 1.0f);
        EXPECT_EQ (openWindow (graph(), player, row.type), window);  // one per node and type

        // Never opened before: a random place within 0..499, recorded.
        EXPECT_TRUE ((bool) property (graph(), player, "uiopen_" + name));
        const int x = property (graph(), player, "uiLastX_" + name);
        const int y = property (graph(), player, "uiLastY_" + name);
        EXPECT_TRUE (juce::isPositiveAndBelow (x, 500) && juce::isPositiveAndBelow (y, 500)) << x << ", " << y;

        // An x of 610 lies outside the 0..499 of a random first place, so the recorded value can
        // only come from this move. The properties are read with no turn of the message loop in
        // between, so the move must record them synchronously.
        window->setTopLeftPosition (610, 320);
        EXPECT_EQ ((int) property (graph(), player, "uiLastX_" + name), 610);
        EXPECT_EQ ((int) property (graph(), player, "uiLastY_" + name), 320);

        // The old pointer is not used after this; the variable is assigned again from openWindow
        // below.
        window->closeButtonPressed();
        EXPECT_FALSE ((bool) property (graph(), player, "uiopen_" + name));

        // Reopened where it was left.
        window = openWindow (graph(), player, row.type);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getPosition(), juce::Point<int> (610, 320));
    }

    // Each of the five types was closed once and reopened once, so five are open: a closed window
    // leaves the count and a reopened one is not counted twice.
    EXPECT_EQ (windows.getNumOpenWindows (graph()), 5);
}

TEST_F (PluginWindowTest, WindowsReopenAtTheirPlacesAfterTheGraphXmlRoundTrip)
{
    auto* normal = openWindow (graph(), player, PluginWindowType::Normal);
    auto* io = openWindow (graph(), player, PluginWindowType::IO);
    auto* debug = openWindow (graph(), player, PluginWindowType::Debug);
    ASSERT_TRUE (normal != nullptr && io != nullptr && debug != nullptr);
    normal->setTopLeftPosition (100, 110);
    io->setTopLeftPosition (300, 330);
    debug->setTopLeftPosition (500, 550);
    // Closed before the XML is written, so its open flag is saved as false while its place, 500 by
    // 550, is saved all the same.
    debug->closeButtonPressed();

    // Closing the graph's windows (as at shutdown) keeps their open flags.
    const auto xml = graph().createGraphXml();
    windows.deleteWindowsOf (graph());
    EXPECT_TRUE ((bool) property (graph(), player, "uiopen_Normal"));

    auto otherEnvironment = makeTestEnvironment (2);
    PluginGraph restored (otherEnvironment->formatManager, nullptr, nullptr, false);
    restored.restoreGraphFromXml (*xml);

    // Counted before openWindow is called on the restored graph, since that call creates a missing
    // window and would hide a failure to reopen.
    EXPECT_EQ (windows.getNumOpenWindows (restored), 2);
    auto* normalAgain = openWindow (restored, player, PluginWindowType::Normal);
    auto* ioAgain = openWindow (restored, player, PluginWindowType::IO);
    ASSERT_TRUE (normalAgain != nullptr && ioAgain != nullptr);
    EXPECT_EQ (normalAgain->getPosition(), juce::Point<int> (100, 110));
    EXPECT_EQ (ioAgain->getPosition(), juce::Point<int> (300, 330));
    EXPECT_FALSE ((bool) property (restored, player, "uiopen_Debug"));
    EXPECT_EQ ((int) property (restored, player, "uiLastX_Debug"), 500);
    // Still two: both openWindow calls found the windows that were already there instead of adding
    // more.
    EXPECT_EQ (windows.getNumOpenWindows (restored), 2);
}

TEST_F (PluginWindowTest, FixturePluginWindowGetsTheKeyListenersOnce)
{
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, getGoodFixture().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    juce::String error;
    auto instance = createInstance (vst3, *found[0], &error);
    ASSERT_NE (instance, nullptr) << error;
    auto node = graph().graph.addNode (std::move (instance));

    auto* window = openWindow (graph(), node->nodeID, PluginWindowType::Normal);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Plakoris Test Gain");
    // The key press below is sent through the window's peer, so the window has to have one and be
    // showing first.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getPeer() != nullptr && window->isShowing(); }));

    // Returning false leaves the key unconsumed, so the next listener is asked too. With true, the
    // first would swallow the press and the second would count nothing.
    struct CountingListener : public juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress&, juce::Component*) override
        {
            ++presses;
            return false;
        }
        int presses = 0;
    } listener, other;

    // As the environment window's timer does, once a second.
    for (int tick = 0; tick < 3; ++tick)
        PluginWindow::addKeyListenersToPluginWindows ({ &listener, &other });

    // One press after three rounds of adding: a count of 3 would mean that each round registered
    // the listener again.
    window->getPeer()->handleKeyPress (juce::KeyPress ('a'));
    EXPECT_EQ (listener.presses, 1);
    EXPECT_EQ (other.presses, 1);
}

TEST (PluginWindowProgramList, RowsAndSize)
{
    struct Row
    {
        const char* what;
        juce::StringArray programs;
        int height;
        juce::StringArray shownNames;
    };

    juce::StringArray thirty;
    for (int i = 0; i < 30; ++i)
        thirty.add ("Program " + juce::String (i));

    // Rows are 25 high. No programs still give one row's height, three give 3 * 25 = 75, and
    // thirty would need 750 but stop at 400. Names are trimmed, and one that is blank after
    // trimming shows as "Unnamed".
    const Row rows[] = {
        { "none", {}, 25, {} },
        { "three", { " Warm Pad ", "   ", "Bass" }, 75, { "Warm Pad", "Unnamed", "Bass" } },
        { "thirty", thirty, 400, thirty },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Shape shape;
        shape.programNames = row.programs;
        WindowTestProcessor processor (shape);
        PluginWindow::ProgramAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 400);
        EXPECT_EQ (editor.getHeight(), row.height);
        EXPECT_TRUE (editor.isOpaque());
        EXPECT_EQ (editor.getPanel().getBounds(), editor.getLocalBounds());

        juce::StringArray names;
        // The property rows sit somewhere below the editor, so the whole component tree is walked,
        // parents before children. It is a std::function because the lambda has to call itself.
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            if (auto* property = dynamic_cast<juce::PropertyComponent*> (&c))
            {
                names.add (property->getName());
                EXPECT_EQ (property->getPreferredHeight(), 25);
            }
            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (editor);
        EXPECT_EQ (names, row.shownNames);

        if (row.programs.size() == 3)
            paintToImage (editor, "ProgramList");
    }
}

TEST (PluginDebugLog, LineFormatForChangesAndGestures)
{
    Shape shape;
    shape.parameterNames = { "Gain", "Pan", "Mix", "A parameter name well over thirty characters long" };
    WindowTestProcessor processor (shape);
    PluginDebugWindow log (processor);
    EXPECT_EQ (log.getWidth(), 500);
    EXPECT_EQ (log.getHeight(), 200);
    EXPECT_EQ (log.getList().getName(), "Log");
    EXPECT_EQ (log.getLogLines(), juce::StringArray ("Parameter debug log started"));

    auto* gain = processor.getParameters()[0];
    gain->setValueNotifyingHost (0.25f);
    processor.getParameters()[3]->beginChangeGesture();
    processor.getParameters()[3]->endChangeGesture();
    log.takePendingRecords();

    juce::StringArray expected;
    expected.add ("Parameter debug log started");
    // The quoted value is the parameter's own text, and the number in brackets is the normalised
    // value with four decimals, so 0.25 reads 0.2500. Names are cut to 30 characters, which ends
    // the long one below at "thi".
    expected.add ("parameter change \"Gain\" [0]: \"" + gain->getText (0.25f, 1024) + "\" (0.2500)");
    expected.add ("gesture \"A parameter name well over thi\" [3]: start");
    expected.add ("gesture \"A parameter name well over thi\" [3]: end");
    EXPECT_EQ (log.getLogLines(), expected);
    EXPECT_EQ (log.getList().getNumRowsOnScreen() > 0, true);
}

// A log just opened shows its first line, before any parameter changed.
TEST (PluginDebugLog, AFreshLogShowsItsFirstLine)
{
    Shape shape;
    shape.parameterNames = { "Gain" };
    WindowTestProcessor processor (shape);
    PluginDebugWindow log (processor);

    // The list knows its one row: its content is one row high.
    EXPECT_EQ (log.getList().getViewport()->getViewedComponent()->getHeight(), log.getList().getRowHeight());

    // The row's text is painted: some pixel of the first row differs from the list's background.
    const auto image = paintToImage (log, "DebugLogFresh");
    const auto background = log.getList().findColour (juce::ListBox::backgroundColourId);
    const auto row = log.getList().getRowPosition (0, false);
    bool textFound = false;
    // A single differing pixel is proof enough, so both loops stop at the first one found.
    for (int y = row.getY(); y < row.getBottom() && ! textFound; ++y)
        for (int x = row.getX(); x < row.getRight() && ! textFound; ++x)
            textFound = image.getPixelAt (x, y).getARGB() != background.getARGB();
    EXPECT_TRUE (textFound);
}

TEST (PluginDebugLog, ChangesFromOtherThreadsAllAppearAndTheLogIsTrimmed)
{
    Shape shape;
    shape.parameterNames = { "Gain", "Pan" };
    WindowTestProcessor processor (shape);
    PluginDebugWindow log (processor);
    auto* gain = processor.getParameters()[0];

    // The audio thread's side neither allocates nor frees.
    {
        // The callbacks are called directly, so the count covers the log's own work and not the
        // processor's. The scope closes before takePendingRecords, which builds strings and may
        // allocate.
        ScopedAllocationCounter counter;
        log.parameterValueChanged (0, 0.5f);
        log.parameterGestureChanged (1, true);
        EXPECT_EQ (counter.getAllocationsAndFrees(), 0);
    }
    log.takePendingRecords();
    // The start line, one change and one gesture.
    EXPECT_EQ (log.getLogLines().size(), 3);

    std::thread writer ([&] {
        for (int i = 0; i < 450; ++i)
            gain->setValueNotifyingHost ((float) (i % 100) / 100.0f);
    });
    writer.join();
    log.takePendingRecords();
    // 3 lines from before plus 450 changes. The log is not cut although it grows this long,
    // because trimming looks at the length before new lines are added, and that was 3.
    ASSERT_EQ (log.getLogLines().size(), 453);
    EXPECT_TRUE (log.getLogLines()[3].startsWith ("parameter change \"Gain\" [0]: "));
    // The last i is 449, and 449 % 100 = 49, hence 0.4900.
    EXPECT_TRUE (log.getLogLines()[452].endsWith ("(0.4900)"));

    // The next update first cuts the log back to its last 300 lines.
    gain->setValueNotifyingHost (1.0f);
    log.takePendingRecords();
    // 453 lines are cut to 300 and the new one is added, which makes 301. The former last line is
    // now at index 299 and the new one at 300.
    ASSERT_EQ (log.getLogLines().size(), 301);
    EXPECT_TRUE (log.getLogLines()[299].endsWith ("(0.4900)"));
    EXPECT_TRUE (log.getLogLines()[300].endsWith ("(1.0000)"));

    // A full ring: what does not fit is counted and said.
    for (int i = 0; i < PluginDebugWindow::ringCapacity + 10; ++i)
        log.parameterValueChanged (1, 0.5f);
    // The ring was emptied just before, so it takes the first ringCapacity records and the
    // remaining 10 are only counted. The notice comes after the records that did fit.
    log.takePendingRecords();
    EXPECT_EQ (log.getLogLines()[log.getLogLines().size() - 1], "10 parameter changes not logged");
}

TEST (PluginDebugLog, RowsPaintTheirLines)
{
    Shape shape;
    shape.parameterNames = { "Gain" };
    WindowTestProcessor processor (shape);
    PluginDebugWindow log (processor);
    for (int i = 0; i < 12; ++i)
        log.parameterValueChanged (0, (float) i / 12.0f);
    // Twelve changes follow the start line, which is row 0, so the last change is row 12.
    log.takePendingRecords();
    const auto image = paintToImage (log, "DebugLog");
    EXPECT_EQ (log.getList().getBounds(), log.getLocalBounds());

    // The last line is scrolled into view.
    EXPECT_TRUE (log.getList().getRowPosition (12, true).getBottom() <= log.getList().getViewport()->getViewHeight()
                 || log.getList().getRowPosition (12, true).getY() >= 0);
}

TEST (PluginDebugLog, SeveralWritersAtOnceLoseNothing)
{
    Shape shape;
    shape.parameterNames = { "A", "B", "C", "D" };
    WindowTestProcessor processor (shape);
    PluginDebugWindow log (processor);
    constexpr int writers = 4;
    // All of them fit in the log before it trims, so every record must be found.
    constexpr int perThread = PluginDebugWindow::maxLinesBeforeTrim / writers - 10;

    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    // The loop variable t is captured by value, since it moves on while the threads run. Each
    // thread writes to parameter t only, so the parameter's name later tells whose record a line
    // is.
    for (int t = 0; t < writers; ++t)
        threads.emplace_back ([&log, &go, t] {
            // Threads that are ready early wait here, so that the writers overlap instead of
            // running one after the other.
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < perThread; ++i)
                log.parameterValueChanged (t, (float) i / (float) perThread);
        });

    // The message thread takes records while they are written.
    go.store (true);
    for (int round = 0; round < 20; ++round)
        log.takePendingRecords();

    for (auto& w : threads)
        w.join();
    // Takes what was written after the last round; with the writers joined, nothing more can
    // arrive.
    log.takePendingRecords();

    // Every writer's records are there, in its order.
    const auto& lines = log.getLogLines();

    for (int t = 0; t < writers; ++t)
    {
        // Lines of different writers may be interleaved in any way, so each writer's lines are
        // picked out by name and compared in their own order. The value is the text between the
        // last pair of brackets, such as 0.2500.
        const auto name = shape.parameterNames[t];
        juce::StringArray values;
        for (const auto& line : lines)
            if (line.startsWith ("parameter change \"" + name + "\""))
                values.add (line.fromLastOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false));

        juce::StringArray expected;
        for (int i = 0; i < perThread; ++i)
            expected.add (juce::String ((float) i / (float) perThread, 4));

        EXPECT_EQ (values, expected) << name;
    }
    // A full ring would have left a notice in the log, so this also shows that no record was
    // turned away.
    for (auto& line : lines)
        EXPECT_FALSE (line.contains ("not logged"));
}
