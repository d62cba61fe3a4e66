/*
 * Tests the editor base and MultiRenderer: the crash check around OpenGL, stored sizes, tooltips,
 * diagnostics, renderer lists and calls that arrive after an editor is gone. The fixture tests
 * prepare an EditedProcessor and its settings file first and open a TestEditor afterwards, because
 * opening one already acts on the settings. The error flag in that file links sessions: it is
 * false from the start of an attach and true once the attach proved harmless, so a false found by
 * the first editor switches OpenGL off. Posted calls take effect only while a test runs the
 * message loop.
 */
#include "EditorTestSupport.h"

#include <thread>

using namespace plakoris::test;
using VxLib::MultiRenderer;
using VxLib::VXAudioProcessorEditor;

namespace
{
// A missing key is a state of its own: only a stored false counts as an attach that never proved
// harmless.
enum class Flag { absent, isFalse, isTrue };

// One start state of the settings file and the result expected after opening an editor.
struct CrashCase
{
    Flag flag;
    bool openGL;
    bool otherEditorOpen;
    bool expectDisabled; // the crash check switched OpenGL off
};

using CrashProtocol = EditorFixture;

TEST_F (CrashProtocol, ATableOfStartStatesGivesTheSettingsAndTheNotice)
{
    // Only a stored false together with OpenGL on and no other editor open trips the check; the
    // other rows each change one or more of these conditions.
    const CrashCase cases[] = {
        { Flag::absent,  true,  false, false },
        { Flag::isFalse, true,  false, true },
        { Flag::isTrue,  true,  false, false },
        { Flag::absent,  false, false, false },
        { Flag::isFalse, false, false, false },
        { Flag::isTrue,  false, false, false },
        { Flag::isFalse, true,  true,  false }, // the check runs only for the first editor of the process
    };

    for (const auto& c : cases)
    {
        // A new folder for each row, so no flag from an earlier row is found.
        TemporaryFolder caseFolder;
        EditedProcessor processor (caseFolder.get());
        auto& file = processor.file();
        file.setValue ("OpenGLEnabled", c.openGL);
        // Starts as true so that a tripped check can be seen clearing it.
        file.setValue ("OpenGLChecked", true);
        if (c.flag != Flag::absent)
            file.setValue ("OpenGLErrorIndicatorFlag", c.flag == Flag::isTrue);

        // Has its own folder and so its own file. Its editor opens before the tested one and
        // thereby becomes the first of the process.
        EditedProcessor other (caseFolder.get().getChildFile ("other"));
        std::unique_ptr<TestEditor> otherEditor;
        if (c.otherEditorOpen)
            otherEditor = std::make_unique<TestEditor> (other);

        {
            TestEditor editor (processor);
            // The flag prints as its enum number: 0 absent, 1 false, 2 true.
            const auto what = "flag " + std::to_string ((int) c.flag) + ", OpenGL " + std::to_string (c.openGL)
                            + ", other editor " + std::to_string (c.otherEditorOpen);
            EXPECT_EQ (file.getBoolValue ("OpenGLEnabled", false), c.openGL && ! c.expectDisabled) << what;
            EXPECT_EQ (file.getBoolValue ("OpenGLChecked", false), ! c.expectDisabled) << what;
            EXPECT_EQ (processor.openGLDisabledNotice.load(), c.expectDisabled) << what;
            // Opening neither adds nor removes the flag, whatever the check decided.
            EXPECT_EQ (file.containsKey ("OpenGLErrorIndicatorFlag"), c.flag != Flag::absent) << what;
            EXPECT_EQ (processor.openEditorCount.load(), 1);
            // The shared count spans the processors, while the one above belongs to this processor
            // alone.
            EXPECT_EQ (shared->openEditorCount.load(), c.otherEditorOpen ? 2 : 1);
            if (c.expectDisabled)
                EXPECT_EQ (processor.onDisk ("OpenGLEnabled"), "0") << "saved at once";
        }
        // Closes the other editor while both processors still exist.
        otherEditor.reset();
        EXPECT_EQ (processor.openEditorCount.load(), 0);
    }
}

TEST_F (CrashProtocol, TheLastEditorClosingWithOpenGLOnMarksTheAttachHarmless)
{
    // a starts in the state that trips the check, so its missing notice below is due to b's editor
    // having been opened first.
    EditedProcessor a (folder.get()), b (folder.get().getChildFile ("b"));
    a.file().setValue ("OpenGLEnabled", true);
    a.file().setValue ("OpenGLErrorIndicatorFlag", false);
    b.file().setValue ("OpenGLEnabled", true);

    auto first = std::make_unique<TestEditor> (b);
    auto second = std::make_unique<TestEditor> (a);
    EXPECT_FALSE (a.openGLDisabledNotice.load()) << "another editor was open";

    second.reset();
    // The default is the opposite of the expected value, so a missing key would fail here; the
    // reads below do the same.
    EXPECT_FALSE (a.file().getBoolValue ("OpenGLErrorIndicatorFlag", true)) << "another editor is still open";

    first.reset();
    EXPECT_FALSE (a.file().getBoolValue ("OpenGLErrorIndicatorFlag", true)) << "the last editor was b's: only b's file is written";
    EXPECT_TRUE (b.file().getBoolValue ("OpenGLErrorIndicatorFlag", false));

    // With OpenGL off nothing is written.
    EditedProcessor c (folder.get().getChildFile ("c"));
    // Opened and closed at once, with the other editors gone, so this one is both the first and
    // the last.
    std::make_unique<TestEditor> (c).reset();
    EXPECT_FALSE (c.file().containsKey ("OpenGLErrorIndicatorFlag"));
}

TEST_F (CrashProtocol, AttachBeginsWithTheFlagFalseOnDiskAndTheTimerMarksItTrue)
{
    EditedProcessor processor (folder.get());
    processor.file().setValue ("OpenGLEnabled", true);
    // Marks OpenGL as checked, so attachOpenGL attaches directly and starts no probe.
    processor.file().setValue ("OpenGLChecked", true);
    TestEditor editor (processor);

    editor.attachOpenGL();
    // Read from disk straight after the call: a crash during the attach would leave this false for
    // the next start to find.
    EXPECT_EQ (processor.onDisk ("OpenGLErrorIndicatorFlag"), "0");
    EXPECT_TRUE (processor.isOpenGLErrorDetectionRunning());
    EXPECT_TRUE (editor.isOpenGLAttached());

    editor.detachOpenGL();
    EXPECT_FALSE (editor.isOpenGLAttached());
}

TEST_F (CrashProtocol, WithoutASettingsFileNothingAttachesAndNothingIsWritten)
{
    // The second argument leaves the processor without a settings file, so no flag could be kept
    // across a crash.
    EditedProcessor processor (folder.get(), false);
    TestEditor editor (processor);
    editor.attachOpenGL();
    EXPECT_FALSE (editor.isOpenGLAttached());
    EXPECT_FALSE (editor.isProbing());
    EXPECT_FALSE (processor.isOpenGLErrorDetectionRunning());
    // Without a file the defaults hold: tips on, and the delay for an OpenGL that was never
    // checked.
    EXPECT_TRUE (editor.getToolTipWindow().tipsEnabled);
    EXPECT_EQ (editor.getAttachDelay(), VXAudioProcessorEditor::attachDelayUncheckedMs);
}

//==============================================================================
using EditorSize = EditorFixture;

TEST_F (EditorSize, SizeKeysOnlyWhenAskedAndAboveTenByTen)
{
    struct Case { bool constrainer, stores; int w, h; bool written; };
    // Both limits are exclusive: 11 by 11 is written, while a 10 on either side prevents both
    // keys. The last two rows show that the constrainer and the processor's wish to store are each
    // required.
    const Case cases[] = {
        { true,  true,  400, 300, true },
        { true,  true,  11,  11,  true },
        { true,  true,  10,  400, false },
        { true,  true,  400, 10,  false },
        { true,  false, 400, 300, false },
        { false, true,  400, 300, false },
    };

    for (const auto& c : cases)
    {
        EditedProcessor processor (folder.get());
        processor.guiSize = c.stores;
        TestEditor editor (processor);
        editor.withConstrainer = c.constrainer;
        // Opening the editor may already have saved, so only the difference is tested.
        const int savesBefore = editor.sizeSaves;
        editor.setSize (c.w, c.h);

        const auto what = std::to_string (c.w) + "x" + std::to_string (c.h);
        EXPECT_EQ (editor.sizeSaves, savesBefore + 1) << "saveEditorSize always runs, " << what;
        // The default of -1 stands for a key that was not written.
        EXPECT_EQ (processor.settings.getInt ("GuiWidth", -1), c.written ? c.w : -1) << what;
        EXPECT_EQ (processor.settings.getInt ("GuiHeight", -1), c.written ? c.h : -1) << what;
    }
}

//==============================================================================
using ToolTips = EditorFixture;

TEST_F (ToolTips, ShowHintsSwitchesTheTipsAndHidesOneOnScreen)
{
    EditedProcessor processor (folder.get());
    TestEditor editor (processor);
    // Declared after the editor, so it is destroyed first and leaves its parent while that still
    // exists.
    juce::TextButton button ("b");
    button.setTooltip ("Press me");
    editor.addAndMakeVisible (button);
    auto& tips = editor.getToolTipWindow();

    EXPECT_EQ (tips.getParentComponent(), &editor);
    EXPECT_TRUE (tips.tipsEnabled) << "\"ShowHints\" defaults to true";

    // Tips are given only to the foreground process: the editor takes the focus.
    editor.showOnDesktop();
    editor.toFront (true);
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); }));
    EXPECT_EQ (tips.getTipFor (button), "Press me");

    // Shows the tip directly instead of waiting for the mouse to rest on the button.
    tips.displayTip ({ 150, 150 }, "Press me");
    ASSERT_TRUE (tips.isVisible());

    processor.file().setValue ("ShowHints", false);
    // The editor learns of the changed setting through the message loop, so the test has to run
    // it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! tips.tipsEnabled; }));
    EXPECT_EQ (tips.getTipFor (button), "");
    EXPECT_FALSE (tips.isVisible()) << "the tip on screen is hidden";

    processor.file().setValue ("ShowHints", true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return tips.tipsEnabled; }));
    EXPECT_EQ (tips.getTipFor (button), "Press me");
    editor.removeFromDesktop();
}

TEST_F (ToolTips, AnEditorOpenedWithShowHintsOffShowsNoTips)
{
    EditedProcessor processor (folder.get());
    processor.file().setValue ("ShowHints", false);
    TestEditor editor (processor);
    EXPECT_FALSE (editor.getToolTipWindow().tipsEnabled);
    // The delay is set even though the tips are off, ready for when they are switched on.
    EXPECT_EQ (editor.getToolTipWindow().getDelayBeforeTip(), 2000);
}

//==============================================================================
using EditorDiagnostics = EditorFixture;

TEST_F (EditorDiagnostics, TheEditorProviderGivesScaleAndBounds)
{
    EditedProcessor processor (folder.get());
    juce::String text;
    {
        TestEditor editor (processor);
        editor.setBounds (3, 4, 250, 120);
        processor.getDiagnostics().forEachProvider ([&] (const VxLib::Diagnostics::Key& key, const juce::String& t)
        {
            if (key.name == "Editor")
                text = t;
        });
        // The text must match exactly, line order included; the bounds read x, y, width, height.
        EXPECT_EQ (text, "glContext.getRenderingScale():1\n"
                         "getApproximateScaleFactorForComponent(editor):1\n"
                         "Bounds:3 4 250 120");
    }

    // Counts the providers afresh, since text still holds the string from the open editor.
    int editors = 0;
    processor.getDiagnostics().forEachProvider ([&] (const VxLib::Diagnostics::Key& key, const juce::String&)
    {
        editors += key.name == "Editor" ? 1 : 0;
    });
    EXPECT_EQ (editors, 0) << "the provider leaves with the editor";
}

//==============================================================================
TEST (MultiRendererViewport, ATableOfScalesAndBounds)
{
    // The target height is unscaled: y is flipped first and scaled afterwards, so the third row
    // gives 200 - 70 = 130, times 2 = 260. Each edge is rounded outwards on its own and the size
    // follows from the edges: in the fourth row x runs from 15 to 166.5, so the width is 167 - 15
    // = 152. Negative edges round down, not towards zero, so -6.25 becomes -7.
    struct Case { juce::Rectangle<int> area; int targetHeight; double scale; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { { 0, 0, 300, 200 }, 200, 1.0, { 0, 0, 300, 200 } },
        { { 10, 20, 100, 50 }, 200, 1.0, { 10, 130, 100, 50 } },     // y from the bottom: 200 - 70
        { { 10, 20, 100, 50 }, 200, 2.0, { 20, 260, 200, 100 } },
        { { 10, 20, 101, 51 }, 200, 1.5, { 15, 193, 152, 77 } },     // 193.5 .. 270 and 15 .. 166.5, outwards
        { { -5, 0, 10, 10 }, 10, 1.25, { -7, 0, 14, 13 } },           // -6.25 .. 6.25 and 0 .. 12.5
        { { 0, 0, 0, 0 }, 100, 2.0, { 0, 200, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MultiRenderer::viewportFor (c.area, c.targetHeight, c.scale), c.expected)
            << c.area.toString() << " at " << c.scale;
}

// The counters are atomic because JUCE may make these calls on its OpenGL thread.
struct CountingRenderer : juce::OpenGLRenderer
{
    void newOpenGLContextCreated() override { ++created; }
    void renderOpenGL() override { ++frames; }
    void openGLContextClosing() override { ++closed; }
    std::atomic<int> created { 0 }, frames { 0 }, closed { 0 };
};

TEST (MultiRendererFrames, AFrameIsSkippedWhileAnotherThreadHoldsTheLockForWriting)
{
    juce::ReadWriteLock lock;
    MultiRenderer multi (lock);
    CountingRenderer renderer;
    multi.add (new juce::Component(), true, true, &renderer);

    std::atomic<bool> held { false }, release { false };
    std::thread writer ([&]
    {
        const juce::ScopedWriteLock sl (lock);
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    // Waits until the writer really has the lock; otherwise the frame below could come first and
    // find it free.
    while (! held)
        std::this_thread::yield();

    // Has to return at once. If it waited for the lock, release would never be set and the test
    // would hang.
    multi.renderOpenGL();
    EXPECT_EQ (multi.getSkippedFrames(), 1);
    release = true;
    // After the join the writer's scoped lock is gone, so the next frame is sure to find the lock
    // free.
    writer.join();

    multi.renderOpenGL();
    EXPECT_EQ (multi.getSkippedFrames(), 1) << "the lock is free again";
    EXPECT_EQ (renderer.frames.load(), 0) << "no context: nothing to draw into";
}

TEST (MultiRendererLists, ContextCallbacksReachEveryRendererAndClearDeletesOwnedComponents)
{
    juce::ReadWriteLock lock;
    MultiRenderer multi (lock);
    CountingRenderer a, b;
    juce::Component kept;
    // A SafePointer becomes null when its component is deleted, which is how the last line sees
    // the deletion.
    juce::Component::SafePointer<juce::Component> owned (new juce::Component());
    multi.add (owned.getComponent(), true, true, &a);
    // Lives on the stack, so it is added with both flags false and clear must not delete it.
    multi.add (&kept, false, false, &b);
    ASSERT_EQ (multi.size(), 2);
    EXPECT_TRUE (multi.shouldShow (0));
    EXPECT_FALSE (multi.shouldShow (1));

    multi.newOpenGLContextCreated();
    EXPECT_TRUE (multi.isContextActive());
    multi.openGLContextClosing();
    EXPECT_FALSE (multi.isContextActive());
    // Each counter stands at 1 if both renderers were called once, hence the sum of 2.
    EXPECT_EQ (a.created + b.created, 2);
    EXPECT_EQ (a.closed + b.closed, 2);

    multi.clear();
    EXPECT_EQ (multi.size(), 0);
    EXPECT_EQ (owned.getComponent(), nullptr) << "owned component deleted";
}

//==============================================================================
using RendererLists = EditorFixture;

TEST_F (RendererLists, RebuildPlacesShownRendererComponentsBehindTheOtherChildren)
{
    EditedProcessor processor (folder.get());
    CountingRenderer renderer;
    TestEditor editor (processor);
    juce::TextButton front ("front");
    editor.addAndMakeVisible (front);
    // Set before the rebuild, which is when the editor adds it to the list.
    editor.rendererToAdd = &renderer;

    const int changesBefore = editor.rendererChanges, savesBefore = editor.sizeSaves;
    editor.rebuildRendererList();
    ASSERT_EQ (editor.getMultiRenderer().size(), 1);
    auto* area = editor.getMultiRenderer().getComponent (0);
    EXPECT_EQ (area->getParentComponent(), &editor);
    EXPECT_TRUE (area->isVisible());
    // JUCE draws children in index order, so index 0 lies behind the front button.
    EXPECT_EQ (editor.getIndexOfChildComponent (area), 0) << "sent to the back";
    EXPECT_EQ (editor.rendererChanges, changesBefore + 1);
    EXPECT_EQ (editor.sizeSaves, savesBefore + 1) << "then resized";
    EXPECT_FALSE (editor.isOpenGLAttached());
}

//==============================================================================
using LateCalls = EditorFixture;

TEST_F (LateCalls, AnEditorDeletedWithAnAttachOrErrorPendingIsNotTouched)
{
    EditedProcessor processor (folder.get());
    processor.file().setValue ("OpenGLEnabled", true);
    processor.file().setValue ("OpenGLChecked", true);

    auto editor = std::make_unique<TestEditor> (processor);  // schedules an attach after 1 ms
    editor->attachOpenGL();
    // Taken out while the editor lives, so that it can still be called afterwards.
    auto callback = editor->makeErrorCallback();
    callback ("late");                                       // posts the error handling
    editor.reset();
    callback ("after the editor");                           // a renderer outliving the editor
    // Gives the scheduled attach and the posted error time to come due with the editor gone.
    runMessageLoopFor (50);

    // Neither the error posted before the deletion nor the one reported after it may leave a
    // message.
    EXPECT_TRUE (processor.takeEditorMessages().isEmpty());
}

TEST_F (LateCalls, AnEditorDeletedWithAProbeResultPendingIsNotTouched)
{
    EditedProcessor processor (folder.get());
    processor.file().setValue ("OpenGLEnabled", true);
    auto editor = std::make_unique<TestEditor> (processor);
    // OpenGLChecked is not set, so this starts a probe instead of attaching directly.
    editor->attachOpenGL();
    ASSERT_TRUE (editor->isProbing());

    editor->getProbe()->newOpenGLContextCreated();          // posts the result as the OpenGL thread does
    editor.reset();
    runMessageLoopFor (50);

    // The result is dropped with the editor: no mark in the file and no notice, so the next editor
    // has to probe again.
    EXPECT_FALSE (processor.file().getBoolValue ("OpenGLChecked", false));
    EXPECT_EQ (processor.takeOldestNotice(), "");
}

TEST_F (LateCalls, APostedProbeResultMarksTheCheckAndAttaches)
{
    EditedProcessor processor (folder.get());
    processor.file().setValue ("OpenGLEnabled", true);
    TestEditor editor (processor);
    editor.attachOpenGL();
    ASSERT_TRUE (editor.isProbing());
    EXPECT_EQ (editor.getProbe()->getParentComponent(), &editor);
    // The probe is a child of one pixel, just enough to carry a context.
    EXPECT_EQ (editor.getProbe()->getBounds(), juce::Rectangle<int> (0, 0, 1, 1));

    // Called by hand, so the test does not depend on a real context being created.
    editor.getProbe()->newOpenGLContextCreated();
    // The result is posted, so probing ends only once the message loop has handled it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! editor.isProbing(); }));
    EXPECT_TRUE (processor.file().getBoolValue ("OpenGLChecked", false));
    EXPECT_EQ (processor.onDisk ("OpenGLChecked"), "1");
    EXPECT_EQ (processor.takeOldestNotice(), "Open GL detected");
    // A successful probe leads straight on to the attach, with no second call to attachOpenGL.
    EXPECT_TRUE (editor.isOpenGLAttached());
    // The mark set by the probe also selects the other delay for later attaches.
    EXPECT_EQ (editor.getAttachDelay(), VXAudioProcessorEditor::attachDelayCheckedMs);
}
} // namespace
