#include "EditorTestSupport.h"

using namespace plakoris::test;
using VxLib::VXAudioProcessorEditor;

// These run on the virtual X display with Mesa's software OpenGL.

namespace
{
/** How long a wait for the software renderer may take before the test calls it hung: it
    is slow under sanitizers on a busy machine. */
constexpr int glBoundMs = 60000;

/** A renderer that reports an OpenGL error from its first frame, as a failing renderer does. */
struct FailingRenderer : juce::OpenGLRenderer
{
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override
    {
        ++frames;
        if (callback != nullptr && ! reported.exchange (true))
            (*callback) ("shader did not compile");
    }
    void openGLContextClosing() override {}

    VXAudioProcessorEditor::ErrorCallback* callback = nullptr;
    std::atomic<bool> reported { false };
    std::atomic<int> frames { 0 };
};

using EditorOpenGL = EditorFixture;

TEST_F (EditorOpenGL, TheFirstEditorProbesAfterTheLongerDelayAndAttaches)
{
    EditedProcessor processor (folder.get());
    processor.file().setValue ("OpenGLEnabled", true);

    // The attach waits for the longer delay from the editor's construction (the delay is
    // read, not timed: a busy machine may take longer than it to get anywhere).
    auto editor = std::make_unique<TestEditor> (processor);
    editor->showOnDesktop();
    EXPECT_EQ (editor->getAttachDelay(), VXAudioProcessorEditor::attachDelayUncheckedMs);
    EXPECT_FALSE (editor->isProbing()) << "no probe before the delay";

    // The probe may come and go between two looks; its report is what shows it ran.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->isOpenGLAttached(); }, glBoundMs))
        << "no OpenGL context on this display";
    EXPECT_FALSE (editor->isProbing()) << "the probe is gone once it reported";
    EXPECT_TRUE (processor.file().getBoolValue ("OpenGLChecked", false));
    EXPECT_EQ (processor.takeOldestNotice(), "Open GL detected");
    // The disk says an attach is under way until the detection time has passed without an
    // error; a busy machine may have reached its end already.
    if (processor.isOpenGLErrorDetectionRunning())
        EXPECT_EQ (processor.onDisk ("OpenGLErrorIndicatorFlag"), "0") << "until the attach proved harmless";
    else
        EXPECT_TRUE (processor.file().getBoolValue ("OpenGLErrorIndicatorFlag", false)) << "the attach proved harmless";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->getOpenGLContext().isAttached(); }, glBoundMs));

    editor.reset();
    EXPECT_TRUE (processor.file().getBoolValue ("OpenGLErrorIndicatorFlag", false)) << "the last editor closed";
}

TEST_F (EditorOpenGL, CheckedEditorsAttachAtOnceAndFollowTheSetting)
{
    EditedProcessor processor (folder.get());
    processor.file().setValue ("OpenGLEnabled", true);
    processor.file().setValue ("OpenGLChecked", true);
    // A second instance of the product shares its settings file.
    EditedProcessor other (folder.get(), false);
    other.pluginProperties = processor.properties.get();

    // Only the first is on screen: two live contexts at once upset Mesa's software
    // renderer under JUCE's shared render thread. The second's context is attached to it
    // all the same, and comes up once it shows.
    auto first = std::make_unique<TestEditor> (processor);
    auto second = std::make_unique<TestEditor> (other);
    first->showOnDesktop();

    bool probed = false;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        probed = probed || first->isProbing() || second->isProbing();
        return first->isOpenGLAttached() && second->isOpenGLAttached();
    }, glBoundMs));
    EXPECT_EQ (first->getAttachDelay(), VXAudioProcessorEditor::attachDelayCheckedMs);
    EXPECT_FALSE (probed) << "a checked editor attaches without a probe";
    // Detaching a context while it is still coming up upsets Mesa's software renderer.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return first->getOpenGLContext().isAttached(); }, glBoundMs));

    VXAudioProcessorEditor::setOpenGLEnabledSetting (processor, false);
    EXPECT_EQ (processor.onDisk ("OpenGLEnabled"), "0");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! first->isOpenGLAttached() && ! second->isOpenGLAttached(); }, glBoundMs));

    VXAudioProcessorEditor::setOpenGLEnabledSetting (processor, true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return first->isOpenGLAttached() && second->isOpenGLAttached(); }, glBoundMs));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return first->getOpenGLContext().isAttached(); }, glBoundMs));

    first.reset();
    EXPECT_FALSE (processor.file().getBoolValue ("OpenGLErrorIndicatorFlag", false)) << "another editor is open";
    second.reset();
    EXPECT_TRUE (processor.file().getBoolValue ("OpenGLErrorIndicatorFlag", false)) << "the last editor closed";
}

TEST_F (EditorOpenGL, ARenderersErrorDetachesAndShowsTheMessage)
{
    EditedProcessor processor (folder.get());
    processor.file().setValue ("OpenGLEnabled", true);
    processor.file().setValue ("OpenGLChecked", true);

    FailingRenderer renderer;
    TestEditor editor (processor);
    editor.rendererToAdd = &renderer;
    renderer.callback = &editor.errorCallback;
    editor.showOnDesktop();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return renderer.reported.load(); }, glBoundMs)) << "no frame drawn";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! editor.isOpenGLAttached(); }, glBoundMs));
    EXPECT_FALSE (editor.getOpenGLContext().isAttached());
    EXPECT_EQ (processor.takeEditorMessages(), juce::StringArray ("GL Error:shader did not compile"));
    ASSERT_EQ (editor.getMultiRenderer().size(), 1) << "the lists are rebuilt without the context";
    EXPECT_EQ (editor.getMultiRenderer().getComponent (0)->getParentComponent(), &editor);
}

TEST_F (EditorOpenGL, ClosingAnEditorLeavesAnUnrelatedModalDialogOpenAndDismissesItsOwnMenu)
{
    EditedProcessor processor (folder.get());
    auto editor = std::make_unique<TestEditor> (processor);
    editor->showOnDesktop();
    juce::TextButton button ("menu");
    button.setBounds (10, 10, 80, 24);
    editor->addAndMakeVisible (button);

    // A dialog of the rest of the program, somewhere else on the screen.
    juce::Component unrelated ("Audio/Midi Setup");
    unrelated.setBounds (900, 700, 200, 150);
    unrelated.addToDesktop (0);
    unrelated.setVisible (true);
    int unrelatedResult = 12345;
    unrelated.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { unrelatedResult = r; }));

    // A menu of the editor, shown for its button.
    int menuResult = 12345;
    bool actionRan = false;
    juce::PopupMenu menu;
    menu.addItem ("Item", [&] { actionRan = true; });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                        [&] (int r) { menuResult = r; });
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 2; }));

    editor.reset();
    runMessageLoopFor (100);

    EXPECT_EQ (menuResult, 0) << "the editor's own menu is dismissed";
    EXPECT_FALSE (actionRan);
    EXPECT_TRUE (unrelated.isCurrentlyModal()) << "the unrelated dialog stays open";
    EXPECT_EQ (unrelatedResult, 12345);

    unrelated.exitModalState (0);
    runMessageLoopFor (20);
}
/** Records the viewport and scissor state its frames are drawn with. */
struct StateRecorder : juce::OpenGLRenderer
{
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override
    {
        using namespace juce::gl;
        GLint v[4] {}, s[4] {};
        glGetIntegerv (GL_VIEWPORT, v);
        glGetIntegerv (GL_SCISSOR_BOX, s);
        const juce::ScopedLock sl (lock);
        viewport = { v[0], v[1], v[2], v[3] };
        scissor = { s[0], s[1], s[2], s[3] };
        scissorOn = glIsEnabled (GL_SCISSOR_TEST) == GL_TRUE;
        ++frames;
    }
    void openGLContextClosing() override {}

    juce::CriticalSection lock;
    juce::Rectangle<int> viewport, scissor;
    bool scissorOn = false;
    std::atomic<int> frames { 0 };
};

TEST_F (EditorOpenGL, ARendererDrawsIntoItsComponentsAreaOnly)
{
    EditedProcessor processor (folder.get());
    processor.file().setValue ("OpenGLEnabled", true);
    processor.file().setValue ("OpenGLChecked", true);

    StateRecorder renderer;
    TestEditor editor (processor);
    editor.rendererToAdd = &renderer;
    editor.glArea = { 50, 40, 100, 60 };
    editor.showOnDesktop();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return renderer.frames.load() > 1; }, glBoundMs)) << "no frame drawn";
    const auto scale = editor.getOpenGLContext().getRenderingScale();
    const auto expected = VxLib::MultiRenderer::viewportFor (editor.glArea, editor.getHeight(), scale);
    {
        const juce::ScopedLock sl (renderer.lock);
        EXPECT_EQ (renderer.viewport, expected);
        EXPECT_EQ (renderer.scissor, expected);
        EXPECT_TRUE (renderer.scissorOn);
    }
    EXPECT_EQ (editor.getMultiRenderer().getComponent (0)->getBounds(), editor.glArea);
    EXPECT_EQ (editor.getIndexOfChildComponent (editor.getMultiRenderer().getComponent (0)), 0)
        << "behind the other children";
    editor.detachOpenGL();
}
} // namespace
